#!/usr/bin/env python3
"""palimber import of the mail formats: one set of generated messages
written as mbox, mboxrd, mboxcl2, a list server's archive, a Maildir, a
folder of message files and a git archive (made with git, a commit per
message) gives the same database from each, through detection and through
--format, every report alike; bodies with "From " lines after empty lines
start no message; a git archive read again after it grew adds only the new
messages, and its epochs read as one; Maildir++ subfolders with
--recursive, tmp/ never; damaged messages, files that cannot be read and
links out of a Maildir are skipped and named, the import goes on; a git
repository that is no list archive is refused before anything is written.

  import_formats_test.py --program P --tools T --case CASE
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

PROGRAM = TOOLS = None
FAILURES = []
REPORTS = ["totals", "userids", "authors", "hours", "days", "weeks", "months", "years", "weekdays",
           "hours-by-weekday", "authors-over-time", "cohorts", "calendar", "records"]
FORMS = {"mbox": "a.mbox", "mboxrd": "a.mboxrd", "mboxcl2": "a.mboxcl2", "listserver": "2003-July.txt",
         "maildir": "Maildir", "eml": "eml", "git-commits": "list.git"}
FORCED = {"mbox": "mbox", "mboxrd": "mbox", "mboxcl2": "mbox", "listserver": "mbox", "maildir": "maildir",
          "eml": "eml", "git-commits": "git"}


def fail(what):
    FAILURES.append(what)
    print("FAILED:", what)


def run(work, args, stdin=None):
    return subprocess.run([PROGRAM] + args, cwd=work, input=stdin, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, timeout=300)


def make_mbox(work, *args):
    return subprocess.run([os.path.join(TOOLS, "make_mbox")] + list(args), cwd=work, check=True,
                          stdout=subprocess.PIPE).stdout


def git(*args, **kw):
    return subprocess.run(["git"] + list(args), check=True, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          **kw).stdout


def new_repository(path):
    git("init", "-q", "--bare", "--initial-branch=master", path)


def fast_import(repo, stream):
    git("-C", repo, "fast-import", "--quiet", input=stream)


def commit_records(stream):
    """The stream make_mbox --as git-commits writes, cut into one record
    (blob and commit) per message."""
    records, at = [], 0
    while at < len(stream):
        start = at
        for _ in range(2):  # the blob's data, then the commit message's
            m = re.compile(rb"data (\d+)\n").search(stream, at)
            at = m.end() + int(m.group(1))
        at = stream.index(b"\n\n", at) + 2
        records.append(stream[start:at])
    return records


def continuing(records):
    """Records to append to an existing branch: the first names its parent."""
    first = re.sub(rb"(data \d+\n[^\n]*\n)(M 100644)", rb"\1from refs/heads/master^0\n\2",
                   records[0].split(b"commit refs/heads/master\n", 1)[1], count=1)
    return [records[0].split(b"commit refs/heads/master\n", 1)[0] + b"commit refs/heads/master\n" + first] + \
        records[1:]


def summary(r):
    return r.stdout.decode().split("\n")[0]


def reports(work, db):
    out = {}
    for rep in REPORTS:
        r = run(work, ["report", db, rep, "--format", "csv"])
        out[rep] = (r.returncode, r.stdout)
    return out


def write_forms(work, messages, seed, extra=()):
    """Every form of one set of messages, and the tally make_mbox gives."""
    for form, name in FORMS.items():
        args = ["--messages", str(messages), "--authors", "60", "--seed", str(seed), "--as", form] + list(extra)
        if form == "git-commits":
            new_repository(os.path.join(work, name))
            fast_import(os.path.join(work, name), make_mbox(work, *args))
        else:
            make_mbox(work, *(args + ["--out", name, "--summary", name + ".sum"]))
    return open(os.path.join(work, "a.mbox.sum")).read()


def skip_counts(tally):
    out = {}
    for line in tally.split("\n"):
        p = line.split(" ")
        if p[0] == "skipped":
            out[" ".join(p[1:-1])] = int(p[-1])
    return out


def case_same_database(work):
    tally = write_forms(work, 3000, 7, ["--scripts"])
    want_read = int(re.search(r"^messages (\d+)$", tally, re.M).group(1))
    skips = skip_counts(tally)
    if len(skips) != 4:
        fail("the sample lacks some kind of damage: %s" % skips)
    first = None
    for k, (form, name) in enumerate(FORMS.items()):
        for how, flags in (("detected", []), ("forced", ["--format", FORCED[form]])):
            db = "F%d%s.1" % (k, how[0].upper())
            r = run(work, ["import"] + flags + [db, name])
            if r.returncode != 0:
                fail("%s %s: %d %r" % (form, how, r.returncode, r.stderr[-400:]))
                continue
            got = summary(r)
            if not got.startswith("read %d, added " % want_read):
                fail("%s %s: %s, the tally says %d messages" % (form, how, got, want_read))
            lines = r.stdout.decode()
            for reason, n in skips.items():
                if "%s: %d\n" % (reason, n) not in lines:
                    fail("%s %s: %s is not %d: %r" % (form, how, reason, n, lines))
            rep = reports(work, db)
            if first is None:
                first = (form, got, rep)
                bad = [n for n in ("totals", "userids", "hours", "months", "records") if rep[n][0] != 0]
                if bad or len(rep["records"][1].split(b"\n")) < 2000:
                    fail("the reports of the first database: %s" % bad)
                continue
            if got != first[1]:
                fail("%s %s: %s, %s had %s" % (form, how, got, first[0], first[1]))
            for n in REPORTS:
                if rep[n] != first[2][n]:
                    fail("%s %s: report %s differs from %s's" % (form, how, n, first[0]))


def separator_lines(text):
    """Lines after an empty line that start with "From " in the old sense,
    and those of them that have the separators' form."""
    after = re.findall(rb"(?<=\n\n)From [^\n]*", b"\n" + text)
    form = [l for l in after if re.match(rb"From \S+(?: at \S+)? +\w{3} \w{3} [ \d]\d \d\d:\d\d:\d\d \d{4}$", l)]
    return len(after), len(form)


