#!/usr/bin/env bash
# Every ratio of the import and scale goals in one run, each beside its
# floor and its goal: the imports of a 1,000,000-message archive (mbox,
# .gz, CSV, again, into a grown database) with their peak memory, then the
# page and every report on 10,000,000 and 100,000,000 records. The lines
# that end "NOT MET" or "MISSED" are the goals this build misses.
#   bench/speed_goals.sh [BUILD]     default: build
# Needs about 6 GB free under /tmp and takes some minutes; run it on a
# quiet machine.
set -uo pipefail
BUILD=${1:-build}
BENCH=$(cd "$(dirname "$0")" && pwd)
status=0
echo "== Imports (bench/import_archive_bench.sh)"
"$BENCH/import_archive_bench.sh" "$BUILD" 1000000 || status=1
echo
echo "== The page and the reports at scale (bench/scale_bench.py)"
python3 "$BENCH/scale_bench.py" --build "$BUILD" || status=1
exit $status
