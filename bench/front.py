#!/usr/bin/env python3
"""The pgp front against gpg alone, for clear-signing and decrypting.

front.py PREFIX YARDSTICK WORK_DIR [RUNS] [SIZE_KIB...]   (default 5 runs, 1 and 102400 KiB)

PREFIX is where the programs are installed (the front is PREFIX/libexec/mailwax/pgp),
YARDSTICK the floors' program (bench/yardstick.cpp).

For each size, a text of CR LF lines is clear-signed (`pgp -sta FILE -u ID`
against gpg's own --clearsign of the same file, with the same options the
front gives it) and an armored message holding the text is decrypted (`pgp
FILE` against gpg --decrypt). A decryption may write at most 16 MiB, so a
larger size is decrypted at 15 MiB, the largest text the front takes.

gpg is timed alone; again with its output made durable as the front makes it
(synced, renamed into place, the folder synced); and as the spawn floor:
`yardstick spawn-floor`, a program linked as the front is, that starts gpg
with its output into a pipe, copies the pipe into a new file, syncs it,
renames it into place and syncs the folder, and does nothing else. On a
small text, where starting a second process and the two syncs are the cost,
no front that runs gpg as a child and keeps its output durably can be
faster. On a large one it is no floor: it reads each of gpg's 8 KiB writes
as it comes and leaves all the data to the final sync, where the front
lets the pipe fill and has the disk start on its output as it goes.

Each command starts with no output in place; the commands alternate, the
first moving on by one each round; each ratio is taken within a round, and
the median is given with the min and max.
"""
import os
import shutil
import statistics
import subprocess
import sys
import time

from memory import ME, gpg, make_ring, stop_agent


# The largest text a decryption may write is 16 MiB.
DECRYPT_MAX_KIB = 15 * 1024


def make_text(path, kib):
    seed = 12345
    lines = []
    size = 0
    while size < kib * 1024:
        seed = (seed * 1103515245 + 12345) & 0xFFFFFFFF
        line = bytes(33 + (seed >> (i % 24)) % 90 for i in range(20 + seed % 60)) + b"\r\n"
        lines.append(line)
        size += len(line)
        if len(lines) >= 20000:
            break
    block = b"".join(lines)
    with open(path, "wb") as out:
        written = 0
        while written < kib * 1024:
            piece = block[: kib * 1024 - written]
            out.write(piece)
            written += len(piece)


