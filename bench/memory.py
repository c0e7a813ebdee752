#!/usr/bin/env python3
"""Peak resident memory of the real programs, each run in a pseudo-terminal.

memory.py PREFIX WORK_DIR SIZE_MIB...   (PREFIX: where the programs are installed)

For each size, a reply of that many MiB (a quoted encrypted block, then
quoted lines) is laid out in a Blue Wave folder with a key ring of its own;
`mailwax` is driven through Decrypt and then Sign, and its VmHWM is read from
/proc just before it is told to quit. The pgp front, a child of mailwax, is
watched through /proc while it runs (its VmHWM as last seen before it ended).
`install` is driven through its four questions the same way.
"""
import os
import pty
import re
import select
import shutil
import subprocess
import sys
import threading
import time

ME = "Bench User <bench@example.org>"


def hwm_kib(pid):
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return None


class Watch(threading.Thread):
    """Keeps the last VmHWM seen of every child of `pid` named `name`."""

    def __init__(self, pid, name):
        super().__init__(daemon=True)
        self.pid, self.name, self.peak, self.stop = pid, name, 0, False

    def run(self):
        while not self.stop:
            for task in os.listdir(f"/proc/{self.pid}/task") if os.path.exists(f"/proc/{self.pid}") else []:
                try:
                    children = open(f"/proc/{self.pid}/task/{task}/children").read().split()
                except OSError:
                    continue
                for child in children:
                    try:
                        comm = open(f"/proc/{child}/comm").read().strip()
                    except OSError:
                        continue
                    if comm == self.name:
                        kib = hwm_kib(child)
                        if kib:
                            self.peak = max(self.peak, kib)
            time.sleep(0.002)


class Pty:
    def __init__(self, argv, cwd, env):
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.chdir(cwd)
            os.execve(argv[0], argv, env)
        self.out = b""

    def wait_for(self, text, timeout=600):
        end = time.time() + timeout
        # Blanks may come as moves to the right.
        while text not in re.sub(rb"\x1b\[(\d*)C", lambda m: b" " * int(m[1] or 1), self.out):
            if time.time() > end:
                raise SystemExit(f"timed out waiting for {text!r}; screen so far: {self.out[-400:]!r}")
            ready, _, _ = select.select([self.fd], [], [], 0.5)
            if ready:
                try:
                    data = os.read(self.fd, 65536)
                except OSError:
                    raise SystemExit(f"program ended waiting for {text!r}: {self.out[-400:]!r}")
                self.out += data
                # The program asks where the cursor is; answer as a terminal does.
                if b"\x1b[6n" in data:
                    os.write(self.fd, b"\x1b[1;1R")

    def send(self, data):
        os.write(self.fd, data)

    def mark(self):
        self.out = b""

    def finish(self):
        end = time.time() + 30
        while time.time() < end:
            try:
                ready, _, _ = select.select([self.fd], [], [], 0.2)
                if ready:
                    os.read(self.fd, 65536)
            except OSError:
                break
            done, status = os.waitpid(self.pid, os.WNOHANG)
            if done:
                return status
        os.kill(self.pid, 9)
        return os.waitpid(self.pid, 0)[1]


def gpg(home, *args, stdin=None):
    return subprocess.run(["gpg", "--homedir", home, "--batch", *args], input=stdin,
                          capture_output=True, check=True).stdout


def stop_agent(home):
    """Leaves no gpg-agent of the ring behind."""
    if os.path.isdir(home):
        subprocess.run(["gpgconf", "--homedir", home, "--kill", "gpg-agent"],
                       capture_output=True)


def make_ring(home):
    if os.path.exists(os.path.join(home, "pubring.kbx")):
        return
    os.makedirs(home, mode=0o700)
    gpg(home, "--passphrase", "", "--quick-gen-key", ME, "ed25519", "sign", "never")
    fpr = [l.split(":")[9] for l in gpg(home, "--with-colons", "--list-keys").decode().splitlines()
           if l.startswith("fpr")][0]
    gpg(home, "--passphrase", "", "--quick-add-key", fpr, "cv25519", "encr", "never")


