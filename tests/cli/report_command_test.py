#!/usr/bin/env python3
"""palimber report beside the dialogue: every report in every format on one
database. The text format must equal the dialogue's report lines in the
statistics file; CSV and JSON must give the same numbers as the text; SVG
must be well-formed XML; numbers are in fixed notation, percentages with two
decimals; hostile names in an imported database's names file come out of
every format defused; wrong command lines end with status 2, failures at
run time with 1, and a failure leaves nothing under the output's name.

  report_command_test.py --program P --tools T
"""
import argparse
import csv
import io
import json
import os
import re
import shutil
import signal
import stat
import subprocess
import threading
import sys
import tempfile
import xml.etree.ElementTree as ET

PROGRAM = TOOLS = None
FAILURES = []

# REPORT -> (menu choice, prompt answers)
REPORTS = {
    "totals": (None, []),
    "userids": ("1", []),
    "history": ("1", ["{userid}"]),
    "hours": ("2", []),
    "days": ("3", []),
    "weeks": ("4", []),
    "months": ("5", []),
    "years": ("6", []),
    "weekdays": ("7", []),
    "hours-by-weekday": ("8", []),
    "date-range": ("9", ["19960201", "19960315"]),
    "hour-range": ("10", ["9", "17"]),
}
EXTRA = {"history": ["--userid", "{userid}"],
         "date-range": ["--from", "1996-02-01", "--to", "1996-03-15"],
         "hour-range": ["--hours", "9-17"]}
CHARTS = ["hours", "weekdays", "hours-by-weekday", "days", "weeks", "months", "years", "userids"]


def fail(what):
    FAILURES.append(what)
    print("FAILED:", what)


def report(work, *args, check=True):
    r = subprocess.run([PROGRAM, "report"] + list(args), cwd=work, stdout=subprocess.PIPE,
                       stderr=subprocess.PIPE, timeout=120)
    if check and r.returncode != 0:
        fail("report %s: status %d: %s" % (" ".join(args), r.returncode, r.stderr.decode()))
    return r


