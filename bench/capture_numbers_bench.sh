#!/usr/bin/env bash
# Reading captured files whose message numbers all share their low 16 bits
# (multiples of 65,536), beside the same files with ordinary numbers: Create
# from one type-3 file of 30,000 messages, copied COPIES times. The two
# times should be close; a set of numbers that hashed by the low bits made
# the second one grow with the square of the messages per file.
#   bench/capture_numbers_bench.sh [BUILD] [COPIES]     defaults: build 8
set -euo pipefail
BUILD=$(cd "${1:-build}" && pwd)
COPIES=${2:-8}
PER_FILE=30000
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

measure() {  # $1 label, $2 number step
  local dir="$work/$1"
  mkdir -p "$dir/caps"
  "$BUILD/tools/make_capture" bulk --dir "$dir/caps" --section 12 --files 1 \
    --per-file $PER_FILE --authors 1000 --seed 3 --number-step "$2" >/dev/null
  for k in $(seq 2 "$COPIES"); do cp "$dir/caps/B00001.CAP" "$dir/caps/C$k.CAP"; done
  cd "$dir"
  /usr/bin/time -f "%e" -o "$dir/time.txt" "$BUILD/palimber" >/dev/null <<<$'12\nC\ncaps/*\nQ'
  cd - >/dev/null
  printf '%-28s %d files of %d messages  wall %6.2f s\n' "$1" "$COPIES" $PER_FILE "$(cat "$dir/time.txt")"
}

measure "ordinary numbers" 1
measure "multiples of 65,536" 65536
