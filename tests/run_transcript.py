#!/usr/bin/env python3
"""Runs one transcript case: the program in a fresh folder, fed the case's
standard input, compared byte for byte with the expected standard output,
exit status and files.

A case folder holds:
  stdin         the answers, one a line (required)
  stdout        the expected standard output (required)
  args          command-line arguments, one a line (optional)
  status        the expected exit status (optional, default 0)
  setup         a shell script run in the work folder first (optional);
                $TOOLS names the folder of the built tools, $CASE the case
  before/       files copied into the work folder first (optional)
  after/        files expected afterwards, compared byte for byte; a name
                ending in .hex holds the expected bytes in hexadecimal
  limit         resource limits for the program, e.g. "as=25165824" (address
                space in bytes); such a case is skipped (exit 77) under the
                sanitizers, whose shadow memory needs the address space
  path          a folder of the work folder put first on the program's PATH
                (for a stand-in `lpr`)
  gone          names of set-up files the run is expected to delete
  made          names of further files the run leaves, content not compared
  check         a shell script run in the work folder afterwards; it fails
                the case by exiting non-zero (for example to compare a
                database through `$TOOLS/mkdb --print`)

After the run the folder must hold exactly the set-up files (less those in
gone), the files of after/ and those named in made; the lock files
"{VESKAR}.<database>.LCK" that stay beside each database opened are left
out of that comparison.
"""
import argparse
import difflib
import os
import shutil
import subprocess
import sys
import tempfile


def read(path, default=None):
    if not os.path.exists(path):
        return default
    with open(path, "rb") as f:
        return f.read()


def is_lock_file(name):
    base = os.path.basename(name)
    return base.startswith("{VESKAR}.") and base.endswith(".LCK")


def listing(folder):
    """The files under folder; the lock files a run leaves beside each
    database it opened are not counted."""
    names = set()
    for root, dirs, files in os.walk(folder):
        for n in files:
            if not is_lock_file(n):
                names.add(os.path.relpath(os.path.join(root, n), folder))
    return names


def show(data):
    return data.decode("latin-1").splitlines(keepends=True)


def diff(label, want, got):
    lines = difflib.unified_diff(show(want), show(got), "expected " + label, "actual " + label)
    return "".join(l if l.endswith("\n") else l + "\n" for l in lines)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--program", required=True)
    ap.add_argument("--tools", required=True)
    ap.add_argument("--case", required=True)
    ap.add_argument("--keep", action="store_true", help="keep the work folder")
    ap.add_argument("--sanitized", action="store_true", help="the program runs under sanitizers")
    opt = ap.parse_args()
    case = os.path.abspath(opt.case)
    limits = {}
    for item in read(os.path.join(case, "limit"), b"").decode().split():
        key, value = item.split("=")
        limits[key] = int(value)
    if limits and opt.sanitized:
        print("resource limits do not fit the sanitizers: skipped")
        return 77
    work = tempfile.mkdtemp(prefix="palimber-")
    failures = []
    try:
        before = os.path.join(case, "before")
        if os.path.isdir(before):
            shutil.copytree(before, work, dirs_exist_ok=True)
        env = dict(os.environ, TOOLS=os.path.abspath(opt.tools), CASE=case)
        if os.path.exists(os.path.join(case, "setup")):
            subprocess.run(["bash", "-e", os.path.join(case, "setup")], cwd=work, env=env,
                           check=True)
        set_up = listing(work)
        args = [a for a in (read(os.path.join(case, "args"), b"").decode().split("\n")) if a]
        stdin = read(os.path.join(case, "stdin"), b"")
        def apply_limits():
            import resource
            if "as" in limits:
                resource.setrlimit(resource.RLIMIT_AS, (limits["as"], limits["as"]))
        run_env = dict(os.environ)
        path_dir = read(os.path.join(case, "path"), b"").decode().strip()
        if path_dir:
            run_env["PATH"] = os.path.join(work, path_dir) + os.pathsep + run_env.get("PATH", "")
        run = subprocess.run([os.path.abspath(opt.program)] + args, cwd=work, input=stdin, env=run_env,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120,
                             preexec_fn=apply_limits if limits else None)
        want_out = read(os.path.join(case, "stdout"), b"")
        if run.stdout != want_out:
            failures.append(diff("stdout", want_out, run.stdout))
        want_status = int(read(os.path.join(case, "status"), b"0").decode().strip() or 0)
        if run.returncode != want_status:
            failures.append("exit status %d, expected %d\n" % (run.returncode, want_status))
        if run.stderr:
            failures.append("stderr:\n" + run.stderr.decode("latin-1"))
        gone = set(n for n in read(os.path.join(case, "gone"), b"").decode().split("\n") if n)
        expected = set_up - gone
        expected |= set(n for n in read(os.path.join(case, "made"), b"").decode().split("\n") if n)
        after = os.path.join(case, "after")
        if os.path.isdir(after):
            for name in sorted(listing(after)):
                path = os.path.join(after, name)
                if name.endswith(".hex"):
                    target = name[:-4]
                    want = bytes.fromhex(read(path).decode())
                else:
                    target = name
                    want = read(path)
                expected.add(target)
                got = read(os.path.join(work, target))
                if got is None:
                    failures.append("missing file %s\n" % target)
                elif got != want:
                    if name.endswith(".hex"):
                        failures.append("file %s: expected %s\n got %s\n" % (target, want.hex(" "), got.hex(" ")))
                    else:
                        failures.append(diff(target, want, got))
        if os.path.exists(os.path.join(case, "check")):
            chk = subprocess.run(["bash", "-e", os.path.join(case, "check")], cwd=work, env=env,
                                 stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
            if chk.returncode != 0:
                failures.append("check failed:\n" + chk.stdout.decode("latin-1"))
        left = listing(work)
        if left != expected:
            extra = sorted(left - expected)
            missing = sorted(expected - left)
            failures.append("files left: unexpected %s, missing %s\n" % (extra, missing))
    finally:
        if opt.keep:
            print("work folder:", work)
        else:
            shutil.rmtree(work, ignore_errors=True)
    if failures:
        sys.stdout.write("".join(failures))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
