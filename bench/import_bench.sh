#!/usr/bin/env bash
# Create from captured files: wall time, time per message and peak memory,
# beside the time to merely read the same files with cat (the page cache
# warm from writing them), and the ratio of the two, for 1x and 10x the
# messages (the second figure shows whether the cost stays linear).
#   bench/import_bench.sh [BUILD] [FILES]     defaults: build 1000
set -euo pipefail
BUILD=$(cd "${1:-build}" && pwd)
FILES=${2:-1000}
PER_FILE=1000
AUTHORS=50000
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

measure() {  # $1 label, $2 file count
  local dir="$work/$1"
  mkdir -p "$dir/caps"
  "$BUILD/tools/make_capture" bulk --dir "$dir/caps" --section 12 --files "$2" \
    --per-file $PER_FILE --authors $AUTHORS --seed 11 >/dev/null
  sync
  local t0 t1 floor
  t0=$(date +%s.%N)
  cat "$dir"/caps/* >/dev/null
  t1=$(date +%s.%N)
  floor=$(echo "$t1 - $t0" | bc -l)
  local wall kb
  t0=$(date +%s.%N)
  (cd "$dir" && /usr/bin/time -f "%M" -o "$dir/time.txt" "$BUILD/palimber" >/dev/null \
    <<<$'12\nC\ncaps/*\nQ')
  t1=$(date +%s.%N)
  wall=$(echo "$t1 - $t0" | bc -l)
  kb=$(tail -n 1 "$dir/time.txt")
  local msgs=$(( $2 * PER_FILE ))
  printf '%-6s %9d messages  wall %7.3f s  %6.2f us/message  peak %6.1f MB  cat floor %6.3f s  ratio %5.1f\n' \
    "$1" "$msgs" "$wall" "$(echo "$wall * 1000000 / $msgs" | bc -l)" "$(echo "$kb / 1024" | bc -l)" \
    "$floor" "$(echo "$wall / ($floor + 0.0001)" | bc -l)"
  echo "$wall" >"$work/$1.wall"
}

echo "Create from $FILES type-3 files of $PER_FILE messages, $AUTHORS authors"
measure x1 "$FILES"
measure x10 $(( FILES * 10 ))
one=$(cat "$work/x1.wall")
ten=$(cat "$work/x10.wall")
printf 'time for 10x the messages: %.1f times the time for 1x\n' "$(echo "$ten / $one" | bc -l)"
