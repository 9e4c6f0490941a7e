#!/usr/bin/env python3
"""palimber report beside the dialogue, as whole processes, on a large
generated database: every report in both counts through `palimber report`
(text) and through the dialogue (the same report into STATS.12), the HTML
page beside the single hours report, and reading the file once (dd) as the
floor. Best of three runs each, page cache warm.

    bench/report_bench.py [--build BUILD] [--records N] [--authors N]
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

REPORTS = [
    # name, menu choice, dialogue answers, command options
    ("totals", None, [], []),
    ("userids", "1", [], []),
    ("hours", "2", [], []),
    ("days", "3", [], []),
    ("weeks", "4", [], []),
    ("months", "5", [], []),
    ("years", "6", [], []),
    ("weekdays", "7", [], []),
    ("hours-by-weekday", "8", [], []),
    ("date-range", "9", ["19960601", "19970331"], ["--from", "1996-06-01", "--to", "1997-03-31"]),
    ("hour-range", "10", ["9", "17"], ["--hours", "9-17"]),
]


def best(cmd, cwd, stdin=None, runs=3):
    times = []
    for _ in range(runs):
        t0 = time.monotonic()
        subprocess.run(cmd, cwd=cwd, input=stdin, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, check=False)
        times.append(time.monotonic() - t0)
    return min(times)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default="build")
    ap.add_argument("--records", type=int, default=10_000_000)
    ap.add_argument("--authors", type=int, default=100_000)
    opt = ap.parse_args()
    program = os.path.abspath(os.path.join(opt.build, "palimber"))
    work = tempfile.mkdtemp(prefix="palimber-report-bench-")
    try:
        stats_bench.make_database(work, opt.records, opt.authors)
        os.remove(os.path.join(work, "records.csv"))
        floor = best(["dd", "if=FORUM.12", "of=/dev/null", "bs=1M"], work)
        print("%d records, %d authors; reading the file once (dd): %.3f s"
              % (opt.records, opt.authors, floor))
        print("%-18s %-9s %9s %9s %7s %7s" % ("report", "count", "report s", "dialog s", "r/d", "r/dd"))
        hours = None
        for name, choice, answers, options in REPORTS:
            for count in ("messages", "userids"):
                if count == "userids" and name in ("totals", "userids"):
                    continue
                cmd = [program, "report", "FORUM.12", name, "--count", count] + options
                r = best(cmd, work)
                if choice is None:
                    script = ["12", "S", "F", "T", "Q", "Q"]
                else:
                    script = ["12", "S", "F", "U" if count == "userids" else "M", choice] + answers + ["0", "Q", "Q"]
                d = best([program], work, ("\n".join(script) + "\n").encode())
                if name == "hours" and count == "messages":
                    hours = r
                print("%-18s %-9s %9.3f %9.3f %7.2f %7.1f" % (name, count, r, d, r / d, r / floor))
        page = best([program, "report", "--html", "site", "FORUM.12"], work)
        print("html page: %.3f s, %.2f times the hours report (%.3f s)" % (page, page / hours, hours))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
