#!/usr/bin/env python3
"""The reports and the HTML page at scale, as whole processes, each ratio
beside its floor in one run:

- on 10,000,000 records of 100,000 authors and on 100,000,000 of 300,000
  (1.1 GB), the page (`--html`, every chart of its people and time
  sections, one scan) beside each report it shows, as `palimber report
  ... --format csv -o FILE`: goal 2 times the slowest of them;
- on the larger database, every report (both counts where there are two)
  beside `dd` of the database to /dev/null: goal 2 times;
- the memory of each run that grows with the database: the peak of the
  process's anonymous pages (RssAnon, sampled from /proc every few
  milliseconds), beside its peak resident size and the database's size.
  The mapped file's pages are the page cache's and are not counted.

Best of --repeat runs (default 5) for every figure, page cache warm; the
runs of one figure interleave with those of the figure beside it, so that a
busy machine slows both alike. The databases are written by
bench/make_records.cc (built here; the same records as stats_bench.py's
generator, without its CSV) into a folder under /tmp, removed at the end.

    bench/scale_bench.py [--build BUILD] [--repeat N] [--small-only]
                         [--records N --authors N]
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

GOAL = 2.0
HERE = os.path.dirname(os.path.abspath(__file__))

# What the page shows, as the reports that make each of its tables.
PAGE_REPORTS = [
    ("totals", "messages", []),
    ("hours", "messages", []), ("hours", "userids", []),
    ("weekdays", "messages", []), ("weekdays", "userids", []),
    ("hours-by-weekday", "messages", []), ("hours-by-weekday", "userids", []),
    ("days", "messages", []), ("days", "userids", []),
    ("weeks", "messages", []), ("weeks", "userids", []),
    ("months", "messages", []), ("months", "userids", []),
    ("years", "messages", []), ("years", "userids", []),
    ("userids", "messages", []),
    ("authors-over-time", "messages", []),
    ("cohorts", "messages", ["--period", "year"]),
    ("calendar", "messages", []),
]

# Every report of the command, in both counts where it has two.
ALL_REPORTS = PAGE_REPORTS + [
    ("authors", "messages", []),
    ("history", "messages", ["--userid", "1000,1"]),
    ("date-range", "messages", ["--from", "1996-06-01", "--to", "1997-03-31"]),
    ("date-range", "userids", ["--from", "1996-06-01", "--to", "1997-03-31"]),
    ("hour-range", "messages", ["--hours", "9-17"]),
    ("hour-range", "userids", ["--hours", "9-17"]),
    ("authors-over-time", "messages", ["--period", "week"]),
    ("cohorts", "messages", ["--period", "month"]),
]


def page_size():
    return os.sysconf("SC_PAGE_SIZE")


def run_measured(cmd, cwd):
    """Wall seconds, peak RssAnon and peak resident bytes of one run."""
    peak = {"anon": 0, "rss": 0}
    t0 = time.monotonic()
    p = subprocess.Popen(cmd, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)

    def sample():
        path = "/proc/%d/status" % p.pid
        while p.poll() is None:
            try:
                with open(path) as f:
                    for line in f:
                        if line.startswith("RssAnon:"):
                            peak["anon"] = max(peak["anon"], int(line.split()[1]) * 1024)
                        elif line.startswith("VmHWM:"):
                            peak["rss"] = max(peak["rss"], int(line.split()[1]) * 1024)
            except (OSError, ValueError):
                break
            time.sleep(0.002)

    watcher = threading.Thread(target=sample)
    watcher.start()
    _, err = p.communicate()
    elapsed = time.monotonic() - t0
    watcher.join()
    if p.returncode != 0:
        raise RuntimeError("%s: status %d: %s" % (" ".join(cmd), p.returncode, err.decode()))
    return elapsed, peak["anon"], peak["rss"]


def timed(cmd, cwd):
    t0 = time.monotonic()
    r = subprocess.run(cmd, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, check=False)
    elapsed = time.monotonic() - t0
    if r.returncode != 0:
        raise RuntimeError("%s: status %d: %s" % (" ".join(cmd), r.returncode, r.stderr.decode()))
    return elapsed


def report_cmd(program, name, count, options):
    cmd = [program, "report", "FORUM.12", name, "--format", "csv", "-o", "out.csv"] + options
    if count == "userids":
        cmd += ["--count", "userids"]
    return cmd


def label(name, count, options):
    extra = " ".join(o for o in options if not o.startswith("--"))
    return "%s%s%s" % (name, " --count userids" if count == "userids" else "", " " + extra if extra else "")


def interleaved(cmds, cwd, repeat):
    """Best time of each command, their runs taking turns."""
    best = [float("inf")] * len(cmds)
    for _ in range(repeat):
        for i, cmd in enumerate(cmds):
            best[i] = min(best[i], timed(cmd, cwd))
    return best


def make(tool, folder, records, authors):
    os.makedirs(folder, exist_ok=True)
    subprocess.run([tool, folder, str(records), str(authors)], check=True, stdout=subprocess.DEVNULL)
    # Read once, so that every figure finds the page cache warm.
    subprocess.run(["cat", os.path.join(folder, "FORUM.12")], check=True, stdout=subprocess.DEVNULL)


def page_against_reports(program, work, repeat):
    page = [program, "report", "--html", "site", "FORUM.12"]
    cmds = [page] + [report_cmd(program, *r) for r in PAGE_REPORTS]
    times = interleaved(cmds, work, repeat)
    page_time, reports = times[0], times[1:]
    print("%-44s %9s %7s" % ("report the page shows", "s", "page/it"))
    for r, t in zip(PAGE_REPORTS, reports):
        print("%-44s %9.3f %7.2f" % (label(*r), t, page_time / t))
    slowest = max(range(len(reports)), key=lambda i: reports[i])
    ratio = page_time / reports[slowest]
    ok = ratio <= GOAL
    print("page: %.3f s, %.2f times the slowest report it shows (%s, %.3f s): %s"
          % (page_time, ratio, label(*PAGE_REPORTS[slowest]), reports[slowest],
             "within %g" % GOAL if ok else "MISSED (goal %g)" % GOAL))
    return ok


def reports_against_dd(program, work, repeat, size):
    dd = ["dd", "if=FORUM.12", "of=/dev/null", "bs=1M"]
    print("%-44s %9s %7s %10s %10s %9s" % ("report", "s", "/dd", "anon MB", "peak MB", "db MB"))
    missed = 0
    worst = (0.0, "")
    for r in ALL_REPORTS:
        floor, t = interleaved([dd, report_cmd(program, *r)], work, repeat)
        _, anon, rss = run_measured(report_cmd(program, *r), work)
        ratio = t / floor
        worst = max(worst, (ratio, label(*r)))
        missed += ratio > GOAL
        print("%-44s %9.3f %7.2f %10.1f %10.1f %9.1f%s" % (label(*r), t, ratio, anon / 1e6, rss / 1e6, size / 1e6,
                                                        "" if ratio <= GOAL else "  MISSED"))
    _, anon, rss = run_measured([program, "report", "--html", "site", "FORUM.12"], work)
    print("%-44s %9s %7s %10.1f %10.1f %9.1f" % ("(the page)", "", "", anon / 1e6, rss / 1e6, size / 1e6))
    print("dd of the database: %.3f s; the slowest report %.2f times it (%s): %s"
          % (floor, worst[0], worst[1], "within %g" % GOAL if not missed else "%d MISSED (goal %g)" % (missed, GOAL)))
    return missed == 0


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default="build")
    ap.add_argument("--repeat", type=int, default=5)
    ap.add_argument("--small-only", action="store_true", help="only the database of 10,000,000 records")
    ap.add_argument("--records", type=int, help="one database of this many records instead")
    ap.add_argument("--authors", type=int, default=300_000)
    opt = ap.parse_args()
    program = os.path.abspath(os.path.join(opt.build, "palimber"))
    work = tempfile.mkdtemp(prefix="palimber-scale-bench-", dir="/tmp")
    ok = True
    try:
        tool = os.path.join(work, "make_records")
        cxx = shutil.which("c++") or shutil.which("g++")
        subprocess.run([cxx, "-O2", "-std=c++20", "-pthread", "-o", tool, os.path.join(HERE, "make_records.cc")],
                       check=True)
        if opt.records:
            sizes = [(opt.records, opt.authors, True)]
        else:
            sizes = [(10_000_000, 100_000, False)] + ([] if opt.small_only else [(100_000_000, 300_000, True)])
        for records, authors, every in sizes:
            folder = os.path.join(work, "db%d" % records)
            make(tool, folder, records, authors)
            size = os.path.getsize(os.path.join(folder, "FORUM.12"))
            print("\n%d records, %d authors (%.0f MB)" % (records, authors, size / 1e6))
            ok = page_against_reports(program, folder, opt.repeat) and ok
            if every:
                ok = reports_against_dd(program, folder, opt.repeat, size) and ok
            shutil.rmtree(folder, ignore_errors=True)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
