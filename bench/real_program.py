#!/usr/bin/env python3
"""The real installed programs timed as a user meets them, in a pseudo-terminal.

real_program.py staging WORK MIB RUNS PGP_MARK YARDSTICK LABEL=MAILWAX...
    From the key press of Decrypt to the start of PGP, a stand-in that only
    notes the time (bench/pgp_mark.cpp): the staging of a typical reply of MIB
    MiB (quoted lines of 20 to 79 characters, CR LF), against the two-writes
    floor (the same file work, no processing) started as a program.
real_program.py rewrite WORK MIB RUNS PGP_MARK YARDSTICK LABEL=MAILWAX...
    From the end of PGP's work for Sign (the stand-in puts a prepared armored
    file in place by a rename) to the menu back: the rewrite, against the
    durable copy started as a program.
real_program.py keys WORK RUNS MAILWAX FRONT_DIR [--floor=YARDSTICK] KIB...
    From the key press to the menu back, for Sign, Encrypt (from the Enter
    after the recipient) and Decrypt (the key it asks for before the editor,
    /bin/true, pressed as soon as it asks), with the real front and gpg on
    replies of KIB KiB, against the same gpg commands run by hand; with
    --floor, Encrypt also against its floor (`yardstick encrypt-floor`): gpg
    signing and encrypting for the recipient and the sender's own key, run
    by a program of its own that makes the output durable, wipes the plain
    text, and rewrites the reply from the output durably.

Each LABEL=MAILWAX is a mailwax to time (two builds side by side, say). Each
round runs every command once, the first moving on by one each round; before
each, the reply folder is put back in the same state and the file system
synced. Each mailwax is started and at its menu before the key is pressed, so
neither side pays a program's start beyond the children it runs. Printed:
seconds as median (min-max) of the rounds, and each ratio to the floor taken
within a round.
"""
import os
import shutil
import statistics
import sys
import time

from memory import ME, Pty, gpg, make_ring, stop_agent

FRIEND = "Bench Friend <friend@example.org>"


def spread(values):
    return statistics.median(values), min(values), max(values)


def show(values, digits=4):
    median, low, high = spread(values)
    return f"{median:.{digits}f} ({low:.{digits}f}-{high:.{digits}f})"


def ratios(values, floor):
    return [a / b for a, b in zip(values, floor)]


def sync(folder):
    fd = os.open(folder, os.O_RDONLY)
    try:
        os.syncfs(fd) if hasattr(os, "syncfs") else os.sync()
    finally:
        os.close(fd)


def remove(*paths):
    for path in paths:
        try:
            os.remove(path)
        except FileNotFoundError:
            pass


def copy(source, target):
    with open(source, "rb") as data, open(target, "wb") as out:
        shutil.copyfileobj(data, out, 1 << 20)


def make_typical_text(path, size, prefix=b" AB> "):
    """Lines of 20 to 79 characters behind `prefix`, ended by CR LF."""
    seed = 12345
    lines = []
    while len(lines) < 20000:
        seed = (seed * 1103515245 + 12345) & 0xFFFFFFFF
        length = 20 + (seed >> 8) % 60
        lines.append(prefix + bytes(33 + (seed >> (i % 24) & 0xFFFF) % 90
                                    for i in range(length)) + b"\r\n")
    block = b"".join(lines)
    with open(path, "wb") as out:
        written = 0
        while written < size:
            piece = block[: size - written]
            out.write(piece)
            written += len(piece)


def run_timed(argv, env=None):
    """Wall time of a program started as a shell starts it, output dropped."""
    null = os.open(os.devnull, os.O_RDWR)
    actions = [(os.POSIX_SPAWN_DUP2, null, 0), (os.POSIX_SPAWN_DUP2, null, 1),
               (os.POSIX_SPAWN_DUP2, null, 2)]
    started = time.monotonic_ns()
    pid = os.posix_spawn(argv[0], argv, env or os.environ, file_actions=actions)
    _, status = os.waitpid(pid, 0)
    ended = time.monotonic_ns()
    os.close(null)
    if os.waitstatus_to_exitcode(status) != 0:
        raise SystemExit(f"failed: {argv}")
    return (ended - started) / 1e9


def alternate(commands, runs, reset):
    """commands: (label, run); gives each one's times, round by round."""
    times = {label: [] for label, _ in commands}
    for round_ in range(runs):
        for k in range(len(commands)):
            label, run = commands[(round_ + k) % len(commands)]
            reset()
            times[label].append(run())
    reset()
    return times


