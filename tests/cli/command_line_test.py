#!/usr/bin/env python3
"""The conventions of a command-line tool, for palimber report and palimber
import: a wrong value is refused with status 2 and a message naming the
problem (and nothing is made); --version answers on every command before
any other check; --html takes --top; a pipe closed by its reader ends a
command quietly, of SIGPIPE, as it ends the standard tools.

  command_line_test.py --program P --tools T
"""
import argparse
import csv
import io
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading

PROGRAM = None
FAILURES = []
VERSION = b"PALIMBER Version 1.00\n"

# (arguments, what the first line of standard error must hold)
REFUSED = [
    (["report", "FORUM.12", "-o", ""], "--output: an empty name"),
    (["report", "--html", "", "FORUM.12"], "--html: an empty name"),
    (["report", "FORUM.12", "--section", "32768"], "--section: 32768 is not a section (a whole number from 0 to 32767)"),
    (["report", "FORUM.12", "--section", "99999"], "--section: 99999 is not a section"),
    (["report", "FORUM.12", "--section", "-3"], "--section: -3 is not a section"),
    (["report", "FORUM.12", "--section", "+3"], "--section: +3 is not a section"),
    (["report", "FORUM.-3"], "FORUM.-3: the extension is no section number from 0 to 32767"),
    (["report", "FORUM.32768"], "FORUM.32768: the extension is no section number from 0 to 32767"),
    (["report", "FORUM.12", "--from", "2020-13-01"], "--from 2020-13-01: not a date: there is no month 13"),
    (["report", "FORUM.12", "--from", "2020-00-10"], "--from 2020-00-10: not a date: there is no month 0"),
    (["report", "FORUM.12", "--to", "1996-02-30"], "--to 1996-02-30: not a date: February 1996 has 29 days"),
    (["report", "FORUM.12", "--to", "1997-02-29"], "--to 1997-02-29: not a date: February 1997 has 28 days"),
    (["report", "FORUM.12", "--from", "1996-+1-01"], "--from 1996-+1-01: not a date YYYY-MM-DD"),
    (["report", "FORUM.12", "--from", "2034-01-01"], "--from 2034-01-01: outside the database's dates, 1970-01-01 to 2033-12-31"),
    (["report", "FORUM.12", "userids", "--top", "-1"],
     "--top: -1 is not a number of userids (a whole number from 0 to 2147483647)"),
    (["report", "FORUM.12", "userids", "--top", "2147483648"], "--top: 2147483648 is not a number of userids"),
    (["report", "FORUM.12", "userids", "--top", "1e3"], "--top: 1e3 is not a number of userids"),
    (["report", "--html", "site", "--top", "0", "FORUM.12"], "--top 0: the page's table"),
    (["import", "--section", "40000", "LIST.1", "list.mbox"], "--section: 40000 is not a section"),
    (["import", "LIST.-1", "list.mbox"], "LIST.-1: the extension is no section number from 0 to 32767"),
]

# Taken at the edges of the same ranges.
ACCEPTED = [
    ["report", "FORUM.12", "--section", "0"],
    ["report", "FORUM.12", "--section", "32767"],
    ["report", "FORUM.12", "userids", "--top", "0"],
    ["report", "FORUM.12", "userids", "--top", "2147483647"],
    ["report", "FORUM.12", "--from", "1996-02-29", "--to", "2033-12-31"],
    ["report", "FORUM.12", "-o", "-"],
]


def fail(what):
    FAILURES.append(what)
    print("FAILED:", what)


def run(work, args, **kw):
    kw.setdefault("stdout", subprocess.PIPE)
    return subprocess.run([PROGRAM] + args, cwd=work, stderr=subprocess.PIPE, timeout=120, **kw)


def listing(work):
    return sorted(n for n in os.listdir(work) if not n.endswith(".LCK"))


def page_userids(page):
    table = page[page.index("Busiest userids"):]
    return table[:table.index("</table>")].count("<tr><td")