def case_separators(work):
    cases = (("mbox", []), ("mboxcl2", []), ("mbox", ["--crlf"]), ("listserver", ["--bulk"]))
    for k, (form, extra) in enumerate(cases):
        name = "%s%s" % (form, "".join(extra))
        make_mbox(work, "--messages", "3000", "--seed", "11", "--as", form, "--out", name, "--summary",
                  name + ".sum", *extra)
        text = open(os.path.join(work, name), "rb").read().replace(b"\r\n", b"\n")
        starts, shaped = separator_lines(text)
        messages = int(re.search(r"^messages (\d+)$", open(os.path.join(work, name + ".sum")).read(), re.M).group(1))
        # The sample shows the fault: "From " lines after empty lines beyond
        # the separators of the messages but the first, and in mboxcl2 ones
        # in the separators' form.
        if starts - shaped < 100 or shaped < messages - 1 or (form == "mboxcl2") != (shaped > messages + 50):
            fail("%s: %d 'From ' lines after empty lines, %d shaped, %d messages: the sample shows nothing"
                 % (name, starts, shaped, messages))
        r = run(work, ["import", "D%d.1" % k, name])
        if r.returncode != 0 or not summary(r).startswith("read %d, added" % messages):
            fail("%s: %s for %d messages" % (name, summary(r), messages))


