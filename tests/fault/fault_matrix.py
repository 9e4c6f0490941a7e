#!/usr/bin/env python3
"""Fails every file operation of an action in turn (disk full, I/O error,
short write, permission denied) and checks what is left: the run ends with
the matching message and exit status 1, the database and its userid list
are whole-old or whole-new (after the next run has opened them), no work
file is left behind, and the next run works normally.

  fault_matrix.py --faulty PALIMBER_FAULTY --program PALIMBER --tools TOOLS [--scenario NAME]
"""
import argparse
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
    failure on standard error, its files as they were, nothing left."""
    args, watched = COMMANDS[name]
    old = files(pristine, watched)

    def run(work, env):
        return subprocess.run([faulty] + args, cwd=work, env=env, stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)

    def check(where, kind, r, work):
        last = r.stderr.rstrip(b"\n").split(b"\n")[-1]
        if r.returncode != 1 or not last.startswith(b"palimber: " + MESSAGES[kind]):
            problems.append("%s: status %d, last line %r" % (where, r.returncode, last))
        if files(work, watched) != old:
            problems.append("%s: changed %s" % (where, watched))
        if leftovers(work):
            problems.append("%s: left %s" % (where, leftovers(work)))

    injected = each_fault(name, pristine, base, run, check, problems)
    # And without a fault, the whole report under the output's name.
    work = os.path.join(base, "w")
    shutil.rmtree(work, ignore_errors=True)
    shutil.copytree(pristine, work)
    r = subprocess.run([program] + args, cwd=work, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE)
    got = files(work, ["OUT.TXT"])["OUT.TXT"] or b""
    if r.returncode != 0 or got.count(b"\n") < 3000:
        problems.append("%s: the run without faults wrote %d lines" % (name, got.count(b"\n")))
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
        for name in opt.scenario or sorted(SCENARIOS) + sorted(COMMANDS):
            if name in COMMANDS:
                total_injected += run_command(name, faulty, program, pristine, base, problems)
                continue
            answers, watched = SCENARIOS[name]
            ref = os.path.join(base, name + "-ref")
            shutil.copytree(pristine, ref)
            r = subprocess.run([program], cwd=ref, input=answers.encode(), stdout=subprocess.PIPE)
            if r.returncode != 0:
                problems.append("%s: the run without faults failed" % name)
                continue
            old, new = files(pristine, watched), files(ref, watched)

            def run(work, env):
                return subprocess.run([faulty], cwd=work, input=answers.encode(), env=env,
                                      stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)

            def check(where, kind, r, work):
                last = r.stdout.rstrip(b"\n").split(b"\n")[-1]
                if r.returncode != 1 or not last.startswith(MESSAGES[kind]):
                    problems.append("%s: status %d, last line %r" % (where, r.returncode, last))
                if leftovers(work) and not any(l.endswith(".CMT") for l in leftovers(work)):
                    problems.append("%s: left %s" % (where, leftovers(work)))
                # The next run opens the database and finishes or drops a
                # committed rebuild; it must work normally. A commit record
                # belongs to one database: a merge into NEW.12 is finished
                # by the next run that opens NEW.12.
                pending = any(n.endswith(".CMT") for n in leftovers(work))
                if "{VESKAR}.NEW.12.CMT" in leftovers(work):
                    subprocess.run([program, "NEW.12"], cwd=work, input=b"Y\nQ\n",
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                    pending = any(n.endswith(".CMT") for n in leftovers(work))
                emptied = not pending and not files(work, ["FORUM.12"])["FORUM.12"]
                if emptied:
                    # Create empties the database at the menu answer, by
                    # request; the next run is offered the creation.
                    got = files(work, watched)
                    nxt = subprocess.run([program], cwd=work, input=b"12\nC\n\nQ\n",
                                         stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                else:
                    nxt = subprocess.run([program], cwd=work, input=b"12\nQ\n",
                                         stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                    got = files(work, watched)
                if nxt.returncode != 0:
                    problems.append("%s: the next run failed" % where)
                ok = got == old or got == new
                if name == "pack" and not ok:
                    ok = got["FORUM12.UID"] == old["FORUM12.UID"] and \
                        marked_only(got["FORUM.12"], old["FORUM.12"], 6)
                if name == "create" and emptied:
                    ok = got["FORUM.12"] in (None, b"") and got["FORUM12.UID"] == old["FORUM12.UID"]
                if name == "merge_n" and not ok:
                    # NEW.12 does not exist before the merge; a failure before
                    # its commit leaves no NEW.12 or an empty one.
                    base_ok = {k: v for k, v in got.items() if k not in ("NEW.12", "NEW12.UID")}
                    ok = base_ok == {k: v for k, v in old.items() if k not in ("NEW.12", "NEW12.UID")} \
                        and got.get("NEW.12") in (None, b"") and got.get("NEW12.UID") in (None,)
                if not ok:
                    problems.append("%s: files neither whole-old nor whole-new" % where)
                if leftovers(work):
                    problems.append("%s: after the next run %s remain" % (where, leftovers(work)))

            injected = each_fault(name, pristine, base, run, check, problems)
            total_injected += injected
            print("%s: %d failures injected and survived" % (name, injected))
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
