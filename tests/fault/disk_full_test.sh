#!/usr/bin/env bash
# A real full disk: an Add into a database on a small tmpfs that cannot
# hold the rebuild. The run must end with "Disk full" and status 1, the
# database and its userid list must be byte-identical to before, no
# temporary file may be left, and the next run must work. Needs root for
# the mount; skipped (77) otherwise.
#   disk_full_test.sh PROGRAM TOOLS
set -euo pipefail
program=$(realpath "$1")
tools=$(realpath "$2")
base=$(mktemp -d)
mnt="$base/small"
mkdir -p "$mnt" "$base/caps"
cleanup() { cd /; umount "$mnt" 2>/dev/null || true; rm -rf "$base"; }
trap cleanup EXIT
if [ "$(id -u)" != 0 ] || ! mount -t tmpfs -o size=1500k tmpfs "$mnt" 2>/dev/null; then
  echo "needs root to mount a small tmpfs: skipped"
  exit 77
fi
"$tools/make_capture" bulk --dir "$base/caps" --section 12 --files 100 --per-file 1000 \
  --authors 5000 --seed 3 >/dev/null
# An old database of 50,000 records (550 KB) fits; old, work files and new
# together do not.
mkdir "$base/one"
mv "$base"/caps/B0000[1-9].CAP "$base"/caps/B000[1-4]?.CAP "$base"/caps/B00050.CAP "$base/one/"
cd "$mnt"
printf '12\nC\n%s/one/*\nQ\n' "$base" | "$program" >/dev/null
cp FORUM.12 "$base/old.db"; cp FORUM12.UID "$base/old.uid"
set +e
out=$(printf '12\nA\nN\n0\n%s/caps/*\nQ\n' "$base" | "$program")
status=$?
set -e
last=$(printf '%s\n' "$out" | tail -n 1)
fail=0
[ "$status" = 1 ] || { echo "status $status, expected 1"; fail=1; }
case "$last" in "Disk full"*) ;; *) echo "last line: $last"; fail=1 ;; esac
cmp -s FORUM.12 "$base/old.db" || { echo "database changed"; fail=1; }
cmp -s FORUM12.UID "$base/old.uid" || { echo "userid list changed"; fail=1; }
left=$(ls -A | grep -v -x -e FORUM.12 -e FORUM12.UID -e '{VESKAR}.FORUM.12.LCK' || true)
[ -z "$left" ] || { echo "left behind: $left"; fail=1; }
printf '12\nQ\n' | "$program" >/dev/null || { echo "next run failed"; fail=1; }
[ $fail = 0 ] && echo "disk full: old database kept whole"
exit $fail
