#!/usr/bin/env bash
# palimber import of a Maildir and of a git archive of a list (MESSAGES
# messages each, bodies of 1 to 2 KB, the same messages), each into a new
# database, beside reading the same data once: `find DIR -type f | xargs
# cat` over the Maildir, and `git cat-file --batch-all-objects --batch`
# over the repository (every object read once; the repository packed by
# git gc, as archives are kept). Wall time, best of three with the files in
# the page cache, and the ratio of each import to its floor.
#   bench/mail_formats_bench.sh [BUILD] [MESSAGES]     defaults: build 100000
set -euo pipefail
BUILD=$(cd "${1:-build}" && pwd)
MESSAGES=${2:-100000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

seconds() {  # wall time of "$@" in seconds
  local t0 t1
  t0=$(date +%s.%N)
  "$@" >"$work/out" 2>&1 || true
  t1=$(date +%s.%N)
  echo "$t1 - $t0" | bc -l
}
best() {  # the least of three runs of "$@", with a fresh database each time
  local b="" t
  for _ in 1 2 3; do
    rm -f LIST.1 LIST1.* '{VESKAR}.'*
    t=$(seconds "$@")
    if [ -z "$b" ] || [ "$(echo "$t < $b" | bc -l)" = 1 ]; then b=$t; fi
  done
  echo "$b"
}
cat_maildir() { find Maildir -type f | xargs cat >/dev/null; }
cat_objects() { git -C list.git cat-file --batch-all-objects --batch >/dev/null; }

make_mbox() { "$BUILD/tools/make_mbox" --bulk --messages "$MESSAGES" --authors 3000 --seed 1 "$@"; }
make_mbox --as maildir --out Maildir
git init -q --bare --initial-branch=master list.git
make_mbox --as git-commits | git -C list.git fast-import --quiet
git -C list.git gc -q

cat_maildir
maildir_floor=$(best cat_maildir)
maildir=$(best "$BUILD/palimber" import LIST.1 Maildir)
summary=$(head -1 "$work/out")
cat_objects
git_floor=$(best cat_objects)
git_import=$(best "$BUILD/palimber" import LIST.1 list.git)

echo "$MESSAGES messages ($summary), Maildir $(du -sm Maildir | cut -f1) MB, repository $(du -sm list.git | cut -f1) MB"
printf '%-44s %8.3f s\n' "find Maildir -type f | xargs cat (floor)" "$maildir_floor"
printf '%-44s %8.3f s   %.2fx the floor\n' "import of the Maildir" "$maildir" \
  "$(echo "$maildir / $maildir_floor" | bc -l)"
printf '%-44s %8.3f s\n' "git cat-file --batch-all-objects (floor)" "$git_floor"
printf '%-44s %8.3f s   %.2fx the floor\n' "import of the git archive" "$git_import" \
  "$(echo "$git_import / $git_floor" | bc -l)"
