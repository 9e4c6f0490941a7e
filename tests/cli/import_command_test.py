#!/usr/bin/env python3
"""palimber import on generated archives: the hours, weekdays and months of
the reports against what the generator put in, on the messages' own clock
and on UTC, from mbox, gzip, CSV and standard input; a second import adds
nothing; an overlapping later export adds only what is new and keeps the
numbers; authors keep their userids; bad files are refused before anything
is written; every injected file failure and every kill leaves the
database, its userid list and its names and ids files whole-old or
whole-new. One identity per author address, across merges and imports;
names and ids files that do not fit, or are links or FIFOs, refused; a
reader beside a rebuild that died mid-commit sees the committed set.

  import_command_test.py --program P --faulty F --tools T
"""
import argparse
import csv
import fcntl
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


def write(work, name, text):
    with open(os.path.join(work, name), "w", encoding="utf-8") as f:
        f.write(text)


def folder_state(work):
    """Every entry of the folder: a file's bytes, a link's target, or its kind."""
    out = {}
    for n in sorted(os.listdir(work)):
        p = os.path.join(work, n)
        if os.path.islink(p):
            out[n] = ("link", os.readlink(p))
        elif os.path.isfile(p):
            out[n] = open(p, "rb").read()
        else:
            out[n] = ("other", os.lstat(p).st_mode)
    return out


def run_bounded(work, args, seconds=10):
    """The run, or None when it had not ended after `seconds` (a hang)."""
    try:
        return subprocess.run([PROGRAM] + args, cwd=work, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              timeout=seconds)
    except subprocess.TimeoutExpired:
        return None


def userid_number(text):
    p, s = text.split(",")
    return int(p) * 8192 + int(s)


def userid_rows(work, db):
    """(userid number, name, messages) per row of the userids report."""
    r = run(work, ["report", db, "userids", "--names", "--format", "csv"])
    if r.returncode != 0:
        fail("%s: report --names: %d %r" % (db, r.returncode, r.stderr))
        return []
    return [(userid_number(row["userid"]), row["name"], int(row["messages"]))
            for row in csv.DictReader(io.StringIO(r.stdout.decode()))]


def names_entries(work, nam):
    lines = open(os.path.join(work, nam), encoding="utf-8").read().split("\n")
    return [tuple(l.split("\t")) for l in lines[1:] if l]


def record_userids(work, db):
    r = subprocess.run([os.path.join(TOOLS, "mkdb"), "--print", os.path.join(work, db)],
                       stdout=subprocess.PIPE, check=True)
    return [userid_number(l.split()[4]) for l in r.stdout.decode().split("\n") if l]


def listed_userids(work, uid):
    data = open(os.path.join(work, uid), "rb").read()
    return [int.from_bytes(data[k:k + 4], "little", signed=True) for k in range(0, len(data) - 3, 4)]


def posts(prefix, day, who, count, domain):
    """`count` messages of `who` on 1996-01-`day`, one an hour."""
    return "".join(mbox_message("%s%d.%s@x" % (prefix, k, who), "%02d Jan 1996 %02d:00:00 +0000" % (day, k),
                                "%s <%s@%s>" % (who.capitalize(), who, domain))
                   for k in range(count))


