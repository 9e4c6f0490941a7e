#!/usr/bin/env python3
"""Kills the program with SIGKILL at random moments of a rebuild and checks
that the next run finds the database whole-old or whole-new, with the
userid list that belongs to it, and works normally.

  kill_test.py --program P --tools T --action add|create|pack|merge --kills N
"""
import argparse
import os
import random
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SECTION = "12"


def run(cmd, cwd, stdin=b"", check=True):
    p = subprocess.run(cmd, cwd=cwd, input=stdin, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if check and p.returncode != 0:
        raise SystemExit("command failed: %s\n%s%s" % (cmd, p.stdout.decode("latin-1")[-2000:],
                                                       p.stderr.decode("latin-1")))
    return p


def snapshot(folder):
    out = {}
    for name in ("FORUM.12", "FORUM12.UID"):
        path = os.path.join(folder, name)
        out[name] = open(path, "rb").read() if os.path.exists(path) else None
    return out


def marked_only(got, old, last_marked):
    """True when `got` is `old` with some records of numbers up to
    last_marked carrying the removal mark (userid 0): what a Remove leaves
    before its pack."""
    if got is None or old is None or len(got) != len(old):
        return False
    for off in range(0, len(old) - len(old) % 11, 11):
        a, b = old[off:off + 11], got[off:off + 11]
        if a == b:
            continue
        number = int.from_bytes(a[0:4], "little", signed=True)
        if b[0:7] != a[0:7] or b[7:11] != b"\0\0\0\0" or number > last_marked:
            return False
    return True


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--program", required=True)
    ap.add_argument("--tools", required=True)
    ap.add_argument("--action", required=True, choices=["add", "create", "pack", "merge"])
    ap.add_argument("--kills", type=int, default=15)
    ap.add_argument("--files", type=int, default=150)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--signal", default="KILL", choices=["KILL", "INT", "TERM", "HUP", "QUIT"],
                    help="the others than KILL must also leave no work file behind")
    opt = ap.parse_args()
    program = os.path.abspath(opt.program)
    capture = os.path.join(os.path.abspath(opt.tools), "make_capture")
    rng = random.Random(opt.seed)
    base = tempfile.mkdtemp(prefix="palimber-kill-")
    try:
        # Two batches of captured files: the old database holds the first.
        seed_dir = os.path.join(base, "seed")
        os.makedirs(os.path.join(seed_dir, "one"))
        os.makedirs(os.path.join(seed_dir, "two"))
        run([capture, "bulk", "--dir", os.path.join(seed_dir, "one"), "--section", SECTION,
             "--files", str(opt.files), "--per-file", "1000", "--authors", "20000", "--seed", "7"], base)
        run([capture, "bulk", "--dir", os.path.join(seed_dir, "two"), "--section", SECTION,
             "--files", str(opt.files), "--per-file", "1000", "--authors", "20000", "--seed", "8"], base)
        run([program], seed_dir, ("%s\nC\none/*\nQ\n" % SECTION).encode())
        if opt.action == "merge":
            # A second database to merge into the current one.
            other = os.path.join(base, "other")
            os.makedirs(other)
            shutil.copytree(os.path.join(seed_dir, "two"), os.path.join(other, "two"))
            run([program], other, ("%s\nC\ntwo/*\nQ\n" % SECTION).encode())
            shutil.copy(os.path.join(other, "FORUM.12"), os.path.join(seed_dir, "OTHER.12"))
        if opt.action == "pack":
            # Marks for the whole first half of message numbers.
            listing = run([os.path.join(os.path.abspath(opt.tools), "mkdb"), "--print",
                           os.path.join(seed_dir, "FORUM.12")], base).stdout.split()
            middle = listing[5 * (len(listing) // 10)].decode()

        script = {
            "add": "%s\nA\nN\n0\ntwo/*\nQ\n" % SECTION,
            "create": "%s\nC\ntwo/*\nQ\n" % SECTION,
            "pack": "%s\nR\nM0\nM%s\nY\nN\nQ\n" % (SECTION, middle if opt.action == "pack" else "0"),
            "merge": "%s\nM\nY\nOTHER.12\n\nQ\n" % SECTION,
        }[opt.action].encode()

        old = snapshot(seed_dir)
        ref = os.path.join(base, "ref")
        shutil.copytree(seed_dir, ref)
        start = time.monotonic()
        run([program], ref, script)
        full = time.monotonic() - start
        new = snapshot(ref)
        if opt.action == "create":
            # The menu answer C empties the database at once, by request.
            empty = {"FORUM.12": b"", "FORUM12.UID": old["FORUM12.UID"]}
            olds = [old, empty]
        else:
            olds = [old]

        outcomes = {"old": 0, "new": 0}
        for k in range(opt.kills):
            work = os.path.join(base, "run%d" % k)
            shutil.copytree(seed_dir, work)
            # No core file from SIGQUIT in the work folder.
            p = subprocess.Popen([program], cwd=work, stdin=subprocess.PIPE,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                 preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_CORE, (0, 0)))
            p.stdin.write(script)
            p.stdin.close()
            time.sleep(rng.uniform(0.0, full * 1.1))
            try:
                p.send_signal(getattr(signal, "SIG" + opt.signal))
            except ProcessLookupError:
                pass
            p.wait()
            if opt.signal != "KILL":
                left = sorted(n for n in os.listdir(work) if n.startswith("{VESKAR}.") and not n.endswith(".LCK"))
                # Only a rebuild caught between its commit record and the
                # renames leaves files, for the next run to finish.
                if left and not any(n.endswith(".CMT") for n in left):
                    raise SystemExit("kill %d: SIG%s left %s" % (k, opt.signal, left))
            # The next run opens the database, which finishes or drops what
            # the killed run left, and must work normally.
            nxt = run([program], work, ("%s\nQ\n" % SECTION).encode(), check=False)
            emptied = b"Database file FORUM.12 not found." in nxt.stdout
            if emptied and opt.action == "create":
                # Killed after the menu answer C emptied the database.
                nxt = run([program], work, ("%s\nC\n\nQ\n" % SECTION).encode(), check=False)
            if nxt.returncode != 0:
                raise SystemExit("kill %d: the next run failed:\n%s" % (k, nxt.stdout.decode("latin-1")))
            got = snapshot(work)
            left = sorted(n for n in os.listdir(work) if n.startswith("{VESKAR}.") and not n.endswith(".LCK"))
            if left:
                raise SystemExit("kill %d: after the next run %s remain" % (k, left))
            if got == new:
                outcomes["new"] += 1
            elif any(got == o for o in olds):
                outcomes["old"] += 1
            elif got["FORUM.12"] == b"" and opt.action == "create":
                outcomes["old"] += 1
            elif (opt.action == "pack" and got["FORUM12.UID"] == old["FORUM12.UID"]
                  and marked_only(got["FORUM.12"], old["FORUM.12"], int(middle))):
                outcomes["old"] += 1
            else:
                raise SystemExit("kill %d: database is neither whole-old nor whole-new "
                                 "(%s bytes, userid list %s bytes)" %
                                 (k, len(got["FORUM.12"] or b""), len(got["FORUM12.UID"] or b"")))
            shutil.rmtree(work)
        print("%s, SIG%s: %d kills survived (%d old, %d new), full run %.2fs" %
              (opt.action, opt.signal, opt.kills, outcomes["old"], outcomes["new"], full))
        return 0
    finally:
        shutil.rmtree(base, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
