#!/usr/bin/env python3
"""The author pages of palimber report --html DIR --authors N, end to end on
an imported archive with names in many scripts: a page for each of the N
busiest authors in DIR/authors, named by userid number, linked from the
main page (also past --top) and linking back, with the author's own totals;
one person's addresses joined by a mailmap on one page; what the pages may
show of the authors: names but no address by default, addresses only with
--addresses, neither with --anonymize (every file grepped); and a folder
that cannot be made fails the run before the main page is written.

  author_pages_test.py --program P --tools T
"""
import argparse
import csv
import html
import io
import os
import re
import subprocess
import sys
import tempfile

FAILURES = []


def fail(what):
    FAILURES.append(what)
    print("FAILED:", what)


def run(program, args, cwd):
    return subprocess.run([program] + args, cwd=cwd, capture_output=True, timeout=300)


def userid_number(text):
    prefix, suffix = text.split(",")
    return int(prefix) * 8192 + int(suffix)


def authors_table(program, work):
    """userid text -> (address, name, messages), most messages first."""
    r = run(program, ["report", "LIST.1", "authors", "--format", "csv"], work)
    rows = list(csv.DictReader(io.StringIO(r.stdout.decode())))
    return [(row["userid"], row["address"], row["name"], int(row["messages"])) for row in rows]


def site_files(site):
    """Every file the run wrote, as its text with the markup's references read."""
    out = {}
    for folder, _, names in os.walk(site):
        for name in names:
            path = os.path.join(folder, name)
            with open(path, encoding="utf-8") as f:
                out[os.path.relpath(path, site)] = html.unescape(f.read())
    return out


def heading(text):
    m = re.search(r"<h1>(.*?)</h1>", text, re.S)
    return m.group(1) if m else None


def total(text, label):
    m = re.search(r'<th scope="row">' + re.escape(label) + r"</th><td[^>]*>([^<]*)</td>", text)
    return m.group(1) if m else None


def report_site(program, work, name, extra, authors=None):
    site = os.path.join(work, name)
    args = ["report", "--html", site, "--authors", str(authors)] + extra + ["LIST.1"]
    r = run(program, args, work)
    if r.returncode != 0:
        fail(f"{' '.join(args)}: status {r.returncode}: {r.stderr.decode()}")
        return {}
    return site_files(site)