def case_identity(work):
    # Two spellings of one address are one author, from CSV as from mbox.
    write(work, "ann.csv", "id,time,author,name\n"
          "m1,1996-01-01T10:00:00+00:00,Ann@Example.org,Ann One\n"
          "m2,1996-01-01T11:00:00+00:00,ann@example.org,Ann Two\n"
          "m3,1996-01-01T12:00:00+00:00,bob@example.org,Bob\n")
    write(work, "ann.mbox",
          mbox_message("m1", "Mon, 01 Jan 1996 10:00:00 +0000", "Ann One <Ann@Example.org>") +
          mbox_message("m2", "Mon, 01 Jan 1996 11:00:00 +0000", "Ann Two <ann@example.org>") +
          mbox_message("m3", "Mon, 01 Jan 1996 12:00:00 +0000", "Bob <bob@example.org>"))
    run(work, ["import", "CSV.1", "ann.csv"])
    run(work, ["import", "MBOX.1", "ann.mbox"])
    for db in ("CSV.1", "MBOX.1"):
        rows = sorted((name, n) for _, name, n in userid_rows(work, db))
        if rows != [("Ann Two", 2), ("Bob", 1)]:
            fail("%s: authors %s" % (db, rows))
    if open(os.path.join(work, "CSV1.NAM"), "rb").read() != open(os.path.join(work, "MBOX1.NAM"), "rb").read():
        fail("the CSV export and the mbox file of the same messages name their authors differently")

    # Commas and semicolons in display names, and the archives' "user at host".
    senders = [("Smith, John <john@x.org>", "john@x.org", "Smith, John"),
               ("Smith, Anna <anna@y.org>", "anna@y.org", "Smith, Anna"),
               ("Smith; Paul <paul@z.org>", "paul@z.org", "Smith; Paul"),
               ("john at example.org (John Smith)", "john@example.org", "John Smith")]
    write(work, "names.mbox", "".join(
        mbox_message("n%d@x" % k, "Mon, 01 Jan 1996 1%d:00:00 +0000" % k, sender)
        for k, (sender, _, _) in enumerate(senders)))
    r = run(work, ["import", "NAMES.1", "names.mbox"])
    if summary_of(r) != "read 4, added 4, already present 0, skipped 0":
        fail("display names: %r" % r.stdout)
    got = sorted((address, name) for _, _, address, name in names_entries(work, "NAMES1.NAM"))
    if got != sorted((address, name) for _, address, name in senders):
        fail("display names: authors %s" % got)

    # On the posters' clock the latest message by instant names its author:
    # 15:37 +1200 is 03:37 UTC, before 03:43 +0000 though its wall clock is later.
    ahead = mbox_message("t1", "Mon, 01 Jan 1996 15:37:00 +1200", "Name Ahead <t@x.org>")
    utc = mbox_message("t2", "Mon, 01 Jan 1996 03:43:00 +0000", "Name At UTC <t@x.org>")
    for k, (text, flags) in enumerate(((ahead + utc, []), (utc + ahead, []), (ahead + utc, ["--utc"]))):
        db = "CLOCK.%d" % (k + 1)
        write(work, "clock.mbox", text)
        run(work, ["import"] + flags + [db, "clock.mbox"])
        entries = names_entries(work, "CLOCK%d.NAM" % (k + 1))
        if entries != [("1", "820467780", "t@x.org", "Name At UTC")]:
            fail("%s %s: latest name %s" % (db, flags, entries))
        if [name for _, name, _ in userid_rows(work, db)] != ["Name At UTC"]:
            fail("%s: report --names" % db)


