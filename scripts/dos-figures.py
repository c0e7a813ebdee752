#!/usr/bin/env python3
"""README's DOS figures, from the DOS build and from its DOSBox test.

dos-figures.py [--check] E2E_TESTS DOS_BUILD_DIR README

The sizes of MAILWAX.EXE and INSTALL.EXE, and MAILWAX.EXE's code and data
segment as its header gives them (SS, where the data segment starts, and the
room asked for beyond the file, which ends it); the memory DOS gives a child and the stack
used, as the DOSBox test DosFigures reads them (run from E2E_TESTS). Writes
them into README's block between "<!-- figures:dos -->" and
"<!-- /figures:dos -->"; with --check, changes nothing and fails when the
block differs from what the build measures. Exit code 77 (skipped) when
there is no DOS build or DOSBox cannot run.
"""
import os
import re
import struct
import subprocess
import sys

SKIPPED = 77
START, END = "<!-- figures:dos -->\n", "<!-- /figures:dos -->"


def number(value):
    return f"{value:,}"


def kib(value):
    return round(value / 1024)


def measured(e2e_tests):
    run = subprocess.run([e2e_tests, "--gtest_filter=DosFigures.*"], capture_output=True,
                         text=True)
    stack = re.search(r"stack used: (\d+) of (\d+) bytes", run.stdout)
    memory = re.search(r"memory DOS gives a child: (\d+) bytes under mailwax, (\d+) from the "
                       r"prompt; mailwax holds (\d+)", run.stdout)
    if run.returncode != 0:
        raise SystemExit(f"DosFigures failed:\n{run.stdout[-2000:]}")
    if stack is None or memory is None:
        print(f"DosFigures measured nothing (DOSBox cannot run here?):\n{run.stdout[-600:]}")
        sys.exit(SKIPPED)
    return [int(g) for g in stack.groups()], [int(g) for g in memory.groups()]


def table(dos_build, e2e_tests):
    mailwax = os.path.join(dos_build, "MAILWAX.EXE")
    install = os.path.join(dos_build, "INSTALL.EXE")
    if not os.path.exists(mailwax) or not os.path.exists(install):
        print(f"no DOS build in {dos_build!r} (scripts/build-dos.sh makes it)")
        sys.exit(SKIPPED)
    with open(mailwax, "rb") as exe:
        header = exe.read(32)
    # The data segment: what the file holds past the header and the code,
    # and the room the header asks for beyond it (bss, stack and buffers).
    header_bytes = struct.unpack_from("<H", header, 8)[0] * 16
    extra_paragraphs = struct.unpack_from("<H", header, 10)[0]
    code = struct.unpack_from("<H", header, 14)[0] * 16
    segment = os.path.getsize(mailwax) - header_bytes - code + extra_paragraphs * 16
    (used, stack), (under, prompt, holds) = measured(e2e_tests)
    return [
        "| | |", "|---|---|",
        f"| `MAILWAX.EXE` | {number(os.path.getsize(mailwax))} bytes ({kib(code)} KB code; a "
        f"{kib(segment)} KB data segment with the stack and the buffers) |",
        f"| `INSTALL.EXE` | {number(os.path.getsize(install))} bytes |",
        f"| memory a child (PGP, the editor) gets | {number(under)} bytes under mailwax, "
        f"{number(prompt)} from the DOS prompt: mailwax holds {number(holds)} |",
        f"| stack used, every command run once | {number(used)} of the {number(stack)} bytes |",
    ]


def main():
    arguments = sys.argv[1:]
    check = arguments[:1] == ["--check"]
    if check:
        arguments = arguments[1:]
    e2e_tests, dos_build, readme = arguments
    if not dos_build:
        print("no DOS build named: the DOS figures are not checked here")
        sys.exit(SKIPPED)
    block = START + "\n".join(table(dos_build, e2e_tests)) + "\n" + END
    with open(readme) as page:
        text = page.read()
    pattern = re.compile(re.escape(START) + r".*?" + re.escape(END), re.S)
    found = pattern.search(text)
    if found is None:
        raise SystemExit(f"{readme} has no block {START.strip()}")
    if check:
        if found[0] != block:
            print(f"README's DOS figures are not the build's; scripts/dos-figures.py writes "
                  f"them.\nREADME:\n{found[0]}\nthe build:\n{block}")
            sys.exit(1)
        print("README's DOS figures are the build's")
        return
    with open(readme, "w") as page:
        page.write(text[:found.start()] + block + text[found.end():])


if __name__ == "__main__":
    main()
