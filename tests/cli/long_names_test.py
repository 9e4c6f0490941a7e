#!/usr/bin/env python3
"""A name longer than the file system takes, fed to every place a name is
asked for: the database on the dialogue's command line, "Type C to create,
or enter the database file name:", Merge's "Enter output filename:" and
"Enter file name to merge:", and the commands' DATABASE, -o and --html.
Each run ends with a line naming what the user typed, or refuses it and
asks again, and never names a file of the program's own ("{VESKAR}.").

A prompt takes at most 255 characters of a line; of a 300-byte answer the
dialogue works with those, whose lock file's name is too long where the
name itself is not.

  long_names_test.py --program P --tools T
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

PROGRAM = None
FAILURES = []

LONG = "B" * 296 + ".12"              # 300 bytes on a command line
TYPED = "B" * 252 + ".12" + "X" * 45  # 300 bytes typed at a prompt
TAKEN = TYPED[:255]                   # what the prompt takes of it
NO_DOT = "B" * 297 + ".12"            # its first 255 bytes hold no "."


def fail(what):
    FAILURES.append(what)
    print("FAILED:", what)


def bad_name(name):
    return "Bad file name (%s)" % name


# (what, arguments, standard input, status, a line the run must show on
# its standard output or error, the lines' breaks at the screen's width
# taken out)
CASES = [
    ("the dialogue's command line", [LONG], "Y\nQ\n", 1, bad_name(LONG)),
    ("Type C or a name", [], "13\n%s\nY\nQ\n" % TYPED, 1, bad_name(TAKEN)),
    ("Type C or a name, refused", [], "13\n%s\nC\n\nQ\n" % NO_DOT, 0,
     "Type C to create, or enter the database file name: %s\nIllegal database file name.\n" % NO_DOT[:255]),
    ("Merge's output", [], "12\nM\nN\n%s\nY\n\nQ\n" % TYPED, 1, bad_name(TAKEN)),
    ("Merge's output, refused", [], "12\nM\nN\n%s\nNEW.12\nY\n\nQ\n" % NO_DOT, 0,
     "Enter output filename: %s\nIllegal database file name.\n" % NO_DOT[:255]),
    # A file of a name that long may be there: it is merged as any other.
    ("Merge's input", [], "12\nM\nY\n%s\n\nQ\n" % TYPED, 0, "Total: 4 messages"),
    ("Merge's input in a folder that is not there", [], "12\nM\nY\nnone/%s\n\nQ\n" % TYPED, 1,
     "Path not found (%s)" % ("none/" + TYPED)[:255]),
    ("report's DATABASE", ["report", LONG], "", 1, "palimber: %s: no such database" % LONG),
    ("report's DATABASE, there", ["report", TAKEN], "", 1, "palimber: " + bad_name(TAKEN)),
    ("report -o", ["report", "FORUM.12", "-o", LONG], "", 1, "palimber: " + bad_name(LONG)),
    ("report --html", ["report", "--html", LONG, "FORUM.12"], "", 1, "palimber: " + bad_name(LONG)),
    ("report --html in a folder that is not there", ["report", "--html", "site/" + LONG, "FORUM.12"], "", 1,
     "palimber: Path not found (site/%s)" % LONG),
    ("import's DATABASE", ["import", LONG, "list.mbox"], "", 1, "palimber: " + bad_name(LONG)),
]


def main():
    global PROGRAM
    ap = argparse.ArgumentParser()
    ap.add_argument("--program", required=True)
    ap.add_argument("--tools", required=True)
    opt = ap.parse_args()
    PROGRAM = os.path.abspath(opt.program)
    base = tempfile.mkdtemp(prefix="palimber-long-names-")
    try:
        master = os.path.join(base, "master")
        os.makedirs(master)
        mkdb = os.path.join(opt.tools, "mkdb")
        subprocess.run([mkdb, os.path.join(master, "FORUM.12"), "--uid", os.path.join(master, "FORUM12.UID")],
                       input=b"5 19960105 9 1,1\n6 19960106 10 2,2\n", check=True)
        subprocess.run([mkdb, os.path.join(master, TAKEN)], input=b"7 19960107 11 3,3\n8 19960108 12 4,4\n",
                       check=True)
        subprocess.run([os.path.join(opt.tools, "make_mbox"), "--messages", "20", "--authors", "3",
                        "--out", os.path.join(master, "list.mbox")], check=True)
        for what, args, answers, status, want in CASES:
            work = os.path.join(base, "w")
            shutil.rmtree(work, ignore_errors=True)
            shutil.copytree(master, work, symlinks=True)
            r = subprocess.run([PROGRAM] + args, cwd=work, input=answers.encode(), stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, timeout=60)
            shown = (r.stdout + r.stderr).decode(errors="replace").replace("\r\n", "\n")
            # The dialogue's screen is 80 columns wide: a long line goes on
            # in the next one.
            unwrapped = re.sub(r"(?m)^(.{80})\n", r"\1", shown)
            if r.returncode != status:
                fail("%s: status %d, not %d: %s" % (what, r.returncode, status, shown[-300:]))
            if want not in unwrapped:
                fail("%s: no %r in %r" % (what, want[:60] + "...", unwrapped[-400:]))
            if "{VESKAR}" in shown:
                fail("%s: names a file of the program's own: %r" % (what, shown[shown.index("{VESKAR}") - 20:][:80]))
            left = sorted(n for n in os.listdir(work) if n.startswith("{VESKAR}.") and not n.endswith(".LCK"))
            if left:
                fail("%s: left %s" % (what, left))
    finally:
        shutil.rmtree(base, ignore_errors=True)
    if FAILURES:
        print("%d failures" % len(FAILURES))
        return 1
    print("%d name prompts and arguments: each names what was typed" % len(CASES))
    return 0


if __name__ == "__main__":
    sys.exit(main())