def case_merge_and_numbers(work):
    # Each author posts a count of its own, so that two authors counted
    # under one userid show. alice2 posts in b.mbox too, in capitals.
    a = "".join(posts("a", 1 + i, "alice%d" % i, i, "a.org") for i in range(1, 5))
    b = "".join(posts("b", 10 + i, "bob%d" % i, i, "b.org") for i in range(1, 7)) + \
        mbox_message("late@x", "20 Jan 1996 10:00:00 +0000", "Alice Later <ALICE2@a.org>")
    write(work, "a.mbox", a)
    write(work, "b.mbox", b)
    run(work, ["import", "A.1", "a.mbox"])
    run(work, ["import", "B.1", "b.mbox"])
    d = run(work, ["A.1"], b"Y\nM\nY\nB.1\n\nQ\n")
    if d.returncode != 0:
        fail("merge: %d %r" % (d.returncode, d.stdout[-300:]))
    want = {"Alice1": 1, "Alice Later": 3, "Alice3": 3, "Alice4": 4}
    want.update({"Bob%d" % i: i for i in range(1, 7)})
    rows = userid_rows(work, "A.1")
    if {name: n for _, name, n in rows} != want or len({u for u, _, _ in rows}) != len(rows):
        fail("merged authors: %s" % rows)
    before = folder_state(work)
    r = run(work, ["import", "A.1", "b.mbox"])
    if ", added 0," not in summary_of(r) or folder_state(work) != before:
        fail("b.mbox again after the merge: %s" % summary_of(r))

    # New authors take numbers above every userid the database has.
    old_records = record_userids(work, "A.1")
    highest = max(old_records + listed_userids(work, "A1.UID"))
    write(work, "c.mbox", posts("c", 25, "carol1", 1, "c.org") + posts("c", 26, "carol2", 2, "c.org"))
    run(work, ["import", "A.1", "c.mbox"])
    now = record_userids(work, "A.1")
    if now[:len(old_records)] != old_records:
        fail("the userids of the messages there changed")
    carol = {name: u for u, name, _ in userid_rows(work, "A.1") if name.startswith("Carol")}
    if sorted(carol) != ["Carol1", "Carol2"] or min(carol.values()) <= highest or len(set(carol.values())) != 2:
        fail("new authors' userids %s, highest there %d" % (carol, highest))

    # A names file cut to its first authors: the others' messages keep
    # their userids, and no new author takes one of them.
    lines = open(os.path.join(work, "A1.NAM"), encoding="utf-8").read().split("\n")
    write(work, "A1.NAM", "\n".join(lines[:4]) + "\n")
    kept = names_entries(work, "A1.NAM")
    before = folder_state(work)
    records = record_userids(work, "A.1")
    highest = max(records + listed_userids(work, "A1.UID"))
    write(work, "d.mbox", "".join(posts("d", 27, "dan%d" % i, 1, "d.org") for i in range(1, 6)))
    r = run(work, ["import", "A.1", "d.mbox"])
    if r.returncode == 1:
        if folder_state(work) != before or not r.stderr.startswith(b"palimber: "):
            fail("a refused import into a cut names file: %r" % r.stderr)
    elif r.returncode != 0:
        fail("import into a cut names file: %d %r" % (r.returncode, r.stderr))
    else:
        if record_userids(work, "A.1")[:len(records)] != records:
            fail("cut names file: the userids of the messages there changed")
        entries = names_entries(work, "A1.NAM")
        dans = [int(u) for u, _, address, _ in entries if address.startswith("dan")]
        if entries[:3] != kept or len(dans) != 5 or min(dans) <= highest or len(set(dans)) != 5:
            fail("cut names file: names now %s, highest userid there %d" % (entries, highest))
        # A userid of the records the names file had lost is named by nobody.
        unnamed = set(records) - {int(e[0]) for e in kept}
        if any(int(e[0]) in unnamed for e in entries):
            fail("cut names file: a userid of other messages was given a name: %s" % entries)


