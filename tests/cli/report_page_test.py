#!/usr/bin/env python3
"""What the page of palimber report --html says, against the reports'
CSV: every number of its tables (totals, busiest userids, cohorts, and the
the values the marks of the authors over time and of the calendar carry)
is the CSV's, written with thousands separators; its statements of the dates it spans and
of the clock its hours are on (a captured database's, an imported one's on
the posters' clocks or in UTC); its title from the database's file, or
--title, escaped on the main page and the author pages; the calendar of the
last three years, and each author page's own.

  report_page_test.py --program P --tools T --case captured|imported|title
"""
import argparse
import csv
import io
import math
import os
import re
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

FAILURES = []
SVG = "{http://www.w3.org/2000/svg}svg"


def fail(what):
    FAILURES.append(what)
    print("FAILED:", what)


def run(program, args, cwd):
    return subprocess.run([program] + args, cwd=cwd, capture_output=True, timeout=300)


def csv_rows(program, work, args):
    r = run(program, ["report"] + args + ["--format", "csv"], work)
    if r.returncode != 0:
        fail(f"report {' '.join(args)}: status {r.returncode}: {r.stderr.decode()}")
        return []
    return list(csv.reader(io.StringIO(r.stdout.decode())))


def page(path):
    with open(path, encoding="utf-8") as f:
        return ET.fromstring(f.read().replace("<!DOCTYPE html>", "", 1))


def text(e):
    return "".join(e.itertext()).strip()


def number(shown):
    """A number as the page writes it, as the CSV does: separators out."""
    if not re.fullmatch(r"-?\d{1,3}(,\d{3})*(\.\d+)?", shown):
        return shown
    return shown.replace(",", "")


def figure(root, caption):
    for f in root.iter("figure"):
        strong = f.find("figcaption/strong")
        if strong is not None and text(strong) == caption:
            return f
    return None


def table_rows(table):
    """Body rows as lists of cell texts, header cells of a row included."""
    body = table.find("tbody")
    return [[text(c) for c in tr if c.tag in ("td", "th")] for tr in body.findall("tr")]


def same(what, shown_rows, want_rows, texts=()):
    """Rows as shown against the CSV's; columns in `texts` are no numbers (userids)."""
    shown = [[c if i in texts else number(c) for i, c in enumerate(row)] for row in shown_rows]
    if shown != want_rows:
        for i, (a, b) in enumerate(zip(shown, want_rows)):
            if a != b:
                fail(f"{what}: row {i + 1} shows {a}, the CSV has {b}")
                return
        fail(f"{what}: {len(shown)} rows shown, the CSV has {len(want_rows)}")


def check_grouped(what, root):
    """Every count of 1,000 or more in a table is grouped; none lacks it."""
    for td in root.iter("td"):
        t = text(td)
        if re.fullmatch(r"-?\d{4,}(\.\d+)?", t):
            fail(f"{what}: a number without separators: {t}")
            return


def check_statements(what, root, totals, clock):
    header = root.find(".//header")
    paragraphs = {p.get("class"): text(p) for p in header.findall("p")}
    messages, first, last, days = totals[1][0], totals[1][2], totals[1][3], int(totals[1][4])
    want = f"Messages from {first} to {last}: {days:,} {'day' if days == 1 else 'days'}." \
        if int(messages) > 0 else "No messages."
    if paragraphs.get("about span") != want:
        fail(f"{what}: the span reads {paragraphs.get('about span')!r}, want {want!r}")
    if clock not in (paragraphs.get("about clock") or ""):
        fail(f"{what}: the clock reads {paragraphs.get('about clock')!r}, want it to say {clock!r}")


def last_three_years(rows):
    """The calendar CSV's rows that the page shows: from 1 January two years before its last."""
    if not rows:
        return rows
    since = f"{int(rows[-1][0][:4]) - 2}-01-01"
    return [r for r in rows if r[0] >= since]


def marks(svg):
    """The data the drawing's marks carry, as (period or date, series, value) of each."""
    out = []
    for e in svg.iter():
        if e.get("data-value") is not None:
            out.append((e.get("data-period") or e.get("data-date"), e.get("data-series"), e.get("data-value")))
    return out


def check_calendar(what, fig, rows):
    """Every day the calendar shows against the CSV's rows of its years."""
    want = last_three_years(rows)
    if fig is None:
        fail(f"{what}: no calendar")
        return
    svg = fig.find(SVG)
    if svg is None:
        same(what + " calendar", table_rows(fig.find("details/table")), want)
        return
    shown = {day: value for day, _, value in marks(svg) if value != "0"}
    if shown != {r[0]: r[2] for r in want}:
        extra = sorted(set(shown.items()) ^ {(r[0], r[2]) for r in want})[:5]
        fail(f"{what}: the calendar's days differ from the CSV's, first of them {extra}")