def case_git_growth(work):
    stream = make_mbox(work, "--messages", "3000", "--authors", "60", "--seed", "5", "--as", "git-commits")
    records = commit_records(stream)
    if len(records) != 3000:
        fail("the stream holds %d records" % len(records))
        return
    full = os.path.join(work, "full.git")
    new_repository(full)
    fast_import(full, stream)
    run(work, ["import", "FULL.1", "full.git"])
    want = reports(work, "FULL.1")
    # The archive as it was at message 2000, then grown to its whole.
    grown = os.path.join(work, "grown.git")
    new_repository(grown)
    fast_import(grown, b"".join(records[:2000]))
    first = run(work, ["import", "GROWN.1", "grown.git"])
    fast_import(grown, b"".join(continuing(records[2000:])))
    if git("-C", grown, "rev-parse", "HEAD") != git("-C", full, "rev-parse", "HEAD"):
        fail("the grown repository is not the whole one")
    again = run(work, ["import", "GROWN.1", "grown.git"])
    m = re.match(r"read 3000, added (\d+), already present (\d+), skipped (\d+)$", summary(again))
    f = re.match(r"read 2000, added (\d+), already present \d+, skipped \d+$", summary(first))
    if not m or not f or int(m.group(2)) < int(f.group(1)) or int(m.group(1)) == 0:
        fail("grown: %s after %s" % (summary(again), summary(first)))
    else:
        # The same messages as the whole archive's, whatever userids the
        # authors new in the second import were given.
        ids = lambda n: sorted(open(os.path.join(work, n), "rb").read().split(b"\n"))
        grown_reports = reports(work, "GROWN.1")
        if ids("GROWN1.IDS") != ids("FULL1.IDS") or \
                any(grown_reports[n] != want[n] for n in ("totals", "hours", "weekdays", "months", "calendar")):
            fail("grown: other messages than those of the whole archive")
    before = {n: open(os.path.join(work, n), "rb").read() for n in os.listdir(work) if n.startswith("GROWN")}
    r = run(work, ["import", "GROWN.1", "grown.git"])
    if ", added 0," not in summary(r) or before != {n: open(os.path.join(work, n), "rb").read()
                                                      for n in os.listdir(work) if n.startswith("GROWN")}:
        fail("the same archive a third time: %s" % summary(r))
    # Epochs: the first 1800 messages in 0.git, the rest from a new root in
    # 1.git, in a list's folder (or its git/ folder), given alone.
    for layout in ("list", os.path.join("list2", "git")):
        for e, part in enumerate((records[:1800], records[1800:])):
            repo = os.path.join(work, layout, "%d.git" % e)
            new_repository(repo)
            fast_import(repo, b"".join(part))
        db = "E%d.1" % len(layout)
        r = run(work, ["import", db, layout.split(os.sep)[0]])
        if r.returncode != 0 or not summary(r).startswith("read 3000,") or reports(work, db) != want:
            fail("epochs in %s: %d %s %r" % (layout, r.returncode, summary(r), r.stderr[-300:]))
    r = run(work, ["import", "--format", "git", "E9.1", os.path.join("list", "0.git"), os.path.join("list", "1.git")])
    if r.returncode != 0 or reports(work, "E9.1") != want:
        fail("the epochs named one by one: %d %r" % (r.returncode, r.stderr[-300:]))


def case_maildir(work):
    write_forms(work, 600, 9)
    md = os.path.join(work, "Maildir")
    run(work, ["import", "ALL.1", "Maildir"])
    want = reports(work, "ALL.1")
    # tmp/ holds messages not yet delivered: never read.
    shutil.copy(os.path.join(work, "eml", "00000001.eml"), os.path.join(md, "tmp", "1.x"))
    # Half the messages in a Maildir++ subfolder, and a nested one.
    names = sorted(os.listdir(os.path.join(md, "cur")))
    for sub, part in ((".Lists", names[:200]), (".Lists.Old", names[200:300])):
        for d in ("cur", "new", "tmp"):
            os.makedirs(os.path.join(md, sub, d))
        for n in part:
            os.replace(os.path.join(md, "cur", n), os.path.join(md, sub, "cur", n))
    r = run(work, ["import", "--recursive", "REC.1", "Maildir"])
    if r.returncode != 0 or not summary(r).startswith("read 600,") or reports(work, "REC.1") != want:
        fail("--recursive: %d %s" % (r.returncode, summary(r)))
    r = run(work, ["import", "TOP.1", "Maildir"])
    if not summary(r).startswith("read 300,"):
        fail("without --recursive: %s" % summary(r))
    # Two runs, two folders filled in other orders: the same numbers.
    other = os.path.join(work, "Other")
    for d in ("new", "cur", "tmp"):
        os.makedirs(os.path.join(other, d))
    shutil.copytree(os.path.join(work, "eml"), os.path.join(work, "eml2"))
    for n in sorted(os.listdir(os.path.join(work, "eml")), reverse=True):
        os.replace(os.path.join(work, "eml2", n), os.path.join(other, "cur", n))
    a = run(work, ["import", "O1.1", "Other"])
    b = run(work, ["import", "--format", "eml", "O2.1", "eml"])
    if summary(a) != summary(b) or reports(work, "O1.1") != reports(work, "O2.1"):
        fail("a Maildir filled backwards reads otherwise than the folder: %s / %s" % (summary(a), summary(b)))