def timed(argv, cwd, env, durable=None):
    """Wall time of argv; with `durable` = (temporary, output), the file argv
    wrote is then synced, renamed over the output and its folder synced, in
    this process, as the front makes each output durable."""
    start = time.monotonic()
    result = subprocess.run(argv, cwd=cwd, env=env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    if durable is not None and result.returncode == 0:
        temporary, output = (os.path.join(cwd, name) for name in durable)
        fd = os.open(temporary, os.O_RDONLY)
        os.fsync(fd)
        os.close(fd)
        os.rename(temporary, output)
        fd = os.open(cwd, os.O_RDONLY | os.O_DIRECTORY)
        os.fsync(fd)
        os.close(fd)
    took = time.monotonic() - start
    if result.returncode != 0:
        raise SystemExit(f"failed ({result.returncode}): {' '.join(argv)}")
    return took


def machine_state():
    """The load average, and the share of the last 10 s in which some task
    waited on the disk: other writers on the disk slow every durable output."""
    state = f"load {os.getloadavg()[0]:4.1f}"
    try:
        with open("/proc/pressure/io") as pressure:
            some = pressure.readline().split()[1].split("=")[1]
        state += f", io {float(some):4.1f}%"
    except (OSError, IndexError, ValueError):
        pass
    return state


def compare(label, commands, outputs, cwd, env, runs):
    """commands: (name, argv, durable); the first is held to each other."""
    times = {name: [] for name, _, _ in commands}
    for round_ in range(runs):
        for k in range(len(commands)):
            name, argv, durable = commands[(round_ + k) % len(commands)]
            for output in outputs:
                if os.path.exists(os.path.join(cwd, output)):
                    os.remove(os.path.join(cwd, output))
            os.sync()
            times[name].append(timed(argv, cwd, env, durable))
    first = commands[0][0]
    line = f"{label:<22} ({machine_state()}) {first} {statistics.median(times[first]):8.4f} s"
    for name, _, _ in commands[1:]:
        ratios = sorted(f / a for f, a in zip(times[first], times[name]))
        line += (f" | {name} {statistics.median(times[name]):8.4f} s,"
                 f" ratio {statistics.median(ratios):.2f} ({ratios[0]:.2f}-{ratios[-1]:.2f})")
    print(line)
    sys.stdout.flush()
    return times


def bench_front(front, yardstick, work, runs, sizes):
    """Gives (label, {command: seconds per round}) for each comparison."""
    results = []
    os.makedirs(work, exist_ok=True)
    home = os.path.join(work, "gnupg")
    make_ring(home)
    env = dict(os.environ, GNUPGHOME=home)
    gpg_path = shutil.which("gpg")
    # What the front gives every run, but the status channel.
    common = ["gpg", "--auto-key-locate", "clear,local", "--no-auto-key-retrieve",
              "--disable-dirmngr", "--yes", "--pinentry-mode", "loopback"]

    def floor(output, gpg_arguments):
        return [yardstick, "spawn-floor", output, gpg_path] + gpg_arguments[1:]
    try:
        for kib in sizes:
            folder = os.path.join(work, f"{kib}k")
            os.makedirs(folder, exist_ok=True)
            make_text(os.path.join(folder, "sign.tmp"), kib)
            decrypt_kib = min(kib, DECRYPT_MAX_KIB)
            make_text(os.path.join(folder, "plain.tmp"), decrypt_kib)
            subprocess.run(common + ["--armor", "--recipient", ME, "--output", "work.tmp",
                                     "--encrypt", "plain.tmp"], cwd=folder, env=env, check=True,
                           capture_output=True)
            sign = common + ["--local-user", ME, "--armor", "--textmode", "--clearsign"]
            label = f"{kib} KiB clear-sign"
            results.append((label, compare(label, [
                ("front", [front, "-sta", "sign.tmp", "-u", ME], None),
                ("gpg", sign + ["--output", "sign.asc", "--", "sign.tmp"], None),
                ("gpg+sync", sign + ["--output", "sign.new", "--", "sign.tmp"],
                 ("sign.new", "sign.asc")),
                ("floor", floor("sign.asc", sign + ["--output", "-", "--", "sign.tmp"]), None),
            ], ["sign.asc", "sign.new", "copy.tmp"], folder, env, runs)))
            decrypt = common + ["--max-output", "33554432"]
            label = f"{decrypt_kib} KiB decrypt"
            results.append((label, compare(label, [
                ("front", [front, "work.tmp"], None),
                ("gpg", decrypt + ["--output", "work", "--decrypt", "--", "work.tmp"], None),
                ("gpg+sync", decrypt + ["--output", "work.new", "--decrypt", "--", "work.tmp"],
                 ("work.new", "work")),
                ("floor", floor("work", decrypt + ["--output", "-", "--decrypt", "--", "work.tmp"]),
                 None),
            ], ["work", "work.new", "copy.tmp"], folder, env, runs)))
            shutil.rmtree(folder)
    finally:
        stop_agent(home)
        shutil.rmtree(work, ignore_errors=True)
    return results


def main():
    prefix, yardstick = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    work = os.path.abspath(sys.argv[3])
    runs = int(sys.argv[4]) if len(sys.argv) > 4 else 5
    sizes = [int(s) for s in sys.argv[5:]] or [1, 102400]
    bench_front(os.path.join(prefix, "libexec", "mailwax", "pgp"), yardstick, work, runs, sizes)


if __name__ == "__main__":
    main()
