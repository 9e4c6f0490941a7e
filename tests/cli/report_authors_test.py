#!/usr/bin/env python3
"""The authors in palimber report: names beside userids in every format of
an imported database and none on a captured one; --userid by userid,
address or name; the authors report's figures, orders and restrictions;
--mailmap counting one person's addresses as one author in every report
(the database split over several addresses and joined by the map reports
as the database that never split); --addresses and --anonymize.

  report_authors_test.py --program P --tools T --case CASE

KEEP_WORK=1 keeps the work folder.
"""
import argparse
import csv
import datetime
import hashlib
import html
import io
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import zlib

PROGRAM = TOOLS = None
FAILURES = []

PERIODS = ["hours", "days", "weeks", "months", "years", "weekdays", "hours-by-weekday"]
RANGES = {"date-range": ["--from", "2001-01-01", "--to", "2012-12-31"], "hour-range": ["--hours", "8-17"]}


def fail(what):
    FAILURES.append(what)
    print("FAILED:", what)


def run(work, args, stdin=None):
    return subprocess.run([PROGRAM] + args, cwd=work, input=stdin, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, timeout=300)


def report(work, *args):
    r = run(work, ["report"] + list(args))
    if r.returncode != 0:
        fail("report %s: status %d: %s" % (" ".join(args), r.returncode, r.stderr.decode(errors="replace")))
    return r.stdout


def rows_of(data):
    return list(csv.DictReader(io.StringIO(data.decode())))


def json_rows(data):
    return json.loads(data)["rows"] if data else []


def import_archive(work, db, name, utc=True):
    r = run(work, ["import"] + (["--utc"] if utc else []) + [db, name])
    if r.returncode != 0:
        fail("import %s: %s" % (name, r.stderr.decode(errors="replace")))
    return r.stdout.decode().split("\n")[0]


def write(path, data):
    with open(path, "wb" if isinstance(data, bytes) else "w") as f:
        f.write(data)


def make_mbox(path, *args):
    subprocess.run([os.path.join(TOOLS, "make_mbox"), "--out", path] + list(args), check=True)


def mkdb(work, db, uid, listing):
    subprocess.run([os.path.join(TOOLS, "mkdb"), db, "--uid", uid], cwd=work, input=listing.encode(),
                   check=True)