def case_bad_input(work):
    write_forms(work, 200, 13)
    md = os.path.join(work, "Maildir")
    outside = os.path.join(work, "secret.eml")
    open(outside, "w").write("Message-ID: <secret@x>\nDate: 1 Jul 2003 10:00 +0000\nFrom: Secret <secret@x.org>\n\n")
    cur = os.path.join(md, "cur")
    os.symlink(outside, os.path.join(cur, "0000000000.out:2,S"))
    os.symlink(os.path.join("..", "..", "secret.eml"), os.path.join(cur, "0000000001.rel:2,S"))
    inside = sorted(os.listdir(cur))[-1]
    os.symlink(inside, os.path.join(cur, "0000000002.in:2,S"))
    os.mkfifo(os.path.join(cur, "0000000003.fifo:2,S"))
    open(os.path.join(cur, "0000000004.x.gz"), "wb").write(b"\x1f\x8b\x08\x00garbage")
    unreadable = ["0000000000.out", "0000000001.rel", "0000000003.fifo", "0000000004.x.gz"]
    closed = os.path.join(cur, "0000000005.closed:2,S")
    shutil.copy(os.path.join(work, "eml", "00000002.eml"), closed)
    os.chmod(closed, 0)
    if os.geteuid() != 0:  # root reads it all the same
        unreadable.append("0000000005.closed")
    open(os.path.join(cur, "0000000006.damaged:2,S"), "wb").write(b"Date: x\n\x00\x01 binary\n\n")
    r = run(work, ["import", "--verbose", "BAD.1", "Maildir"])
    out = r.stdout.decode()
    if r.returncode != 0 or not summary(r).startswith("read 207,"):
        fail("a Maildir with bad files: %d %s %r" % (r.returncode, summary(r), r.stderr[-300:]))
    if "unreadable: %d\n" % len(unreadable) not in out:
        fail("unreadable count: %r" % out)
    for n in unreadable:
        if not re.search(r"palimber: Maildir: message \d+ in cur/%s[^\n]*: unreadable: " % re.escape(n),
                         r.stderr.decode()):
            fail("%s not named among the skipped: %r" % (n, r.stderr.decode()[-600:]))
    if not re.search(r"in cur/0000000006.damaged:2,S \(id [^)]*\): malformed: zero byte", r.stderr.decode()):
        fail("the damaged file: %r" % r.stderr.decode()[-600:])
    names = run(work, ["report", "BAD.1", "userids", "--names", "--format", "csv"]).stdout
    if b"Secret" in names:
        fail("a link out of the Maildir was followed")

    # Git repositories that are no list archives, alone or beside a good file:
    # status 1, and no database.
    code = os.path.join(work, "code")
    os.makedirs(code)
    git("init", "-q", code)
    open(os.path.join(code, "README"), "w").write("a project\n")
    env = dict(os.environ, GIT_AUTHOR_NAME="a", GIT_AUTHOR_EMAIL="a@x", GIT_COMMITTER_NAME="a",
               GIT_COMMITTER_EMAIL="a@x")
    git("-C", code, "add", "README", env=env)
    git("-C", code, "commit", "-q", "-m", "start", env=env)
    empty = os.path.join(work, "empty.git")
    new_repository(empty)
    for args in (["code"], ["a.mbox", "code"], ["empty.git"], ["--format", "git", "Maildir"],
                 ["--format", "maildir", "eml"], ["--format", "mbox", "Maildir"], ["--format", "git", "a.mbox"]):
        before = sorted(os.listdir(work))
        r = run(work, ["import", "NOT.1"] + args)
        if r.returncode != 1 or not r.stderr.startswith(b"palimber: ") or sorted(os.listdir(work)) != before:
            fail("%s: %d %r, left %s" % (args, r.returncode, r.stderr, set(os.listdir(work)) - set(before)))


CASES = {n[5:]: f for n, f in globals().items() if n.startswith("case_")}


def main():
    global PROGRAM, TOOLS
    ap = argparse.ArgumentParser()
    ap.add_argument("--program", required=True)
    ap.add_argument("--tools", required=True)
    ap.add_argument("--case", required=True, choices=sorted(CASES))
    opt = ap.parse_args()
    if shutil.which("git") is None:
        print("git is not installed")
        return 77
    PROGRAM, TOOLS = (os.path.abspath(p) for p in (opt.program, opt.tools))
    work = tempfile.mkdtemp(prefix="palimber-formats-")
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