def case_side_files(work):
    # Create over an imported database drops its names and ids files.
    f = os.path.join(work, "forum")
    os.makedirs(f)
    write(f, "x.mbox", posts("x", 2, "ann", 3, "a.org"))
    run(f, ["import", "FORUM.12", "x.mbox"])
    imported = {n: open(os.path.join(f, n), "rb").read() for n in ("FORUM12.NAM", "FORUM12.IDS")}
    subprocess.run([os.path.join(TOOLS, "make_capture"), "type3", os.path.join(f, "A.CAP"), "--section", "12", "--header",
                    "1996-01-05", "--msg", "5,1996-01-05,9,1,1", "--msg", "6,1996-01-05,10,2,3"], check=True)
    d = run(f, ["FORUM.12"], b"Y\nC\nA.CAP\nQ\n")
    left = sorted(n for n in os.listdir(f) if n.startswith("FORUM") or n.startswith("{VESKAR}."))
    if d.returncode != 0 or left != ["FORUM.12", "FORUM12.UID", "{VESKAR}.FORUM.12.LCK"]:
        fail("create over an imported database: %d, left %s" % (d.returncode, left))
    if record_userids(f, "FORUM.12") != [8193, 16387]:
        fail("create: records %s" % record_userids(f, "FORUM.12"))
    before = folder_state(f)
    r = run(f, ["import", "FORUM.12", "x.mbox"])
    if r.returncode != 1 or b"captured" not in r.stderr or folder_state(f) != before:
        fail("import into the database Create made: %d %r" % (r.returncode, r.stderr))
    # The imported set's files left beside the captured database.
    for stale in (["FORUM12.NAM", "FORUM12.IDS"], ["FORUM12.NAM"], ["FORUM12.IDS"]):
        for n in ("FORUM12.NAM", "FORUM12.IDS"):
            if os.path.exists(os.path.join(f, n)):
                os.remove(os.path.join(f, n))
        for n in stale:
            open(os.path.join(f, n), "wb").write(imported[n])
        before = folder_state(f)
        r = run(f, ["import", "FORUM.12", "x.mbox"])
        if r.returncode != 1 or not r.stderr.startswith(b"palimber: ") or folder_state(f) != before:
            fail("captured database beside a stale %s: %d %r" % (stale, r.returncode, r.stderr))

    # An ids file short of the records: the ids it lacks must not come in again.
    s = os.path.join(work, "short")
    os.makedirs(s)
    write(s, "x.mbox", posts("x", 2, "ann", 3, "a.org") + posts("y", 3, "bob", 2, "b.org"))
    run(s, ["import", "LIST.1", "x.mbox"])
    ids = open(os.path.join(s, "LIST1.IDS")).read().split("\n")
    write(s, "LIST1.IDS", "\n".join(ids[:3]) + "\n")
    before = folder_state(s)
    r = run(s, ["import", "LIST.1", "x.mbox"])
    if r.returncode != 1 or not r.stderr.startswith(b"palimber: LIST1.IDS") or folder_state(s) != before:
        fail("a short ids file: %d %r %s" % (r.returncode, r.stderr, summary_of(r)))

    # A FIFO, a link out of the folder or a dangling link as names or ids
    # file: refused at once, nothing written here or where the link points.
    base = os.path.join(work, "base")
    os.makedirs(base)
    write(base, "x.mbox", posts("x", 2, "ann", 3, "a.org"))
    write(base, "more.mbox", posts("m", 4, "cy", 2, "c.org"))
    run(base, ["import", "LIST.1", "x.mbox"])
    for role in ("LIST1.NAM", "LIST1.IDS"):
        for kind in ("fifo", "link", "dangling"):
            w = os.path.join(work, "w")
            outside = os.path.join(work, "outside")
            shutil.rmtree(w, ignore_errors=True)
            shutil.rmtree(outside, ignore_errors=True)
            shutil.copytree(base, w)
            os.makedirs(outside)
            where = "%s as a %s" % (role, kind)
            if kind == "fifo":
                os.remove(os.path.join(w, role))
                os.mkfifo(os.path.join(w, role))
            else:
                if kind == "link":
                    os.replace(os.path.join(w, role), os.path.join(outside, "target"))
                else:
                    os.remove(os.path.join(w, role))
                os.symlink(os.path.join("..", "outside", "target"), os.path.join(w, role))
            here, there = folder_state(w), folder_state(outside)
            r = run_bounded(w, ["import", "LIST.1", "more.mbox"])
            if r is None or r.returncode != 1 or not r.stderr.startswith(b"palimber: " + role.encode()):
                fail("%s: import %s" % (where, "hung" if r is None else "%d %r" % (r.returncode, r.stderr)))
            r = run_bounded(w, ["report", "LIST.1", "userids", "--names", "--format", "csv"])
            if r is None:
                fail("%s: report --names hung" % where)
            elif role == "LIST1.NAM" and r.returncode != 1:
                fail("%s: report --names: %d %r" % (where, r.returncode, r.stdout))
            elif role == "LIST1.IDS" and (r.returncode != 0 or b"Ann" not in r.stdout):
                # A reader of names has no use for the ids file.
                fail("%s: report --names: %d %r" % (where, r.returncode, r.stderr))
            if folder_state(w) != here or folder_state(outside) != there:
                fail("%s: files changed" % where)


ROLES = (("DB", "NDB"), ("UID", "NUI"), ("NAMES", "NNAMES"), ("IDS", "NIDS"))


