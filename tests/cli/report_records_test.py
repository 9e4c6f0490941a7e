#!/usr/bin/env python3
"""palimber report DATABASE records: every record as a CSV or JSON-lines row,
in database order. Byte for byte on a small captured database (damaged
records among them) and on an imported one (with --mailmap and
--anonymize); on a database of many runs against rows made here from its
listing, whole and restricted by --from, --to and --hours; hostile names
defused; a closed pipe ends it quietly, of SIGPIPE. And the CSV read into
DuckDB (its npm package, as the benchmarks use it) with read_csv: the
messages per userid and per month that GROUP BY counts are the userids and
months reports' (skipped, status 77, without node or the package).

  report_records_test.py --program P --tools T --case rows|large|hostile|pipe
  report_records_test.py --program P --tools T --case duckdb --duckdb-package bench/duckdb
                         --duckdb-install DIR
"""
import argparse
import csv
import datetime
import io
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile

PROGRAM = TOOLS = None
FAILURES = []
DAYS = ["Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "???"]
HEAD = b"message,date,hour,weekday,userid,address,name\r\n"


def fail(what):
    FAILURES.append(what)
    print("FAILED:", what)


def report(work, *args, status=0):
    r = subprocess.run([PROGRAM, "report"] + list(args), cwd=work, stdout=subprocess.PIPE,
                       stderr=subprocess.PIPE, timeout=120)
    if r.returncode != status:
        fail("report %s: status %d, wanted %d: %r" % (" ".join(args), r.returncode, status, r.stderr))
    return r.stdout


def mkdb(work, listing, name="FORUM.12", uid="FORUM12.UID"):
    subprocess.run([os.path.join(TOOLS, "mkdb"), os.path.join(work, name), "--uid", os.path.join(work, uid)],
                   input=listing.encode(), check=True)


def import_csv(work, rows):
    with open(os.path.join(work, "in.csv"), "wb") as f:
        f.write(b"id,time,author,name\n" + b"".join(r + b"\n" for r in rows))
    subprocess.run([PROGRAM, "import", "--utc", "LIST.1", "in.csv"], cwd=work, check=True,
                   stdout=subprocess.DEVNULL)


def expect(what, got, want):
    if got != want:
        fail("%s:\n%s\nwanted\n%s" % (what, got.decode(errors="replace"), want.decode(errors="replace")))


# A captured database: a damaged hour, weekday 7, the zero date, a date
# below 1970, a removed record's userid 0, which no list holds, and a
# damaged userid whose text starts with a minus sign.
CAPTURED = """1 19960105 9 100,1
2 19960105 23 100,2
3 19960106 25 100,1
4 19960107 10 100,3 7
5 0 0 100,2
6 #-3000 4 0,0
7 19960108 12 #-8197
"""
CAPTURED_CSV = HEAD + b"""1,1996-01-05,9,Fri,"100,1",,\r
2,1996-01-05,23,Fri,"100,2",,\r
3,1996-01-06,25,Sat,"100,1",,\r
4,1996-01-07,10,???,"100,3",,\r
5,1970-00-00,0,Sun,"100,2",,\r
6,1965-0-13-08,4,Sun,"0,0",,\r
7,1996-01-08,12,Mon,"'-1,-5",,\r
"""
CAPTURED_JSONL = b"""{"message":1,"date":"1996-01-05","hour":9,"weekday":"Fri","userid":"100,1","address":"","name":""}
{"message":2,"date":"1996-01-05","hour":23,"weekday":"Fri","userid":"100,2","address":"","name":""}
{"message":3,"date":"1996-01-06","hour":25,"weekday":"Sat","userid":"100,1","address":"","name":""}
{"message":4,"date":"1996-01-07","hour":10,"weekday":"???","userid":"100,3","address":"","name":""}
{"message":5,"date":"1970-00-00","hour":0,"weekday":"Sun","userid":"100,2","address":"","name":""}
{"message":6,"date":"1965-0-13-08","hour":4,"weekday":"Sun","userid":"0,0","address":"","name":""}
{"message":7,"date":"1996-01-08","hour":12,"weekday":"Mon","userid":"-1,-5","address":"","name":""}
"""

# An imported database: Ann writes from two addresses, Bob has no name.
IMPORTED = [b"m1,2003-07-01T10:00Z,ann@x.org,Ann Lee",
            b"m2,2003-07-01T11:30Z,bob@y.org,",
            b"m3,2003-07-02T09:00Z,ann@x.org,Ann Lee",
            b'm4,2003-07-03T23:59Z,Ann.Lee@work.example,"Lee, Ann"']
CLOCKS = [b"1057053600,2003-07-01,10,Tue,", b"1057059000,2003-07-01,11,Tue,",
          b"1057136400,2003-07-02,9,Wed,", b"1057276740,2003-07-03,23,Thu,"]
# The userid cells of each record per option.
IMPORTED_CELLS = {
    (): [b'"0,1",ann@x.org,Ann Lee', b'"0,2",bob@y.org,', b'"0,1",ann@x.org,Ann Lee',
         b'"0,3",ann.lee@work.example,"Lee, Ann"'],
    ("--mailmap", "mailmap"): [b'"0,1",ann@x.org,Ann Lee', b'"0,2",bob@y.org,', b'"0,1",ann@x.org,Ann Lee',
                               b'"0,1",ann@x.org,Ann Lee'],
    ("--anonymize",): [b'"0,1",,author 1', b'"0,2",,author 2', b'"0,1",,author 1', b'"0,3",,author 3'],
    ("--anonymize", "--mailmap", "mailmap"): [b'"0,1",,author 1', b'"0,2",,author 2', b'"0,1",,author 1',
                                              b'"0,1",,author 1'],
}
IMPORTED_JSONL = b"""{"message":1057053600,"date":"2003-07-01","hour":10,"weekday":"Tue","userid":"0,1","address":"ann@x.org","name":"Ann Lee"}
{"message":1057059000,"date":"2003-07-01","hour":11,"weekday":"Tue","userid":"0,2","address":"bob@y.org","name":""}
{"message":1057136400,"date":"2003-07-02","hour":9,"weekday":"Wed","userid":"0,1","address":"ann@x.org","name":"Ann Lee"}
{"message":1057276740,"date":"2003-07-03","hour":23,"weekday":"Thu","userid":"0,3","address":"ann.lee@work.example","name":"Lee, Ann"}
"""


def case_rows(work):
    mkdb(work, CAPTURED)
    expect("captured csv", report(work, "FORUM.12", "records", "--format", "csv"), CAPTURED_CSV)
    expect("captured jsonl", report(work, "FORUM.12", "records", "--format", "jsonl"), CAPTURED_JSONL)
    report(work, "FORUM.12", "records", "--format", "csv", "-o", "out.csv")
    expect("-o out.csv", open(os.path.join(work, "out.csv"), "rb").read(), CAPTURED_CSV)
    import_csv(work, IMPORTED)
    with open(os.path.join(work, "mailmap"), "w") as f:
        f.write("Ann Lee <ann@x.org> <Ann.Lee@work.example>\n")
    for options, cells in IMPORTED_CELLS.items():
        want = HEAD + b"".join(c + u + b"\r\n" for c, u in zip(CLOCKS, cells))
        expect("imported csv %s" % (options,), report(work, "LIST.1", "records", "--format", "csv", *options), want)
    expect("imported jsonl", report(work, "LIST.1", "records", "--format", "jsonl"), IMPORTED_JSONL)
    # A person's canonical userid is the same whatever records are kept.
    expect("imported csv --from --mailmap",
           report(work, "LIST.1", "records", "--format", "csv", "--from", "2003-07-03", "--mailmap", "mailmap"),
           HEAD + CLOCKS[3] + IMPORTED_CELLS[("--mailmap", "mailmap")][3] + b"\r\n")
    # An empty database: the header alone, and no line.
    mkdb(work, "", "EMPTY.3", "EMPTY3.UID")
    expect("empty csv", report(work, "EMPTY.3", "records", "--format", "csv"), HEAD)
    expect("empty jsonl", report(work, "EMPTY.3", "records", "--format", "jsonl"), b"")
    for args in (["records"], ["records", "--format", "json"], ["hours", "--format", "jsonl"],
                 ["records", "--format", "csv", "--count", "userids"]):
        report(work, "FORUM.12", *args, status=2)


def large_listing(count):
    """A listing of `count` records over some years, dates now and then going
    back, damaged hours and weekdays; and the CSV row of each (date, hour)."""
    lines, rows = [], []
    day0 = datetime.date(1996, 1, 1)
    for n in range(1, count + 1):
        t = day0 + datetime.timedelta(days=n // 40 - (3 if n % 701 == 0 else 0))
        hour = 27 if n % 997 == 0 else n * 7 % 24
        weekday = 7 if n % 1009 == 0 else (t.weekday() + 1) % 7
        userid = "0,0" if n % 1499 == 0 else "%d,%d" % (1000 + n % 5, n * 7919 % 600)
        lines.append("%d %s %d %s %d\n" % (n, t.strftime("%Y%m%d"), hour, userid, weekday))
        row = '%d,%s,%d,%s,"%s",,\r\n' % (n, t.isoformat(), hour, DAYS[weekday], userid)
        rows.append((t, hour, row.encode()))
    return "".join(lines), rows


def case_large(work):
    # Runs of the report are some thousand records: many of them here.
    listing, rows = large_listing(60000)
    mkdb(work, listing)
    expect("large csv", report(work, "FORUM.12", "records", "--format", "csv"),
           HEAD + b"".join(r for _, _, r in rows))
    lines = report(work, "FORUM.12", "records", "--format", "jsonl").split(b"\n")
    if lines[-1] != b"" or [json.loads(l)["message"] for l in lines[:-1]] != list(range(1, len(rows) + 1)):
        fail("large jsonl: not every record in database order")
    first, last = datetime.date(1996, 3, 1), datetime.date(1997, 5, 31)
    for options, keep in ((["--from", "1996-03-01"], lambda t, h: t >= first),
                          (["--to", "1997-05-31"], lambda t, h: t <= last),
                          (["--from", "1996-03-01", "--to", "1997-05-31", "--hours", "9-17"],
                           lambda t, h: first <= t <= last and 9 <= h <= 17)):
        expect("large csv %s" % options, report(work, "FORUM.12", "records", "--format", "csv", *options),
               HEAD + b"".join(r for t, h, r in rows if keep(t, h)))


FFFD = "\ufffd".encode()
# Names an older names file may hold (as written there, with its escapes):
# the address and name cells each must come out as in CSV, and the name
# JSON must decode to.
HOSTILE = [
    (b"a@x.org", b"=cmd|' /C calc'!A0", b"a@x.org,'=cmd|' /C calc'!A0", "=cmd|' /C calc'!A0"),
    (b"b@x.org", b'=HYPERLINK("http://x")', b'b@x.org,"\'=HYPERLINK(""http://x"")"', '=HYPERLINK("http://x")'),
    (b"c@x.org", b"\\t=1\\nx", b"c@x.org,'\t=1" + FFFD + b"x", "\t=1\ufffdx"),
    (b"\x1b]0;pwn\x07d\x9b@x.org", b"-2+3\xc2\x9b",
     FFFD + b"]0;pwn" + FFFD + b"d" + FFFD + b"@x.org,'-2+3" + FFFD, "-2+3\ufffd"),
]


def case_hostile(work):
    import_csv(work, [b"m%d,2003-07-0%dT10:00Z,%c@x.org,N" % (i, i + 1, ord("a") + i) for i in range(len(HOSTILE))])
    path = os.path.join(work, "LIST1.NAM")
    lines = open(path, "rb").read().split(b"\n")
    with open(path, "wb") as f:
        f.write(lines[0] + b"\n")
        for line, (address, name, _, _) in zip(lines[1:-1], HOSTILE):
            f.write(b"\t".join(line.split(b"\t")[:2] + [address, name]) + b"\n")
    out = report(work, "LIST.1", "records", "--format", "csv")
    cells = [l.split(b",", 6)[6] for l in out.split(b"\r\n")[1:-1]]
    want = [c for _, _, c, _ in HOSTILE]
    if cells != want:
        fail("hostile names in csv: %r, wanted %r" % (cells, want))
    jsonl = report(work, "LIST.1", "records", "--format", "jsonl")
    names = [json.loads(l)["name"] for l in jsonl.splitlines()]
    if names != [n for _, _, _, n in HOSTILE]:
        fail("hostile names in jsonl: %r" % names)
    for fmt, data in (("csv", out.replace(b"\r\n", b"\n")), ("jsonl", jsonl)):
        text = data.decode("utf-8", errors="replace")
        if any(ord(c) < 0x20 and c not in "\t\n" or 0x7f <= ord(c) <= 0x9f for c in text) or FFFD not in data:
            fail("hostile names: the %s output holds control characters" % fmt)


def case_pipe(work):
    listing, _ = large_listing(60000)
    mkdb(work, listing)
    # Closed before the first row, and by a reader gone after one line.
    reader, writer = os.pipe()
    os.close(reader)
    r = subprocess.run([PROGRAM, "report", "FORUM.12", "records", "--format", "csv"], cwd=work, stdout=writer,
                       stderr=subprocess.PIPE, timeout=60)
    os.close(writer)
    if r.returncode != -signal.SIGPIPE or r.stderr != b"":
        fail("a closed pipe: %d %r" % (r.returncode, r.stderr))
    p = subprocess.Popen([PROGRAM, "report", "FORUM.12", "records", "--format", "jsonl"], cwd=work,
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    p.stdout.readline()
    p.stdout.close()
    err = p.stderr.read()
    if p.wait(60) != -signal.SIGPIPE or err != b"":
        fail("a reader gone after one line: %d %r" % (p.returncode, err))


SKIP = 77


def duckdb_modules(package, install):
    """The node_modules folder holding DuckDB's npm package: the benchmarks'
    (tools/install_deps.sh --bench), or else one installed here from their
    lock file. None, after saying why on one line, where there is none."""
    if os.path.isdir(os.path.join(package, "node_modules", "@duckdb", "node-api")):
        return os.path.join(package, "node_modules")
    modules = os.path.join(install, "node_modules")
    lock = os.path.join(package, "package-lock.json")
    here = os.path.join(install, "package-lock.json")
    if os.path.isdir(os.path.join(modules, "@duckdb", "node-api")) and \
            os.path.exists(here) and open(here, "rb").read() == open(lock, "rb").read():
        return modules
    npm = shutil.which("npm")
    if npm is None:
        print("skipped: needs npm to install DuckDB's package (tools/install_deps.sh installs it)")
        return None
    os.makedirs(install, exist_ok=True)
    for name in ("package.json", "package-lock.json"):
        shutil.copyfile(os.path.join(package, name), os.path.join(install, name))
    # One quick retry: a registry out of reach skips the test in seconds.
    log = os.path.join(install, "npm-ci.log")
    try:
        with open(log, "wb") as f:
            r = subprocess.run([npm, "ci", "--no-audit", "--no-fund", "--loglevel=error", "--fetch-retries=1",
                                "--fetch-retry-mintimeout=1000", "--fetch-retry-maxtimeout=2000",
                                "--fetch-timeout=15000"], cwd=install, stdout=f, stderr=subprocess.STDOUT,
                               timeout=120)
        ok = r.returncode == 0
    except subprocess.TimeoutExpired:
        ok = False
    if not ok:
        said = [l for l in open(log, errors="replace").read().splitlines() if l.strip()]
        print("skipped: cannot install DuckDB's package from npm: %s (log: %s)" % (
            said[0] if said else "timed out", log))
        return None
    return modules


def duckdb(work, modules, queries):
    with open(os.path.join(work, "queries.json"), "w") as f:
        json.dump(queries, f)
    script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "records_duckdb.js")
    r = subprocess.run(["node", script, "queries.json"], cwd=work, env=dict(os.environ, NODE_PATH=modules),
                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
    if r.returncode != 0:
        fail("DuckDB: %s" % r.stderr.decode(errors="replace"))
        return {k: [] for k in queries}
    return json.loads(r.stdout)


def counts(csv_bytes, key):
    """{key cell: messages} of a report's CSV, its rows of no message left out."""
    return {r[key]: int(r["messages"]) for r in csv.DictReader(io.StringIO(csv_bytes.decode()))
            if int(r["messages"])}


def case_duckdb(work, package, install):
    if shutil.which("node") is None:
        print("skipped: needs node on PATH (tools/install_deps.sh installs it)")
        return SKIP
    modules = duckdb_modules(package, install)
    if modules is None:
        return SKIP
    subprocess.run([os.path.join(TOOLS, "make_capture"), "sample", "--dir", work, "--section", "12"], check=True,
                   stdout=subprocess.DEVNULL)
    subprocess.run([PROGRAM], cwd=work, input=b"12\nC\n*.CAP\nQ\n", check=True, stdout=subprocess.DEVNULL)
    report(work, "FORUM.12", "records", "--format", "csv", "-o", "records.csv")
    import_csv(work, IMPORTED)
    report(work, "LIST.1", "records", "--format", "csv", "-o", "list.csv")
    got = duckdb(work, modules, {
        "types": "DESCRIBE SELECT * FROM read_csv('records.csv')",
        "userids": "SELECT userid, count(*) FROM read_csv('records.csv') GROUP BY userid",
        "months": "SELECT strftime(date, '%Y-%m') AS month, count(*) FROM read_csv('records.csv') GROUP BY month",
        "names": "SELECT name, count(*) FROM read_csv('list.csv') GROUP BY name",
    })
    types = [tuple(r[:2]) for r in got["types"]]
    if types != [("message", "BIGINT"), ("date", "DATE"), ("hour", "BIGINT"), ("weekday", "VARCHAR"),
                 ("userid", "VARCHAR"), ("address", "VARCHAR"), ("name", "VARCHAR")]:
        fail("DuckDB reads the columns as %s" % types)
    for key, rep in (("userids", "userid"), ("months", "month")):
        want = counts(report(work, "FORUM.12", rep + "s", "--format", "csv"), rep)
        if {k: int(v) for k, v in got[key]} != want or not want:
            fail("messages per %s in DuckDB differ from the %s report" % (rep, rep + "s"))
    if sorted(got["names"], key=str) != sorted([["Ann Lee", "2"], [None, "1"], ["Lee, Ann", "1"]], key=str):
        fail("names in DuckDB: %s" % got["names"])
    return 0


def main():
    global PROGRAM, TOOLS
    ap = argparse.ArgumentParser()
    ap.add_argument("--program", required=True)
    ap.add_argument("--tools", required=True)
    ap.add_argument("--case", required=True, choices=["rows", "large", "hostile", "pipe", "duckdb"])
    ap.add_argument("--duckdb-package", help="duckdb: the benchmarks' folder of DuckDB's npm package")
    ap.add_argument("--duckdb-install", help="duckdb: where to install it when that folder lacks it")
    opt = ap.parse_args()
    PROGRAM = os.path.abspath(opt.program)
    TOOLS = os.path.abspath(opt.tools)
    work = tempfile.mkdtemp(prefix="palimber-records-")
    try:
        if opt.case == "duckdb":
            if case_duckdb(work, os.path.abspath(opt.duckdb_package), os.path.abspath(opt.duckdb_install)) == SKIP:
                return SKIP
        else:
            {"rows": case_rows, "large": case_large, "hostile": case_hostile, "pipe": case_pipe}[opt.case](work)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    if FAILURES:
        print("%d failures" % len(FAILURES))
        return 1
    print("records: %s as expected" % opt.case)
    return 0


if __name__ == "__main__":
    sys.exit(main())
