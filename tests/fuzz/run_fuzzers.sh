#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for a bounded time from
# the checked-in seed corpus. Any finding fails the run; the input that
# found it is kept under $OUT (default build-fuzz/findings) to become a
# regression case.
#   tests/fuzz/run_fuzzers.sh [SECONDS_PER_TARGET]
set -euo pipefail
cd "$(dirname "$0")/../.."
SECONDS_PER_TARGET=${1:-60}
BUILD=${FUZZ_BUILD:-build-fuzz}
OUT=${OUT:-$BUILD/findings}
GENERATOR=$(command -v ninja >/dev/null 2>&1 && echo "-G Ninja" || true)
test -f "$BUILD/CMakeCache.txt" || CC=clang CXX=clang++ cmake -S . -B "$BUILD" $GENERATOR \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPALIMBER_FUZZ=ON -DPALIMBER_TESTS=OFF >/dev/null
cmake --build "$BUILD" -j "$(nproc)" >/dev/null
mkdir -p "$OUT"
status=0
for target in fuzz_answers fuzz_print_using fuzz_capture_reader fuzz_dialogue fuzz_stats \
              fuzz_mbox_reader fuzz_csv_reader fuzz_archive_fields fuzz_report_formats \
              fuzz_message_file fuzz_mbox_separator; do
  work=$(mktemp -d)
  if [ -d "tests/fuzz/corpus/$target" ]; then cp -r "tests/fuzz/corpus/$target/." "$work/"; fi
  log="$OUT/$target.log"
  if "$BUILD/tests/fuzz/$target" "$work" -max_total_time="$SECONDS_PER_TARGET" -timeout=10 \
       -rss_limit_mb=2048 -max_len=4096 -artifact_prefix="$OUT/$target-" -print_final_stats=1 \
       >"$log" 2>&1; then
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || echo '?')
    echo "$target: $runs inputs, no finding"
  else
    echo "$target: FINDING, see $log"
    tail -40 "$log"
    status=1
  fi
  rm -rf "$work"
done
exit $status
