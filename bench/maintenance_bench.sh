#!/usr/bin/env bash
# Remove, Merge and Dump on large databases: wall time and peak memory of
# each run, beside a floor measured in the same run: cp of the same bytes,
# then sync where the action syncs its result (the pack and Merge do; Dump
# does not). Ratios are the action's wall time over its floor's.
#   bench/maintenance_bench.sh [BUILD]        default: build
# Remove: a 10-day range out of 10,000,000 records (10,000 a day), and the
# same on 1,000,000 records to show that memory does not grow with the
# database; a date that is not there shows the cost of the search alone.
# Merge: 24 databases of 500,000 records into a new one. Dump: 1,000,000
# records, beside cp of its output file. Needs about 1 GB in the temporary
# folder.
set -euo pipefail
BUILD=$(cd "${1:-build}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# make_db FILE COUNT FIRST STEP PER_DAY: COUNT records numbered FIRST,
# FIRST+STEP, ...; PER_DAY records a day from 1996/01/01; 20,000 authors.
make_db() {
  python3 - "$@" <<'PY'
import datetime, struct, sys
name, count, first, step, per_day = sys.argv[1], *map(int, sys.argv[2:])
day0 = datetime.date(1996, 1, 1)
days = {}
rec = struct.Struct('<ihBi')
with open(name, 'wb') as f:
    chunk = []
    for i in range(count):
        d = i // per_day
        if d not in days:
            t = day0 + datetime.timedelta(days=d)
            days[d] = ((t.year - 1970) * 512 + t.month * 32 + t.day, (t.weekday() + 1) % 7)
        packed, wd = days[d]
        hour = (i * 7) % 24
        user = ((i * 7919) % 20000 + 1) * 8192 + 1
        chunk.append(rec.pack(first + i * step, packed, hour * 8 + wd, user))
        if len(chunk) == 65536:
            f.write(b''.join(chunk))
            chunk = []
    f.write(b''.join(chunk))
PY
}

# now: seconds since the epoch, to the nanosecond.
now() { date +%s.%N; }

rows=()

# timed LABEL DIR ANSWERS: runs the program in DIR, the disk synced first so
# that writing the fixture is not charged to it; sets WALL and PEAK (MB).
timed() {
  local label=$1 dir=$2 answers=$3 t0 t1
  sync
  t0=$(now)
  (cd "$dir" && /usr/bin/time -f "%M" -o "$work/time.txt" "$BUILD/palimber" \
    >"$work/out.txt" <<<"$answers")
  t1=$(now)
  WALL=$(echo "$t1 - $t0" | bc -l)
  PEAK=$(echo "$(tail -n 1 "$work/time.txt") / 1024" | bc -l)
  printf '%-46s wall %8.3f s  peak %7.1f MB\n' "$label" "$WALL" "$PEAK"
}

# floor LABEL SYNC FILES... DEST: cp of the same bytes, then sync when SYNC is
# "sync"; prints it and its ratio to the last timed run, and keeps a row.
floor() {
  local label=$1 then=$2 t0 t1 secs ratio
  shift 2
  sync
  t0=$(now)
  cp "$@"
  if [ "$then" = sync ]; then sync; fi
  t1=$(now)
  secs=$(echo "$t1 - $t0" | bc -l)
  ratio=$(echo "$WALL / ($secs + 0.0001)" | bc -l)
  printf '%-46s wall %8.3f s  ratio %6.1f\n' "  floor: $label" "$secs" "$ratio"
  rows+=("$(printf '%-44s %8.3f %8.1f  %-26s %8.3f %7.1f' \
    "$LABEL" "$WALL" "$PEAK" "$label" "$secs" "$ratio")")
}

for n in 1000000 10000000; do
  dir="$work/remove$n"
  mkdir -p "$dir"
  make_db "$dir/FORUM.12" $n 1 1 10000
  timed "Remove, date not found, $n records" "$dir" $'12\nR\nD950101\nD0\nY\nN\nQ'
  LABEL="Remove 10 days + pack, $n records"
  timed "$LABEL" "$dir" $'12\nR\nD960201\nD960210\nY\nN\nQ'
  grep -o ' [0-9]* messages removed\.' "$work/out.txt"
  floor "cp of the database + sync" sync "$dir/FORUM.12" "$dir/COPY"
  rm -f "$dir/COPY"
done
rm -rf "$work"/remove*

dir="$work/merge"
mkdir -p "$dir/copy"
make_db "$dir/FORUM.12" 1 1 1 10000
answers=$'12\nM\nN\nALL.12\nY'
for i in $(seq -w 1 24); do
  make_db "$dir/IN$i.12" 500000 $((10#$i)) 24 20000
  answers+=$'\n'"IN$i.12"
done
LABEL="Merge 24 x 500000 records into a new file"
timed "$LABEL" "$dir" "$answers"$'\nQ'
grep -o 'Total: [0-9]* messages' "$work/out.txt"
floor "cp of the 24 inputs + sync" sync "$dir"/IN*.12 "$dir/copy/"
rm -rf "$dir"

dir="$work/dump"
mkdir -p "$dir"
make_db "$dir/FORUM.12" 1000000 1 1 10000
LABEL="Dump of 1000000 records"
timed "$LABEL" "$dir" $'12\nD\nQ'
printf '%-46s %d bytes\n' "  dump file" "$(stat -c %s "$dir/DUMP.12")"
floor "cp of a file that size" none "$dir/DUMP.12" "$dir/COPY"

echo
printf '%-44s %8s %8s  %-26s %8s %7s\n' action "wall s" "peak MB" floor "floor s" ratio
printf '%s\n' "${rows[@]}"
