#!/usr/bin/env python3
"""The charts of palimber report read back against its CSV, on an imported
archive of twenty years: every mark of every SVG time chart (days, weeks,
months, years in both counts, authors over time by week, month and year)
carries the number of its CSV row, or drawn coarser the average of the
rows inside it; its moving average is the trailing mean of those, none over
a period only partly in the records; the stacks of new, returning and
staying authors are the active authors; the calendar's cells are the days
report's counts, of one author the history's. Tooltips group thousands,
CSV never does; terminal charts fit 80 columns; cohorts have no chart.

  report_charts_test.py --program P --tools T [--case full|restricted]
"""
import argparse
import csv
import datetime
import io
import os
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

PROGRAM = TOOLS = None
FAILURES = []
SVG = "{http://www.w3.org/2000/svg}"
AVERAGE = {"day": 28, "week": 12, "month": 6, "year": 3}


def fail(what):
    FAILURES.append(what)
    print("FAILED:", what)


def report(work, *args, status=0):
    r = subprocess.run([PROGRAM, "report"] + list(args), cwd=work, stdout=subprocess.PIPE,
                       stderr=subprocess.PIPE, timeout=300)
    if r.returncode != status:
        fail("report %s: status %d: %s" % (" ".join(args), r.returncode, r.stderr.decode()))
    return r.stdout


def rows_of(work, *args):
    return list(csv.DictReader(io.StringIO(report(work, *args, "--format", "csv").decode())))


def day(text):
    return datetime.date.fromisoformat(text)


def saturday(d):
    return d + datetime.timedelta(days=(5 - d.weekday()) % 7)


# A period's key for each kind, from a date inside it (a week by its Saturday).
def key_of(kind, d):
    if kind == "day":
        return d.isoformat()
    if kind == "week":
        return saturday(d).isoformat()
    if kind == "month":
        return "%04d-%02d" % (d.year, d.month)
    return "%04d" % d.year


def bounds(kind, label):
    """First and last day of the period a label names."""
    if kind == "day":
        d = day(label)
        return d, d
    if kind == "week":
        d = day(label)
        return d - datetime.timedelta(days=6), d
    if kind == "month":
        y, m = int(label[:4]), int(label[5:7])
        nxt = datetime.date(y + (m == 12), m % 12 + 1, 1)
        return datetime.date(y, m, 1), nxt - datetime.timedelta(days=1)
    return datetime.date(int(label), 1, 1), datetime.date(int(label), 12, 31)


def step(kind, label):
    """The label of the next period."""
    if kind in ("day", "week"):
        return (day(label) + datetime.timedelta(days=1 if kind == "day" else 7)).isoformat()
    if kind == "month":
        y, m = int(label[:4]), int(label[5:7])
        return "%04d-%02d" % (y + (m == 12), m % 12 + 1)
    return "%04d" % (int(label) + 1)


def drawn_kind(labels):
    if len(labels[0]) == 4:
        return "year"
    if len(labels[0]) == 7:
        return "month"
    if len(labels) > 1 and (day(labels[1]) - day(labels[0])).days == 7:
        return "week"
    return "day"


def marks(svg_bytes, attribute):
    root = ET.fromstring(svg_bytes)
    out = []
    for e in root.iter():
        if e.get(attribute) is not None:
            m = {k[5:]: v for k, v in e.attrib.items() if k.startswith("data-")}
            t = e.find(SVG + "title")
            m["title"] = t.text if t is not None else ""
            out.append(m)
    return root, out


def texts(root):
    return [t.text or "" for t in root.iter(SVG + "text")]


def check_grouped(name, titles):
    for title in titles:
        for number in re.findall(r"(?<![\d,.-])(\d[\d,]*)(?:\.\d+)? (?:messages|userids|authors)", title):
            plain = number.replace(",", "")
            if int(plain) >= 1000 and number != "{:,}".format(int(plain)):
                fail("%s: tooltip %r: %s not grouped" % (name, title, number))


def expected_series(kind, rows, column, values, drawn):
    """Every reported period from the first row to the last (zero without
    a row), averaged into the drawn periods: {drawn label: [means]}."""
    at = {}
    for r in rows:
        label = key_of(kind, day(r[column])) if kind in ("day", "week") else r[column]
        at[label] = [float(r[v]) for v in values]
    labels = sorted(at)
    sums, counts = {}, {}
    label = labels[0]
    while True:
        lo, hi = bounds(kind, label)
        # A week lies in the month and year of its Saturday.
        inside = key_of(drawn, hi if kind == "week" else lo) if drawn != kind else label
        got = at.get(label, [0.0] * len(values))
        s = sums.setdefault(inside, [0.0] * len(values))
        for i, v in enumerate(got):
            s[i] += v
        counts[inside] = counts.get(inside, 0) + 1
        if label == labels[-1]:
            break
        label = step(kind, label)
    return {k: [v / counts[k] for v in s] for k, s in sums.items()}


