#!/usr/bin/env bash
# palimber import of large archives (bodies of 1 to 2 KB), each beside a
# floor measured in the same run, with the goal of each ratio:
#   mbox into a new database      beside grep -c '^From ' FILE > COUNT    at most 2
#   its .gz                       beside zcat FILE | grep -c '^From '     at most 2
#   the same messages as CSV      beside DuckDB loading the CSV (node)    below 1
#   the mbox again (nothing new)  beside grep; the files must stay as they are
#   another mbox into the grown database (MESSAGES there) beside grep
# Wall time, best of three, files in the page cache; then the peak memory of
# the mbox import at a quarter of MESSAGES and at MESSAGES, and the growth
# a message between them (goals: at most 100 MB, at most 40 bytes).
#   bench/import_archive_bench.sh [BUILD] [MESSAGES]     defaults: build 1000000
# DuckDB comes from bench/duckdb/node_modules (tools/install_deps.sh --bench);
# without it that line says so.
set -euo pipefail
BUILD=$(cd "${1:-build}" && pwd)
MESSAGES=${2:-1000000}
BENCH=$(cd "$(dirname "$0")" && pwd)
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
fresh() { rm -f LIST.1 LIST1.* '{VESKAR}.'*; }
# The least of three runs of "$@", each after `$prepare`.
best() {
  local prepare=$1 b="" t
  shift
  for _ in 1 2 3; do
    $prepare
    t=$(seconds "$@")
    if [ -z "$b" ] || [ "$(echo "$t < $b" | bc -l)" = 1 ]; then b=$t; fi
  done
  echo "$b"
}
none() { :; }
peak() {  # peak resident memory in bytes of "$@"
  /usr/bin/time -f "%M" -o "$work/mem" "$@" >/dev/null 2>&1 || true
  echo $(( $(cat "$work/mem") * 1024 ))
}
line() {  # label, seconds, floor label, floor seconds, goal text, goal ratio, "<" or "<="
  local ratio met
  ratio=$(echo "$2 / $4" | bc -l)
  if [ "$7" = "<" ]; then met=$(echo "$ratio < $6" | bc -l); else met=$(echo "$ratio <= $6" | bc -l); fi
  printf '%-34s %7.3f s   %-30s %7.3f s   ratio %5.2f  (goal %s %s) %s\n' "$1" "$2" "$3" "$4" "$ratio" \
    "$7" "$6" "$([ "$met" = 1 ] && echo met || echo NOT MET)"
}

make() { "$BUILD/tools/make_mbox" --bulk --clean --messages "$1" --authors 20000 "${@:2}" >/dev/null; }
make "$MESSAGES" --out big.mbox
make "$MESSAGES" --gzip --out big.mbox.gz
make "$MESSAGES" --csv --out big.csv
make "$MESSAGES" --seed 2 --out other.mbox
make $((MESSAGES / 4)) --out quarter.mbox
cat big.mbox big.mbox.gz big.csv other.mbox quarter.mbox >/dev/null
echo "$MESSAGES messages: mbox $(( $(stat -c %s big.mbox) / 1048576 )) MB," \
  "gzip $(( $(stat -c %s big.mbox.gz) / 1048576 )) MB, CSV $(( $(stat -c %s big.csv) / 1048576 )) MB"

grep_s=$(best none sh -c "grep -c '^From ' big.mbox > count")
import_s=$(best fresh "$BUILD/palimber" import LIST.1 big.mbox)
line "mbox into a new database" "$import_s" "grep -c '^From ' > FILE" "$grep_s" "" 2 "<="

zgrep_s=$(best none sh -c "zcat big.mbox.gz | grep -c '^From ' > count")
zimport_s=$(best fresh "$BUILD/palimber" import LIST.1 big.mbox.gz)
line ".gz into a new database" "$zimport_s" "zcat | grep -c '^From '" "$zgrep_s" "" 2 "<="

if [ -d "$BENCH/duckdb/node_modules/@duckdb/node-api" ] && command -v node >/dev/null; then
  cat >load.js <<EOF
const { DuckDBInstance } = require('$BENCH/duckdb/node_modules/@duckdb/node-api');
(async () => {
  const instance = await DuckDBInstance.create('t.duckdb');
  const c = await instance.connect();
  await c.run("CREATE TABLE t AS SELECT * FROM read_csv('big.csv')");
  c.closeSync();
  instance.closeSync();
})();
EOF
  duck_s=$(best "rm -f t.duckdb t.duckdb.wal" node load.js)
  rm -f t.duckdb t.duckdb.wal
  csv_s=$(best fresh "$BUILD/palimber" import LIST.1 big.csv)
  line "CSV into a new database" "$csv_s" "DuckDB CREATE TABLE read_csv" "$duck_s" "" 1 "<"
else
  echo "CSV: no DuckDB in $BENCH/duckdb/node_modules (tools/install_deps.sh --bench)"
fi

fresh
"$BUILD/palimber" import LIST.1 big.mbox >/dev/null
before=$(stat -c '%i %Y' LIST.1 LIST1.IDS LIST1.NAM LIST1.UID | tr '\n' ' ')
again_s=$(best none "$BUILD/palimber" import LIST.1 big.mbox)
after=$(stat -c '%i %Y' LIST.1 LIST1.IDS LIST1.NAM LIST1.UID | tr '\n' ' ')
line "the same mbox again (none new)" "$again_s" "grep -c '^From ' > FILE" "$grep_s" "" 2 "<="
[ "$before" = "$after" ] && echo "  the database's files were left as they were" ||
  echo "  NOT MET: the database's files were rewritten"

grown() { fresh; "$BUILD/palimber" import LIST.1 big.mbox >/dev/null; }
grown_s=$(best grown "$BUILD/palimber" import LIST.1 other.mbox)
line "another mbox into $MESSAGES there" "$grown_s" "grep -c '^From ' > FILE" "$grep_s" "" 2 "<="

fresh
small=$(peak "$BUILD/palimber" import LIST.1 quarter.mbox)
fresh
large=$(peak "$BUILD/palimber" import LIST.1 big.mbox)
grown
grownPeak=$(peak "$BUILD/palimber" import LIST.1 other.mbox)
perMessage=$(echo "($large - $small) / ($MESSAGES - $MESSAGES / 4)" | bc -l)
printf 'peak memory: %.1f MB at %d messages, %.1f MB at %d (goal at most 100 MB) %s\n' \
  "$(echo "$small / 1048576" | bc -l)" $((MESSAGES / 4)) "$(echo "$large / 1048576" | bc -l)" "$MESSAGES" \
  "$([ "$large" -le 104857600 ] && echo met || echo NOT MET)"
printf 'growth: %.1f bytes a message (goal at most 40) %s\n' "$perMessage" \
  "$([ "$(echo "$perMessage <= 40" | bc -l)" = 1 ] && echo met || echo NOT MET)"
printf 'peak of another mbox into %d there: %.1f MB\n' "$MESSAGES" "$(echo "$grownPeak / 1048576" | bc -l)"
