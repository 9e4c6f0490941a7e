#!/usr/bin/env bash
# Remove, Merge and Dump on large databases: wall time and peak memory of
# each run, beside the time to copy the same bytes with cp.
#   bench/maintenance_bench.sh [BUILD]        default: build
# Remove: a 10-day range out of 10,000,000 records (10,000 a day), and the
# same on 1,000,000 records to show that memory does not grow with the
# database; a date that is not there shows the cost of the search alone.
# Merge: 24 databases of 500,000 records into a new one. Dump: 1,000,000
# records. Needs about 1 GB in the temporary folder.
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

# timed LABEL DIR ANSWERS: runs the program in DIR; prints wall s and peak MB.
timed() {
  local label=$1 dir=$2 answers=$3
  (cd "$dir" && /usr/bin/time -f "%e %M" -o "$work/time.txt" "$BUILD/palimber" \
    >"$work/out.txt" <<<"$answers")
  read -r wall kb <"$work/time.txt"
  printf '%-44s wall %7.2f s  peak %7.1f MB\n' "$label" "$wall" "$(echo "$kb / 1024" | bc -l)"
}

# copied LABEL FILES... DEST: time of cp for the same bytes.
copied() {
  local label=$1
  shift
  local t0 t1
  t0=$(date +%s.%N)
  cp "$@"
  t1=$(date +%s.%N)
  printf '%-44s wall %7.2f s\n' "$label" "$(echo "$t1 - $t0" | bc -l)"
}

for n in 1000000 10000000; do
  dir="$work/remove$n"
  mkdir -p "$dir"
  make_db "$dir/FORUM.12" $n 1 1 10000
  timed "Remove, date not found, $n records" "$dir" $'12\nR\nD950101\nD0\nY\nN\nQ'
  timed "Remove 10 days + pack, $n records" "$dir" $'12\nR\nD960201\nD960210\nY\nN\nQ'
  grep -o ' [0-9]* messages removed\.' "$work/out.txt"
  copied "cp of the database, $n records" "$dir/FORUM.12" "$dir/COPY"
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
timed "Merge 24 x 500000 records into a new file" "$dir" "$answers"$'\nQ'
grep -o 'Total: [0-9]* messages' "$work/out.txt"
copied "cp of the 24 inputs" "$dir"/IN*.12 "$dir/copy/"
rm -rf "$dir"

dir="$work/dump"
mkdir -p "$dir"
make_db "$dir/FORUM.12" 1000000 1 1 10000
timed "Dump of 1000000 records" "$dir" $'12\nD\nQ'
printf '%-44s %d bytes\n' "dump file" "$(stat -c %s "$dir/DUMP.12")"
copied "cp of the database" "$dir/FORUM.12" "$dir/COPY"
copied "cp of the dump file" "$dir/DUMP.12" "$dir/COPY2"