def main():
    global PROGRAM
    ap = argparse.ArgumentParser()
    ap.add_argument("--program", required=True)
    ap.add_argument("--tools", required=True)
    opt = ap.parse_args()
    PROGRAM = os.path.abspath(opt.program)
    work = tempfile.mkdtemp(prefix="palimber-command-line-")
    try:
        # 40,000 userids: the userids report is 2 MB, far more than a pipe
        # holds.
        records = "".join("%d 1996%02d%02d %d %d,%d\n" % (n, 1 + n // 20000, 1 + n // 700 % 28, n % 24,
                                                        1 + n * 7919 % 40000, n % 3)
                          for n in range(1, 200001))
        subprocess.run([os.path.join(opt.tools, "mkdb"), os.path.join(work, "FORUM.12"),
                        "--uid", os.path.join(work, "FORUM12.UID")], input=records.encode(), check=True)
        subprocess.run([os.path.join(opt.tools, "make_mbox"), "--messages", "50", "--authors", "5",
                        "--out", os.path.join(work, "list.mbox")], check=True)

        before = listing(work)
        for args, want in REFUSED:
            r = run(work, args)
            first = r.stderr.decode(errors="replace").split("\n")[0]
            if r.returncode != 2 or first != "palimber: " + want and not first.startswith("palimber: " + want):
                fail("%s: status %d, %r" % (args, r.returncode, first))
            if listing(work) != before:
                fail("%s made %s" % (args, sorted(set(listing(work)) - set(before))))
                for n in set(listing(work)) - set(before):
                    shutil.rmtree(os.path.join(work, n), ignore_errors=True)
                    if os.path.exists(os.path.join(work, n)):
                        os.remove(os.path.join(work, n))
        for args in ACCEPTED:
            r = run(work, args)
            if r.returncode != 0 or r.stderr:
                fail("%s: status %d, %r" % (args, r.returncode, r.stderr))

        # --version, on every command and before any other check.
        for args in ([], ["report"], ["import"], ["report", "FORUM.12", "hours"], ["import", "LIST.1"],
                     ["report", "--html", "site"]):
            r = run(work, args + ["--version"])
            if (r.returncode, r.stdout, r.stderr) != (0, VERSION, b""):
                fail("%s --version: %d %r %r" % (args, r.returncode, r.stdout, r.stderr))

        # The page's table of the busiest userids is as long as --top says.
        for top, rows in ((None, 25), ("3", 3), ("100", 100)):
            r = run(work, ["report", "--html", "site", "FORUM.12"] + (["--top", top] if top else []))
            got = page_userids(open(os.path.join(work, "site", "index.html"), encoding="utf-8").read())
            if r.returncode != 0 or got != rows:
                fail("--html --top %s: status %d, %d userids on the page" % (top, r.returncode, got))
        shutil.rmtree(os.path.join(work, "site"))

        # A pipe its reader has closed: before the first byte, after some
        # (a FIFO as -o), and the import's summary after its commit.
        before = listing(work)
        reader, writer = os.pipe()
        os.close(reader)
        for args in (["report", "FORUM.12", "userids"], ["report", "FORUM.12", "--help"],
                     ["report", "--version"], ["import", "LIST.1", "list.mbox"]):
            r = run(work, args, stdout=writer)
            if r.returncode != -signal.SIGPIPE or r.stderr:
                fail("%s into a closed pipe: status %d, %r" % (args, r.returncode, r.stderr))
        os.close(writer)
        r = run(work, ["report", "LIST.1", "--format", "csv"])
        rows = list(csv.DictReader(io.StringIO(r.stdout.decode()))) if r.returncode == 0 else []
        if not rows or int(rows[0]["messages"]) == 0:
            fail("the import ended by its closed pipe was not committed: %r" % r.stdout)
        fifo = os.path.join(work, "pipe")
        os.mkfifo(fifo)
        got = []

        def read_a_little():
            with open(fifo, "rb") as f:
                got.append(f.read(20))

        t = threading.Thread(target=read_a_little, daemon=True)
        t.start()
        r = run(work, ["report", "FORUM.12", "userids", "-o", fifo])
        t.join(10)
        if r.returncode != -signal.SIGPIPE or r.stderr or got != [b"Messages per userid\n"]:
            fail("-o FIFO closed by its reader: status %d, %r, read %r" % (r.returncode, r.stderr, got))
        os.remove(fifo)
        left = [n for n in set(listing(work)) - set(before) if n.startswith("{VESKAR}.")]
        if left:
            fail("a closed pipe left %s" % left)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    if FAILURES:
        print("%d failures" % len(FAILURES))
        return 1
    print("%d command lines refused, %d taken, --version, --html --top and closed pipes as the tools do"
          % (len(REFUSED), len(ACCEPTED)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