def check_over_time(what, fig, rows):
    """The authors per month, drawn or as a table, against the CSV."""
    if fig is None:
        fail(f"{what}: no authors over time")
        return
    svg = fig.find(SVG)
    if svg is None:
        same(what + " authors over time", table_rows(fig.find("details/table")), rows[1:])
        return
    shown = {(period, series): value for period, series, value in marks(svg) if series}
    if any(len(period) != 7 for period, _ in shown):
        return  # drawn in coarser periods: averages, not the report's counts
    head = rows[0]
    want = {}
    for row in rows[1:]:
        cells = dict(zip(head, row))
        for series in ("new", "returning", "staying", "leavers"):
            name = "provisional" if series == "leavers" and cells["provisional"] == "yes" else series
            if cells[series] != "0":
                want[(cells["month"], name)] = cells[series]
    if shown != want:
        extra = sorted(set(shown.items()) ^ set(want.items()))[:5]
        fail(f"{what}: the authors per month differ from the CSV's, first of them {extra}")


def check_page(program, work, database, root, clock, top=25):
    what = database
    totals = csv_rows(program, work, [database, "totals"])
    shown = {text(tr.find("th")): text(tr.find("td")) for tr in root.find(".//table[@class='totals']/tbody")}
    for column, value in zip(totals[0], totals[1]):
        label = {"period_days": "Period (days)", "days_with_messages": "Days with messages",
                 "average_per_day": "Average per day", "first_date": "First date",
                 "last_date": "Last date"}.get(column, column.capitalize())
        want = value if column != "average_per_day" else f"{float(value):.2f}"
        if number(shown.get(label, "")) != want:
            fail(f"{what}: totals show {label} {shown.get(label)!r}, the CSV has {want}")
    check_statements(what, root, totals, clock)
    check_grouped(what, root)

    busiest = None
    for section in root.iter("section"):
        if text(section.find("h2")) == "Busiest userids":
            busiest = section.find("table")
    users = csv_rows(program, work, [database, "userids", "--top", str(top)])
    # The page ranks its rows; the CSV has no name column for a captured database.
    shown = [row[1:] for row in table_rows(busiest)]
    header = users[0]
    same(what + " busiest", [[r[0], r[-1]] for r in shown], [[r[0], r[header.index("messages")]] for r in users[1:]],
         texts={0})

    cohorts = figure(root, "Cohorts by first year")
    want = csv_rows(program, work, [database, "cohorts", "--period", "year"])
    if cohorts is None:
        fail(f"{what}: no cohorts")
    else:
        table = cohorts.find("div/table")
        heads = [text(th) for th in table.find("thead").findall("tr")[1]]
        if heads != want[0][2:]:
            fail(f"{what}: cohort columns {heads}, the CSV has {want[0][2:]}")
        same(what + " cohorts", [[c for c in row if c != ""] for row in table_rows(table)],
             [[c for c in row if c != ""] for row in want[1:]])
        for row in table.find("tbody"):
            cells = row.findall("td")
            size = int(number(text(cells[0])))
            for td in cells[1:]:
                if text(td) == "":
                    continue
                step = re.search(r"\bs(\d+)\b", td.get("class", ""))
                share = int(number(text(td))) / size
                want_step = 0 if share == 0 else 10 if share == 1 else max(1, min(9, math.ceil(share * 9)))
                if (int(step.group(1)) if step else 0) != want_step:
                    fail(f"{what}: cohort cell {text(td)} of {size} has class {td.get('class')!r}")

    check_over_time(what, figure(root, "Authors per month"), csv_rows(program, work, [database, "authors-over-time"]))

    check_calendar(what, figure(root, "Calendar of messages"), csv_rows(program, work, [database, "calendar"])[1:])
    return totals


def make_captured(program, tools, work):
    subprocess.run([os.path.join(tools, "make_capture"), "sample", "--dir", work, "--section", "12"],
                   check=True, stdout=subprocess.DEVNULL)
    subprocess.run([program], cwd=work, input=b"12\nC\n*.CAP\nQ\n", check=True, stdout=subprocess.DEVNULL)


def make_imported(program, tools, work, name, extra):
    archive = os.path.join(work, "list.mbox")
    if not os.path.exists(archive):
        subprocess.run([os.path.join(tools, "make_mbox"), "--messages", "4000", "--authors", "300", "--years", "20",
                        "--clean", "--out", archive], check=True)
    r = run(program, ["import"] + extra + [name, "list.mbox"], work)
    if r.returncode != 0:
        fail(f"import {name}: {r.stderr.decode()}")


