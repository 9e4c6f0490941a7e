#!/usr/bin/env python3
"""palimber import on generated archives: the hours, weekdays and months of
the reports against what the generator put in, on the messages' own clock
and on UTC, from mbox, gzip, CSV and standard input; a second import adds
nothing; an overlapping later export adds only what is new and keeps the
numbers; authors keep their userids; bad files are refused before anything
is written; every injected file failure and every kill leaves the
database, its userid list and its names and ids files whole-old or
whole-new.

  import_command_test.py --program P --faulty F --tools T
"""
import argparse
import csv
import gzip
import io
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time

PROGRAM = FAULTY = TOOLS = None
FAILURES = []
PAIR = ["LIST.1", "LIST1.UID", "LIST1.NAM", "LIST1.IDS"]


def fail(what):
    FAILURES.append(what)
    print("FAILED:", what)


def run(work, args, stdin=None, program=None, env=None):
    return subprocess.run([program or PROGRAM] + args, cwd=work, input=stdin, env=env,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)


def make(work, name, *args):
    subprocess.run([os.path.join(TOOLS, "make_mbox"), "--out", os.path.join(work, name)] + list(args),
                   check=True)


def tally(path):
    out = {}
    for line in open(path):
        parts = line.split()
        if len(parts) >= 3 and parts[1] in ("hour", "weekday", "month"):
            out[(parts[0], parts[1], parts[2])] = int(parts[3])
    return out


def report_counts(work, db, rep):
    r = run(work, ["report", db, rep, "--format", "csv"])
    rows = list(csv.DictReader(io.StringIO(r.stdout.decode())))
    key = {"hours": "hour", "weekdays": "weekday", "months": "month"}[rep]
    return {row[key]: int(row["messages"]) for row in rows}


def check_against_tally(work, db, summary, clock):
    want = tally(summary)
    names = ["Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"]
    hours = report_counts(work, db, "hours")
    for h in range(24):
        if hours.get(str(h), 0) != want.get((clock, "hour", "%02d" % h), 0):
            fail("%s %s: hour %d: %s vs %s" % (db, clock, h, hours.get(str(h)), want.get((clock, "hour", "%02d" % h))))
    weekdays = report_counts(work, db, "weekdays")
    for d in range(7):
        if weekdays.get(names[d], 0) != want.get((clock, "weekday", str(d)), 0):
            fail("%s %s: weekday %d" % (db, clock, d))
    months = report_counts(work, db, "months")
    wanted = {k[2]: v for k, v in want.items() if k[0] == clock and k[1] == "month"}
    if months != wanted:
        fail("%s %s: months differ (%d / %d)" % (db, clock, len(months), len(wanted)))


def snapshot(work):
    return {n: (open(os.path.join(work, n), "rb").read() if os.path.exists(os.path.join(work, n)) else None)
            for n in PAIR}


def summary_of(r):
    return r.stdout.decode().split("\n")[0]


def case_counts(work):
    make(work, "a.mbox", "--messages", "3000", "--authors", "40", "--summary", os.path.join(work, "a.sum"))
    r = run(work, ["import", "LIST.1", "a.mbox"])
    if r.returncode != 0:
        fail("import: %r" % r.stderr)
    lines = r.stdout.decode().split("\n")
    if not lines[0].startswith("read 3000, added ") or "no date: " not in r.stdout.decode():
        fail("summary: %r" % r.stdout)
    check_against_tally(work, "LIST.1", os.path.join(work, "a.sum"), "local")
    # The dialogue reads the imported database as any other.
    d = run(work, ["LIST.1"], b"Y\nS\nS\nT\nQ\nQ\n")
    if d.returncode != 0 or b"Total messages:" not in d.stdout:
        fail("the dialogue on an imported database: %r" % d.stdout[-300:])
    before = snapshot(work)
    again = run(work, ["import", "LIST.1", "a.mbox"])
    if ", added 0," not in summary_of(again) or snapshot(work) != before:
        fail("a second import changed something: %s" % summary_of(again))
    # UTC, from a gzip file and from standard input, into other databases.
    make(work, "a.mbox.gz", "--messages", "3000", "--authors", "40", "--gzip")
    if run(work, ["import", "--utc", "UTC.2", "a.mbox.gz"]).returncode != 0:
        fail("gzip import")
    check_against_tally(work, "UTC.2", os.path.join(work, "a.sum"), "utc")
    with open(os.path.join(work, "a.mbox"), "rb") as f:
        r = run(work, ["import", "STDIN.3", "-"], stdin=f.read())
    if r.returncode != 0:
        fail("standard input: %r" % r.stderr)
    check_against_tally(work, "STDIN.3", os.path.join(work, "a.sum"), "local")
    # The same messages as a CSV export.
    make(work, "a.csv", "--messages", "3000", "--authors", "40", "--csv", "--summary",
         os.path.join(work, "c.sum"))
    r = run(work, ["import", "CSV.4", "a.csv"])
    if r.returncode != 0:
        fail("csv import: %r" % r.stderr)
    check_against_tally(work, "CSV.4", os.path.join(work, "c.sum"), "local")
    # A database keeps its clock.
    r = run(work, ["import", "--utc", "LIST.1", "a.mbox"])
    if r.returncode != 2 or snapshot(work) != before:
        fail("--utc into a database of the messages' own clock: %d" % r.returncode)


