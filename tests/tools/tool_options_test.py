#!/usr/bin/env python3
"""The command lines of the tools in tools/: --help prints the usage on
standard output with status 0, and a wrong command line is refused with
status 2 and the usage on standard error; neither leaves a file behind,
so that no option is ever taken for a file name.

  tool_options_test.py --tools BUILD/tools --source SOURCE_DIR
"""
import argparse
import os
import subprocess
import sys
import tempfile

FIXTURE = ["--section", "12", "--header", "1996-01-05"]

# (tool, arguments, status, where the usage goes)
CASES = [
    ("mkdb", ["--help"], 0, "stdout"),
    ("mkdb", ["-h"], 0, "stdout"),
    ("mkdb", ["FORUM.12", "--help"], 0, "stdout"),
    ("mkdb", ["--bogus"], 2, "stderr"),
    ("mkdb", ["FORUM.12", "--bogus"], 2, "stderr"),
    ("mkdb", ["FORUM.12", "FORUM12.UID"], 2, "stderr"),
    ("mkdb", [], 2, "stderr"),
    ("mkdb", ["--uid", "FORUM12.UID"], 2, "stderr"),
    ("mkdb", ["--print"], 2, "stderr"),
    ("mkdb", ["FORUM.12", "--print", "X"], 2, "stderr"),
    ("make_capture", ["--help"], 0, "stdout"),
    ("make_capture", ["type3", "--help"], 0, "stdout"),
    ("make_capture", ["type2", "A.CAP", "--help"] + FIXTURE, 0, "stdout"),
    ("make_capture", ["sample", "--help"], 0, "stdout"),
    ("make_capture", ["bulk", "--dir", ".", "--section", "1", "--help"], 0, "stdout"),
    ("make_capture", [], 2, "stderr"),
    ("make_capture", ["type4", "A.CAP"] + FIXTURE, 2, "stderr"),
    ("make_capture", ["type3", "--bogus", "A.CAP"] + FIXTURE, 2, "stderr"),
    ("make_capture", ["type3", "A.CAP", "--bogus"] + FIXTURE, 2, "stderr"),
    ("make_capture", ["type3", "A.CAP", "B.CAP"] + FIXTURE, 2, "stderr"),
    ("make_capture", ["type3", "A.CAP", "--section", "12"], 2, "stderr"),
    ("make_capture", ["type3", "A.CAP", "--section", "256", "--header", "1996-01-05"], 2, "stderr"),
    ("make_capture", ["sample", "--dir", ".", "--section", "12", "--files", "3"], 2, "stderr"),
    ("make_mbox", ["--help"], 0, "stdout"),
    ("make_mbox", ["--bogus"], 2, "stderr"),
    ("make_mbox", ["archive.mbox"], 2, "stderr"),
    ("make_mbox", ["--years", "0"], 2, "stderr"),
    ("make_mbox", ["--years", "51", "--out", "archive.mbox"], 2, "stderr"),
    ("make_mbox", ["--as", "mh", "--out", "archive.mbox"], 2, "stderr"),
    ("make_mbox", ["--as", "maildir"], 2, "stderr"),
    ("make_mbox", ["--csv", "--as", "eml", "--out", "Maildir"], 2, "stderr"),
    ("read_archive", ["--format", "mh", "archive.mbox"], 2, "stderr"),
    ("read_archive", ["--help"], 0, "stdout"),
    ("read_archive", ["--bogus", "archive.mbox"], 2, "stderr"),
    ("install_deps.sh", ["--help"], 0, "stdout"),
    ("install_deps.sh", ["--bogus"], 2, "stderr"),
    ("install_deps.sh", ["--fuzz", "--bench"], 2, "stderr"),
]

FAILURES = []


def fail(what):
    FAILURES.append(what)
    print("FAILED:", what)


def run(program, args, cwd):
    return subprocess.run([program] + args, cwd=cwd, stdin=subprocess.DEVNULL,
                          capture_output=True, text=True, timeout=60)


def check_cases(tools, source):
    for tool, args, status, usage_on in CASES:
        where = os.path.join(source, "tools") if tool.endswith(".sh") else tools
        name = " ".join([tool] + args)
        with tempfile.TemporaryDirectory() as work:
            r = run(os.path.join(where, tool), args, work)
            if r.returncode != status:
                fail(f"{name}: status {r.returncode}, want {status}\n{r.stderr}")
            text = r.stdout if usage_on == "stdout" else r.stderr
            if "usage:" not in text:
                fail(f"{name}: no usage on {usage_on}:\n{text}")
            if status == 0 and r.stderr:
                fail(f"{name}: wrote to standard error:\n{r.stderr}")
            if status != 0 and r.stdout:
                fail(f"{name}: wrote to standard output:\n{r.stdout}")
            left = sorted(os.listdir(work))
            if left:
                fail(f"{name}: left {left}")


def check_writes(tools):
    # The output file may come after the options that take values, and is
    # the only file written.
    with tempfile.TemporaryDirectory() as work:
        r = run(os.path.join(tools, "make_capture"),
                ["type3", "--msg", "5,1996-01-05,21,12345,6789", "A.CAP"] + FIXTURE, work)
        if r.returncode != 0 or sorted(os.listdir(work)) != ["A.CAP"]:
            fail(f"make_capture type3 --msg M A.CAP: status {r.returncode}, "
                 f"left {sorted(os.listdir(work))}\n{r.stderr}")
    # A database that cannot be written is a failure, not a silent success.
    with tempfile.TemporaryDirectory() as work:
        r = subprocess.run([os.path.join(tools, "mkdb"), "missing/FORUM.12"], cwd=work,
                           input="5 19960105 21 12345,6789\n", capture_output=True, text=True)
        if r.returncode != 1 or "missing/FORUM.12" not in r.stderr:
            fail(f"mkdb missing/FORUM.12: status {r.returncode}, stderr {r.stderr!r}")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--tools", required=True)
    ap.add_argument("--source", required=True)
    a = ap.parse_args()
    check_cases(a.tools, a.source)
    check_writes(a.tools)
    if FAILURES:
        print(f"{len(FAILURES)} failure(s)")
        return 1
    print("all tool command lines behave")
    return 0


if __name__ == "__main__":
    sys.exit(main())
