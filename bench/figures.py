#!/usr/bin/env python3
"""Measures the installed programs and writes the figures into a document.

figures.py PREFIX BENCH_BUILD WORK DOCUMENT [RUNS]

PREFIX is where the programs are installed, BENCH_BUILD the Release build
with the benchmarks (bench/), WORK a folder to work in (removed after). Each
block of DOCUMENT between "<!-- figures:NAME -->" and "<!-- /figures:NAME -->"
is replaced by what was measured now: the guards, the staging, the rewrite,
the key presses, Encrypt against its floor, the memory, the front and the
first frame.
"""
import datetime
import os
import re
import shutil
import subprocess
import sys

import front
import memory
import real_program

HERE = os.path.dirname(os.path.abspath(__file__))
MIB = 100  # the size the staging and the rewrite are guarded at


def seconds(values):
    median, low, high = real_program.spread(values)
    return f"{median:.4f} ({low:.4f}–{high:.4f})"


def ratio(values, floor, digits=2):
    median, low, high = real_program.spread(real_program.ratios(values, floor))
    return f"{median:.{digits}f} ({low:.{digits}f}–{high:.{digits}f})", median


def machine():
    model = "unknown processor"
    with open("/proc/cpuinfo") as info:
        for line in info:
            if line.startswith("model name"):
                model = line.split(":", 1)[1].strip()
                break
    when = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC")
    return f"{os.cpu_count()} cores, {model}; {when}"


def load():
    return f"load {os.getloadavg()[0]:.1f}"


def measure_staging(prefix, bench, work, runs):
    mailwax = os.path.join(prefix, "bin", "mailwax")
    state = load()
    staged = real_program.staging(work, MIB, runs, os.path.join(bench, "pgp_mark"),
                                  os.path.join(bench, "yardstick"), [("mailwax", mailwax)])
    rewritten = real_program.rewrite(work, MIB, runs, os.path.join(bench, "pgp_mark"),
                                     os.path.join(bench, "yardstick"), [("mailwax", mailwax)])
    return staged, rewritten, state


def floor_block(title, times, floor, runs, state):
    # Three places: a guard's limit is met or not on the median as it is.
    text, median = ratio(times["mailwax"], times[floor], 3)
    rows = [f"{runs} rounds, {state}.", "",
            f"| {MIB} MiB typical reply | seconds | / {floor} |", "|---|---|---|",
            f"| mailwax, {title} | {seconds(times['mailwax'])} | {text} |",
            f"| {floor} | {seconds(times[floor])} | |"]
    return rows, text, median


def measure_keys(prefix, bench, work, runs):
    mailwax = os.path.join(prefix, "bin", "mailwax")
    front_folder = os.path.join(prefix, "libexec", "mailwax")
    yardstick = os.path.join(bench, "yardstick")
    state = load()
    rows = [f"{runs} rounds, {state}.", "",
            "| command | reply | mailwax, key press to menu back, s | the same gpg command by hand, s "
            "| mailwax / gpg |", "|---|---|---|---|---|"]
    names = {"S": "S (clear-sign)", "E": "E (sign and encrypt)", "D": "D (decrypt)"}
    results = {kib: real_program.keys(work, runs, mailwax, front_folder, kib, yardstick)
               for kib in (4, 100)}
    for command in ("S", "E", "D"):
        for kib, by_command in results.items():
            times = by_command[command]
            text, _ = ratio(times["mailwax"], times["gpg"])
            rows.append(f"| {names[command]} | {kib} KiB | {seconds(times['mailwax'])} "
                        f"| {seconds(times['gpg'])} | {text} |")
    encrypt = [f"{runs} rounds, {state}, in the same rounds as the key presses below.", "",
               "| reply | E, key press to menu back, s | `gpg -s -e` by hand, s | encrypt floor, s "
               "| E / gpg | floor / gpg | E / floor |", "|---|---|---|---|---|---|---|"]
    for kib, by_command in results.items():
        times = by_command["E"]
        cells = [ratio(times[a], times[b])[0]
                 for a, b in (("mailwax", "gpg"), ("floor", "gpg"), ("mailwax", "floor"))]
        encrypt.append(f"| {kib} KiB | {seconds(times['mailwax'])} | {seconds(times['gpg'])} "
                       f"| {seconds(times['floor'])} | " + " | ".join(cells) + " |")
    return rows, encrypt


