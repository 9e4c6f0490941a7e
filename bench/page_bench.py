#!/usr/bin/env python3
"""The reports of change over time and the HTML page on a large generated
database, as whole processes: authors-over-time and cohorts beside the
userids report, calendar beside the days report (each `palimber report
... --format csv -o FILE`, best of three, page cache warm), with the ratios
and the goal of 3 times; then the whole page (`--html`) beside the hours
report. With --browser the page is opened in headless Chromium with the
browser test's checks (every chart and figure a visible box, no request,
no console error, nothing out of its box at 1200 and 390 pixels): the check
of a page of 10,000,000 records, run by hand, as the test suite makes no
database of that size (the generator writes some 400 MB and takes a while).

    bench/page_bench.py [--build BUILD] [--records N] [--authors N]
                        [--browser] [--playwright DIR] [--screenshot FILE]

--playwright is a folder holding node_modules/playwright-core, as the
browser tests leave it in BUILD/browser-command (the default); the
screenshot goes to --screenshot (default: page-bench.png in the current
folder), with -header.png and -over-time.png beside it.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import stats_bench  # noqa: E402  (the same generated records)

GOAL = 3.0
# report, and the report it is measured beside
PAIRS = [("authors-over-time", "userids"), ("cohorts", "userids"), ("calendar", "days")]


def best(cmd, cwd, runs=3):
    times = []
    for _ in range(runs):
        t0 = time.monotonic()
        r = subprocess.run(cmd, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, check=False)
        times.append(time.monotonic() - t0)
        if r.returncode != 0:
            raise RuntimeError("%s: status %d: %s" % (" ".join(cmd), r.returncode, r.stderr.decode()))
    return min(times)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default="build")
    ap.add_argument("--records", type=int, default=10_000_000)
    ap.add_argument("--authors", type=int, default=100_000)
    ap.add_argument("--browser", action="store_true")
    ap.add_argument("--playwright")
    ap.add_argument("--screenshot", default="page-bench.png")
    opt = ap.parse_args()
    build = os.path.abspath(opt.build)
    program = os.path.join(build, "palimber")
    here = os.path.dirname(os.path.abspath(__file__))
    work = tempfile.mkdtemp(prefix="palimber-page-bench-")
    try:
        stats_bench.make_database(work, opt.records, opt.authors)
        os.remove(os.path.join(work, "records.csv"))
        print("%d records, %d authors" % (opt.records, opt.authors))
        times = {}
        for name in ("userids", "days", "hours", "authors-over-time", "cohorts", "calendar"):
            times[name] = best([program, "report", "FORUM.12", name, "--format", "csv", "-o", name + ".csv"], work)
        print("%-18s %9s %-9s %9s %7s %s" % ("report", "s", "beside", "s", "ratio", "goal"))
        missed = 0
        for name, beside in PAIRS:
            ratio = times[name] / times[beside]
            ok = ratio <= GOAL
            missed += not ok
            print("%-18s %9.3f %-9s %9.3f %7.2f %s" % (name, times[name], beside, times[beside], ratio,
                                                    "within %g" % GOAL if ok else "MISSED (%g)" % GOAL))
        page = best([program, "report", "--html", "site", "FORUM.12"], work)
        size = os.path.getsize(os.path.join(work, "site", "index.html"))
        print("html page: %.3f s, %.2f times the hours report (%.3f s); %d bytes"
              % (page, page / times["hours"], times["hours"], size))
        if opt.browser:
            playwright = os.path.abspath(opt.playwright or os.path.join(build, "browser-command"))
            browser = shutil.which("chromium") or shutil.which("chromium-browser")
            if not browser or not os.path.exists(os.path.join(playwright, "node_modules", "playwright-core")):
                print("browser check skipped: needs chromium and %s/node_modules/playwright-core "
                      "(run the browser tests first)" % playwright)
            else:
                # The script beside its node_modules, so that its import resolves.
                shutil.copy(os.path.join(here, "..", "tests", "browser", "check_report_page.mjs"), playwright)
                t0 = time.monotonic()
                r = subprocess.run(["node", os.path.join(playwright, "check_report_page.mjs"),
                                    os.path.join(work, "site", "index.html"), os.path.abspath(opt.screenshot),
                                    browser], check=False)
                print("browser check: %s in %.1f s" % ("passed" if r.returncode == 0 else "FAILED",
                                                       time.monotonic() - t0))
                missed += r.returncode != 0
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main())