def close(a, b):
    return abs(a - b) <= 1e-6 * max(1.0, abs(b))


def check_average(name, drawn, labels, values, averages, partial):
    n = AVERAGE[drawn]
    for i, label in enumerate(labels):
        window = range(i - n + 1, i + 1)
        want = None
        if i + 1 >= n and not any(partial[k] for k in window):
            want = sum(values[k] for k in window) / n
        got = averages[i]
        if (want is None) != (got is None) or (want is not None and not close(float(got), want)):
            fail("%s: %s: moving average %s, wanted %s" % (name, label, got, want))
            return


def check_partial(name, drawn, labels, partial, span):
    for label, p in zip(labels, partial):
        lo, hi = bounds(drawn, label)
        want = lo < span[0] or hi > span[1]
        if p != want:
            fail("%s: %s partial %s, wanted %s (data %s to %s)" % (name, label, p, want, *span))


def span_of(work, extra):
    days = rows_of(work, "T.1", "calendar", *extra)
    return day(days[0]["date"]), day(days[-1]["date"])


def check_periods(work, extra):
    span = span_of(work, extra)
    for rep, kind, column in (("days", "day", "date"), ("weeks", "week", "week_ending"),
                              ("months", "month", "month"), ("years", "year", "year")):
        for count in ("messages", "userids"):
            args = ["T.1", rep, "--count", count] + extra
            name = " ".join(args)
            rows = rows_of(work, *args)
            for r in rows:
                if not re.fullmatch(r"\d+", r[count]):
                    fail("%s: CSV count %r is not plain digits" % (name, r[count]))
            root, got = marks(report(work, *args, "--format", "svg"), "data-period")
            labels = [m["period"] for m in got]
            drawn = drawn_kind(labels)
            want = expected_series(kind, rows, column, [count], drawn)
            if labels != sorted(want) or len(labels) != len(want):
                fail("%s: periods %s..%s (%d), wanted %s..%s (%d)" % (
                    name, labels[0], labels[-1], len(labels), min(want), max(want), len(want)))
                continue
            values = [float(m["value"]) for m in got]
            wrong = [m for m in got if not close(float(m["value"]), want[m["period"]][0])]
            if wrong:
                fail("%s: %d periods wrong, %s drawn %s, the CSV says %s" % (
                    name, len(wrong), wrong[0]["period"], wrong[0]["value"], want[wrong[0]["period"]][0]))
            partial = [m.get("partial") == "yes" for m in got]
            check_partial(name, drawn, labels, partial, span)
            check_average(name, drawn, labels, values, [m.get("average") for m in got], partial)
            words = texts(root)
            if AVERAGE[drawn] <= len(labels) and "%d-%s average" % (AVERAGE[drawn], drawn) not in words:
                fail("%s: no legend of the moving average" % name)
            if drawn != kind:
                note = "Too many %ss to draw one by one:" % kind
                if not any(w.startswith(note) for w in words):
                    fail("%s: drawn by %s without a note" % (name, drawn))
            check_grouped(name, [m["title"] for m in got])
            term = report(work, *args, "--format", "term").decode()
            if max(len(line) for line in term.split("\n")) > 80:
                fail("%s: terminal chart wider than 80" % name)