class Folder:
    """A Blue Wave folder around the reply BENCH.001."""

    def __init__(self, work, pgp_folder, env=None):
        self.work = work
        self.bw = os.path.join(work, "bw") + "/"
        self.reply = os.path.join(self.bw, "reply")
        self.message = os.path.join(self.reply, "BENCH.001")
        self.mark = os.path.join(work, "mark")
        self.env = dict(os.environ, TERM="xterm-256color", LC_ALL="C.UTF-8",
                        MAILWAX_BENCH_MARK=self.mark, **(env or {}))
        os.makedirs(self.reply, exist_ok=True)
        with open(os.path.join(work, "bwave200.cfg"), "wb") as cfg:
            cfg.write(self.bw.encode() + b"\0" + bytes(64))
        with open(os.path.join(work, "mailwax.cfg"), "wb") as cfg:
            cfg.write(b"\r\n".join([b"/bin/true", self.bw.encode(), ME.encode(),
                                    pgp_folder.encode().rstrip(b"/") + b"/"]) + b"\r\n")

    def start(self, mailwax, extra_env=None):
        run = Pty([mailwax, self.message], self.work, dict(self.env, **(extra_env or {})))
        run.wait_for(b"Select:")
        run.mark()
        return run

    def marked(self):
        with open(self.mark) as mark:
            started, done = (int(word) for word in mark.read().split())
        return started, done

    def put_back(self, original, *others):
        for name in ("tmp.fil", "work.tmp", "work", "BENCH.asc"):
            remove(os.path.join(self.reply, name))
        remove(self.mark, *others)
        copy(original, self.message)
        sync(self.reply)


def with_stand_in(work, pgp_mark):
    fake = os.path.join(work, "fake")
    os.makedirs(fake, exist_ok=True)
    remove(os.path.join(fake, "pgp"))
    os.symlink(os.path.abspath(pgp_mark), os.path.join(fake, "pgp"))
    return fake


def quit_menu(run):
    run.send(b"q")
    if os.waitstatus_to_exitcode(run.finish()) != 0:
        raise SystemExit("mailwax did not end well")


def staging(work, mib, runs, pgp_mark, yardstick, builds):
    """Key press of Decrypt to PGP's start for each build, and the two-writes
    floor; gives {label: seconds per round}, the floor under "two writes"."""
    folder = Folder(work, with_stand_in(work, pgp_mark))
    original = os.path.join(work, "original")
    make_typical_text(original, mib << 20)
    out_a, out_b = os.path.join(work, "out-a"), os.path.join(work, "out-b")

    def once(mailwax):
        run = folder.start(mailwax)
        sync(folder.reply)
        pressed = time.monotonic_ns()
        run.send(b"d")
        run.wait_for(b"Press any key")
        started, _ = folder.marked()
        run.send(b" ")
        run.wait_for(b"Select:")
        quit_menu(run)
        return (started - pressed) / 1e9

    commands = [(label, lambda m=path: once(m)) for label, path in builds]
    commands.append(("two writes", lambda: run_timed([yardstick, "two-writes", folder.message,
                                                      out_a, out_b])))
    return alternate(commands, runs, lambda: folder.put_back(original, out_a, out_b))


def rewrite(work, mib, runs, pgp_mark, yardstick, builds):
    """PGP's end to the menu back after Sign for each build, and the durable
    copy; gives {label: seconds per round}, the floor under "durable copy"."""
    folder = Folder(work, with_stand_in(work, pgp_mark))
    original = os.path.join(work, "original")
    make_typical_text(original, mib << 20)
    prepared = os.path.join(work, "armored")
    armored = os.path.join(folder.reply, "BENCH.asc")
    target, copy_in = os.path.join(work, "target"), os.path.join(work, "copy-in")

    def once(mailwax):
        copy(original, prepared)
        run = folder.start(mailwax, {"MAILWAX_BENCH_ARMOR_FROM": prepared,
                                     "MAILWAX_BENCH_ARMOR_TO": armored})
        sync(folder.reply)
        run.send(b"s")
        run.wait_for(b"Select:")
        back = time.monotonic_ns()
        _, done = folder.marked()
        quit_menu(run)
        with open(folder.message, "rb") as message:
            if message.read(5) != b" AB> ":
                raise SystemExit("the reply was not rewritten from the armored file")
        return (back - done) / 1e9

    # As in the rewrite, a new copy of the armored file replaces a message of
    # the same size.
    def durable_copy():
        copy(original, copy_in)
        copy(original, target)
        sync(work)
        return run_timed([yardstick, "durable-copy", copy_in, target])

    commands = [(label, lambda m=path: once(m)) for label, path in builds]
    commands.append(("durable copy", durable_copy))
    return alternate(commands, runs, lambda: folder.put_back(original, prepared))


def make_friend(home):
    if FRIEND.encode() in gpg(home, "--list-keys"):
        return
    gpg(home, "--passphrase", "", "--quick-gen-key", FRIEND, "ed25519", "sign", "never")
    fpr = [line.split(":")[9] for line in
           gpg(home, "--with-colons", "--list-keys", FRIEND).decode().splitlines()
           if line.startswith("fpr")][0]
    gpg(home, "--passphrase", "", "--quick-add-key", fpr, "cv25519", "encr", "never")


