#!/usr/bin/env python3
"""Fails every file operation of an action in turn (disk full, I/O error,
short write, permission denied) and checks what is left: the run ends with
the matching message and exit status 1, the database and its userid list
are whole-old or whole-new (after the next run has opened them), no work
file is left behind, and the next run works normally. For a database
imported from mail archives its names and ids files belong to the set too,
and the next run's reports are those of the old or the new set.

  fault_matrix.py --faulty PALIMBER_FAULTY --program PALIMBER --tools TOOLS [--scenario NAME]
"""
import argparse
import csv
import io
import os
import shutil
import subprocess
import sys
import tempfile

MESSAGES = {
    "disk-full": b"Disk full",
    "io-error": b"Device I/O error",
    "short-write": b"Disk full",
    "permission": b"Permission denied",
}
KINDS = list(MESSAGES)
OPS = ["open", "read", "write", "sync", "close", "remove", "rename"]

SCENARIOS = {
    # name: (answers, files that must stay whole)
    "create": ("12\nC\n*.CAP\nQ\n", ["FORUM.12", "FORUM12.UID"]),
    "add": ("12\nA\nN\n0\n*.CAP\nQ\n", ["FORUM.12", "FORUM12.UID"]),
    "pack": ("12\nR\nM0\nM6\nY\nN\nQ\n", ["FORUM.12", "FORUM12.UID"]),
    "merge_y": ("12\nM\nY\nOTHER.12\n\nQ\n", ["FORUM.12", "FORUM12.UID", "OTHER.12"]),
    "merge_n": ("12\nM\nN\nNEW.12\nY\nFORUM.12\nOTHER.12\n\nQ\n",
                ["FORUM.12", "FORUM12.UID", "OTHER.12", "NEW.12", "NEW12.UID"]),
    "dump": ("12\nD\nQ\n", ["FORUM.12", "FORUM12.UID"]),
    "stats_file": ("12\nS\nF\nT\nM\n2\n0\nQ\nQ\n", ["FORUM.12", "FORUM12.UID"]),
}
# Imported databases (section 1, opened as LIST.1 and confirmed): their
# database, userid list, names and ids files are one set, and so are NEW.1's.
IMPORTED_SCENARIOS = {
    "imported_merge_y": "Y\nM\nY\nOTHER.1\n\nQ\n",
    "imported_merge_n": "Y\nM\nN\nNEW.1\nY\nLIST.1\nOTHER.1\n\nQ\n",
    "imported_create": "Y\nC\n*.CAP\nQ\n",
    "imported_pack": "Y\nR\nM0\nM%(marked)d\nY\nN\nQ\n",
}
# Where a scenario runs: the dialogue's arguments, the answer to its first
# question, the database, Merge N's output, the last number Remove marks.
CAPTURED = dict(args=[], first="12\n", db="FORUM.12", new="NEW.12", imported=False, marked=6)
IMPORTED = dict(args=["LIST.1"], first="Y\n", db="LIST.1", new="NEW.1", imported=True)
# What the next run's reports of an imported database must agree on.
REPORTS = [["totals"], ["userids", "--names", "--format", "csv"]]
# Commands: (arguments, files that must stay as they were). A report is
# written as it is made, in several writes here, under a new name that
# takes the output's only once it is whole.
COMMANDS = {
    "report_file": (["report", "BIG.12", "userids", "-o", "OUT.TXT"], ["BIG.12", "BIG12.UID", "OUT.TXT"]),
}


