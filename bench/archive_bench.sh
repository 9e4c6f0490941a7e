#!/usr/bin/env bash
# The archive readers over a large mbox file (bodies of 1 to 2 KB), beside
# `grep -c '^From '` over the same file: wall time of each (best of three,
# file in the page cache), their ratio, and the reader's peak memory; the
# same for the gzip-compressed file beside `zcat | grep -c`, and for the
# same messages as a CSV export.
#   bench/archive_bench.sh [BUILD] [MESSAGES]     defaults: build 1000000
set -euo pipefail
BUILD=$(cd "${1:-build}" && pwd)
MESSAGES=${2:-1000000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

best() {  # best wall time in seconds of three runs of "$@"
  local t0 t1 t best=""
  for _ in 1 2 3; do
    t0=$(date +%s.%N)
    # Not to /dev/null: grep stops at the first match when it sees that.
    "$@" >"$work/out" 2>&1 || true
    t1=$(date +%s.%N)
    t=$(echo "$t1 - $t0" | bc -l)
    if [ -z "$best" ] || [ "$(echo "$t < $best" | bc -l)" = 1 ]; then best=$t; fi
  done
  echo "$best"
}

peak() {  # peak resident memory in MB of "$@"
  /usr/bin/time -f "%M" -o "$work/mem" "$@" >/dev/null 2>&1 || true
  echo "scale=1; $(cat "$work/mem") / 1024" | bc -l
}

report() {  # label, reader seconds, baseline label, baseline seconds, peak MB, bytes
  printf '%-5s %8d messages %7.0f MB  reader %6.2f s  %-12s %6.2f s  ratio %4.2f  peak %5.1f MB  %5.0f MB/s\n' \
    "$1" "$MESSAGES" "$(echo "$6 / 1048576" | bc -l)" "$2" "$3" "$4" \
    "$(echo "$2 / ($4 + 0.001)" | bc -l)" "$5" "$(echo "$6 / 1048576 / ($2 + 0.001)" | bc -l)"
}

t0=$(date +%s.%N)
"$BUILD/tools/make_mbox" --bulk --messages "$MESSAGES" --seed 11 --out "$work/a.mbox"
t1=$(date +%s.%N)
printf 'make_mbox --bulk: %d messages in %.1f s\n' "$MESSAGES" "$(echo "$t1 - $t0" | bc -l)"
"$BUILD/tools/make_mbox" --bulk --messages "$MESSAGES" --seed 11 --gzip --out "$work/a.mbox.gz"
"$BUILD/tools/make_mbox" --bulk --messages "$MESSAGES" --seed 11 --csv --out "$work/a.csv"
cat "$work/a.mbox" "$work/a.mbox.gz" "$work/a.csv" >/dev/null

grep_s=$(best grep -c '^From ' "$work/a.mbox")
read_s=$(best "$BUILD/tools/read_archive" --count "$work/a.mbox")
report mbox "$read_s" "grep -c" "$grep_s" "$(peak "$BUILD/tools/read_archive" --count "$work/a.mbox")" \
  "$(stat -c %s "$work/a.mbox")"

zgrep_s=$(best sh -c "zcat '$work/a.mbox.gz' | grep -c '^From '")
zread_s=$(best "$BUILD/tools/read_archive" --count "$work/a.mbox.gz")
report gzip "$zread_s" "zcat|grep -c" "$zgrep_s" \
  "$(peak "$BUILD/tools/read_archive" --count "$work/a.mbox.gz")" "$(stat -c %s "$work/a.mbox")"

cgrep_s=$(best grep -c '' "$work/a.csv")
cread_s=$(best "$BUILD/tools/read_archive" --count "$work/a.csv")
report csv "$cread_s" "grep -c ''" "$cgrep_s" "$(peak "$BUILD/tools/read_archive" --count "$work/a.csv")" \
  "$(stat -c %s "$work/a.csv")"
