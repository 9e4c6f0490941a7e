#!/usr/bin/env python3
"""The program in a folder it shares with other users and other runs:
files it did not make, records from elsewhere, symbolic links, two runs at
once, read-only files and folders, signals during a printed report.

  shared_folder_test.py --program P --tools T --case NAME
"""
import argparse
import os
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time

PROGRAM = TOOLS = None


def mkdb(folder, name, listing, uid=None):
    cmd = [os.path.join(TOOLS, "mkdb"), os.path.join(folder, name)]
    if uid:
        cmd += ["--uid", os.path.join(folder, uid)]
    subprocess.run(cmd, input=listing.encode(), check=True)


def capture(folder, name, msgs, header="1996-01-08"):
    cmd = [os.path.join(TOOLS, "make_capture"), "type3", os.path.join(folder, name),
           "--section", "12", "--header", header]
    for m in msgs:
        cmd += ["--msg", m]
    subprocess.run(cmd, check=True)


def run(args, cwd, answers, env=None):
    return subprocess.run([PROGRAM] + args, cwd=cwd, input=answers.encode(), env=env,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def program_files(folder):
    """What the program may leave: nothing but its lock files."""
    return sorted(n for n in os.listdir(folder)
                  if n.startswith("{VESKAR}.") and not n.endswith(".LCK"))


def expect(cond, what):
    if not cond:
        raise AssertionError(what)


def case_foreign_family_files(work):
    # Files named as an older program's copies of a database would be: they
    # may hold the only copy of something.
    foreign = {"{VESKAR}.0": b"zero", "{VESKAR}.00": b"double zero",
               "{VESKAR}.1": b"one", "{VESKAR}.2": b"two"}
    for n, data in foreign.items():
        with open(os.path.join(work, n), "wb") as f:
            f.write(data)
    mkdb(work, "FORUM.12", "5 19960105 9 1,1\n6 19960106 10 2,2\n", "FORUM12.UID")
    mkdb(work, "OTHER.12", "7 19960107 11 3,3\n")
    capture(work, "A.CAP", ["8,1996-01-08,12,4,4"])
    r = run([], work, "12\nM\nY\nOTHER.12\n\nR\nM5\nM0\nY\nN\nA\nN\n0\nA.CAP\nC\nA.CAP\nQ\n")
    expect(r.returncode == 0, "the run failed: %r" % r.stdout[-300:])
    for n, data in foreign.items():
        expect(read(os.path.join(work, n)) == data, "%s was changed" % n)
    expect(sorted(set(program_files(work)) - set(foreign)) == [],
           "files of the run left: %s" % program_files(work))
    # A start with them there removes none of them either.
    run([], work, "12\nQ\n")
    for n, data in foreign.items():
        expect(read(os.path.join(work, n)) == data, "%s was changed at start-up" % n)


def commit_record(lines, committed=True):
    def counted(s):
        return "%d:%s" % (len(s), s)
    out = "PALIMBER COMMIT 2\n"
    for role, target, temp in lines:
        out += "NEW %s %s %s\n" % (counted(role), counted(target), counted(temp))
    if committed:
        out += "COMMIT\n"
    return out.encode()


def case_record_from_another_folder(work):
    # A rebuild of ../db/FORUM.12 started in w1 and killed after its commit
    # point; the next start is from w2/sub with the absolute name.
    db = os.path.join(work, "db")
    os.makedirs(db)
    os.makedirs(os.path.join(work, "w1"))
    os.makedirs(os.path.join(work, "w2", "sub"))
    mkdb(db, "FORUM.12", "5 19960105 9 1,1\n", "FORUM12.UID")
    mkdb(db, "{VESKAR}.AAAAAAAA.NDB", "5 19960105 9 1,1\n6 19960106 10 2,2\n",
         "{VESKAR}.BBBBBBBB.NUI")
    with open(os.path.join(db, "{VESKAR}.FORUM.12.CMT"), "wb") as f:
        f.write(commit_record([("DB", "FORUM.12", "{VESKAR}.AAAAAAAA.NDB"),
                               ("UID", "FORUM12.UID", "{VESKAR}.BBBBBBBB.NUI")]))
    r = run([os.path.join(db, "FORUM.12")], os.path.join(work, "w2", "sub"), "Y\nQ\n")
    expect(r.returncode == 0 and r.stderr == b"", "the run failed: %r %r" % (r.stdout, r.stderr))
    listing = subprocess.run([os.path.join(TOOLS, "mkdb"), "--print", os.path.join(db, "FORUM.12")],
                             stdout=subprocess.PIPE, check=True).stdout
    expect(listing.count(b"\n") == 2, "the added message is lost: %r" % listing)
    expect(program_files(db) == [], "left: %s" % program_files(db))


def case_planted_records(work):
    # Records that would make the program replace files of somebody else's.
    os.makedirs(os.path.join(work, "elsewhere"))
    victim = os.path.join(work, "elsewhere", "victim")
    with open(victim, "wb") as f:
        f.write(b"precious")
    mkdb(work, "FORUM.12", "5 19960105 9 1,1\n", "FORUM12.UID")
    before = read(os.path.join(work, "FORUM.12"))
    with open(os.path.join(work, "{VESKAR}.AAAAAAAA.NDB"), "wb") as f:
        f.write(b"planted")
    with open(os.path.join(work, "MINE"), "wb") as f:
        f.write(b"mine")
    for lines in ([("DB", "elsewhere/victim", "{VESKAR}.AAAAAAAA.NDB")],
                  [("DB", "../elsewhere/victim", "{VESKAR}.AAAAAAAA.NDB")],
                  [("DB", "FORUM.12", "MINE")],
                  [("DB", "FORUM.12", "{VESKAR}.AAAAAAAA.NDB"),
                   ("UID", "FORUM12.UID", "{VESKAR}.MISSING.NUI")]):
        with open(os.path.join(work, "{VESKAR}.FORUM.12.CMT"), "wb") as f:
            f.write(commit_record(lines))
        r = run([], work, "12\nS\nS\nT\nQ\nQ\n")
        expect(r.returncode == 0, "the run failed: %r" % r.stdout[-300:])
        expect(b"not applied" in r.stderr, "not reported: %r" % r.stderr)
        expect(read(victim) == b"precious", "the victim was replaced")
        expect(read(os.path.join(work, "MINE")) == b"mine", "MINE was used")
        expect(read(os.path.join(work, "FORUM.12")) == before, "the database was replaced")
        expect(os.path.exists(os.path.join(work, "{VESKAR}.FORUM.12.CMT")), "the record went")


def case_links_at_program_names(work):
    outside = os.path.join(work, "outside")
    os.makedirs(outside)
    os.makedirs(os.path.join(work, "w"))
    w = os.path.join(work, "w")
    mkdb(w, "FORUM.12", "5 19960105 9 1,1\n", "FORUM12.UID")
    capture(w, "A.CAP", ["8,1996-01-08,12,4,4"])
    with open(os.path.join(outside, "kept"), "wb") as f:
        f.write(b"kept")
    # A link where the first work file would go, to a file and to nothing.
    os.symlink(os.path.join(outside, "kept"), os.path.join(w, "{VESKAR}.1"))
    os.symlink(os.path.join(outside, "made"), os.path.join(w, "{VESKAR}.2"))
    r = run([], w, "12\nA\nN\n0\nA.CAP\nC\nA.CAP\nQ\n")
    expect(r.returncode == 0, "the run failed: %r" % r.stdout[-300:])
    expect(read(os.path.join(outside, "kept")) == b"kept", "written through a link")
    expect(not os.path.exists(os.path.join(outside, "made")), "a file made through a link")
    expect(os.path.islink(os.path.join(w, "{VESKAR}.1")), "the link went")
    expect(not os.path.islink(os.path.join(w, "FORUM.12")), "the database became a link")
    # A link at the commit record's name is never followed: the rebuild is
    # refused and nothing outside changes.
    os.symlink(os.path.join(outside, "kept"), os.path.join(w, "{VESKAR}.FORUM.12.CMT"))
    r = run([], w, "12\nA\nN\n0\nA.CAP\nQ\n")
    expect(r.returncode == 1, "a rebuild went on beside a linked record: %r" % r.stdout[-300:])
    expect(read(os.path.join(outside, "kept")) == b"kept", "written through the record's link")


def case_database_through_a_link(work):
    real = os.path.join(work, "disk")
    w = os.path.join(work, "w")
    os.makedirs(real)
    os.makedirs(w)
    mkdb(real, "FORUM.12", "5 19960105 9 1,1\n6 19960106 10 2,2\n", "FORUM12.UID")
    os.symlink(os.path.join(real, "FORUM.12"), os.path.join(w, "FORUM.12"))
    os.symlink(os.path.join(real, "FORUM12.UID"), os.path.join(w, "FORUM12.UID"))
    r = run([], w, "12\nR\nM5\nM0\nY\nN\nQ\n")
    expect(r.returncode == 0, "the run failed: %r" % r.stdout[-300:])
    for n in ("FORUM.12", "FORUM12.UID"):
        expect(os.path.islink(os.path.join(w, n)), "%s is no longer a link" % n)
    listing = subprocess.run([os.path.join(TOOLS, "mkdb"), "--print", os.path.join(real, "FORUM.12")],
                             stdout=subprocess.PIPE, check=True).stdout
    expect(listing.startswith(b"6 ") and listing.count(b"\n") == 1, "the real file: %r" % listing)
    expect(os.path.getsize(os.path.join(real, "FORUM12.UID")) == 4, "the real list")
    expect(program_files(real) == [] and program_files(w) == [], "left behind")


class Dialogue:
    """A run held at a prompt, answered line by line."""

    def __init__(self, cwd, args=()):
        self.p = subprocess.Popen([PROGRAM] + list(args), cwd=cwd, stdin=subprocess.PIPE,
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        os.set_blocking(self.p.stdout.fileno(), False)
        self.out = b""

    def answer(self, line):
        self.p.stdin.write(line.encode() + b"\n")
        self.p.stdin.flush()

    def wait_for(self, text, timeout=20):
        end = time.monotonic() + timeout
        while text.encode() not in self.out:
            chunk = self.p.stdout.read()
            if chunk:
                self.out += chunk
            elif self.p.poll() is not None or time.monotonic() > end:
                raise AssertionError("no %r in %r" % (text, self.out[-400:]))
            else:
                time.sleep(0.02)

    def finish(self, lines):
        rest, err = self.p.communicate(("".join(l + "\n" for l in lines)).encode(), timeout=60)
        self.out += rest or b""
        return self.p.returncode, err


def case_two_runs(work):
    mkdb(work, "FORUM.13", "5 19960105 9 1,1\n", "FORUM13.UID")
    for k in range(3):
        capture(work, "C%d.CAP" % k, ["%d,1996-01-0%d,10,%d,1" % (100 + k, k + 1, k + 1)])
    # A Create of FORUM.12 held at its file question, its first work file
    # made; meanwhile a run on FORUM.13 in the same folder starts and ends.
    a = Dialogue(work)
    a.answer("12")
    a.wait_for("Type C to create")
    b = run([], work, "12\nQ\n")
    expect(b.returncode == 1 and b"Database FORUM.12 is in use by another run." in b.stdout,
           "a second run on the same database: %r" % b.stdout)
    a.answer("C")
    a.wait_for("Enter the input file specification")
    def files():
        return sorted(n for n in os.listdir(work) if not n.endswith(".LCK"))
    before = files()
    other = run([], work, "13\nS\nS\nT\nQ\nQ\n")
    expect(other.returncode == 0, "a run on another database: %r" % other.stdout)
    expect(files() == before, "the other run changed the folder: %s / %s" % (before, files()))
    status, _ = a.finish(["C*.CAP", "Q"])
    expect(status == 0 and b"Total: 3 messages" in a.out, "the Create lost messages: %r" % a.out[-300:])
    expect(program_files(work) == [], "left: %s" % program_files(work))
    # An empty database held at the creation question is never removed by
    # another start, and the database is not changed under a run that has it
    # open.
    a = Dialogue(work)
    a.answer("12")
    a.wait_for("Enter action")
    started = time.monotonic()
    b = run([], work, "12\nR\nM0\nM999\nY\nN\nQ\n")
    expect(b.returncode == 1 and b"is in use by another run." in b.stdout, "%r" % b.stdout)
    expect(time.monotonic() - started < 20, "waited too long")
    status, _ = a.finish(["S", "S", "T", "Q", "Q"])
    expect(status == 0 and b"Total messages: 3" in a.out, "%r" % a.out[-300:])


def make_read_only(work, folder):
    """Makes the folder and its files read-only for this process: by the
    permissions for a user, by a read-only mount for root. False when
    neither is possible here."""
    if os.geteuid() != 0:
        for n in os.listdir(folder):
            os.chmod(os.path.join(folder, n), 0o444)
        os.chmod(folder, 0o555)
        return True
    if shutil.which("mount") is None:
        return False
    staged = folder + ".staged"
    os.rename(folder, staged)
    os.makedirs(folder)
    if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=4m", "tmpfs", folder]).returncode != 0:
        return False
    for n in os.listdir(staged):
        shutil.copy(os.path.join(staged, n), os.path.join(folder, n))
    return subprocess.run(["mount", "-o", "remount,ro", folder]).returncode == 0


def case_read_only(work):
    ro = os.path.join(work, "archive")
    w = os.path.join(work, "w")
    os.makedirs(ro)
    os.makedirs(w)
    mkdb(ro, "FORUM.12", "5 19960105 9 1,1\n6 19960106 10 2,2\n", "FORUM12.UID")
    if not make_read_only(work, ro):
        print("no way to make a folder read-only here: skipped")
        return 77
    try:
        db = os.path.join(ro, "FORUM.12")
        r = run([db], w, "Y\nS\nF\nT\nM\n2\n0\nQ\nD\nQ\n")
        expect(r.returncode == 0, "reading failed: %r" % r.stdout[-400:])
        expect(b"Total messages: 2" in read(os.path.join(w, "STATS.12")), "no totals")
        expect(read(os.path.join(w, "DUMP.12")).count(b"\r\n") == 6, "no dump")
        # A change is refused with the message of a refused write.
        r = run([db], w, "Y\nR\nM5\nM0\nY\nN\nQ\n")
        expect(r.returncode == 1 and b"Permission denied" in r.stdout, "%r" % r.stdout[-300:])
    finally:
        if os.geteuid() == 0:
            subprocess.run(["umount", ro])
        else:
            os.chmod(ro, 0o755)
    return 0


def case_printer_cancelled_by_signal(work):
    mkdb(work, "FORUM.12", "5 19960105 9 1,1\n", "FORUM12.UID")
    bin_dir = os.path.join(work, "bin")
    os.makedirs(bin_dir)
    # Like a spooler, the stand-in keeps what it is given only once its input
    # has ended; stopped before that it leaves nothing.
    with open(os.path.join(bin_dir, "lpr"), "w") as f:
        f.write("#!/bin/sh\nexec 2>/dev/null\nt=${TMPDIR:-/tmp}/lpr-stand-in.$$\n"
                "trap 'rm -f \"$t\"; exit 143' TERM\ncat > \"$t\"\nmv \"$t\" printed\n")
    os.chmod(os.path.join(bin_dir, "lpr"), 0o755)
    env = dict(os.environ, PATH=bin_dir + os.pathsep + os.environ.get("PATH", ""))
    for sig in (signal.SIGTERM, signal.SIGHUP):
        p = subprocess.Popen([PROGRAM], cwd=work, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, env=env)
        os.set_blocking(p.stdout.fileno(), False)
        p.stdin.write(b"12\nS\nP\nT\n")
        p.stdin.flush()
        out = b""
        end = time.monotonic() + 20
        while b"TMUQ: T" not in out or out.count(b"TMUQ:") < 2:
            chunk = p.stdout.read()
            out += chunk or b""
            if time.monotonic() > end:
                raise AssertionError("no second prompt: %r" % out)
            time.sleep(0.02)
        p.send_signal(sig)
        p.wait(timeout=20)
        time.sleep(0.3)
        expect(not os.path.exists(os.path.join(work, "printed")),
               "a half report was printed after %s" % sig.name)
        expect(p.returncode == -sig, "status %s after %s" % (p.returncode, sig.name))
    return 0


CASES = {n[5:]: f for n, f in globals().items() if n.startswith("case_")}


def main():
    global PROGRAM, TOOLS
    ap = argparse.ArgumentParser()
    ap.add_argument("--program", required=True)
    ap.add_argument("--tools", required=True)
    ap.add_argument("--case", required=True, choices=sorted(CASES))
    opt = ap.parse_args()
    PROGRAM = os.path.abspath(opt.program)
    TOOLS = os.path.abspath(opt.tools)
    work = tempfile.mkdtemp(prefix="palimber-shared-")
    try:
        status = CASES[opt.case](work) or 0
    except AssertionError as e:
        print("FAILED: %s" % e)
        status = 1
    finally:
        subprocess.run(["chmod", "-R", "u+w", work], stderr=subprocess.DEVNULL)
        shutil.rmtree(work, ignore_errors=True)
    if status == 0:
        print("%s: passed" % opt.case)
    return status


if __name__ == "__main__":
    sys.exit(main())