def case_captured(program, tools, work):
    make_captured(program, tools, work)
    # Through a path: the page names the file alone.
    os.mkdir(os.path.join(work, "sub"))
    r = run(program, ["report", "--html", "site", "--top", "30", "../forum.12"], os.path.join(work, "sub"))
    if r.returncode != 0:
        fail(f"report --html: {r.stderr.decode()}")
        return
    root = page(os.path.join(work, "sub", "site", "index.html"))
    for where, got in (("title", text(root.find("head/title"))), ("heading", text(root.find(".//h1")))):
        if got != "Statistics of FORUM.12":
            fail(f"captured: the {where} is {got!r}")
    if not text(root.find(".//footer")).startswith("Statistics of FORUM.12, made "):
        fail(f"captured: the footer is {text(root.find('.//footer'))!r}")
    totals = check_page(program, work, "FORUM.12", root, "as the forum recorded them", top=30)
    if int(totals[1][0]) < 1000:
        fail("captured: the sample has too few messages to show a separator")


def case_imported(program, tools, work):
    for name, extra, clock in (("LIST.1", [], "on the posters\u2019 own clocks"), ("LIST.2", ["--utc"], "in UTC")):
        make_imported(program, tools, work, name, extra)
        site = "site-" + name
        r = run(program, ["report", "--html", site, "--authors", "3", name], work)
        if r.returncode != 0:
            fail(f"report --html {name}: {r.stderr.decode()}")
            continue
        check_page(program, work, name, page(os.path.join(work, site, "index.html")), clock)
        authors = csv_rows(program, work, [name, "authors", "--top", "3"])
        for row in authors[1:]:
            userid = row[0]
            number_ = int(userid.split(",")[0]) * 8192 + int(userid.split(",")[1])
            author = page(os.path.join(work, site, "authors", f"author-{number_}.html"))
            what = f"{name} author {userid}"
            header = {p.get("class"): text(p) for p in author.find(".//header").findall("p")}
            want = f"Messages from {row[4]} to {row[5]}: "
            if not (header.get("about span") or "").startswith(want) or clock not in (header.get("about clock") or ""):
                fail(f"{what}: the statements read {header}")
            shown = {text(tr.find("th")): text(tr.find("td")) for tr in author.find(".//table[@class='totals']/tbody")}
            if number(shown.get("Messages", "")) != row[3]:
                fail(f"{what}: the page counts {shown.get('Messages')}, the CSV {row[3]}")
            own = csv_rows(program, work, [name, "calendar", "--userid", userid])[1:]
            check_calendar(what, figure(author, "Calendar of messages"), own)


def case_title(program, tools, work):
    make_imported(program, tools, work, "LIST.1", [])
    title = "Ann's <b>list</b> & \u0645\u0631\u064a\u0645"
    r = run(program, ["report", "--html", "site", "--authors", "2", "--title", title, "LIST.1"], work)
    if r.returncode != 0:
        fail(f"--title: {r.stderr.decode()}")
        return
    files = [os.path.join(work, "site", "index.html")]
    files += [os.path.join(work, "site", "authors", n) for n in sorted(os.listdir(os.path.join(work, "site", "authors")))]
    for path in files:
        with open(path, encoding="utf-8") as f:
            raw = f.read()
        if "<b>" in raw:
            fail(f"{path}: the title is not escaped")
        root = page(path)
        head = text(root.find("head/title"))
        if path == files[0]:
            if head != title or text(root.find(".//h1")) != title:
                fail(f"main page: title {head!r}, heading {text(root.find('.//h1'))!r}")
        else:
            back = root.find(".//nav/a")
            if not head.endswith("\u2014 " + title) or text(back) != "\u2190 " + title:
                fail(f"{path}: title {head!r}, link back {text(back)!r}")
        if title not in text(root.find(".//footer")):
            fail(f"{path}: the footer {text(root.find('.//footer'))!r} lacks the title")
    for args, why in ((["report", "--title", "x", "LIST.1"], "--title without --html"),
                      (["report", "--html", "site", "--title", "", "LIST.1"], "an empty --title")):
        r = run(program, args, work)
        if r.returncode != 2:
            fail(f"{why}: status {r.returncode}, want 2 ({r.stderr.decode()})")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--program", required=True)
    ap.add_argument("--tools", required=True)
    ap.add_argument("--case", required=True, choices=["captured", "imported", "title"])
    opt = ap.parse_args()
    with tempfile.TemporaryDirectory(prefix="palimber-page-") as work:
        {"captured": case_captured, "imported": case_imported, "title": case_title}[opt.case](
            os.path.abspath(opt.program), os.path.abspath(opt.tools), work)
    if FAILURES:
        print(f"{len(FAILURES)} failures")
        return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