def make_reply(path, home, mib):
    secret = gpg(home, "--armor", "--recipient", ME, "--encrypt", stdin=b"For your eyes only.\n")
    quoted = b"".join(b" BU> " + line + b"\r\n" for line in secret.splitlines())
    seed = 12345
    with open(path, "wb") as out:
        out.write(b"Hello,\r\n\r\n" + quoted + b"\r\n")
        written = out.tell()
        block = []
        while len(block) < 20000:
            seed = (seed * 1103515245 + 12345) & 0xFFFFFFFF
            length = 20 + seed % 60
            block.append(b" AB> " + bytes(33 + (seed >> (i % 24)) % 90 for i in range(length)) + b"\r\n")
        block = b"".join(block)
        while written < mib << 20:
            out.write(block)
            written += len(block)


def programs(prefix):
    """The installed mailwax, its front's folder and install, under `prefix`."""
    return (os.path.join(prefix, "bin", "mailwax"), os.path.join(prefix, "libexec", "mailwax"),
            os.path.join(prefix, "bin", "mailwax-install"))


def bench_mailwax(mailwax, front_folder, work, mib):
    bw = os.path.join(work, "bw") + "/"
    reply = os.path.join(bw, "reply")
    os.makedirs(reply, exist_ok=True)
    home = os.path.join(work, "gnupg")
    make_ring(home)
    with open(os.path.join(work, "bwave200.cfg"), "wb") as cfg:
        cfg.write(bw.encode() + b"\0" + bytes(64))
    with open(os.path.join(work, "mailwax.cfg"), "wb") as cfg:
        cfg.write(b"\r\n".join([b"/bin/true", bw.encode(), ME.encode(), front_folder.encode() + b"/"]) + b"\r\n")
    message = os.path.join(reply, "BENCH.001")
    make_reply(message, home, mib)
    env = dict(os.environ, GNUPGHOME=home, TERM="xterm-256color", COLUMNS="80", LINES="25")
    run = Pty([mailwax, message], work, env)
    watch = Watch(run.pid, "pgp")
    watch.start()
    run.wait_for(b"Select:")
    run.mark()
    run.send(b"d")
    # Decrypt asks for a key before it shows what it decrypted.
    run.wait_for(b"Press any key to read the decrypted message.")
    run.mark()
    run.send(b" ")
    run.wait_for(b"Select:")
    run.mark()
    run.send(b"s")
    run.wait_for(b"Select:")
    peak = hwm_kib(run.pid)
    watch.stop = True
    run.send(b"q")
    run.finish()
    signed = open(message, "rb").read(200)
    if b"BEGIN PGP SIGNED MESSAGE" not in signed:
        raise SystemExit(f"the reply was not signed: {signed!r}")
    os.remove(message)
    return peak, watch.peak


def bench_install(install, work):
    folder = os.path.join(work, "install")
    os.makedirs(folder, exist_ok=True)
    env = dict(os.environ, TERM="xterm-256color")
    run = Pty([install], folder, env)
    peak = 0
    # Single words: the screen may send the blanks between words as moves.
    questions = [(b"Editor:", b"/bin/true"), (b"Directory:", b"/tmp/bw/"),
                 (b"Directory:", b"/usr/lib/"), (b"USER_ID:", ME.encode())]
    for question, answer in questions:
        run.wait_for(question)
        time.sleep(0.05)  # the rest of the question line
        run.mark()
        run.send(answer + b"\r")
    run.wait_for(b"[Y/N]")
    peak = hwm_kib(run.pid)
    run.send(b"y")
    run.finish()
    if not os.path.exists(os.path.join(folder, "mailwax.cfg")):
        raise SystemExit("install wrote no mailwax.cfg")
    return peak


def main():
    mailwax, front_folder, install = programs(os.path.abspath(sys.argv[1]))
    work = os.path.abspath(sys.argv[2])
    sizes = [int(s) for s in sys.argv[3:]] or [1, 100, 1024]
    os.makedirs(work, exist_ok=True)
    try:
        print(f"install: peak {bench_install(install, work)} KiB (VmHWM before the last key)")
        for mib in sizes:
            shell, front = bench_mailwax(mailwax, front_folder, work, mib)
            print(f"{mib} MiB reply, Decrypt then Sign: mailwax peak {shell} KiB, "
                  f"pgp front peak {front} KiB (VmHWM)")
            sys.stdout.flush()
    finally:
        stop_agent(os.path.join(work, "gnupg"))
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