def setup(folder, tools):
    cap = os.path.join(tools, "make_capture")
    mkdb = os.path.join(tools, "mkdb")
    subprocess.run([cap, "type3", os.path.join(folder, "A.CAP"), "--section", "12",
                    "--header", "1996-01-08",
                    "--msg", "5,1996-01-05,9,12345,6789", "--msg", "7,1996-01-06,14,1,1",
                    "--msg", "9,1996-01-08,23,12345,6789"], check=True)
    subprocess.run([cap, "type2", os.path.join(folder, "B.CAP"), "--section", "12",
                    "--header", "1996-03-01", "--msg", "12,1996-03-01,10,100000,1"], check=True)
    listing = "".join("%d 199601%02d %d %d,1\n" % (n, 1 + n % 28, n % 24, n % 5) for n in range(1, 40))
    subprocess.run([mkdb, os.path.join(folder, "FORUM.12"), "--uid", os.path.join(folder, "FORUM12.UID")],
                   input=listing.encode(), check=True)
    other = "".join("%d 199602%02d %d %d,2\n" % (n, 1 + n % 28, n % 24, n % 7) for n in range(30, 60))
    subprocess.run([mkdb, os.path.join(folder, "OTHER.12")], input=other.encode(), check=True)
    big = "".join("%d 1996%02d%02d %d %d,1\n" % (n, 1 + n // 20 // 28, 1 + n // 20 % 28, n % 24, 1 + n % 3000)
                  for n in range(1, 6001))
    subprocess.run([mkdb, os.path.join(folder, "BIG.12"), "--uid", os.path.join(folder, "BIG12.UID")],
                   input=big.encode(), check=True)
    with open(os.path.join(folder, "OUT.TXT"), "w") as f:
        f.write("an older report\n")


def family(db, imported):
    """The files of a database's set: FORUM.12 -> FORUM12.UID, and for an
    imported one its names and ids files."""
    stem, section = db.split(".")
    beside = stem[:6] + section
    return [db, beside + ".UID"] + ([beside + ".NAM", beside + ".IDS"] if imported else [])


def setup_imported(folder, archives, tools, program):
    """LIST.1 and OTHER.1 imported from archives of overlapping authors,
    and captured files of section 1 for Create. Returns the number up to
    which Remove marks: most of LIST.1, so that authors drop out too."""
    mbox, mkdb = os.path.join(tools, "make_mbox"), os.path.join(tools, "mkdb")
    for db, seed in (("LIST.1", "3"), ("OTHER.1", "4")):
        arc = os.path.join(archives, db + ".mbox")
        subprocess.run([mbox, "--messages", "300", "--authors", "20", "--seed", seed, "--out", arc], check=True)
        subprocess.run([program, "import", db, arc], cwd=folder,
                       stdout=subprocess.DEVNULL, check=True)
    cap = os.path.join(tools, "make_capture")
    subprocess.run([cap, "type3", os.path.join(folder, "A.CAP"), "--section", "1", "--header", "1996-01-08",
                    "--msg", "5,1996-01-05,9,12345,6789", "--msg", "9,1996-01-08,23,1,1"], check=True)
    subprocess.run([cap, "type2", os.path.join(folder, "B.CAP"), "--section", "1",
                    "--header", "1996-03-01", "--msg", "12,1996-03-01,10,100000,1"], check=True)
    listing = subprocess.run([mkdb, "--print", os.path.join(folder, "LIST.1")], stdout=subprocess.PIPE,
                             check=True).stdout.decode()
    numbers = [int(line.split()[0]) for line in listing.splitlines()]
    return numbers[len(numbers) * 9 // 10]


def reports(program, folder, dbs):
    """{(database, report): (status, output)}"""
    out = {}
    for db in dbs:
        for rep in REPORTS:
            r = subprocess.run([program, "report", db] + rep, cwd=folder,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
            out[db, rep[0]] = (r.returncode, r.stdout)
    return out


def by_author(program, folder, db):
    """The totals and the (name, messages) rows of a database, whatever
    userid numbers the authors have."""
    got = reports(program, folder, [db])
    rows = csv.reader(io.StringIO(got[db, "userids"][1].decode()))
    return got[db, "totals"], sorted(tuple(row[1:]) for row in rows)


def imported_reference_agrees(name, program, base, archives):
    """The run without faults against the archives: a merge holds what
    importing both archives makes; a packed database takes back just what
    it removed when its archive is imported again; Create leaves a database
    of captured files, without names or ids."""
    ref, before = os.path.join(base, name + "-ref"), os.path.join(base, name + "-old")
    arcs = [os.path.join(archives, db + ".mbox") for db in ("LIST.1", "OTHER.1")]
    if name == "imported_create":
        return not any(os.path.exists(os.path.join(ref, n)) for n in ("LIST1.NAM", "LIST1.IDS"))
    if name == "imported_pack":
        again = os.path.join(base, name + "-again")
        shutil.copytree(ref, again)
        subprocess.run([program, "import", "LIST.1", arcs[0]], cwd=again, stdout=subprocess.DEVNULL, check=True)
        return by_author(program, again, "LIST.1") == by_author(program, before, "LIST.1")
    both = os.path.join(base, name + "-both")
    os.makedirs(both)
    subprocess.run([program, "import", "BOTH.1"] + arcs, cwd=both, stdout=subprocess.DEVNULL, check=True)
    into = "NEW.1" if name == "imported_merge_n" else "LIST.1"
    return by_author(program, ref, into) == by_author(program, both, "BOTH.1")


def marked_only(got, old, last_marked):
    """`old` with some records numbered up to last_marked carrying the
    removal mark (userid 0): what a Remove leaves before its pack."""
    if got is None or old is None or len(got) != len(old):
        return False
    for off in range(0, len(old) - len(old) % 11, 11):
        a, b = old[off:off + 11], got[off:off + 11]
        number = int.from_bytes(a[0:4], "little", signed=True)
        if a != b and (b[0:7] != a[0:7] or b[7:11] != b"\0\0\0\0" or number > last_marked):
            return False
    return True


def files(folder, names):
    out = {}
    for n in names:
        p = os.path.join(folder, n)
        out[n] = open(p, "rb").read() if os.path.exists(p) else None
    return out


def leftovers(folder):
    return sorted(n for n in os.listdir(folder) if n.startswith("{VESKAR}.") and not n.endswith(".LCK"))


def each_fault(name, pristine, base, run, check, problems):
    """Every planned fault in turn (each operation and kind, its n-th time
    until it no longer fires), each in a fresh copy of the pristine folder:
    run(work, env) runs the program there, check(where, kind, r, work)
    judges a run the fault hit. Returns how many fired."""
    injected = 0
    for op in OPS:
        for kind in KINDS:
            n = 1
            while True:
                work = os.path.join(base, "w")
                shutil.rmtree(work, ignore_errors=True)
                shutil.copytree(pristine, work)
                count = os.path.join(base, "count")
                env = dict(os.environ, PALIMBER_FAULT="%s:%d:%s" % (op, n, kind), PALIMBER_FAULT_COUNT=count)
                r = run(work, env)
                fired = open(count).read().split()[1] == "1"
                where = "%s %s:%d:%s" % (name, op, n, kind)
                if not fired:
                    if r.returncode != 0:
                        problems.append("%s: failed without a fault" % where)
                    break
                injected += 1
                check(where, kind, r, work)
                n += 1
    return injected


def run_command(name, faulty, program, pristine, base, problems):
    """Each file operation of a command failed in turn: status 1, the
    failure on standard error, its files as they were, nothing left. A
    fault after the output is in place (the close or the removal of the
    journal that named its new file) is no failure: status 0, the whole
    output, and the next run removes what is left."""
    args, watched = COMMANDS[name]
    old = files(pristine, watched)
    # Without a fault, the whole report under the output's name.
    work = os.path.join(base, "w")
    shutil.rmtree(work, ignore_errors=True)
    shutil.copytree(pristine, work)
    r = subprocess.run([program] + args, cwd=work, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE)
    whole = files(work, watched)
    got = whole["OUT.TXT"] or b""
    if r.returncode != 0 or got.count(b"\n") < 3000:
        problems.append("%s: the run without faults wrote %d lines" % (name, got.count(b"\n")))

    def run(work, env):
        return subprocess.run([faulty] + args, cwd=work, env=env, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)

    def check(where, kind, r, work):
        op, n = where.split()[1].split(":")[:2]
        counted = int(open(os.path.join(base, "count")).read().split()[0])
        if r.returncode == 0 and not r.stderr:
            # Only the last close or removal of the run comes after the
            # output is in place.
            if op not in ("close", "remove") or int(n) != counted:
                problems.append("%s: status 0 although the fault came before the output was whole" % where)
            if files(work, watched) != whole:
                problems.append("%s: status 0 without the whole output" % where)
            subprocess.run([program] + args, cwd=work, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                           check=True)
            if leftovers(work):
                problems.append("%s: the next run left %s" % (where, leftovers(work)))
            return
        last = r.stderr.rstrip(b"\n").split(b"\n")[-1]
        if r.returncode != 1 or not last.startswith(b"palimber: " + MESSAGES[kind]):
            problems.append("%s: status %d, last line %r" % (where, r.returncode, last))
        if files(work, watched) != old:
            problems.append("%s: changed %s" % (where, watched))
        if leftovers(work):
            problems.append("%s: left %s" % (where, leftovers(work)))

    injected = each_fault(name, pristine, base, run, check, problems)
    print("%s: %d failures injected and survived" % (name, injected))
    return injected


def run_dialogue(name, answers, watched, target, faulty, program, pristine, base, problems):
    """Each file operation of a dialogue's action failed in turn: status 1
    and the message, then after the next run the files whole-old or
    whole-new (or a state the action leaves by request), and for an imported
    database the next run's reports those of the matching state."""
    action = name.replace("imported_", "")
    db, out = target["db"], target["new"]
    own, out_set = family(db, target["imported"]), family(out, target["imported"])
    ref = os.path.join(base, name + "-ref")
    shutil.copytree(pristine, ref)
    r = subprocess.run([program] + target["args"], cwd=ref, input=answers.encode(), stdout=subprocess.PIPE)
    if r.returncode != 0:
        problems.append("%s: the run without faults failed" % name)
        return 0
    old, new = files(pristine, watched), files(ref, watched)
    shown = [db, out] if action == "merge_n" else [db]
    expected = {}
    if target["imported"]:
        # Reports of a copy: the pristine folder stays as it is.
        before = os.path.join(base, name + "-old")
        shutil.copytree(pristine, before)
        expected = {"old": reports(program, before, shown), "new": reports(program, ref, shown)}

    def run(work, env):
        return subprocess.run([faulty] + target["args"], cwd=work, input=answers.encode(), env=env,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)

    def check(where, kind, r, work):
        last = r.stdout.rstrip(b"\n").split(b"\n")[-1]
        if r.returncode != 1 or not last.startswith(MESSAGES[kind]):
            problems.append("%s: status %d, last line %r" % (where, r.returncode, last))
        if leftovers(work) and not any(l.endswith(".CMT") for l in leftovers(work)):
            problems.append("%s: left %s" % (where, leftovers(work)))
        # The next run opens the database and finishes or drops a
        # committed rebuild; it must work normally. A commit record
        # belongs to one database: a merge into a new file is finished
        # by the next run that opens that file.
        if "{VESKAR}.%s.CMT" % out in leftovers(work):
            subprocess.run([program, out], cwd=work, input=b"Y\nQ\n",
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        nxt = subprocess.run([program] + target["args"], cwd=work, input=(target["first"] + "Q\n").encode(),
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        got = files(work, watched)
        emptied = ("Database file %s not found." % db).encode() in nxt.stdout
        if emptied:
            # Create empties the database at the menu answer, by request
            # (for an imported one through a commit, which the next run may
            # have finished); the next run is offered the creation.
            nxt = subprocess.run([program] + target["args"], cwd=work,
                                 input=(target["first"] + "C\n\nQ\n").encode(),
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        if nxt.returncode != 0:
            problems.append("%s: the next run failed" % where)
        others_old = lambda skip: all(got[k] == old[k] for k in watched if k not in skip)
        state = "old" if got == old else "new" if got == new else None
        if action == "pack" and state is None and others_old([db]) and \
                marked_only(got[db], old[db], target["marked"]):
            # Marked before the pack, with the old userid list (and names
            # and ids).
            state = "marked"
        if action == "create" and emptied and others_old(own) and got[db] in (None, b"") \
                and got[own[1]] == old[own[1]] and all(got[k] is None for k in own[2:]):
            # Emptied as a whole: for an imported database no names or ids
            # file stays beside it.
            state = "emptied"
        if action == "merge_n" and state is None and others_old(out_set) \
                and got[out] in (None, b"") and all(got[k] is None for k in out_set[1:]):
            # A failure before the commit leaves no new file or an empty one.
            state = "no output"
        if state is None:
            problems.append("%s: files neither whole-old nor whole-new" % where)
        if leftovers(work):
            problems.append("%s: after the next run %s remain" % (where, leftovers(work)))
        if expected and state in ("old", "new", "no output"):
            want = expected["new" if state == "new" else "old"]
            got_reports = reports(program, work, [db] if state == "no output" else shown)
            if any(got_reports[k] != want[k] for k in got_reports):
                problems.append("%s: the reports differ from those of the %s files" % (where, state))
        elif expected and state == "marked":
            if any(rc != 0 for rc, _ in reports(program, work, [db]).values()):
                problems.append("%s: a report of the marked database failed" % where)

    injected = each_fault(name, pristine, base, run, check, problems)
    print("%s: %d failures injected and survived" % (name, injected))
    return injected


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--faulty", required=True)
    ap.add_argument("--program", required=True)
    ap.add_argument("--tools", required=True)
    ap.add_argument("--scenario", action="append")
    opt = ap.parse_args()
    faulty, program, tools = (os.path.abspath(p) for p in (opt.faulty, opt.program, opt.tools))
    base = tempfile.mkdtemp(prefix="palimber-fault-")
    total_injected = 0
    problems = []
    try:
        pristine = os.path.join(base, "pristine")
        os.makedirs(pristine)
        setup(pristine, tools)
        names = opt.scenario or sorted(SCENARIOS) + sorted(IMPORTED_SCENARIOS) + sorted(COMMANDS)
        if any(n in IMPORTED_SCENARIOS for n in names):
            imported, archives = os.path.join(base, "imported"), os.path.join(base, "archives")
            os.makedirs(imported)
            os.makedirs(archives)
            IMPORTED["marked"] = setup_imported(imported, archives, tools, program)
        for name in names:
            if name in COMMANDS:
                total_injected += run_command(name, faulty, program, pristine, base, problems)
            elif name in IMPORTED_SCENARIOS:
                answers = IMPORTED_SCENARIOS[name] % IMPORTED
                watched = family("LIST.1", True) + family("OTHER.1", True) + family("NEW.1", True)
                total_injected += run_dialogue(name, answers, watched, IMPORTED, faulty, program,
                                               imported, base, problems)
                if not imported_reference_agrees(name, program, base, archives):
                    problems.append("%s: the run without faults disagrees with the archives" % name)
            else:
                answers, watched = SCENARIOS[name]
                total_injected += run_dialogue(name, answers, watched, CAPTURED, faulty, program,
                                               pristine, base, problems)
    finally:
        shutil.rmtree(base, ignore_errors=True)
    if problems:
        print("\n".join(problems[:50]))
        print("%d problems" % len(problems))
        return 1
    print("%d failures injected in all" % total_injected)
    return 0


if __name__ == "__main__":
    sys.exit(main())
