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

Each LABEL=MAILWAX is a mailwax to time (two builds side by side, say). Each
round runs every command once, the first moving on by one each round; before
each, the reply folder is put back in the same state and the file system
synced. Each mailwax is started and at its menu before the key is pressed, so
neither side pays a program's start beyond the one child it runs. Printed:
seconds as median (min-max) of the rounds, and each ratio to the floor taken
within a round.
"""
import os
import statistics
import sys
import time

from memory import Pty

ME = "Bench User <bench@example.org>"


def spread(values):
    return statistics.median(values), min(values), max(values)


def show(values, digits=4):
    median, low, high = spread(values)
    return f"{median:.{digits}f} ({low:.{digits}f}-{high:.{digits}f})"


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


def make_typical_reply(path, mib):
    """Quoted lines of 20 to 79 characters behind " AB> ", ended by CR LF."""
    seed = 12345
    lines = []
    while len(lines) < 20000:
        seed = (seed * 1103515245 + 12345) & 0xFFFFFFFF
        length = 20 + (seed >> 8) % 60
        lines.append(b" AB> " + bytes(33 + (seed >> (i % 24) & 0xFFFF) % 90
                                      for i in range(length)) + b"\r\n")
    block = b"".join(lines)
    with open(path, "wb") as out:
        written = 0
        while written < mib << 20:
            out.write(block)
            written += len(block)


def run_timed(argv):
    started = time.monotonic_ns()
    pid = os.posix_spawn(argv[0], argv, os.environ)
    _, status = os.waitpid(pid, 0)
    ended = time.monotonic_ns()
    if os.waitstatus_to_exitcode(status) != 0:
        raise SystemExit(f"failed: {argv}")
    return (ended - started) / 1e9


class Folder:
    """A Blue Wave folder whose PGP is the stand-in."""

    def __init__(self, work, pgp_mark):
        self.work = work
        self.bw = os.path.join(work, "bw") + "/"
        self.reply = os.path.join(self.bw, "reply")
        self.message = os.path.join(self.reply, "BENCH.001")
        self.mark = os.path.join(work, "mark")
        fake = os.path.join(work, "fake")
        os.makedirs(self.reply, exist_ok=True)
        os.makedirs(fake, exist_ok=True)
        remove(os.path.join(fake, "pgp"))
        os.symlink(os.path.abspath(pgp_mark), os.path.join(fake, "pgp"))
        with open(os.path.join(work, "bwave200.cfg"), "wb") as cfg:
            cfg.write(self.bw.encode() + b"\0" + bytes(64))
        with open(os.path.join(work, "mailwax.cfg"), "wb") as cfg:
            cfg.write(b"\r\n".join([b"/bin/true", self.bw.encode(), ME.encode(),
                                    fake.encode() + b"/"]) + b"\r\n")

    def start(self, mailwax, extra_env=None):
        env = dict(os.environ, TERM="xterm-256color", LC_ALL="C.UTF-8",
                   MAILWAX_BENCH_MARK=self.mark, **(extra_env or {}))
        run = Pty([mailwax, self.message], self.work, env)
        run.wait_for(b"Select:")
        run.mark()
        return run

    def marked(self):
        with open(self.mark) as mark:
            started, done = (int(word) for word in mark.read().split())
        return started, done


def staging_once(folder, mailwax):
    run = folder.start(mailwax)
    remove(folder.mark)
    sync(folder.reply)
    pressed = time.monotonic_ns()
    run.send(b"d")
    run.wait_for(b"Press any key")
    started, _ = folder.marked()
    run.mark()
    run.send(b" ")
    run.wait_for(b"Select:")
    run.send(b"q")
    run.finish()
    return (started - pressed) / 1e9


def rewrite_once(folder, mailwax, armored_source):
    prepared = os.path.join(folder.work, "armored")
    armored = os.path.join(folder.reply, "BENCH.asc")
    with open(armored_source, "rb") as source, open(prepared, "wb") as out:
        out.write(source.read())
    run = folder.start(mailwax, {"MAILWAX_BENCH_ARMOR_FROM": prepared,
                                 "MAILWAX_BENCH_ARMOR_TO": armored})
    remove(folder.mark)
    sync(folder.reply)
    run.send(b"s")
    run.wait_for(b"Select:")
    back = time.monotonic_ns()
    _, done = folder.marked()
    run.send(b"q")
    run.finish()
    with open(folder.message, "rb") as message:
        if message.read(5) != b" AB> ":
            raise SystemExit("the reply was not rewritten from the armored file")
    return (back - done) / 1e9


def alternate(commands, runs, reset):
    times = [[] for _ in commands]
    for round_ in range(runs):
        for k in range(len(commands)):
            c = (round_ + k) % len(commands)
            reset()
            times[c].append(commands[c][1]())
    reset()
    return times


def report(mib, step, commands, times, floor_label):
    floor = times[-1]
    print(f"{mib} MiB typical reply, {step}, {len(floor)} rounds; seconds median (min-max)")
    for (label, _), values in zip(commands, times):
        line = f"  {label:<14} {show(values)}"
        if values is not floor:
            ratios = [a / b for a, b in zip(values, floor)]
            line += f"   / {floor_label} {show(ratios, 2)}"
        print(line)
    for i in range(len(commands) - 1):
        for j in range(i + 1, len(commands) - 1):
            ratios = [a / b for a, b in zip(times[i], times[j])]
            print(f"  {commands[i][0]} / {commands[j][0]}: {show(ratios, 3)}")
    sys.stdout.flush()


def main():
    step, work, mib, runs, pgp_mark, yardstick = sys.argv[1:7]
    builds = [(label, os.path.abspath(path))
              for label, path in (arg.split("=", 1) for arg in sys.argv[7:])]
    work, mib, runs = os.path.abspath(work), int(mib), int(runs)
    folder = Folder(work, pgp_mark)
    original = os.path.join(work, "original")
    make_typical_reply(original, mib)
    out_a, out_b = os.path.join(work, "out-a"), os.path.join(work, "out-b")
    working = [os.path.join(folder.reply, name) for name in ("tmp.fil", "work.tmp", "work")]

    def put_back():
        remove(*working, out_a, out_b, folder.mark, os.path.join(folder.reply, "BENCH.asc"))
        if not os.path.exists(folder.message) or step == "rewrite":
            with open(original, "rb") as source, open(folder.message, "wb") as out:
                out.write(source.read())
        sync(folder.reply)

    if step == "staging":
        commands = [(label, lambda m=path: staging_once(folder, m)) for label, path in builds]
        commands.append(("two writes", lambda: run_timed([yardstick, "two-writes", folder.message,
                                                          out_a, out_b])))
        report(mib, "staging (key press to PGP's start)", commands,
               alternate(commands, runs, put_back), "two writes")
    elif step == "rewrite":
        target = os.path.join(work, "target")
        copy_in = os.path.join(work, "copy-in")

        # As in the rewrite, a new copy of the armored file replaces a
        # message of the same size.
        def durable_copy():
            for path in (copy_in, target):
                with open(original, "rb") as source, open(path, "wb") as out:
                    out.write(source.read())
            sync(work)
            return run_timed([yardstick, "durable-copy", copy_in, target])

        commands = [(label, lambda m=path: rewrite_once(folder, m, original))
                    for label, path in builds]
        commands.append(("durable copy", durable_copy))
        report(mib, "rewrite (PGP's end to the menu back)", commands,
               alternate(commands, runs, put_back), "durable copy")
    else:
        raise SystemExit(f"no such step: {step}")


if __name__ == "__main__":
    main()