def keys(work, runs, mailwax, front_folder, kib, yardstick=None):
    """Key press to menu back for Sign, Encrypt and Decrypt on a reply of
    `kib` KiB, each beside gpg run by hand on the same text, Encrypt beside
    its floor too where `yardstick` is given; gives {command: {label:
    seconds per round}}."""
    home = os.path.join(work, "gnupg")
    make_ring(home)
    make_friend(home)
    gpg_path = shutil.which("gpg")
    env = {"GNUPGHOME": home}
    folder = Folder(work, front_folder, env)
    hand = os.path.join(work, "hand")
    os.makedirs(hand, exist_ok=True)
    plain = os.path.join(work, "plain")
    make_typical_text(plain, kib << 10, b"")
    secret = os.path.join(hand, "secret.asc")
    remove(secret)
    gpg(home, "--armor", "--recipient", ME, "--output", secret, "--encrypt", plain)
    quoted = os.path.join(work, "quoted")
    with open(secret, "rb") as block, open(quoted, "wb") as out:
        out.write(b"Hello,\r\n\r\n")
        for line in block.read().splitlines():
            out.write(b" BF> " + line + b"\r\n")
    gpg_env = dict(os.environ, **env)
    by_hand = os.path.join(hand, "text")
    out = os.path.join(hand, "out")

    def press(key, then_text=None):
        def once():
            run = folder.start(mailwax)
            sync(folder.reply)
            if then_text is not None:
                run.send(key)
                run.wait_for(b"recipients ID:")
                key_sent = then_text
            else:
                key_sent = key
            pressed = time.monotonic_ns()
            run.send(key_sent)
            if key == b"d":
                run.wait_for(b"Press any key to read the decrypted message.")
                run.send(b" ")
            run.wait_for(b"Select:")
            back = time.monotonic_ns()
            quit_menu(run)
            return (back - pressed) / 1e9
        return once

    def gpg_by_hand(*arguments):
        return lambda: run_timed([gpg_path, "--batch", "--yes", "--output", out, *arguments],
                                 gpg_env)

    recipient = FRIEND.split("<")[1].rstrip(">")
    floor_message, floor_armored = os.path.join(hand, "FLOOR.001"), os.path.join(hand, "FLOOR.asc")
    encrypt_floor = lambda: run_timed(
        [yardstick, "encrypt-floor", floor_message, floor_armored, gpg_path, "--batch", "--yes",
         "--local-user", ME, "--recipient", recipient, "--encrypt-to", ME, "--sign", "--encrypt",
         "--armor", "--output", "-", floor_message], gpg_env)
    cases = {
        "S": (plain, [("mailwax", press(b"s")),
                      ("gpg", gpg_by_hand("--local-user", ME, "--clearsign", by_hand))]),
        "E": (plain, [("mailwax", press(b"e", recipient.encode() + b"\r")),
                      ("gpg", gpg_by_hand("--local-user", ME, "--recipient", FRIEND,
                                          "--sign", "--encrypt", "--armor", by_hand))]
              + ([("floor", encrypt_floor)] if yardstick else [])),
        "D": (quoted, [("mailwax", press(b"d")),
                       ("gpg", gpg_by_hand("--decrypt", secret))]),
    }
    # The agent is running and has the keys before any round is timed.
    gpg(home, "--output", out, "--yes", "--clearsign", plain)
    results = {}
    try:
        for command, (text, commands) in cases.items():
            def reset(text=text):
                folder.put_back(text, out, floor_armored)
                copy(plain, by_hand)
                copy(plain, floor_message)
                sync(hand)
            results[command] = alternate(commands, runs, reset)
    finally:
        stop_agent(home)
    return results


def print_comparison(title, times, floor):
    print(title)
    for label, values in times.items():
        line = f"  {label:<14} {show(values)}"
        if label != floor:
            line += f"   / {floor} {show(ratios(values, times[floor]), 2)}"
        print(line)
    labels = [label for label in times if label != floor]
    for i, first in enumerate(labels):
        for second in labels[i + 1:]:
            print(f"  {first} / {second}: {show(ratios(times[first], times[second]), 3)}")
    sys.stdout.flush()


def builds_of(arguments):
    return [(label, os.path.abspath(path))
            for label, path in (argument.split("=", 1) for argument in arguments)]


def main():
    step, work = sys.argv[1], os.path.abspath(sys.argv[2])
    os.makedirs(work, exist_ok=True)
    try:
        if step in ("staging", "rewrite"):
            mib, runs, pgp_mark, yardstick = sys.argv[3:7]
            bench = staging if step == "staging" else rewrite
            floor = "two writes" if step == "staging" else "durable copy"
            times = bench(work, int(mib), int(runs), pgp_mark, yardstick, builds_of(sys.argv[7:]))
            print_comparison(f"{mib} MiB typical reply, {step}, {runs} rounds; seconds", times,
                             floor)
        elif step == "keys":
            runs, mailwax, front_folder = int(sys.argv[3]), os.path.abspath(sys.argv[4]), sys.argv[5]
            rest = sys.argv[6:]
            yardstick = None
            if rest and rest[0].startswith("--floor="):
                yardstick = os.path.abspath(rest.pop(0).split("=", 1)[1])
            for kib in [int(k) for k in rest] or [4, 100]:
                for command, times in keys(work, runs, mailwax, front_folder, kib,
                                           yardstick).items():
                    print_comparison(f"{kib} KiB, {command}: key press to menu back, {runs} "
                                     "rounds; seconds", times, "gpg")
        else:
            raise SystemExit(f"no such step: {step}")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