def check_pages(files, table, count, what):
    """The pages of the `count` busiest, linked both ways; returns them by userid."""
    busiest = table[:count]
    want = {f"authors/author-{userid_number(u)}.html" for u, _, _, _ in busiest}
    pages = {k for k in files if k != "index.html"}
    # Ties at the last place may pick either of the tied.
    least = busiest[-1][3]
    for page in pages - want:
        number = int(re.search(r"author-(\d+)\.html", page).group(1))
        if not any(userid_number(u) == number and m == least for u, _, _, m in table):
            fail(f"{what}: an unexpected page {page}")
    if len(pages) != count:
        fail(f"{what}: {len(pages)} pages, want {count}: {sorted(pages)}")
    for page in pages:
        if not re.fullmatch(r"authors/author-\d+\.html", page):
            fail(f"{what}: a page named {page}")
        if f'href="{page}"' not in files["index.html"]:
            fail(f"{what}: the main page does not link to {page}")
        if 'href="../index.html"' not in files[page]:
            fail(f"{what}: {page} does not link back")
    return {u: files.get(f"authors/author-{userid_number(u)}.html") for u, _, _, _ in busiest}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--tools", required=True)
    opt = parser.parse_args()
    program = os.path.abspath(opt.program)
    with tempfile.TemporaryDirectory() as work:
        subprocess.run([os.path.join(opt.tools, "make_mbox"), "--messages", "3000", "--authors", "200",
                        "--scripts", "--years", "20", "--clean", "--out", os.path.join(work, "list.mbox")],
                       check=True)
        r = run(program, ["import", "LIST.1", "list.mbox"], work)
        if r.returncode != 0:
            fail(f"import: {r.stderr.decode()}")
            return
        table = authors_table(program, work)
        addresses = [a.lower() for _, a, _, _ in table]
        names = [n for _, _, n, _ in table if n]
        # As many pages as it takes to hold an author without a name.
        count = max(8, next(i for i, (_, _, n, _) in enumerate(table) if not n) + 1)

        # By default names, no address; --top shorter than --authors still links every page.
        files = report_site(program, work, "plain", ["--top", "3"], count)
        pages = check_pages(files, table, count, "names only")
        for userid, address, name, messages in table[:count]:
            page = pages[userid] or ""
            if heading(page) != (name or userid):
                fail(f"names only: the page of {userid} is headed {heading(page)!r}, want {name or userid!r}")
            if total(page, "Messages") != str(messages):
                fail(f"names only: the page of {userid} counts {total(page, 'Messages')}, want {messages}")
            if total(page, "Userid") != userid:
                fail(f"names only: the page of {userid} says userid {total(page, 'Userid')}")
        for path, text in files.items():
            for a in addresses:
                if a in text.lower():
                    fail(f"names only: {path} shows the address {a}")

        # With --addresses, an author without a name is shown by address.
        files = report_site(program, work, "addresses", ["--addresses"], count)
        pages = check_pages(files, table, count, "addresses")
        for userid, address, name, _ in table[:count]:
            if heading(pages[userid] or "") != (name or address):
                fail(f"addresses: the page of {userid} is headed {heading(pages[userid] or '')!r}")

        # With --anonymize, neither; the file names are the same.
        files = report_site(program, work, "anonymous", ["--anonymize"], count)
        pages = check_pages(files, table, count, "anonymous")
        for userid, _, _, _ in table[:count]:
            if heading(pages[userid] or "") != f"author {userid_number(userid)}":
                fail(f"anonymous: the page of {userid} is headed {heading(pages[userid] or '')!r}")
        for path, text in files.items():
            lowered = text.lower()
            for a in addresses:
                if a in lowered:
                    fail(f"anonymous: {path} shows the address {a}")
            for n in names:
                if n in text:
                    fail(f"anonymous: {path} shows the name {n}")

        # A mailmap's person: one page with both addresses' messages and userids.
        (u1, a1, _, m1), (u2, a2, _, m2) = table[1], table[2]
        with open(os.path.join(work, "mailmap"), "w", encoding="utf-8") as f:
            f.write(f"Joined Person <{a1}> <{a2}>\n")
        files = report_site(program, work, "joined", ["--mailmap", "mailmap"], 3)
        joined = files.get(f"authors/author-{userid_number(u1)}.html", "")
        if heading(joined) != "Joined Person" or total(joined, "Messages") != str(m1 + m2):
            fail(f"mailmap: the joined page is headed {heading(joined)!r} with {total(joined, 'Messages')} "
                 f"messages, want 'Joined Person' with {m1 + m2}")
        # The userid of the proper address first.
        if total(joined, "Userids") != f"{u1}; {u2}":
            fail(f"mailmap: the joined page says userids {total(joined, 'Userids')!r}, want {u1}; {u2}")
        if f"authors/author-{userid_number(u2)}.html" in files:
            fail("mailmap: the joined address has a page of its own")

        # Where the folder cannot be made, nothing is written.
        site = os.path.join(work, "blocked")
        os.mkdir(site)
        open(os.path.join(site, "authors"), "w").close()
        r = run(program, ["report", "--html", site, "--authors", "3", "LIST.1"], work)
        err = r.stderr.decode()
        if r.returncode != 1 or not err.startswith("palimber: ") or "authors" not in err:
            fail(f"blocked folder: status {r.returncode}, stderr {err!r}")
        if sorted(os.listdir(site)) != ["authors"]:
            fail(f"blocked folder: left {sorted(os.listdir(site))}")


if __name__ == "__main__":
    main()
    if FAILURES:
        print(f"{len(FAILURES)} failures")
        sys.exit(1)
    print("ok")