def dead_commit(w, old, new, files, db, renamed=1):
    """The files a rebuild of `db` leaves when killed right after its first
    commit rename (or `renamed` 0: right after its record): `old`'s set in
    `w`, `new`'s under temporary names beside it (a file `new` lacks is one
    the set drops), the complete record."""
    os.makedirs(w)
    for n in files:
        if os.path.exists(os.path.join(old, n)):
            shutil.copy(os.path.join(old, n), w)
    counted = lambda s: "%d:%s" % (len(s), s)
    record, temps = "PALIMBER COMMIT 2\n", []
    for (role, kind), target in zip(ROLES, files):
        if not os.path.exists(os.path.join(new, target)):
            record += "DEL %s %s\n" % (counted(role), counted(target))
            continue
        temp = "{VESKAR}.TOKEN1234." + kind
        shutil.copy(os.path.join(new, target), os.path.join(w, temp))
        record += "NEW %s %s %s\n" % (counted(role), counted(target), counted(temp))
        temps.append((temp, target))
    write(w, "{VESKAR}.%s.CMT" % db, record + "COMMIT\n")
    for temp, target in temps[:renamed]:
        os.replace(os.path.join(w, temp), os.path.join(w, target))


def under_shared_lock(w, db, checks):
    """Runs each (args, check) while this process holds a shared lock on
    `db`, as another reader would: no reader may finish the commit then."""
    fd = os.open(os.path.join(w, "{VESKAR}.%s.LCK" % db), os.O_RDWR | os.O_CREAT, 0o666)
    try:
        fcntl.flock(fd, fcntl.LOCK_SH)
        before = folder_state(w)
        for args, check in checks:
            r = run_bounded(w, args, 30)
            if r is None:
                fail("%s under another's lock: hung" % args)
            elif not check(r):
                fail("%s under another's lock: %d %r %r" % (args, r.returncode, r.stdout, r.stderr))
        if folder_state(w) != before:
            fail("a reader under another's lock changed files")
    finally:
        os.close(fd)


def case_dead_commit_reader(work):
    # The old set, and the new set one more import makes of it (alice
    # renamed, bob new), in folders of their own.
    old, new, w = (os.path.join(work, n) for n in ("old", "new", "w"))
    os.makedirs(old)
    write(old, "a.mbox", posts("a", 1, "alice", 2, "a.org"))
    run(old, ["import", "LIST.1", "a.mbox"])
    shutil.copytree(old, new)
    write(new, "b.mbox", posts("b", 2, "bob", 3, "b.org") +
          mbox_message("later@x", "05 Jan 1996 10:00:00 +0000", "Alice Renamed <alice@a.org>"))
    run(new, ["import", "LIST.1", "b.mbox"])
    reports = (["report", "LIST.1", "totals"], ["report", "LIST.1", "userids", "--names", "--format", "csv"])
    want = [run(new, args).stdout for args in reports]
    if want == [run(old, args).stdout for args in reports]:
        fail("the new set reports as the old one: the case shows nothing")
    dead_commit(w, old, new, PAIR, "LIST.1")
    under_shared_lock(w, "LIST.1", [(args, lambda r, wanted=wanted: r.returncode == 0 and r.stdout == wanted)
                                    for args, wanted in zip(reports, want)])
    # Once the lock is free a reader finishes the commit.
    r = run(w, reports[0])
    if r.returncode != 0 or r.stdout != want[0]:
        fail("after the lock: %d %r" % (r.returncode, r.stdout))
    left = sorted(n for n in os.listdir(w) if not n.endswith(".LCK"))
    if left != sorted(PAIR) or snapshot(w) != snapshot(new):
        fail("the commit was not finished: %s" % left)

    # A merge into a database not there before, dead before its first
    # rename: the database is the committed one, not missing.
    nw = os.path.join(work, "nw")
    dead_commit(nw, os.path.join(work, "none"), new, PAIR, "LIST.1", renamed=0)
    under_shared_lock(nw, "LIST.1", [(args, lambda r, wanted=wanted: r.returncode == 0 and r.stdout == wanted)
                                     for args, wanted in zip(reports, want)])
    r = run(nw, reports[1])
    if r.returncode != 0 or r.stdout != want[1]:
        fail("a new database after the lock: %d %r" % (r.returncode, r.stdout))
    if sorted(n for n in os.listdir(nw) if not n.endswith(".LCK")) != sorted(PAIR) or snapshot(nw) != snapshot(new):
        fail("the new database's commit was not finished")

    # Create over an imported database, dead the same way: its records are
    # captured ones, and the names it drops must not name them.
    fold, fnew, fw = (os.path.join(work, n) for n in ("fold", "fnew", "fw"))
    os.makedirs(fold)
    write(fold, "x.mbox", posts("x", 1, "ann", 2, "a.org"))
    run(fold, ["import", "FORUM.12", "x.mbox"])
    shutil.copytree(fold, fnew)
    subprocess.run([os.path.join(TOOLS, "make_capture"), "type3", os.path.join(fnew, "A.CAP"), "--section", "12",
                    "--header", "1996-01-05", "--msg", "5,1996-01-05,9,1,1", "--msg", "6,1996-01-05,10,2,3"],
                   check=True)
    run(fnew, ["FORUM.12"], b"Y\nC\nA.CAP\nQ\n")
    forum = ["FORUM.12", "FORUM12.UID", "FORUM12.NAM", "FORUM12.IDS"]
    totals = run(fnew, ["report", "FORUM.12", "totals"]).stdout
    dead_commit(fw, fold, fnew, forum, "FORUM.12")
    under_shared_lock(fw, "FORUM.12", [
        (["report", "FORUM.12", "totals"], lambda r: r.returncode == 0 and r.stdout == totals),
        (["report", "FORUM.12", "userids", "--names", "--format", "csv"],
         lambda r: r.returncode == 1 and b"no names file" in r.stderr)])
    run(fw, ["report", "FORUM.12"])
    left = sorted(n for n in os.listdir(fw) if not n.endswith(".LCK"))
    if left != ["FORUM.12", "FORUM12.UID"]:
        fail("the Create's commit was not finished: %s" % left)


