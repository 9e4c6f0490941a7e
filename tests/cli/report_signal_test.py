#!/usr/bin/env python3
"""palimber report into a file, ended by a signal at any moment while the
report is made and written: the file named by -o is the older one or the
whole new report, never a part of it. After SIGINT or SIGTERM no file of
the run is left in the folder; after SIGKILL the next run removes what the
killed one left, also where -o names a link into another folder.

  report_signal_test.py --program P --tools T [--kills N]
"""
import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--program", required=True)
    ap.add_argument("--tools", required=True)
    ap.add_argument("--kills", type=int, default=40)
    opt = ap.parse_args()
    program = os.path.abspath(opt.program)
    work = tempfile.mkdtemp(prefix="palimber-report-signal-")
    problems = []
    try:
        # 200,000 records of 40,000 userids: the userids report is 2 MB of
        # text, written in many writes.
        listing = "".join("%d 1996%02d%02d %d %d,%d\n" % (n, 1 + n // 20000, 1 + n // 700 % 28, n % 24,
                                                        1 + n * 7919 % 40000, n % 3)
                          for n in range(1, 200001))
        subprocess.run([os.path.join(opt.tools, "mkdb"), os.path.join(work, "FORUM.12"),
                        "--uid", os.path.join(work, "FORUM12.UID")], input=listing.encode(), check=True)
        real = os.path.join(work, "real")
        os.makedirs(real)
        os.symlink("real/OUT.TXT", os.path.join(work, "LINK.TXT"))
        # Written in the folder, or through a link where its new file goes
        # beside the file the link leads to.
        targets = [("OUT.TXT", os.path.join(work, "OUT.TXT")), ("LINK.TXT", os.path.join(real, "OUT.TXT"))]

        def command(name):
            return [program, "report", "FORUM.12", "userids", "-o", name]

        def left():
            return sorted(os.path.join(d, n) for d in (work, real) for n in os.listdir(d)
                          if n.startswith("{VESKAR}.") and not n.endswith(".LCK"))

        subprocess.run(command("OUT.TXT"), cwd=work, check=True)
        whole = open(os.path.join(work, "OUT.TXT"), "rb").read()
        start = time.monotonic()
        subprocess.run(command("OUT.TXT"), cwd=work, check=True)
        took = time.monotonic() - start
        older = b"an older report\n"
        outcomes = {"older": 0, "whole": 0}
        for i in range(opt.kills):
            sig = (signal.SIGINT, signal.SIGTERM, signal.SIGKILL)[i % 3]
            name, out = targets[i // 3 % 2]
            with open(out, "wb") as f:
                f.write(older)
            p = subprocess.Popen(command(name), cwd=work, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            # From the start to past the end of a whole run.
            time.sleep(took * 1.2 * i / opt.kills)
            p.send_signal(sig)
            p.wait(timeout=60)
            got = open(out, "rb").read()
            if got == older:
                outcomes["older"] += 1
            elif got == whole:
                outcomes["whole"] += 1
            else:
                problems.append("kill %d (%s): %s is %d bytes, neither the older one nor the whole report"
                                % (i, sig.name, name, len(got)))
            if sig == signal.SIGKILL:
                # Nothing ran at the end; the next run cleans up after it.
                r = subprocess.run(command(name), cwd=work, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
                if r.returncode != 0 or open(out, "rb").read() != whole:
                    problems.append("kill %d: the next run failed: %r" % (i, r.stderr))
            if not os.path.islink(os.path.join(work, "LINK.TXT")):
                problems.append("kill %d: LINK.TXT is no longer a link" % i)
                os.remove(os.path.join(work, "LINK.TXT"))
                os.symlink("real/OUT.TXT", os.path.join(work, "LINK.TXT"))
            if left():
                problems.append("kill %d (%s%s): left %s" % (
                    i, sig.name, ", then the next run" if sig == signal.SIGKILL else "", left()))
                for n in left():
                    os.remove(n)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    if problems:
        print("\n".join(problems))
        return 1
    print("%d signals: the older file %d times, the whole report %d times, nothing left" %
          (opt.kills, outcomes["older"], outcomes["whole"]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