def names_file(work, db_names):
    """userid text -> (address, name) of an imported database's names file."""
    out = {}
    for line in open(os.path.join(work, db_names), encoding="utf-8").read().split("\n")[1:]:
        if line:
            userid, _, address, name = line.split("\t")
            u = int(userid)
            out["%d,%d" % (u // 8192, u % 8192)] = (address, name)
    return out


def unmarked(data):
    """Markup text as read: entities decoded, and without the marks that
    isolate a name's writing direction."""
    return html.unescape(data.decode()).replace("\u2068", "").replace("\u2069", "")


def sample_archive(work, messages=800, authors=12, seed=5):
    """A generated CSV export with two hand-written authors beside the
    generated ones, one of them without a name."""
    path = os.path.join(work, "sample.csv")
    make_mbox(path, "--messages", str(messages), "--authors", str(authors), "--seed", str(seed), "--csv")
    with open(path, "ab") as f:
        f.write(b"h1,2004-05-06T07:08:09Z,Nameless@Example.NET,\n"
                b"h2,2004-05-07T07:08:09Z,nameless@example.net,\n"
                b"h3,2004-05-08T07:08:09Z,zed@example.net,Zed Zimmer\n")
    return path


# ---- names in every format ---------------------------------------------------

def case_names(work):
    """Every output that shows a userid names its author on an imported
    database; the counts are those of the same records with no names file;
    a captured database shows userid texts only."""
    import_archive(work, "LIST.1", sample_archive(work))
    authors = names_file(work, "LIST1.NAM")
    label = {u: (name or address) for u, (address, name) in authors.items()}
    if not any(not name for _, name in authors.values()):
        fail("the fixture has no author without a name")
    # The same records with no names file: what every count must be.
    bare = os.path.join(work, "bare")
    os.mkdir(bare)
    for n in ("LIST.1", "LIST1.UID"):
        shutil.copy(os.path.join(work, n), bare)

    for fmt in ("csv", "json"):
        for rep in ("userids", "authors"):
            data = report(work, "LIST.1", rep, "--format", fmt)
            rows = rows_of(data) if fmt == "csv" else [{k: str(v) for k, v in r.items()} for r in json_rows(data)]
            plain = report(bare, "LIST.1", rep, "--format", fmt)
            plain_rows = rows_of(plain) if fmt == "csv" else [{k: str(v) for k, v in r.items()}
                                                               for r in json_rows(plain)]
            for r in rows:
                if rep == "userids" and r.get("name") != label.get(r["userid"]):
                    fail("%s %s: %s named %r, not %r" % (rep, fmt, r["userid"], r.get("name"), label.get(r["userid"])))
                if rep == "authors" and (r.get("address"), r.get("name")) != authors.get(r["userid"]):
                    fail("%s %s: %s is %r" % (rep, fmt, r["userid"], r))
            stripped = [{k: v for k, v in r.items() if k not in ("name", "address")} for r in rows]
            if stripped != plain_rows:
                fail("%s %s: the counts differ from the same records without names" % (rep, fmt))
            if plain_rows and set(plain_rows[0]) & {"name", "address"}:
                fail("%s %s without a names file has columns %s" % (rep, fmt, list(plain_rows[0])))

    # Charts: "Name (P,S)" in SVG, the label after the userid in the terminal.
    for rep in ("userids", "authors"):
        svg = unmarked(report(work, "LIST.1", rep, "--format", "svg"))
        term = report(work, "LIST.1", rep, "--format", "term").decode()
        shown = re.findall(r"^(\d+,\d+) ", term, re.M)
        if len(shown) < 5:
            fail("%s term shows %d userids" % (rep, len(shown)))
        for u in shown:
            line = next(l for l in term.split("\n") if l.startswith(u + " "))
            if label[u] not in line:
                fail("%s term: %r lacks %r" % (rep, line, label[u]))
            # Published charts show the userid where there is no name.
            want = ["%s (%s)" % (authors[u][1], u)] if authors[u][1] else [u, "%s (%s)" % (u, u)]
            if not any(">%s<" % w in svg for w in want):
                fail("%s svg lacks the label %r" % (rep, want[0]))
        bare_term = report(bare, "LIST.1", rep, "--format", "term").decode()
        if re.findall(r"^(\d+,\d+) ", bare_term, re.M) != shown or \
                re.findall(r"(\d+)$", bare_term, re.M) != re.findall(r"(\d+)$", term, re.M):
            fail("%s term: the bars differ from the same records without names" % rep)
        for u in shown:
            if label[u] in bare_term or (authors[u][1] and authors[u][1] in bare_term):
                fail("%s term without a names file names %s" % (rep, u))

    # The page: a name column in the table of the busiest.
    report(work, "--html", "site", "LIST.1")
    page = unmarked(open(os.path.join(work, "site", "index.html"), "rb").read())
    cells = re.findall(r"<tr><td class=\"num\">\d+</td><td>([\d,]+)</td><td>([^<]*)</td><td class=\"num\">(\d+)</td>",
                       page)
    if len(cells) < 10:
        fail("the page's table has %d named rows" % len(cells))
    for u, name, _ in cells:
        if name != (authors[u][1] or u):
            fail("the page names %s %r" % (u, name))
    top = {r["userid"]: r["messages"] for r in rows_of(report(work, "LIST.1", "userids", "--format", "csv"))}
    if any(top[u] != n for u, _, n in cells):
        fail("the page's counts differ from the userids report")

    # Text: the dialogue's lines without --names, a table of userid, name
    # and messages with it.
    text = report(work, "LIST.1", "userids").decode()
    if text != report(bare, "LIST.1", "userids").decode():
        fail("userids text without --names is not the dialogue's lines")
    table = report(work, "LIST.1", "userids", "--names").decode().rstrip("\n").split("\n")
    if re.split(r"\s{2,}", table[0]) != ["userid", "name", "messages"]:
        fail("--names text heading %r" % table[0])
    got = [(c[0], c[-1]) for c in (re.split(r"\s{2,}", l.strip()) for l in table[1:])]
    if got != [(r["userid"], r["messages"]) for r in rows_of(report(bare, "LIST.1", "userids", "--format", "csv"))]:
        fail("--names text counts differ: %s" % got[:3])
    for l in table[1:]:
        u = l.split()[0]
        if label[u] not in l:
            fail("--names text line %r lacks %r" % (l, label[u]))
    # Other reports show no userid and stay as they are; a captured
    # database has no names to show.
    for rep in PERIODS + ["totals"]:
        for count in ("messages", "userids") if rep != "totals" else ("messages",):
            if report(work, "LIST.1", rep, "--count", count, "--format", "csv") != \
                    report(bare, "LIST.1", rep, "--count", count, "--format", "csv"):
                fail("%s --count %s differs with names" % (rep, count))
    r = run(bare, ["report", "LIST.1", "userids", "--names"])
    if r.returncode != 1 or b"no names file" not in r.stderr:
        fail("--names on a captured database: %d %r" % (r.returncode, r.stderr))
    for args in (["LIST.1", "hours", "--names"], ["LIST.1", "authors", "--names"]):
        r = run(work, ["report"] + args)
        if r.returncode != 2:
            fail("%s: status %d" % (args, r.returncode))


# ---- --userid by author --------------------------------------------------------

def case_userid(work):
    """--userid finds the author by P,S, address or name (either without
    regard to case); a name of several authors is refused with the
    candidates; an author not there is a failure at run time."""
    rows = ["id,time,author,name",
            "a1,2003-01-01T10:00:00Z,ann@x.org,Ann Lee",
            "a2,2003-01-02T10:00:00Z,Ann@X.org,Ann Lee",
            "b1,2003-01-03T10:00:00Z,ann.lee@work.example,ANN LEE",
            "c1,2003-01-04T10:00:00Z,bob@y.org,Bob Baker",
            "c2,2003-02-04T10:00:00Z,bob@y.org,Bob Baker",
            "d1,2003-03-04T10:00:00Z,noname@z.org,"]
    write(os.path.join(work, "u.csv"), "\n".join(rows) + "\n")
    import_archive(work, "U.1", "u.csv")
    ids = {address: u for u, (address, _) in names_file(work, "U1.NAM").items()}

    def history(query, *extra):
        return run(work, ["report", "U.1", "history", "--userid", query, "--format", "csv"] + list(extra))

    want = {a: history(u).stdout for a, u in ids.items()}
    if rows_of(want["ann@x.org"])[0]["messages"] != "1" or len(rows_of(want["ann@x.org"])) != 2:
        fail("history of ann by userid: %r" % want["ann@x.org"])
    for query, address in (("ANN@x.ORG", "ann@x.org"), ("bob baker", "bob@y.org"), ("BOB BAKER", "bob@y.org"),
                           ("NoName@Z.org", "noname@z.org"), ("ann.lee@WORK.example", "ann.lee@work.example")):
        r = history(query)
        if r.returncode != 0 or r.stdout != want[address]:
            fail("--userid %s: %d %r, wanted the history of %s" % (query, r.returncode, r.stdout, address))
    # The text is the dialogue's history lines, as by userid.
    if run(work, ["report", "U.1", "history", "--userid", "bob baker"]).stdout != \
            run(work, ["report", "U.1", "history", "--userid", ids["bob@y.org"]]).stdout:
        fail("history text by name differs from by userid")

    r = history("ann lee")
    err = r.stderr.decode()
    if r.returncode != 2 or "2 authors" not in err or not all(
            s in err for s in (ids["ann@x.org"], ids["ann.lee@work.example"], "ann@x.org", "ann.lee@work.example")):
        fail("a name of two authors: %d %r" % (r.returncode, err))
    if r.stdout:
        fail("a refused --userid wrote %r" % r.stdout)
    for query in ("nobody", "nobody@x.org", "0,99", "Ann", "ann@x"):
        r = history(query)
        if r.returncode != 1 or not r.stderr.startswith(b"palimber: ") or r.stdout:
            fail("--userid %s: %d %r" % (query, r.returncode, r.stderr))

    # Joined by a mailmap, the name fits one author: the history of both.
    write(os.path.join(work, "u.map"), "Ann Lee <ann@x.org> <ann.lee@work.example>\n")
    r = history("ann lee", "--mailmap", "u.map")
    days = [(x["date"], x["messages"]) for x in rows_of(r.stdout)]
    if r.returncode != 0 or days != [("2003-01-01", "1"), ("2003-01-02", "1"), ("2003-01-03", "1")]:
        fail("--userid of a joined author: %d %s %r" % (r.returncode, days, r.stderr))
    if history("ann.lee@work.example", "--mailmap", "u.map").stdout != r.stdout or \
            history(ids["ann.lee@work.example"], "--mailmap", "u.map").stdout != r.stdout:
        fail("the other address (or its userid) of a joined author is not the whole author")

    # A captured database knows userids only.
    mkdb(work, "FORUM.12", "FORUM12.UID", "1 19960105 10 1,1\n2 19960106 11 1,1\n3 19960106 12 2,5\n")
    if rows_of(run(work, ["report", "FORUM.12", "history", "--userid", "1,1", "--format", "csv"]).stdout) != \
            [{"date": "1996-01-05", "weekday": "Fri", "messages": "1"},
             {"date": "1996-01-06", "weekday": "Sat", "messages": "1"}]:
        fail("history by userid on a captured database")
    r = run(work, ["report", "FORUM.12", "history", "--userid", "Ann Lee"])
    if r.returncode != 1:
        fail("a name on a captured database: %d %r" % (r.returncode, r.stderr))


# ---- the authors report --------------------------------------------------------

# Four authors across month and year ends, in UTC.
AUTHORS_CSV = """id,time,author,name
m1,2003-01-31T10:00:00Z,ann@x.org,Ann Apple
m2,2003-01-31T23:00:00Z,ann@x.org,Ann Apple
m3,2003-02-01T00:30:00Z,ann@x.org,Ann Apple
m4,2003-03-01T09:00:00Z,ann@x.org,Ann Apple
m5,2004-01-15T12:00:00Z,ann@x.org,Ann Apple
m6,2002-12-31T23:59:00Z,bob@y.org,bob Baker
m7,2003-02-28T08:00:00Z,bob@y.org,bob Baker
m8,2003-02-28T20:00:00Z,bob@y.org,bob Baker
m9,2003-03-01T11:00:00Z,bob@y.org,bob Baker
m10,2003-06-01T12:00:00Z,cy@z.org,
m11,2004-06-01T12:00:00Z,cy@z.org,
m12,2003-02-01T15:00:00Z,dee@w.org,Dee
"""
# userid, address, name, messages, first, last, days, months, percent;
# userids in order of the first message.
ANN = ["0,2", "ann@x.org", "Ann Apple", "5", "2003-01-31", "2004-01-15", "4", "4", "41.67"]
BOB = ["0,1", "bob@y.org", "bob Baker", "4", "2002-12-31", "2003-03-01", "3", "3", "33.33"]
CY = ["0,4", "cy@z.org", "", "2", "2003-06-01", "2004-06-01", "2", "2", "16.67"]
DEE = ["0,3", "dee@w.org", "Dee", "1", "2003-02-01", "2003-02-01", "1", "1", "8.33"]
HEAD = ["userid", "address", "name", "messages", "first", "last", "days", "months", "percent"]


def table_rows(data):
    return list(csv.reader(io.StringIO(data.decode())))


def captured_of(rows):
    return [[r[0]] + r[3:] for r in rows]


def text_cells(text):
    """The aligned text table as cells, and whether every right-aligned
    column ends where its heading does."""
    lines = text.rstrip("\n").split("\n")
    heads = [(m.group(0), m.end()) for m in re.finditer(r"\S+", lines[0])]
    cells = []
    aligned = True
    for l in lines[1:]:
        cells.append(re.split(r"\s{2,}", l.strip()))
        for word, end in heads:
            if word in ("messages", "days", "months", "percent") and (l[end - 1:end] == " " or l[end:end + 1] not in ("", " ")):
                aligned = False
    return [re.split(r"\s{2,}", lines[0].strip())] + cells, aligned


def case_authors(work):
    """Every figure of the authors report on a small database known by
    heart, imported and captured, in each order and restriction; days and
    months exact where records go back in time and across the scan's
    pieces."""
    write(os.path.join(work, "h.csv"), AUTHORS_CSV)
    import_archive(work, "H.1", "h.csv")

    def authors(*args, db="H.1", where=work):
        return table_rows(report(where, db, "authors", "--format", "csv", *args))

    cases = [
        ([], [ANN, BOB, CY, DEE]),
        (["--sort", "messages"], [ANN, BOB, CY, DEE]),
        (["--sort", "first"], [BOB, ANN, DEE, CY]),
        (["--sort", "last"], [CY, ANN, BOB, DEE]),
        # Names without regard to case; those without a name last.
        (["--sort", "name"], [ANN, BOB, DEE, CY]),
        (["--top", "2"], [ANN, BOB]),
        (["--top", "0"], []),
        (["--top", "9"], [ANN, BOB, CY, DEE]),
        (["--from", "2003-02-01", "--to", "2003-12-31"],
         [["0,1", "bob@y.org", "bob Baker", "3", "2003-02-28", "2003-03-01", "2", "2", "42.86"],
          ["0,2", "ann@x.org", "Ann Apple", "2", "2003-02-01", "2003-03-01", "2", "2", "28.57"],
          ["0,3", "dee@w.org", "Dee", "1", "2003-02-01", "2003-02-01", "1", "1", "14.29"],
          ["0,4", "cy@z.org", "", "1", "2003-06-01", "2003-06-01", "1", "1", "14.29"]]),
        (["--hours", "23-23"],
         [["0,1", "bob@y.org", "bob Baker", "1", "2002-12-31", "2002-12-31", "1", "1", "50.00"],
          ["0,2", "ann@x.org", "Ann Apple", "1", "2003-01-31", "2003-01-31", "1", "1", "50.00"]]),
        (["--from", "2005-01-01"], []),
    ]
    # The same records as a captured database: no address and no name.
    userid = {"bob@y.org": "0,1", "ann@x.org": "0,2", "dee@w.org": "0,3", "cy@z.org": "0,4"}
    messages = sorted(line.split(",")[1:3] for line in AUTHORS_CSV.strip().split("\n")[1:])
    mkdb(work, "FORUM.12", "FORUM12.UID", "".join(
        "%d %s %s %s\n" % (n + 1, when[:10].replace("-", ""), when[11:13], userid[address])
        for n, (when, address) in enumerate(messages)))
    for args, want in cases:
        if authors(*args) != [HEAD] + want:
            fail("authors %s:\n%s\nwanted\n%s" % (args, authors(*args), want))
        if args[:1] == ["--sort"] and args[1] == "name":
            continue  # a captured database has no names to sort by
        if authors(*args, db="FORUM.12") != [["userid"] + HEAD[3:]] + captured_of(want):
            fail("captured authors %s: %s" % (args, authors(*args, db="FORUM.12")))
    # Captured, by name: by userid text.
    if [r[0] for r in authors("--sort", "name", db="FORUM.12")[1:]] != ["0,1", "0,2", "0,3", "0,4"]:
        fail("captured authors by name: %s" % authors("--sort", "name", db="FORUM.12"))

    # Text is an aligned table of the same cells; JSON the same values.
    for db, want in (("H.1", [HEAD, ANN, BOB, CY, DEE]), ("FORUM.12", captured_of([HEAD, ANN, BOB, CY, DEE]))):
        cells, aligned = text_cells(report(work, db, "authors").decode())
        # An empty name leaves no cell of its own in the text.
        if cells != [[c for c in r if c] for r in want] or not aligned:
            fail("%s authors text: %s (aligned %s)" % (db, cells, aligned))
        js = json_rows(report(work, db, "authors", "--format", "json"))
        if [[str(v) if not isinstance(v, float) else "%.2f" % v for v in r.values()] for r in js] != want[1:] or \
                list(js[0]) != want[0]:
            fail("%s authors json: %s" % (db, js))
    for fmt in ("svg", "term"):
        chart = report(work, "H.1", "authors", "--format", fmt).decode()
        if "Ann Apple" not in chart or "0,4" not in chart:
            fail("authors %s lacks its authors" % fmt)

    for args in (["hours", "--sort", "first"], ["authors", "--sort", "bogus"], ["authors", "--count", "userids"],
                 ["authors", "--top", "-1"]):
        r = run(work, ["report", "H.1"] + args)
        if r.returncode != 2:
            fail("%s: status %d" % (args, r.returncode))

    # Records that go back in time: 1,1 writes on 5 Jan, 1 Feb and 1 Mar,
    # and again on 5 Jan and 1 Feb; 1,2 on 31 Jan, then back to 30 Jan.
    mkdb(work, "FORUM.13", "FORUM13.UID", "\n".join([
        "1 19960301 10 1,1", "2 19960105 11 1,1", "3 19960301 12 1,1", "4 19960131 10 1,2",
        "5 19960201 10 1,1", "6 19960105 10 1,1", "7 19960130 10 1,2", "8 19951231 10 1,3"]) + "\n")
    if authors(db="FORUM.13") != [["userid"] + HEAD[3:],
                                  ["1,1", "5", "1996-01-05", "1996-03-01", "3", "3", "62.50"],
                                  ["1,2", "2", "1996-01-30", "1996-01-31", "2", "1", "25.00"],
                                  ["1,3", "1", "1995-12-31", "1995-12-31", "1", "1", "12.50"]]:
        fail("records back in time: %s" % authors(db="FORUM.13"))
    check_pieces(work)


def expected_authors(records):
    """userid -> [messages, first, last, days, months] from (date, userid)."""
    out = {}
    for date, u in records:
        e = out.setdefault(u, [0, date, date, set(), set()])
        e[0] += 1
        e[1] = min(e[1], date)
        e[2] = max(e[2], date)
        e[3].add(date)
        e[4].add(date[:6])
    return {u: [str(e[0]), "%s-%s-%s" % (e[1][:4], e[1][4:6], e[1][6:]), "%s-%s-%s" % (e[2][:4], e[2][4:6], e[2][6:]),
                str(len(e[3])), str(len(e[4]))] for u, e in out.items()}


def check_pieces(work):
    """A database large enough to be read in several pieces at once: the
    runs of an author's dates join where one piece ends and the next
    begins, within a day and a month; and an author whose only steps back
    in time lie between pieces is counted exactly."""
    day0 = datetime.date(1999, 12, 1)
    users = ["%d,%d" % (1 + k % 3, 1 + k) for k in range(40)]
    count = 700_000
    for back in (False, True):
        records = []
        for i in range(count):
            # 1999 records a day: the pieces start within a day.
            d = day0 + datetime.timedelta(days=i // 1999)
            records.append((d.strftime("%Y%m%d"), users[(i * 7919) % 40 if i % 5 else (i // 1999) % 3]))
        if back:
            # 9,9 writes on 10 January, 10 March and 10 January again, at the
            # start, middle and end: in three pieces, nowhere back within one.
            for i, d in ((5, "20000110"), (count // 2, "20000310"), (count - 5, "20000110")):
                records[i] = (d, "9,9")
        db = "FORUM.%d" % (20 + back)
        mkdb(work, db, "FORUM%d.UID" % (20 + back),
             "".join("%d %s %d %s\n" % (n + 1, d, n % 24, u) for n, (d, u) in enumerate(records)))
        want = expected_authors(records)
        got = {r["userid"]: [r["messages"], r["first"], r["last"], r["days"], r["months"]]
               for r in rows_of(report(work, db, "authors", "--format", "csv"))}
        if got != want:
            bad = [u for u in want if got.get(u) != want[u]]
            fail("%s (back in time: %s): %d authors differ, e.g. %s: %s wanted %s" % (
                db, back, len(bad), bad[:1], got.get(bad[0]) if bad else None, want[bad[0]] if bad else None))


# ---- --mailmap -------------------------------------------------------------------

def page_parts(page):
    """The page without its time and without the per-userid chart and
    table, whose order among equal counts follows the userid numbers; and
    that table's (name, messages) rows."""
    page = re.sub(r"made \d{4}-\d\d-\d\d \d\d:\d\d", "made -", page)
    # An author without a name is shown by its userid in both columns.
    busiest = [("-" if name == u else name, n) for u, name, n in re.findall(
        r"<tr><td class=\"num\">\d+</td><td>([\d,]+)</td><td>([^<]*)</td><td class=\"num\">(\d+)</td>", page)]
    start = page.rfind("<figure", 0, page.find("<strong>Messages by userid"))
    end = page.find("</figure>", start)
    table = page.find("Busiest userids")
    if start < 0 or end < 0 or table < 0:
        fail("the page lacks its userids chart or table")
    return page[:start] + page[end:table], sorted(busiest)


def split_archive(source, target, people):
    """The archive with the messages of each person's address spread over
    the addresses given for it (the address itself among them or not), each
    message by its own line's checksum."""
    out = []
    for line in open(source, "rb").read().split(b"\n"):
        for address, spread in people:
            if address.encode() in line:
                line = line.replace(address.encode(), spread[zlib.crc32(line) % len(spread)].encode())
        out.append(line)
    write(target, b"\n".join(out))


def case_mailmap(work):
    """One generated archive imported as it is and with some authors
    writing from several addresses: with the mailmap joining those, every
    report of the second is that of the first."""
    make_mbox(os.path.join(work, "gen.csv"), "--messages", "4000", "--authors", "30", "--seed", "11", "--csv")
    whole, split = os.path.join(work, "whole"), os.path.join(work, "split")
    os.mkdir(whole)
    os.mkdir(split)
    shutil.copy(os.path.join(work, "gen.csv"), whole)
    summary = import_archive(whole, "LIST.1", "gen.csv", utc=False)
    authors = {a: n for a, n in names_file(whole, "LIST1.NAM").values()}
    counts = {r["address"]: int(r["messages"])
              for r in rows_of(report(whole, "LIST.1", "authors", "--format", "csv"))}
    named = sorted((a for a in authors if authors[a] and all(a == b or a not in b for b in authors)),
                   key=lambda a: (-counts[a], a))
    if len(named) < 3:
        fail("the generated archive has %d named authors" % len(named))
        return
    b, c, d = named[:3]
    local = lambda a: a.split("@")[0]
    b2, b3 = "Old.%s@Work.Example" % local(b), "%s.home@example.NET" % local(b)
    c2, c3 = "%s@Old.Example" % local(c).upper(), "%s.2@example.org" % local(c)
    # c never writes from its proper address again.
    split_archive(os.path.join(work, "gen.csv"), os.path.join(split, "gen.csv"),
                  [(b, [b, b2, b3]), (c, [c2, c3, c2])])
    if import_archive(split, "LIST.1", "gen.csv", utc=False) != summary:
        fail("the split archive imported otherwise: %s" % summary)
    mailmap = "\n".join([
        "# one person, several addresses",
        "Proper B <%s>" % b,
        "Proper B <%s> <%s>" % (b, b2.lower()),
        "Proper B <%s> %s <%s>   # the name must match too" % (b, authors[b].upper(), b3.upper()),
        "",
        "<%s> <%s>" % (c.upper(), c2.lower()),
        "<%s> <%s>" % (c, c3),
        "Dee Renamed <%s>" % d,
        "Nobody <nobody@nowhere.example> <ghost@nowhere.example>",
        "Ghost Writer <ghost2@nowhere.example>",
    ]) + "\n"
    for folder in (whole, split):
        write(os.path.join(folder, "people.map"), mailmap)
    before = {n: hashlib.sha256(open(os.path.join(split, n), "rb").read()).hexdigest()
              for n in os.listdir(split) if n.startswith("LIST")}

    def both(*args):
        return (report(whole, "LIST.1", *args, "--mailmap", "people.map"),
                report(split, "LIST.1", *args, "--mailmap", "people.map"))

    # Not trivially: without the map the split database has more authors.
    userids = lambda folder, *m: rows_of(report(folder, "LIST.1", "--format", "csv", *m))[0]["userids"]
    if userids(split) != str(int(userids(whole)) + 3) or userids(split, "--mailmap", "people.map") != userids(whole):
        fail("userids: whole %s, split %s, split joined %s" % (
            userids(whole), userids(split), userids(split, "--mailmap", "people.map")))
    for rep in PERIODS + list(RANGES) + ["totals"]:
        for count in ("messages", "userids") if rep != "totals" else ("messages",):
            for fmt in ("csv", "text", "json"):
                x, y = both(rep, "--count", count, "--format", fmt, *RANGES.get(rep, []))
                if x != y:
                    fail("%s --count %s --format %s differs with the mailmap" % (rep, count, fmt))
    # Restricted, the joined author counts once in what is left.
    x, y = both("months", "--count", "userids", "--from", "2005-01-01", "--hours", "6-20", "--format", "csv")
    if x != y:
        fail("months --count userids, restricted, differs with the mailmap")

    # Per author, keyed by address (userid numbers follow first appearance).
    def by_address(folder, *args):
        rows = json_rows(report(folder, "LIST.1", "authors", "--format", "json", "--mailmap", "people.map", *args))
        # The proper address as the map spells it, where the database has
        # none of its own.
        return {r.pop("address").lower(): (r.pop("userid"), r) for r in rows}
    for args in ([], ["--from", "2010-01-01"], ["--hours", "0-11"]):
        x, y = by_address(whole, *args), by_address(split, *args)
        if {a: r for a, (_, r) in x.items()} != {a: r for a, (_, r) in y.items()}:
            fail("authors %s differ with the mailmap: %s" % (args, [a for a in x if x[a][1] != y.get(a, (0, 0))[1]]))
    x, y = by_address(whole), by_address(split)
    if y.get(b, (0, {}))[1].get("name") != "Proper B" or y.get(d, (0, {}))[1].get("name") != "Dee Renamed" or \
            y.get(c, (0, {}))[1].get("name") != authors[c] or len(y) != len(authors):
        fail("the joined authors are named %s" % {a: y.get(a) for a in (b, c, d)})
    for folder, table in ((whole, x), (split, y)):
        address_of = {u: a for a, (u, _) in table.items()}
        rows = json_rows(report(folder, "LIST.1", "userids", "--format", "json", "--mailmap", "people.map"))
        got = {address_of.get(r["userid"]): (r["name"], r["messages"]) for r in rows}
        if folder == whole:
            want = got
        elif got != want:
            fail("userids differ with the mailmap")
        text = report(folder, "LIST.1", "userids", "--mailmap", "people.map").decode()
        shown = sorted(int(n) for n in re.findall(r"^\S+\s+(\d+)", text, re.M))
        if shown != sorted(m for _, m in got.values()):
            fail("userids text of %s: %s" % (folder, shown[:5]))

    # The history of a joined author, by any of its addresses or its name.
    want = report(whole, "LIST.1", "history", "--userid", b, "--format", "csv")
    for query in (b, b2, b3.lower(), "proper b", y[b][0]):
        got = report(split, "LIST.1", "history", "--userid", query, "--format", "csv", "--mailmap", "people.map")
        if got != want:
            fail("history of %s with the mailmap differs" % query)
    for query in (c, c3):
        if report(split, "LIST.1", "history", "--userid", query, "--format", "csv", "--mailmap", "people.map") != \
                report(whole, "LIST.1", "history", "--userid", c, "--format", "csv"):
            fail("history of %s with the mailmap differs" % query)

    # The page.
    for folder in (whole, split):
        report(folder, "--html", "site", "LIST.1", "--mailmap", "people.map", "--top", "100")
    x, y = (page_parts(open(os.path.join(f, "site", "index.html"), encoding="utf-8").read()) for f in (whole, split))
    if x != y:
        fail("the pages differ with the mailmap")
    after = {n: hashlib.sha256(open(os.path.join(split, n), "rb").read()).hexdigest()
             for n in os.listdir(split) if n.startswith("LIST")}
    if after != before:
        fail("a report with a mailmap changed the database's files")

    # A line that is no mailmap line: status 2 naming it; a missing file 1.
    for text, line in (("Ann <ann@x.org\n", 1), ("# c\n\nA <a@x> <b@x>\nJust a name\n", 4),
                       ("<a@x>\n", 1), ("A <a@x> <b@x> <c@x>\n", 1), ("A <a@x>\n\n\nB <b@x> trailing\n", 4)):
        write(os.path.join(split, "bad.map"), text)
        for args in (["LIST.1", "userids"], ["LIST.1", "months", "--count", "userids", "--format", "csv"],
                     ["--html", "badsite", "LIST.1"]):
            r = run(split, ["report"] + args + ["--mailmap", "bad.map"])
            if r.returncode != 2 or ("line %d" % line).encode() not in r.stderr or r.stdout:
                fail("mailmap %r: %d %r" % (text, r.returncode, r.stderr))
    if os.path.exists(os.path.join(split, "badsite")):
        fail("a refused mailmap left the page's folder")
    r = run(split, ["report", "LIST.1", "--mailmap", "missing.map"])
    if r.returncode != 1 or b"missing.map" not in r.stderr:
        fail("a missing mailmap: %d %r" % (r.returncode, r.stderr))


# ---- --addresses and --anonymize ---------------------------------------------------

def case_privacy(work):
    """The page and SVG charts show names, addresses only with --addresses;
    --anonymize shows neither in any format, nor a name the mailmap gives."""
    import_archive(work, "LIST.1", sample_archive(work))
    authors = names_file(work, "LIST1.NAM")
    write(os.path.join(work, "p.map"), "Secret Proper Name <zed@example.net>\n")
    addresses = [a for a, _ in authors.values()]
    names = [n for _, n in authors.values() if n] + ["Secret Proper Name"]

    def outputs(*extra):
        out = {}
        for rep in ("userids", "authors"):
            for fmt in ("svg",) + (("csv", "json", "text", "term") if "--addresses" not in extra else ()):
                data = report(work, "LIST.1", rep, "--format", fmt, *extra)
                out["%s %s" % (rep, fmt)] = unmarked(data) if fmt == "svg" else data.decode()
        if "--addresses" not in extra:
            out["userids --names"] = report(work, "LIST.1", "userids", "--names", *extra).decode()
            out["history"] = report(work, "LIST.1", "history", "--userid", "zed@example.net", "--format", "csv",
                                    *extra).decode()
        shutil.rmtree(os.path.join(work, "site"), ignore_errors=True)
        report(work, "--html", "site", "LIST.1", "--top", "100", *extra)
        out["html"] = unmarked(open(os.path.join(work, "site", "index.html"), "rb").read())
        return out

    def holds(text, words):
        return [w for w in words if w.lower() in text.lower()]

    nameless = [u for u, (_, n) in authors.items() if not n]
    plain = outputs("--mailmap", "p.map")
    for what in ("html", "userids svg", "authors svg"):
        if holds(plain[what], addresses) or "@" in plain[what].replace("@media", ""):
            fail("%s shows addresses: %s" % (what, holds(plain[what], addresses)[:3]))
        # An author without a name is shown by userid text.
        if not holds(plain[what], ["Secret Proper Name"]) or \
                not all(">%s<" % u in plain[what] or ">%s (%s)<" % (u, u) in plain[what] for u in nameless):
            fail("%s lacks the names or the userids of the nameless" % what)
    for what in ("userids csv", "authors csv", "authors text", "userids --names"):
        if not holds(plain[what], ["nameless@example.net"]):
            fail("%s does not show the address of an author without a name" % what)
    shown = outputs("--addresses")
    for what in ("html", "userids svg", "authors svg"):
        if not holds(shown[what], ["nameless@example.net"]) or holds(shown[what], [a for a, n in authors.values() if n]):
            fail("%s --addresses: %s" % (what, holds(shown[what], addresses)))
    secret = outputs("--anonymize", "--mailmap", "p.map")
    for what, data in secret.items():
        if holds(data, addresses + names) or "@" in data.replace("@media", ""):
            fail("--anonymize: %s shows %s" % (what, holds(data, addresses + names)[:3]))
        # The dialogue's lines and the history name nobody.
        if what not in ("history", "userids text") and "author " not in data:
            fail("--anonymize: %s has no pseudonyms" % what)
    want = ["author %d" % (int(u.split(",")[0]) * 8192 + int(u.split(",")[1])) for u in authors]
    got = [r["name"] for r in rows_of(report(work, "LIST.1", "userids", "--format", "csv", "--anonymize"))]
    if sorted(got) != sorted(want):
        fail("--anonymize pseudonyms %s, wanted %s" % (got[:3], want[:3]))
    for args in (["--addresses", "--anonymize", "--html", "x"], ["userids", "--addresses", "--format", "csv"],
                 ["userids", "--addresses"]):
        r = run(work, ["report", "LIST.1"] + args)
        if r.returncode != 2:
            fail("%s: status %d" % (args, r.returncode))


CASES = {"names": case_names, "userid": case_userid, "authors": case_authors, "mailmap": case_mailmap,
         "privacy": case_privacy}


def main():
    global PROGRAM, TOOLS
    ap = argparse.ArgumentParser()
    ap.add_argument("--program", required=True)
    ap.add_argument("--tools", required=True)
    ap.add_argument("--case", required=True, choices=sorted(CASES))
    opt = ap.parse_args()
    PROGRAM = os.path.abspath(opt.program)
    TOOLS = os.path.abspath(opt.tools)
    work = tempfile.mkdtemp(prefix="palimber-authors-")
    keep = os.environ.get("KEEP_WORK")
    try:
        CASES[opt.case](work)
    finally:
        if keep:
            print("work folder:", work)
        else:
            shutil.rmtree(work, ignore_errors=True)
    if FAILURES:
        print("%d failures" % len(FAILURES))
        return 1
    print("%s: every check holds" % opt.case)
    return 0


if __name__ == "__main__":
    sys.exit(main())
