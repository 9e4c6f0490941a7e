#!/usr/bin/env python3
"""The files `palimber report -o FILE` and `--html DIR` replace keep their
owner's choices: the permission bits (and, for root, the owner and group)
of the file replaced, a new file the mode the umask gives, and a symbolic
link is written where it leads and stays a link. While the report is
written, the new copy of a file others may not read is this user's alone.
Nothing of the program's own is left in any folder involved.

  output_file_test.py --program P --tools T
"""
import argparse
import os
import shutil
import stat
import subprocess
import sys
import tempfile
import time

PROGRAM = None
FAILURES = []


def fail(what):
    FAILURES.append(what)
    print("FAILED:", what)


def report(work, *args, umask=0o022):
    return subprocess.run([PROGRAM, "report"] + list(args), cwd=work, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, timeout=120, umask=umask)


def leftovers(*folders):
    return sorted(os.path.join(f, n) for f in folders for n in os.listdir(f)
                  if n.startswith("{VESKAR}.") and not n.endswith(".LCK"))


def mode_of(path):
    return stat.S_IMODE(os.stat(path).st_mode)


def put(path, mode):
    with open(path, "wb") as f:
        f.write(b"an older report\n")
    os.chmod(path, mode)


def main():
    global PROGRAM
    ap = argparse.ArgumentParser()
    ap.add_argument("--program", required=True)
    ap.add_argument("--tools", required=True)
    opt = ap.parse_args()
    PROGRAM = os.path.abspath(opt.program)
    base = tempfile.mkdtemp(prefix="palimber-output-")
    try:
        # 200,000 records of 40,000 userids: the userids report is 2 MB,
        # written over a good part of a run.
        listing = "".join("%d 1996%02d%02d %d %d,%d\n" % (n, 1 + n // 20000, 1 + n // 700 % 28, n % 24,
                                                        1 + n * 7919 % 40000, n % 3)
                          for n in range(1, 200001))
        master = os.path.join(base, "master")
        os.makedirs(master)
        subprocess.run([os.path.join(opt.tools, "mkdb"), os.path.join(master, "FORUM.12"),
                        "--uid", os.path.join(master, "FORUM12.UID")], input=listing.encode(), check=True)
        want = report(master, "FORUM.12", "hours").stdout

        # (what, the output argument, setup(work), the file written, its
        # mode after, umask)
        def plain(mode):
            return lambda w: put(os.path.join(w, "OUT.TXT"), mode)

        def linked(link, target, mode, chain=False):
            def setup(w):
                os.makedirs(os.path.join(w, "real"), exist_ok=True)
                os.makedirs(os.path.join(w, os.path.dirname(link) or "."), exist_ok=True)
                if mode is not None:
                    put(os.path.join(w, "real", "OUT.TXT"), mode)
                first = target
                if chain:
                    os.symlink(target, os.path.join(w, "HOP"))
                    first = "HOP"
                os.symlink(first, os.path.join(w, link))
            return setup

        cases = [
            ("a private file", "OUT.TXT", plain(0o600), "OUT.TXT", 0o600, 0o022),
            ("a file for the group", "OUT.TXT", plain(0o640), "OUT.TXT", 0o640, 0o077),
            ("a read-only file", "OUT.TXT", plain(0o444), "OUT.TXT", 0o444, 0o022),
            ("a new file", "NEW.TXT", lambda w: None, "NEW.TXT", 0o644, 0o022),
            ("a new file under umask 077", "NEW.TXT", lambda w: None, "NEW.TXT", 0o600, 0o077),
            ("a link into another folder", "LINK", linked("LINK", "real/OUT.TXT", 0o604),
             "real/OUT.TXT", 0o604, 0o022),
            ("a relative link from a subfolder", "sub/LINK", linked("sub/LINK", "../real/OUT.TXT", 0o600),
             "real/OUT.TXT", 0o600, 0o022),
            ("a link to a link", "LINK", linked("LINK", "real/OUT.TXT", 0o640, chain=True),
             "real/OUT.TXT", 0o640, 0o022),
            ("a dangling link", "LINK", linked("LINK", "real/OUT.TXT", None), "real/OUT.TXT", 0o644, 0o022),
        ]
        for what, arg, setup, written, mode, umask in cases:
            work = os.path.join(base, "w")
            shutil.rmtree(work, ignore_errors=True)
            shutil.copytree(master, work)
            setup(work)
            links = {n: os.readlink(os.path.join(work, n)) for n in ("LINK", "HOP", "sub/LINK")
                     if os.path.islink(os.path.join(work, n))}
            r = report(work, "FORUM.12", "hours", "-o", arg, umask=umask)
            path = os.path.join(work, written)
            if r.returncode != 0:
                fail("%s: status %d %r" % (what, r.returncode, r.stderr))
                continue
            if not os.path.isfile(path) or open(path, "rb").read() != want:
                fail("%s: %s is not the report" % (what, written))
            elif mode_of(path) != mode:
                fail("%s: mode %o, not %o" % (what, mode_of(path), mode))
            for n, target in links.items():
                if not os.path.islink(os.path.join(work, n)) or os.readlink(os.path.join(work, n)) != target:
                    fail("%s: %s is no longer the link to %s" % (what, n, target))
            folders = [work] + [os.path.join(work, d) for d in ("real", "sub") if os.path.isdir(os.path.join(work, d))]
            if leftovers(*folders):
                fail("%s: left %s" % (what, leftovers(*folders)))

        # The page in a folder: index.html keeps its mode too.
        work = os.path.join(base, "w")
        shutil.rmtree(work, ignore_errors=True)
        shutil.copytree(master, work)
        os.makedirs(os.path.join(work, "site"))
        put(os.path.join(work, "site", "index.html"), 0o600)
        r = report(work, "--html", "site", "FORUM.12")
        page = os.path.join(work, "site", "index.html")
        if r.returncode != 0 or b"<svg" not in open(page, "rb").read() or mode_of(page) != 0o600:
            fail("--html over a private page: status %d, mode %o" % (r.returncode, mode_of(page)))
        if leftovers(work, os.path.join(work, "site")):
            fail("--html left %s" % leftovers(work, os.path.join(work, "site")))

        # Root replaces another user's file: it stays theirs.
        if os.geteuid() == 0:
            out = os.path.join(work, "THEIRS.TXT")
            put(out, 0o640)
            os.chown(out, 65534, 65534)
            report(work, "FORUM.12", "hours", "-o", "THEIRS.TXT")
            st = os.stat(out)
            if (st.st_uid, st.st_gid, stat.S_IMODE(st.st_mode)) != (65534, 65534, 0o640):
                fail("another user's file became %d:%d %o" % (st.st_uid, st.st_gid, stat.S_IMODE(st.st_mode)))

        # While it is written, the new copy of a private file is private
        # even under umask 0: seen in the folder, it is 0600.
        put(os.path.join(work, "OUT.TXT"), 0o600)
        seen = []
        for attempt in range(10):
            p = subprocess.Popen([PROGRAM, "report", "FORUM.12", "userids", "-o", "OUT.TXT"], cwd=work,
                                 stdout=subprocess.DEVNULL, umask=0)
            while p.poll() is None:
                for n in os.listdir(work):
                    if n.startswith("{VESKAR}.") and n.endswith(".OUT"):
                        try:
                            seen.append(mode_of(os.path.join(work, n)))
                        except FileNotFoundError:
                            pass
                time.sleep(0.0005)
            if seen:
                break
        if not seen:
            print("the new file was never seen while written: not checked")
        elif set(seen) != {0o600}:
            fail("the new copy of a private file was mode %s while written" % sorted({"%o" % m for m in seen}))
        if mode_of(os.path.join(work, "OUT.TXT")) != 0o600:
            fail("the private file became %o" % mode_of(os.path.join(work, "OUT.TXT")))
    finally:
        shutil.rmtree(base, ignore_errors=True)
    if FAILURES:
        print("%d failures" % len(FAILURES))
        return 1
    print("every output kept its owner's choices")
    return 0


if __name__ == "__main__":
    sys.exit(main())