def mbox_message(mid, date, sender, subject="s"):
    return ("From x@y Mon Jan  1 00:00:00 2001\nMessage-ID: <%s>\nDate: %s\nFrom: %s\nSubject: %s\n\nbody\n\n"
            % (mid, date, sender, subject))


def numbers(work, db):
    r = subprocess.run([os.path.join(TOOLS, "mkdb"), "--print", os.path.join(work, db)],
                       stdout=subprocess.PIPE, check=True)
    return [int(l.split()[0]) for l in r.stdout.decode().split("\n") if l]


def case_overlap_and_numbers(work):
    first = mbox_message("a@x", "Mon, 01 Jan 1996 10:00:00 +0100", "Ann <ANN@x.org>") + \
        mbox_message("b@x", "Mon, 01 Jan 1996 10:00:00 +0100", "Bob <bob@x.org>") + \
        mbox_message("c@x", "Mon, 01 Jan 1996 10:00:01 +0100", "ann@x.org")
    open(os.path.join(work, "one.mbox"), "w").write(first)
    run(work, ["import", "N.1", "one.mbox"])
    old = numbers(work, "N.1")
    s = 820490400  # 1996-01-01 10:00:00 as written
    if old != [s, s + 1, s + 2]:
        fail("numbers of one second and the next: %s" % old)
    # A later export overlapping the first, with a message of the full
    # second 10:00:00 (no number is left for it) and a later one.
    later = first + mbox_message("d@x", "Mon, 01 Jan 1996 10:00:00 +0100", "Cy <cy@x.org>") + \
        mbox_message("e@x", "Mon, 01 Jan 1996 11:00:00 +0100", "Ann Other <ann@X.org>")
    open(os.path.join(work, "two.mbox"), "w").write(later)
    r = run(work, ["import", "--verbose", "N.1", "two.mbox"])
    if summary_of(r) != "read 5, added 1, already present 3, skipped 1" or b"no free number: 1" not in r.stdout:
        fail("overlap summary: %r" % r.stdout)
    if b"no free number" not in r.stderr:
        fail("--verbose did not list the skipped message")
    now = numbers(work, "N.1")
    if now[:3] != old or now[3] != s + 3600:
        fail("numbers after the overlap: %s" % now)
    names = open(os.path.join(work, "N1.NAM"), encoding="utf-8").read()
    # ann@x.org is one author whatever the case, named by her latest message.
    if names.count("ann@x.org") != 1 or "Ann Other" not in names or "bob@x.org" not in names:
        fail("names file: %r" % names)
    r = run(work, ["report", "N.1", "userids", "--names", "--format", "csv"])
    if "Ann Other" not in r.stdout.decode():
        fail("report --names: %r" % r.stdout)


def case_refusals(work):
    open(os.path.join(work, "junk.txt"), "w").write("hello\nworld\n")
    open(os.path.join(work, "good.mbox"), "w").write(
        mbox_message("a@x", "Mon, 01 Jan 1996 10:00:00 +0100", "a@x.org"))
    for args, status in ((["import", "R.1", "good.mbox", "junk.txt"], 1),
                         (["import", "R.1", "missing.mbox"], 1),
                         (["import", "--format", "xml", "R.1", "good.mbox"], 2),
                         (["import", "R.1"], 2),
                         (["import", "NODOT", "good.mbox"], 2)):
        r = run(work, args)
        if r.returncode != status or not r.stderr.startswith(b"palimber: "):
            fail("%s: status %d %r" % (args, r.returncode, r.stderr))
    left = [n for n in os.listdir(work) if not n.endswith(".LCK")]
    if sorted(left) != ["good.mbox", "junk.txt"]:
        fail("a refused import left %s" % left)
    # Every message skipped: status 0 and the summary.
    open(os.path.join(work, "bad.mbox"), "w").write("From x\nSubject: no date\n\nbody\n")
    r = run(work, ["import", "S.1", "bad.mbox"])
    if r.returncode != 0 or not summary_of(r).endswith("skipped 1"):
        fail("all skipped: %d %r" % (r.returncode, r.stdout))
    # A database of captured files is refused.
    subprocess.run([os.path.join(TOOLS, "mkdb"), os.path.join(work, "FORUM.12"), "--uid",
                    os.path.join(work, "FORUM12.UID")], input=b"5 19960105 9 1,1\n", check=True)
    r = run(work, ["import", "FORUM.12", "good.mbox"])
    if r.returncode != 1 or b"captured" not in r.stderr:
        fail("a captured database: %d %r" % (r.returncode, r.stderr))


