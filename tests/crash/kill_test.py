#!/usr/bin/env python3
"""Kills the program with SIGKILL at random moments of a rebuild and checks
that the next run finds the database whole-old or whole-new, with the
userid list that belongs to it, and works normally. The imported_ actions
work on databases imported from mail archives, whose four files (database,
userid list, names, ids) are one set; there the reports of a killed run's
files must be those of the old or the new set, before the next run and
after it.

  kill_test.py --program P --tools T --action ACTION --kills N
"""
import argparse
import collections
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
IMPORTED_ACTIONS = ["imported_merge_y", "imported_merge_n", "imported_create", "imported_pack"]
REPORTS = [["totals"], ["userids", "--names", "--format", "csv"]]


def run(cmd, cwd, stdin=b"", check=True):
    p = subprocess.run(cmd, cwd=cwd, input=stdin, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if check and p.returncode != 0:
        raise SystemExit("command failed: %s\n%s%s" % (cmd, p.stdout.decode("latin-1")[-2000:],
                                                       p.stderr.decode("latin-1")))
    return p


def family(db, imported):
    """The files of a database's set: FORUM.12 -> FORUM12.UID, and for an
    imported one its names and ids files."""
    stem, section = db.split(".")
    beside = stem[:6] + section
    return [db, beside + ".UID"] + ([beside + ".NAM", beside + ".IDS"] if imported else [])


def reports(program, folder, dbs):
    """{(database, report): (status, output)}"""
    out = {}
    for db in dbs:
        for rep in REPORTS:
            p = run([program, "report", db] + rep, folder, check=False)
            out[db, rep[0]] = (p.returncode, p.stdout)
    return out


def snapshot(folder, names):
    out = {}
    for name in names:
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
    ap.add_argument("--action", required=True, choices=["add", "create", "pack", "merge"] + IMPORTED_ACTIONS)
    ap.add_argument("--kills", type=int, default=15)
    ap.add_argument("--files", type=int, default=150)
    ap.add_argument("--messages", type=int, default=200000, help="per archive, for the imported_ actions")
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--signal", default="KILL", choices=["KILL", "INT", "TERM", "HUP", "QUIT"],
                    help="the others than KILL must also leave no work file behind")
    opt = ap.parse_args()
    program = os.path.abspath(opt.program)
    tools = os.path.abspath(opt.tools)
    capture = os.path.join(tools, "make_capture")
    imported = opt.action in IMPORTED_ACTIONS
    action = opt.action.replace("imported_", "")
    rng = random.Random(opt.seed)
    base = tempfile.mkdtemp(prefix="palimber-kill-")
    try:
        seed_dir = os.path.join(base, "seed")
        os.makedirs(seed_dir)
        if imported:
            # LIST.1 (and OTHER.1 to merge, of overlapping authors) imported
            # from archives; captured files of section 1 for Create.
            db, first, args = "LIST.1", "Y\n", ["LIST.1"]
            watched = family("LIST.1", True) + family("OTHER.1", True) + family("NEW.1", True)
            for name, seed in (("LIST.1", "7"), ("OTHER.1", "8"))[:2 if action.startswith("merge") else 1]:
                archive = os.path.join(base, name + ".mbox")
                run([os.path.join(tools, "make_mbox"), "--messages", str(opt.messages), "--authors", "3000",
                     "--seed", seed, "--out", archive], base)
                run([program, "import", name, archive], seed_dir)
                os.remove(archive)
            if action == "create":
                os.makedirs(os.path.join(seed_dir, "two"))
                run([capture, "bulk", "--dir", os.path.join(seed_dir, "two"), "--section", "1", "--files",
                     str(opt.files), "--per-file", "1000", "--authors", "20000", "--seed", "8"], base)
        else:
            # Two batches of captured files: the old database holds the first.
            db, first, args = "FORUM.12", SECTION + "\n", []
            watched = family(db, False)
            os.makedirs(os.path.join(seed_dir, "one"))
            os.makedirs(os.path.join(seed_dir, "two"))
            run([capture, "bulk", "--dir", os.path.join(seed_dir, "one"), "--section", SECTION,
                 "--files", str(opt.files), "--per-file", "1000", "--authors", "20000", "--seed", "7"], base)
            run([capture, "bulk", "--dir", os.path.join(seed_dir, "two"), "--section", SECTION,
                 "--files", str(opt.files), "--per-file", "1000", "--authors", "20000", "--seed", "8"], base)
            run([program], seed_dir, ("%s\nC\none/*\nQ\n" % SECTION).encode())
        if action == "merge":
            # A second database to merge into the current one.
            other = os.path.join(base, "other")
            os.makedirs(other)
            shutil.copytree(os.path.join(seed_dir, "two"), os.path.join(other, "two"))
            run([program], other, ("%s\nC\ntwo/*\nQ\n" % SECTION).encode())
            shutil.copy(os.path.join(other, "FORUM.12"), os.path.join(seed_dir, "OTHER.12"))
        middle = "0"
        if action == "pack":
            # Marks for the whole first half of message numbers.
            listing = run([os.path.join(tools, "mkdb"), "--print", os.path.join(seed_dir, db)],
                          base).stdout.split()
            middle = listing[5 * (len(listing) // 10)].decode()

        script = (first + {
            "add": "A\nN\n0\ntwo/*\nQ\n",
            "create": "C\ntwo/*\nQ\n",
            "pack": "R\nM0\nM%s\nY\nN\nQ\n" % middle,
            "merge": "M\nY\nOTHER.12\n\nQ\n",
            "merge_y": "M\nY\nOTHER.1\n\nQ\n",
            "merge_n": "M\nN\nNEW.1\nY\nLIST.1\nOTHER.1\n\nQ\n",
        }[action]).encode()
        own = family(db, imported)
        shown = [db, "NEW.1"] if action == "merge_n" else [db]

        old = snapshot(seed_dir, watched)
        ref = os.path.join(base, "ref")
        shutil.copytree(seed_dir, ref)
        start = time.monotonic()
        run([program] + args, ref, script)
        full = time.monotonic() - start
        new = snapshot(ref, watched)
        if imported:
            # Reports of a copy, so that the seed stays as it is.
            before = os.path.join(base, "before")
            shutil.copytree(seed_dir, before)
            expected = {"old": reports(program, before, shown), "new": reports(program, ref, shown)}
            shutil.rmtree(before)

        outcomes = collections.Counter()
        for k in range(opt.kills):
            work = os.path.join(base, "run%d" % k)
            shutil.copytree(seed_dir, work)
            # No core file from SIGQUIT in the work folder.
            p = subprocess.Popen([program] + args, cwd=work, stdin=subprocess.PIPE,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                 preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_CORE, (0, 0)))
            p.stdin.write(script)
            p.stdin.close()
            # Every other kill of an imported set in the run's last fifth, where
            # its files are synced and committed.
            time.sleep(rng.uniform(0.8 * full if imported and k % 2 else 0.0, full * 1.1))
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
            # A report reads the last committed set, which the next run
            # then finishes or keeps.
            early = reports(program, work, shown) if imported else None
            # The next run opens the database, which finishes or drops what
            # the killed run left, and must work normally. A merge into a
            # new file is finished by the next run that opens that file.
            if action == "merge_n" and "{VESKAR}.NEW.1.CMT" in os.listdir(work):
                run([program, "NEW.1"], work, first.encode() + b"Q\n", check=False)
            nxt = run([program] + args, work, first.encode() + b"Q\n", check=False)
            emptied = ("Database file %s not found." % db).encode() in nxt.stdout
            got = snapshot(work, watched)
            late = reports(program, work, shown) if imported else None
            if emptied and action == "create":
                # Killed after the menu answer C emptied the database.
                nxt = run([program] + args, work, first.encode() + b"C\n\nQ\n", check=False)
            if nxt.returncode != 0:
                raise SystemExit("kill %d: the next run failed:\n%s" % (k, nxt.stdout.decode("latin-1")))
            left = sorted(n for n in os.listdir(work) if n.startswith("{VESKAR}.") and not n.endswith(".LCK"))
            if left:
                raise SystemExit("kill %d: after the next run %s remain" % (k, left))
            state = "new" if got == new else "old" if got == old else None
            if state is None and action == "create" and emptied and got[db] in (None, b"") and \
                    dict(got, **{db: None}) == dict(old, **{n: None for n in [db] + own[2:]}):
                # Emptied as a whole: the old userid list, and no names or
                # ids file.
                state = "emptied"
            elif state is None and action == "pack" and all(got[n] == old[n] for n in watched if n != db) \
                    and marked_only(got[db], old[db], int(middle)):
                state = "marked"
            elif state is None and action == "merge_n" and got["NEW.1"] == b"" and \
                    dict(got, **{"NEW.1": None}) == old:
                state = "no output"
            if state is None:
                raise SystemExit("kill %d: the files are neither whole-old nor whole-new (%s)" %
                                 (k, ", ".join("%s %s bytes" % (n, None if got[n] is None else len(got[n]))
                                               for n in watched)))
            if imported:
                # Opening a missing database makes it, empty: with no output
                # of Merge N only the current database's reports are kept.
                if state == "no output":
                    early, late = ({key: v for key, v in r.items() if key[0] == db} for r in (early, late))
                # So an emptied one may be missing until the next run: a
                # report refused there stands for that of the empty one.
                if state == "emptied":
                    early = {key: late[key] if v[0] != 0 else v for key, v in early.items()}
                if early != late:
                    raise SystemExit("kill %d: the reports before the next run differ from those after it" % k)
                if state == "marked" and any(rc != 0 for rc, _ in late.values()):
                    raise SystemExit("kill %d: a report of the marked database failed" % k)
                want = expected.get("new" if state == "new" else "old")
                if state in ("old", "new", "no output") and any(late[key] != want[key] for key in late):
                    raise SystemExit("kill %d: the reports differ from those of the %s files" % (k, state))
            outcomes[state] += 1
            shutil.rmtree(work)
        tally = ", ".join("%d %s" % (outcomes[n], n) for n in sorted(outcomes))
        print("%s, SIG%s: %d kills survived (%s), full run %.2fs" %
              (opt.action, opt.signal, opt.kills, tally, full))
        return 0
    finally:
        shutil.rmtree(base, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
