#!/usr/bin/env python3
"""Runs the program with standard output that fails: into /dev/full, or
into a pipe that `head -c 20` closes early. The run must end with status 1,
its message on standard error, and every file of its folder unchanged.

The session shows a long report on the screen (messages per userid over
30,000 userids, about 1.5 MB), far more than a pipe holds, so the closed
pipe is met whatever the timing.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile

SESSION = b"12\nS\nS\nM\n1\n0\nQ\nQ\n"
MESSAGES = {
    "full": b"palimber: Disk full (standard output)\n",
    "pipe": b"palimber: Device I/O error (standard output)\n",
}


def snapshot(folder):
    files = {}
    for name in sorted(os.listdir(folder)):
        # The lock file a run leaves beside the database is not data.
        if name.startswith("{VESKAR}.") and name.endswith(".LCK"):
            continue
        with open(os.path.join(folder, name), "rb") as f:
            files[name] = f.read()
    return files


def make_database(tools, work):
    listing = "".join("%d 19960101 9 %d,%d\n" % (n, 1 + n // 8000, n % 8000)
                      for n in range(1, 30001))
    subprocess.run([os.path.join(tools, "mkdb"), "FORUM.12", "--uid", "FORUM12.UID"],
                   input=listing.encode(), cwd=work, check=True)


def run_into_full(program, work):
    with open("/dev/full", "wb") as full:
        run = subprocess.run([program], cwd=work, input=SESSION, stdout=full,
                             stderr=subprocess.PIPE, timeout=120)
    return run.returncode, run.stderr, None


def run_into_closed_pipe(program, work):
    with tempfile.TemporaryFile() as answers:
        answers.write(SESSION)
        answers.seek(0)
        prog = subprocess.Popen([program], cwd=work, stdin=answers, stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE)
        head = subprocess.Popen(["head", "-c", "20"], stdin=prog.stdout, stdout=subprocess.PIPE)
        prog.stdout.close()  # head alone holds the reading end
        shown, _ = head.communicate(timeout=120)
        err = prog.stderr.read()
        prog.wait(timeout=120)
    return prog.returncode, err, shown


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--program", required=True)
    ap.add_argument("--tools", required=True)
    ap.add_argument("--case", required=True, choices=sorted(MESSAGES))
    opt = ap.parse_args()
    if opt.case == "full" and not os.path.exists("/dev/full"):
        print("no /dev/full here: skipped")
        return 77
    program = os.path.abspath(opt.program)
    work = tempfile.mkdtemp(prefix="palimber-stdout-")
    failures = []
    try:
        make_database(os.path.abspath(opt.tools), work)
        before = snapshot(work)
        if opt.case == "full":
            status, err, shown = run_into_full(program, work)
        else:
            status, err, shown = run_into_closed_pipe(program, work)
        if status != 1:
            failures.append("exit status %d, expected 1" % status)
        if err != MESSAGES[opt.case]:
            failures.append("stderr %r, expected %r" % (err, MESSAGES[opt.case]))
        if shown is not None and shown != b"PALIMBER Version 1.0":
            failures.append("head read %r" % shown)
        after = snapshot(work)
        if after != before:
            changed = sorted(n for n in set(before) | set(after) if before.get(n) != after.get(n))
            failures.append("files changed: %s" % changed)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for f in failures:
        print(f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