def dialogue_lines(work, rep, mode, userid):
    """What the dialogue writes into STATS.12 for one report, heading off,
    "\\n" line ends."""
    choice, answers = REPORTS[rep]
    if choice is None:
        script = ["12", "S", "F", "T", "Q", "Q"]
    else:
        # The history of one userid is item 1 of the userid-mode menu.
        letter = "U" if mode == "userids" or rep == "history" else "M"
        script = ["12", "S", "F", letter, choice]
        script += [a.format(userid=userid) for a in answers] + ["0", "Q", "Q"]
    r = subprocess.run([PROGRAM], cwd=work, input=("\n".join(script) + "\n").encode(),
                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
    if r.returncode != 0:
        fail("dialogue for %s %s failed" % (rep, mode))
    text = open(os.path.join(work, "STATS.12"), "rb").read().decode("latin-1")
    heading = "Statistics for database FORUM.12\r\n\r\n"
    assert text.startswith(heading)
    return text[len(heading):].replace("\r\n", "\n")


def numbers(line):
    return re.findall(r"-?\d+(?:\.\d+)?", line.replace("/", " ").replace(",", " "))


def data_lines(text):
    # Report lines that carry values: not the title, the column heads or
    # empty lines.
    lines = [l for l in text.split("\n") if l.strip()]
    return [l for l in lines[2:]] if len(lines) > 2 else lines


def rounded(value, decimals):
    return "%.*f" % (decimals, float(value))


def check_numbers(rep, mode, text, rows):
    """The CSV rows against the text lines, value for value as the text
    rounds them."""
    lines = data_lines(text)
    if rep == "totals":
        row = rows[0]
        want = "Total messages: %s    Userids: %s    Days with messages: %s " % (
            row["messages"], row["userids"], row["days_with_messages"])
        if want not in text:
            fail("totals: %r not in %r" % (want, text))
        if ("a period of %s days" % row["period_days"]) not in text:
            fail("totals: period %s" % row["period_days"])
        if rounded(row["average_per_day"], 2) not in text:
            fail("totals: average %s" % row["average_per_day"])
        for key in ("first_date", "last_date"):
            if row[key].replace("-", "/") not in text:
                fail("totals: %s %s" % (key, row[key]))
        return
    if rep in ("date-range", "hour-range"):
        if numbers(lines[0])[-1] != rows[0][mode]:
            fail("%s %s: %s vs %s" % (rep, mode, lines[0], rows[0]))
        return
    count = "userids" if mode == "userids" else "messages"
    if rep == "hours-by-weekday":
        got = []
        for l in lines:
            got.extend(numbers(l)[1:])
        want = [r[count] for r in rows]
        if got != want:
            fail("hours-by-weekday %s differs" % mode)
        return
    if rep == "userids":
        left = [(l[:12].strip(), numbers(l[12:20])[0]) for l in lines if l[:1].isdigit()]
        want = [(r["userid"], r["messages"]) for r in rows]
        if left != want:
            fail("userids differ: %s vs %s" % (left[:3], want[:3]))
        return
    if len(lines) != len(rows):
        fail("%s %s: %d lines, %d rows" % (rep, mode, len(lines), len(rows)))
        return
    for l, r in zip(lines, rows):
        nums = numbers(l)
        if rep == "hours":
            want = [r["hour"], r[count], rounded(r["average"], 3), rounded(r["percent"], 2)]
        elif rep == "weekdays":
            want = [r[count], rounded(r["percent"], 2)]
            if not l.startswith(r["weekday"]):
                fail("weekday %s vs %s" % (l, r))
        elif rep in ("days", "weeks"):
            key = "date" if rep == "days" else "week_ending"
            want = r[key].split("-") + [r[count]]
        elif rep == "months":
            y, m = r["month"].split("-")
            want = [m, y, r[count]]
        elif rep == "years":
            want = [r["year"], r[count]]
        elif rep == "history":
            want = r["date"].split("-") + [r["messages"]]
            if r["weekday"] not in l:
                fail("history weekday %s vs %s" % (l, r))
        if nums != want:
            fail("%s %s: line %r, row %r" % (rep, mode, l, r))


def check_number_forms(rep, mode, rows, json_bytes):
    """Numbers as the table means them: no exponent, percentages with two
    decimals, single-precision averages (by userid) with no more digits
    than a float holds."""
    for r in rows:
        for key, value in r.items():
            if re.fullmatch(r"-?[\d.]+[eE][-+]?\d+", value):
                fail("%s %s: %s %s has an exponent" % (rep, mode, key, value))
        if "percent" in r and not re.fullmatch(r"\d+\.\d\d", r["percent"]):
            fail("%s %s: percent %s" % (rep, mode, r["percent"]))
        if mode == "userids" and "average" in r and len(re.sub(r"\D", "", r["average"]).lstrip("0")) > 9:
            fail("%s %s: average %s shows more than single precision" % (rep, mode, r["average"]))
    percents = re.findall(rb'"percent":([^,}]*)', json_bytes)
    if any(not re.fullmatch(rb"\d+\.\d\d", p) for p in percents) or re.search(rb":-?[\d.]+[eE]", json_bytes):
        fail("%s %s: json numbers %s" % (rep, mode, percents[:3]))


FFFD = "\ufffd".encode()
# Names an older names file may hold (as written there, with its escapes),
# and the CSV cell each must come out as.
HOSTILE_NAMES = [
    (b"a@x.org", b"=cmd|' /C calc'!A0", b"'=cmd|' /C calc'!A0"),
    (b"b@x.org", b"@SUM(A1)", b"'@SUM(A1)"),
    (b"c@x.org", b"-2+3", b"'-2+3"),
    (b"d@x.org", b'=HYPERLINK("http://x")', b'"\'=HYPERLINK(""http://x"")"'),
    # No name: the address is shown.
    (b"\x1b]0;pwn\x07e\x9b@x.org", b"", FFFD + b"]0;pwn" + FFFD + b"e" + FFFD + b"@x.org"),
    (b"f@x.org", b"\\t=1\\nx", b"'\t=1" + FFFD + b"x"),
    (b"g@x.org", b"\x1b[41mred\xc2\x9b", FFFD + b"[41mred" + FFFD),
]


def printable(data, crlf):
    """Well-formed UTF-8 without control characters but tabs and line ends."""
    try:
        text = data.decode("utf-8")
    except UnicodeDecodeError:
        return False
    for i, ch in enumerate(text):
        if ch in "\t\n" or (ch == "\r" and crlf and text[i + 1:i + 2] == "\n"):
            continue
        if ord(ch) < 0x20 or 0x7f <= ord(ch) <= 0x9f:
            return False
    return True


def check_hostile_names(work):
    """An import cleans the names and authors it stores; the names an older
    names file still holds come out of every format defused."""
    folder = os.path.join(work, "hostile")
    os.mkdir(folder)
    rows = ["id,time,author,name"]
    for i in range(len(HOSTILE_NAMES) - 1):
        rows.append("m%d,2003-07-0%dT10:00Z,%s,N%d" % (i, i + 1, chr(ord("a") + i) + "@x.org", i))
    with open(os.path.join(folder, "in.csv"), "wb") as f:
        f.write("\n".join(rows).encode() + b"\nm9,2003-07-09T10:00Z,\"G\x1b[41m\x9b@X.org\",\x1b]0;t\x07Ann\n")
    r = subprocess.run([PROGRAM, "import", "LIST.1", "in.csv"], cwd=folder, stdout=subprocess.PIPE,
                       stderr=subprocess.PIPE, timeout=60)
    names_path = os.path.join(folder, "LIST1.NAM")
    lines = open(names_path, "rb").read().split(b"\n") if r.returncode == 0 else []
    if len(lines) != len(HOSTILE_NAMES) + 2 or lines[-2].split(b"\t")[2:] != [b"g [41m @x.org", b"]0;t Ann"]:
        fail("import stored %r (%r)" % (lines[-2:], r.stderr))
        return
    # The names file rewritten as an older run could have left it.
    entries = [l.split(b"\t") for l in lines[1:-1]]
    with open(names_path, "wb") as f:
        f.write(lines[0] + b"\n")
        for (userid, latest, _, _), (address, name, _) in zip(entries, HOSTILE_NAMES):
            f.write(b"\t".join([userid, latest, address, name]) + b"\n")
    base = ["LIST.1", "userids", "--names"]
    csv_out = report(folder, *(base + ["--format", "csv"])).stdout
    want = b"userid,name,messages\r\n" + b"".join(
        b'"0,%d",%s,1\r\n' % (i + 1, cell) for i, (_, _, cell) in enumerate(HOSTILE_NAMES))
    if csv_out != want:
        fail("hostile names in csv:\n%r\nwanted\n%r" % (csv_out, want))
    json_out = report(folder, *(base + ["--format", "json"])).stdout
    shown = [n for n in (r.get("name") for r in json.loads(json_out)["rows"])]
    wanted = [c.decode().strip('"').replace('""', '"').lstrip("'") for _, _, c in HOSTILE_NAMES]
    if shown != wanted:
        fail("hostile names in json: %r, wanted %r" % (shown, wanted))
    outputs = {"csv": (csv_out, True), "json": (json_out, False)}
    for fmt in ("svg", "term"):
        outputs[fmt] = (report(folder, *(base + ["--format", fmt])).stdout, False)
    report(folder, "--html", "site", "LIST.1")
    outputs["html"] = (open(os.path.join(folder, "site", "index.html"), "rb").read(), False)
    for fmt, (data, crlf) in outputs.items():
        if not printable(data, crlf):
            fail("hostile names: the %s output holds control characters or bytes that are no UTF-8" % fmt)


def check_long_tables(work):
    """A table of more rows than one run of CSV lines (made in runs side by
    side): every row once, in order, and the header once."""
    folder = os.path.join(work, "long")
    os.mkdir(folder)
    count = 50000
    userid = lambda i: "%d,%d" % (1 + i // 8000, 1 + i % 8000)
    # Every third userid writes twice, the second time a month later.
    lines = []
    for i in range(count):
        lines.append("%d 19960105 10 %s" % (len(lines) + 1, userid(i)))
    for i in range(0, count, 3):
        lines.append("%d 19960205 11 %s" % (len(lines) + 1, userid(i)))
    subprocess.run([os.path.join(TOOLS, "mkdb"), "FORUM.12", "--uid", "FORUM12.UID"], cwd=folder,
                   input="\n".join(lines).encode(), check=True)
    got = report(folder, "FORUM.12", "userids", "--format", "csv").stdout
    want = b"userid,messages\r\n" + b"".join(
        b'"%s",%d\r\n' % (userid(i).encode(), 2 if i % 3 == 0 else 1) for i in range(count))
    if got != want:
        fail("userids csv of %d rows differs from the one wanted" % count)
    authors = list(csv.DictReader(io.StringIO(report(folder, "FORUM.12", "authors", "--format", "csv").stdout.decode())))
    # Most messages first, equal counts in userid order.
    order = [i for i in range(count) if i % 3 == 0] + [i for i in range(count) if i % 3 != 0]
    total = len(lines)
    wanted = [{"userid": userid(i), "messages": str(2 if i % 3 == 0 else 1), "first": "1996-01-05",
               "last": "1996-02-05" if i % 3 == 0 else "1996-01-05", "days": str(2 if i % 3 == 0 else 1),
               "months": str(2 if i % 3 == 0 else 1),
               "percent": "%.2f" % (100.0 * (2 if i % 3 == 0 else 1) / total)} for i in order]
    if authors != wanted:
        bad = next((k for k, (a, b) in enumerate(zip(authors, wanted)) if a != b), min(len(authors), len(wanted)))
        fail("authors csv of %d rows: row %d is %s, wanted %s" % (len(wanted), bad, authors[bad:bad + 1],
                                                                  wanted[bad:bad + 1]))


def main():
    global PROGRAM, TOOLS
    ap = argparse.ArgumentParser()
    ap.add_argument("--program", required=True)
    ap.add_argument("--tools", required=True)
    opt = ap.parse_args()
    PROGRAM = os.path.abspath(opt.program)
    TOOLS = os.path.abspath(opt.tools)
    work = tempfile.mkdtemp(prefix="palimber-report-")
    try:
        subprocess.run([os.path.join(TOOLS, "make_capture"), "sample", "--dir", work,
                        "--section", "12"], check=True, stdout=subprocess.DEVNULL)
        subprocess.run([PROGRAM], cwd=work, input=b"12\nC\n*.CAP\nQ\n", check=True,
                       stdout=subprocess.DEVNULL)
        userid = list(csv.DictReader(io.StringIO(
            report(work, "FORUM.12", "userids", "--top", "1", "--format", "csv").stdout.decode())))[0]["userid"]
        for rep in REPORTS:
            for mode in ("messages", "userids"):
                if mode == "userids" and rep in ("userids", "history", "totals"):
                    continue
                extra = [a.format(userid=userid) for a in EXTRA.get(rep, [])]
                base = ["FORUM.12", rep, "--count", mode] + extra
                text = report(work, *base).stdout.decode("latin-1")
                want = dialogue_lines(work, rep, mode, userid)
                if text != want:
                    fail("text of %s %s differs from the dialogue's:\n%s\n---\n%s"
                         % (rep, mode, text[:400], want[:400]))
                rows = list(csv.DictReader(io.StringIO(
                    report(work, *(base + ["--format", "csv"])).stdout.decode())))
                check_numbers(rep, mode, text, rows)
                json_bytes = report(work, *(base + ["--format", "json"])).stdout
                check_number_forms(rep, mode, rows, json_bytes)
                js = json.loads(json_bytes)
                if js["report"] != rep or js["count"] != mode or js["database"] != "FORUM.12":
                    fail("json head of %s %s: %s" % (rep, mode, {k: js[k] for k in ("report", "count")}))
                if [{k: str(v) for k, v in r.items()} for r in js["rows"]] != \
                        [{k: v for k, v in r.items()} for r in rows] and rep not in ("hours", "weekdays", "totals"):
                    fail("json rows of %s %s differ from csv" % (rep, mode))
                if rep in CHARTS:
                    svg = report(work, *(base + ["--format", "svg"])).stdout
                    try:
                        root = ET.fromstring(svg)
                        if "viewBox" not in root.attrib or root.find("{http://www.w3.org/2000/svg}title") is None:
                            fail("svg of %s %s lacks viewBox or title" % (rep, mode))
                    except ET.ParseError as e:
                        fail("svg of %s %s is no XML: %s" % (rep, mode, e))
                    term = report(work, *(base + ["--format", "term"])).stdout.decode()
                    if max(len(l) for l in term.split("\n")) > 80:
                        fail("term chart of %s %s is wider than 80" % (rep, mode))
        # A restriction: the text is the report over the records kept.
        text = report(work, "FORUM.12", "hours", "--from", "1996-02-01", "--to", "1996-02-29",
                      "--hours", "9-17").stdout.decode()
        rows = list(csv.DictReader(io.StringIO(report(
            work, "FORUM.12", "hours", "--from", "1996-02-01", "--to", "1996-02-29", "--hours", "9-17",
            "--format", "csv").stdout.decode())))
        check_numbers("hours", "messages", text, rows)
        if any(int(r["messages"]) for r in rows if not 9 <= int(r["hour"]) <= 17):
            fail("--hours kept other hours")
        totals = list(csv.DictReader(io.StringIO(report(
            work, "FORUM.12", "--from", "1996-02-01", "--to", "1996-02-29", "--format", "csv").stdout.decode())))[0]
        if (totals["first_date"], totals["last_date"]) != ("1996-02-01", "1996-02-29"):
            fail("--from/--to totals: %s" % totals)
        # Wrong command lines: status 2, a message naming what is wrong.
        for args in (["FORUM.12", "bogus"], ["FORUM.12", "date-range"], ["FORUM.12", "hours", "--from", "1996-02-30"],
                     ["FORUM.12", "totals", "--format", "svg"], ["FORUM.12", "userids", "--count", "userids"],
                     ["FORUM.12", "history"], ["--html", "x", "FORUM.12", "hours"], ["FORUM.12", "--hours", "9"],
                     ["FORUM.12", "--from", "2034-01-01"], ["FORUM.12", "--nonsense"], []):
            r = report(work, *args, check=False)
            if r.returncode != 2 or not r.stderr.startswith(b"palimber: "):
                fail("%s: status %d, %r" % (args, r.returncode, r.stderr))
        # Failures at run time: status 1, nothing left under the output name.
        before = sorted(os.listdir(work))
        for args in (["MISSING.12"], ["FORUM.12", "history", "--userid", "1,1"],
                     ["FORUM.12", "-o", "nofolder/out.txt"]):
            r = report(work, *args, check=False)
            if r.returncode != 1 or not r.stderr.startswith(b"palimber: "):
                fail("%s: status %d, %r" % (args, r.returncode, r.stderr))
        if sorted(os.listdir(work)) != before:
            fail("a failed run left %s" % (set(os.listdir(work)) - set(before)))
        if os.path.exists("/dev/full"):
            r = subprocess.run([PROGRAM, "report", "FORUM.12", "days"], cwd=work,
                               stdout=open("/dev/full", "wb"), stderr=subprocess.PIPE)
            if r.returncode != 1 or b"Disk full" not in r.stderr:
                fail("a full standard output: %d %r" % (r.returncode, r.stderr))
        # A pipe closed before the report is written ends the command as it
        # ends the standard tools: quietly, of SIGPIPE.
        reader, writer = os.pipe()
        os.close(reader)
        r = subprocess.run([PROGRAM, "report", "FORUM.12", "days"], cwd=work, stdout=writer,
                           stderr=subprocess.PIPE)
        os.close(writer)
        if r.returncode != -signal.SIGPIPE or r.stderr != b"":
            fail("a closed pipe: %d %r" % (r.returncode, r.stderr))
        # A device or a pipe as the output is written, not replaced.
        if os.path.exists("/dev/full"):
            r = report(work, "FORUM.12", "days", "-o", "/dev/full", check=False)
            if r.returncode != 1 or r.stderr != b"palimber: Disk full (/dev/full)\n":
                fail("-o /dev/full: %d %r" % (r.returncode, r.stderr))
            if not stat.S_ISCHR(os.stat("/dev/full").st_mode):
                fail("-o /dev/full left no device")
        fifo = os.path.join(work, "pipe")
        os.mkfifo(fifo)
        got = []
        reader = threading.Thread(target=lambda: got.append(open(fifo, "rb").read()), daemon=True)
        reader.start()
        report(work, "FORUM.12", "days", "-o", fifo)
        reader.join(10)
        if got != [report(work, "FORUM.12", "days").stdout] or not stat.S_ISFIFO(os.stat(fifo).st_mode):
            fail("-o FIFO: the pipe got %r" % got[:1])
        os.remove(fifo)
        # The output file, and the page.
        report(work, "FORUM.12", "days", "-o", "days.txt")
        if open(os.path.join(work, "days.txt"), "rb").read() != report(work, "FORUM.12", "days").stdout:
            fail("-o wrote something else than standard output gets")
        report(work, "--html", "site", "FORUM.12")
        page = open(os.path.join(work, "site", "index.html"), encoding="utf-8").read()
        if page.count("<svg") < 15 or "<script" in page:
            fail("the page has %d charts" % page.count("<svg"))
        check_hostile_names(work)
        check_long_tables(work)
        left = [n for n in os.listdir(work) if n.startswith("{VESKAR}.") and not n.endswith(".LCK")]
        if left:
            fail("left behind: %s" % left)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    if FAILURES:
        print("%d failures" % len(FAILURES))
        return 1
    print("every report in every format agrees")
    return 0


if __name__ == "__main__":
    sys.exit(main())