def case_reading_without_lock(work):
    """The archives are read before the database is locked: a report runs
    while a slow input is still being read, and the verbose line of a
    message left without a number is as clean as the others."""
    first = mbox_message("a@x", "Mon, 01 Jan 1996 10:00:00 +0100", "Ann <ann@x.org>")
    open(os.path.join(work, "one.mbox"), "w").write(first)
    run(work, ["import", "L.1", "one.mbox"])
    p = subprocess.Popen([PROGRAM, "import", "L.1", "-"], cwd=work, stdin=subprocess.PIPE,
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    p.stdin.write(mbox_message("b@x", "Mon, 01 Jan 1996 11:00:00 +0100", "Bob <bob@x.org>").encode())
    p.stdin.flush()
    time.sleep(0.5)
    # The import is still reading its standard input: the database is free.
    r = run(work, ["report", "L.1", "totals"])
    if r.returncode != 0 or b"Total messages:" not in r.stdout:
        fail("a report while an import reads: %d %r" % (r.returncode, r.stderr))
    p.stdin.close()
    out, err = p.stdout.read(), p.stderr.read()
    p.wait(timeout=60)
    if p.returncode != 0 or not out.startswith(b"read 1, added 1,"):
        fail("the slow import: %d %r %r" % (p.returncode, out, err))
    # A Message-ID with terminal escapes, in a second already full.
    hostile = "d\x1b]0;PWNED\x07\x1b[2J@x"
    full = "".join(mbox_message("f%d@x" % i, "Thu, 01 Jan 1970 00:00:0%d +0000" % i, "f@x.org")
                   for i in range(1, 3))
    open(os.path.join(work, "full.mbox"), "w").write(full)
    run(work, ["import", "F.1", "full.mbox"])
    open(os.path.join(work, "late.mbox"), "w").write(
        mbox_message(hostile, "Thu, 01 Jan 1970 00:00:01 +0000", "g@x.org"))
    r = run(work, ["import", "--verbose", "F.1", "late.mbox"])
    lines = [l for l in r.stderr.split(b"\n") if b"no free number" in l]
    if len(lines) != 1 or not lines[0].startswith(b"palimber: late.mbox: message 1 (id ") or \
            any(c < 0x20 or c == 0x7f for c in lines[0]):
        fail("the no-free-number line: %r" % r.stderr)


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
