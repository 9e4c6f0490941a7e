#!/usr/bin/env bash
# palimber import of a large mbox file (bodies of 1 to 2 KB) into a new
# database, beside `grep -c '^From '` over the same file: wall time of each
# (best of three, file in the page cache), their ratio, and the import's
# peak memory; then the same import again (everything already present).
#   bench/import_archive_bench.sh [BUILD] [MESSAGES]     defaults: build 1000000
set -euo pipefail
BUILD=$(cd "${1:-build}" && pwd)
MESSAGES=${2:-1000000}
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

"$BUILD/tools/make_mbox" --bulk --messages "$MESSAGES" --authors 20000 --out big.mbox >/dev/null
cat big.mbox >/dev/null
grep_best="" import_best="" again_best=""
for _ in 1 2 3; do
  g=$(seconds grep -c '^From ' big.mbox)
  rm -f LIST.1 LIST1.* '{VESKAR}.'*
  i=$(seconds "$BUILD/palimber" import LIST.1 big.mbox)
  a=$(seconds "$BUILD/palimber" import LIST.1 big.mbox)
  for v in grep:$g import:$i again:$a; do
    name=${v%%:*} t=${v#*:}
    eval "cur=\${${name}_best}"
    if [ -z "$cur" ] || [ "$(echo "$t < $cur" | bc -l)" = 1 ]; then eval "${name}_best=$t"; fi
  done
done
rm -f LIST.1 LIST1.* '{VESKAR}.'*
/usr/bin/time -f "%M" -o mem "$BUILD/palimber" import LIST.1 big.mbox >summary
peak=$(echo "scale=1; $(cat mem) / 1024" | bc -l)
size=$(( $(stat -c %s big.mbox) / 1048576 ))
echo "mbox of $MESSAGES messages, $size MB: $(head -1 summary)"
printf '%-28s %8.3f s\n' "grep -c '^From ' (floor)" "$grep_best"
printf '%-28s %8.3f s   %.2fx the floor, peak %s MB\n' "import into a new database" "$import_best" \
  "$(echo "$import_best / $grep_best" | bc -l)" "$peak"
printf '%-28s %8.3f s   %.2fx the floor\n' "the same import again" "$again_best" \
  "$(echo "$again_best / $grep_best" | bc -l)"