def measure_memory(prefix, work):
    mailwax, front_folder, install = memory.programs(prefix)
    state = load()
    rows = [f"{state}.", "", "| program, run | peak (VmHWM) |", "|---|---|"]
    peaks = []
    os.makedirs(work, exist_ok=True)
    try:
        rows.append(f"| `mailwax-install`, through its questions | "
                    f"{memory.bench_install(install, work)} KiB |")
        fronts = []
        for mib in (1, 100, 1024):
            shell, front_peak = memory.bench_mailwax(mailwax, front_folder, work, mib)
            peaks.append(shell)
            fronts.append(front_peak)
            rows.append(f"| `mailwax`, Decrypt then Sign, {mib} MiB reply | {shell} KiB |")
        rows.append(f"| `pgp` front during those runs | {min(fronts)}–{max(fronts)} KiB |")
    finally:
        memory.stop_agent(os.path.join(work, "gnupg"))
    return rows, peaks


def measure_front(prefix, bench, work, runs):
    state = load()
    results = front.bench_front(os.path.join(prefix, "libexec", "mailwax", "pgp"),
                                os.path.join(bench, "yardstick"), work, runs, [1, 102400])
    rows = [f"{runs} rounds, {state}. Ratios are the front's time over the other's.", "",
            "| | front s | gpg alone s | / gpg alone | / gpg + same durability | / spawn floor |",
            "|---|---|---|---|---|---|"]
    guards = {}
    for label, times in results:
        cells = [ratio(times["front"], times[name], 3) for name in ("gpg", "gpg+sync", "floor")]
        rows.append(f"| {label} | {seconds(times['front'])} | {seconds(times['gpg'])} | "
                    + " | ".join(text for text, _ in cells) + " |")
        guards[label] = (cells[0], cells[2])
    return rows, guards


def measure_start(prefix, bench, runs):
    state = load()
    out = subprocess.run([os.path.join(bench, "start_frame"), os.path.join(prefix, "bin", "mailwax"),
                          str(runs)], capture_output=True, text=True, check=True).stdout
    asked = re.search(r"cursor asked before it: (\w+)", out)[1]
    size = re.search(r"first menu frame: (\d+) bytes", out)[1]
    rows = [f"{runs} rounds, {state}. The first menu frame: {size} bytes; the cursor asked "
            f"before it: {asked}.", "", "| | median ms (min–max) | / `cat` (medians) |",
            "|---|---|---|"]
    times = dict(re.findall(r"^(.+?)\s+median\s+(.+ms.+\))$", out, re.M))
    over = dict(re.findall(r"^(.+?)\s+([\d.]+) x cat \(medians\)$", out, re.M))
    never = None
    for name, figures in times.items():
        m = re.match(r"([\d.]+) ms\s+min\s+([\d.]+)\s+max\s+([\d.]+)", figures)
        rows.append(f"| {name} | {m[1]} ({m[2]}–{m[3]}) | {over.get(name, '')} |")
        if "never" in name:
            never = over.get(name)
    return rows, asked, never


def libc_only(prefix):
    programs = [os.path.join(prefix, "bin", name) for name in ("mailwax", "mailwax-install",
                                                              "mailwax-mm")]
    programs.append(os.path.join(prefix, "libexec", "mailwax", "pgp"))
    checked = subprocess.run([os.path.join(HERE, "..", "tests", "link", "libc_only.sh"), *programs],
                             capture_output=True, text=True)
    return checked.returncode == 0, checked.stdout.strip()