def check_authors(work, extra):
    span = span_of(work, extra)
    parts = ("new", "returning", "staying", "leavers", "provisional")
    for period, kind, column in (("week", "week", "week_ending"), ("month", "month", "month"),
                                 ("year", "year", "year")):
        args = ["T.1", "authors-over-time", "--period", period] + extra
        name = " ".join(args)
        rows = rows_of(work, *args)
        for r in rows:
            if int(r["new"]) + int(r["returning"]) + int(r["staying"]) != int(r["active"]):
                fail("%s: the CSV's parts of %s do not add up" % (name, r[column]))
            # The chart draws a row's leavers under one name or the other.
            r["provisional"], r["leavers"] = (r["leavers"], "0") if r["provisional"] == "yes" else ("0", r["leavers"])
        root, got = marks(report(work, *args, "--format", "svg"), "data-series")
        drawn_at = {}
        for m in got:
            drawn_at.setdefault(m["period"], {})[m["series"]] = float(m["value"])
        labels = sorted(drawn_at)
        drawn = drawn_kind(labels)
        want = expected_series(kind, rows, column, ["active"] + list(parts), drawn)
        for label, w in want.items():
            d = drawn_at.get(label, {})
            stack = d.get("new", 0) + d.get("returning", 0) + d.get("staying", 0)
            if not close(stack, w[0]):
                fail("%s: %s stacks %s authors, active %s" % (name, label, stack, w[0]))
                break
            bad = [p for i, p in enumerate(parts) if not close(d.get(p, 0), w[i + 1])]
            if bad:
                fail("%s: %s %s drawn %s, wanted %s" % (name, label, bad, d, w))
                break
        if set(drawn_at) - set(want):
            fail("%s: marks of periods without rows: %s" % (name, sorted(set(drawn_at) - set(want))[:3]))
        words = texts(root)
        if "Active authors" not in words or "Leavers" not in words:
            fail("%s: axes not labelled" % name)
        if drawn != kind and not any(w.startswith("Too many %ss" % kind) for w in words):
            fail("%s: drawn by %s without a note" % (name, drawn))
        partial_labels = {m["period"] for m in got if "only partly inside the data" in m["title"]}
        for label in want:
            lo, hi = bounds(drawn, label)
            if (lo < span[0] or hi > span[1]) != (label in partial_labels) and label in drawn_at:
                fail("%s: %s partial marking wrong (data %s to %s)" % (name, label, *span))
                break
        check_grouped(name, [m["title"] for m in got])
        term = report(work, *args, "--format", "term").decode()
        if max(len(line) for line in term.split("\n")) > 80:
            fail("%s: terminal chart wider than 80" % name)


def check_calendar(work, extra, author):
    span = span_of(work, extra)
    for who in ([], ["--userid", author]):
        args = ["T.1", "calendar"] + who + extra
        name = " ".join(args)
        counts = {r["date"]: int(r["messages"]) for r in
                  rows_of(work, *(["T.1", "history", "--userid", author] if who else ["T.1", "days"]) + extra)}
        root, cells = marks(report(work, *args, "--format", "svg"), "data-date")
        got = {c["date"]: c for c in cells}
        if len(got) != len(cells):
            fail("%s: a day drawn twice" % name)
        # A cell for every day of the records' years (the author's) inside
        # their span, none outside it.
        years = sorted({d[:4] for d in counts})
        first = max(span[0], datetime.date(int(years[0]), 1, 1))
        last = min(span[1], datetime.date(int(years[-1]), 12, 31))
        want_days = [(first + datetime.timedelta(days=i)).isoformat() for i in range((last - first).days + 1)]
        if sorted(got) != want_days:
            fail("%s: cells %s..%s (%d), wanted %s..%s (%d)" % (
                name, min(got), max(got), len(got), want_days[0], want_days[-1], len(want_days)))
        for d in want_days:
            if d in got and int(got[d]["value"]) != counts.get(d, 0):
                fail("%s: %s drawn %s, the report says %s" % (name, d, got[d]["value"], counts.get(d, 0)))
                break
        check_grouped(name, [c["title"] for c in cells])
        term = report(work, *args, "--format", "term").decode()
        if max(len(line) for line in term.split("\n")) > 80:
            fail("%s: terminal calendar wider than 80" % name)
        lines = term.split("\n")
        if sum(1 for line in lines if line.startswith("Sun ")) != len(years):
            fail("%s: not a block of 7 lines a year" % name)


def main():
    global PROGRAM, TOOLS
    ap = argparse.ArgumentParser()
    ap.add_argument("--program", required=True)
    ap.add_argument("--tools", required=True)
    ap.add_argument("--case", default="full", choices=["full", "restricted"])
    opt = ap.parse_args()
    PROGRAM = os.path.abspath(opt.program)
    TOOLS = os.path.abspath(opt.tools)
    work = tempfile.mkdtemp(prefix="palimber-charts-")
    try:
        subprocess.run([os.path.join(TOOLS, "make_mbox"), "--messages", "40000", "--authors", "1200",
                        "--years", "20", "--scripts", "--out", "a.mbox"], cwd=work, check=True,
                       stdout=subprocess.DEVNULL)
        subprocess.run([PROGRAM, "import", "T.1", "a.mbox"], cwd=work, check=True, stdout=subprocess.DEVNULL)
        # Restricted, the first and last periods are only partly inside.
        extra = ["--from", "2006-04-12", "--to", "2025-06-20"] if opt.case == "restricted" else []
        author = rows_of(work, "T.1", "authors", "--top", "3")[2]["userid"]
        check_periods(work, extra)
        check_authors(work, extra)
        check_calendar(work, extra, author)
        r = subprocess.run([PROGRAM, "report", "T.1", "cohorts", "--format", "svg"], cwd=work,
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        if r.returncode != 2 or b"cohorts has no chart" not in r.stderr:
            fail("cohorts --format svg: status %d, %r" % (r.returncode, r.stderr))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    if FAILURES:
        print("%d failures" % len(FAILURES))
        return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