def case_faults(work):
    make(work, "base.mbox", "--messages", "300", "--authors", "20", "--seed", "3")
    make(work, "more.mbox", "--messages", "300", "--authors", "20", "--seed", "4")
    run(work, ["import", "LIST.1", "base.mbox"])
    pristine = os.path.join(work, "pristine")
    os.makedirs(pristine)
    for n in PAIR + ["more.mbox"]:
        shutil.copy(os.path.join(work, n), pristine)
    ref = os.path.join(work, "ref")
    shutil.copytree(pristine, ref)
    run(ref, ["import", "LIST.1", "more.mbox"])
    old, new = snapshot(pristine), snapshot(ref)
    injected = 0
    for op in ("open", "read", "write", "sync", "close", "remove", "rename"):
        for kind in ("disk-full", "io-error", "permission"):
            n = 1
            while True:
                w = os.path.join(work, "w")
                shutil.rmtree(w, ignore_errors=True)
                shutil.copytree(pristine, w)
                count = os.path.join(work, "count")
                env = dict(os.environ, PALIMBER_FAULT="%s:%d:%s" % (op, n, kind), PALIMBER_FAULT_COUNT=count)
                r = run(w, ["import", "LIST.1", "more.mbox"], program=FAULTY, env=env)
                if open(count).read().split()[1] != "1":
                    break
                injected += 1
                where = "%s:%d:%s" % (op, n, kind)
                if r.returncode != 1 or not r.stderr.startswith(b"palimber: "):
                    fail("%s: status %d %r" % (where, r.returncode, r.stderr))
                # The next run finishes or drops what the failed one left.
                run(w, ["report", "LIST.1"])
                got = snapshot(w)
                if got != old and got != new:
                    fail("%s: neither whole-old nor whole-new" % where)
                if [x for x in os.listdir(w) if x.startswith("{VESKAR}.") and not x.endswith(".LCK")]:
                    fail("%s: left %s" % (where, os.listdir(w)))
                n += 1
    print("faults: %d injected" % injected)
    # Kills at random moments of a larger import.
    make(work, "big.mbox", "--messages", "60000", "--authors", "500", "--seed", "5", "--bulk")
    start = time.monotonic()
    shutil.rmtree(ref)
    shutil.copytree(pristine, ref)
    shutil.copy(os.path.join(work, "big.mbox"), ref)
    run(ref, ["import", "LIST.1", "big.mbox"])
    full = time.monotonic() - start
    new = snapshot(ref)
    rng = random.Random(1)
    for k in range(10):
        w = os.path.join(work, "k")
        shutil.rmtree(w, ignore_errors=True)
        shutil.copytree(pristine, w)
        shutil.copy(os.path.join(work, "big.mbox"), w)
        p = subprocess.Popen([PROGRAM, "import", "LIST.1", "big.mbox"], cwd=w,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(rng.uniform(0, full))
        p.send_signal(signal.SIGKILL)
        p.wait()
        # The next run finishes or drops what the killed one left; the next
        # import also removes its work files (base.mbox is in either state).
        run(w, ["report", "LIST.1"])
        got = snapshot(w)
        if got != old and got != new:
            fail("kill %d: neither whole-old nor whole-new" % k)
        shutil.copy(os.path.join(work, "base.mbox"), w)
        run(w, ["import", "LIST.1", "base.mbox"])
        if snapshot(w) != got:
            fail("kill %d: importing what is there changed the database" % k)
        left = [x for x in os.listdir(w) if x.startswith("{VESKAR}.") and not x.endswith(".LCK")]
        if left:
            fail("kill %d: left %s" % (k, left))


CASES = {n[5:]: f for n, f in globals().items() if n.startswith("case_")}


def main():
    global PROGRAM, FAULTY, TOOLS
    ap = argparse.ArgumentParser()
    ap.add_argument("--program", required=True)
    ap.add_argument("--faulty", required=True)
    ap.add_argument("--tools", required=True)
    ap.add_argument("--case", required=True, choices=sorted(CASES))
    opt = ap.parse_args()
    PROGRAM, FAULTY, TOOLS = (os.path.abspath(p) for p in (opt.program, opt.faulty, opt.tools))
    work = tempfile.mkdtemp(prefix="palimber-import-")
    try:
        CASES[opt.case](work)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    if FAILURES:
        print("%d failures" % len(FAILURES))
        return 1
    print("%s: passed" % opt.case)
    return 0


if __name__ == "__main__":
    sys.exit(main())