def met(ok):
    return "yes" if ok else "**no**"


def put_blocks(document, blocks):
    with open(document) as page:
        text = page.read()
    for name, rows in blocks.items():
        start, end = f"<!-- figures:{name} -->\n", f"<!-- /figures:{name} -->"
        pattern = re.compile(re.escape(start) + r".*?" + re.escape(end), re.S)
        if not pattern.search(text):
            raise SystemExit(f"{document} has no block {name}")
        text = pattern.sub(lambda _: start + "\n".join(rows) + "\n" + end, text)
    with open(document, "w") as page:
        page.write(text)


def main():
    prefix, bench, work, document = (os.path.abspath(a) for a in sys.argv[1:5])
    runs = int(sys.argv[5]) if len(sys.argv) > 5 else 21
    try:
        measure_all(prefix, bench, work, document, runs)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def measure_all(prefix, bench, work, document, runs):
    taken = f"{machine()}, {load()} at the start"
    staged, rewritten, state = measure_staging(prefix, bench, os.path.join(work, "s"), runs)
    staging_rows, staging_text, staging_median = floor_block(
        "key press of D to PGP's start", staged, "two writes", runs, state)
    rewrite_rows, rewrite_text, rewrite_median = floor_block(
        "PGP's end to the menu back after S", rewritten, "durable copy", runs, state)
    key_rows, encrypt_rows = measure_keys(prefix, bench, os.path.join(work, "k"), runs)
    memory_rows, peaks = measure_memory(prefix, os.path.join(work, "m"))
    front_rows, front_guards = measure_front(prefix, bench, os.path.join(work, "f"), runs)
    start_rows, asked, never = measure_start(prefix, bench, runs)
    libc, libc_report = libc_only(prefix)

    small_sign, small_decrypt = front_guards["1 KiB clear-sign"], front_guards["1 KiB decrypt"]
    large_sign, large_decrypt = front_guards["102400 KiB clear-sign"], front_guards["15360 KiB decrypt"]
    flat = max(peaks) - min(peaks)
    guards = [
        f"Taken {taken}.", "",
        "| guard | limit | now | met |", "|---|---|---|---|",
        f"| staging of a {MIB} MiB typical reply / two-writes floor | ≤ 1.3 | {staging_text} "
        f"| {met(staging_median <= 1.3)} |",
        f"| rewrite of a {MIB} MiB reply / durable copy | ≤ 1.1 | {rewrite_text} "
        f"| {met(rewrite_median <= 1.1)} |",
        f"| `mailwax`'s peak memory, 1 MiB to 1 GiB replies | < 3 MiB, flat (within 256 KiB) "
        f"| {min(peaks)}–{max(peaks)} KiB | {met(max(peaks) < 3072 and flat < 256)} |",
        f"| the installed programs need the C library alone | libc only | "
        f"{'libc alone' if libc else libc_report} | {met(libc)} |",
        f"| terminal round trips before the first frame | none | cursor asked: {asked}; "
        f"never answered: {never} × `cat` | {met(asked == 'no')} |",
        f"| the front on 1 KiB / its spawn floor | ≤ 1.1 | clear-sign {small_sign[1][0]}, "
        f"decrypt {small_decrypt[1][0]} | {met(max(small_sign[1][1], small_decrypt[1][1]) <= 1.1)} |",
        f"| the front on large texts / gpg alone | ≤ 1.1 | clear-sign 100 MiB {large_sign[0][0]}, "
        f"decrypt 15 MiB {large_decrypt[0][0]} | "
        f"{met(max(large_sign[0][1], large_decrypt[0][1]) <= 1.1)} |",
    ]
    put_blocks(document, {"guards": guards, "staging": staging_rows, "rewrite": rewrite_rows,
                          "keys": key_rows, "encrypt": encrypt_rows, "memory": memory_rows,
                          "front": front_rows, "start": start_rows})
    print("\n".join(guards))


if __name__ == "__main__":
    main()
