#!/usr/bin/env bash
# Writes the seed corpus of the fuzz targets (checked in; rerun only to
# change it). Needs the built tools: make_corpus.sh BUILD
set -euo pipefail
cd "$(dirname "$0")"
T=$(cd "${1:-../../build}" && pwd)/tools
rm -rf corpus && mkdir -p corpus/{fuzz_answers,fuzz_print_using,fuzz_capture_reader,fuzz_dialogue,fuzz_stats}
mkdir -p corpus/{fuzz_mbox_reader,fuzz_csv_reader,fuzz_archive_fields,fuzz_report_formats}
mkdir -p corpus/{fuzz_message_file,fuzz_mbox_separator}
i=0
for a in "12" " 12 " "1 2" "1.5" "2.5" "&H10" "&O17" "&HFFFF" "40000" "-32768" "12a" "x" "" \
         '"a,b"' "a,b" "12345,6789" "12345" "1,2,3" "960315" "19960315" "1E3" "2D-1" "12%" "-0.5"; do
  printf '%s' "$a" > corpus/fuzz_answers/seed$((i++))
done
i=0
for t in "########  &   &   &  &" "& ####.##&" "&   &  ####" "&  #####&" "&&&   ######" \
         "& ###### & ######" "###   ######  ####.###  ##.##" "&   #######   ###.##" \
         "###   ####   ####   ####   ####   ####   ####   ####"; do
  { python3 -c "import struct,sys; sys.stdout.buffer.write(struct.pack('<dd', 1234.5, -0.125) + bytes([1, 14]))"
    printf '%s' "$t"; } > corpus/fuzz_print_using/seed$((i++))
done
tmp=$(mktemp -d)
"$T/make_capture" type3 "$tmp/a" --section 12 --header 1996-01-08 \
  --msg 5,1996-01-05,9,12345,6789 --msg 7,1996-01-06,14,1,1 --msg 9,1996-01-08,23,12345,6789
"$T/make_capture" type2 "$tmp/b" --section 12 --header 1996-03-01 --msg 12,1996-03-01,10,100000,1
"$T/make_capture" type3 "$tmp/c" --section 12 --header 1996-01-08 --trailer-skip 2:-40 \
  --msg 1,1996-01-05,9,1,1 --msg 2,1996-01-05,9,2,2 --msg 3,1996-01-05,9,3,3
for f in a b c; do
  { printf '\x0c\x00\x00\x00'; cat "$tmp/$f"; } > corpus/fuzz_capture_reader/$f
  { printf '\x0c\x02\x45\x34'; cat "$tmp/$f"; } > corpus/fuzz_capture_reader/${f}_cutoff
done
printf '12\nC\n*.CAP\nD\nR\nD960106\nD0\nY\nN\nM\nY\nOTHER.12\n\nQ\n' > corpus/fuzz_dialogue/session1
printf '12\nA\nN\n0\nA.CAP\nS\nS\nT\nM\n7\n0\nU\n2\n0\nQ\nQ\n' > corpus/fuzz_dialogue/session2
printf '12\nM\nN\nNEW.12\nY\nFORUM.12\nOTHER.12\n\nR\nM3\nM8\nY\nN\nQ\n' > corpus/fuzz_dialogue/session3
printf '5 19960105 9 12345,6789\n7 19960106 14 1,1\n9 19960108 23 12345,6789\n12 19960301 10 100000,1\n' \
  | "$T/mkdb" "$tmp/db" --uid "$tmp/uid"
python3 - "$tmp/db" "$tmp/uid" corpus/fuzz_stats/seed0 <<'PY'
import sys
db = open(sys.argv[1], "rb").read(); uid = open(sys.argv[2], "rb").read()
open(sys.argv[3], "wb").write(len(db).to_bytes(2, "little") + db + uid)
PY
# Archives: two control bytes (read piece, header limit) or one (piece, and
# whether a header row is put in front), then the bytes.
for seed in 1 2 3; do
  { printf '\x05\x10'; "$T/make_mbox" --messages 5 --seed $seed; } > corpus/fuzz_mbox_reader/sample$seed
  { printf '\x85'; "$T/make_mbox" --messages 12 --seed $seed --csv; } > corpus/fuzz_csv_reader/sample$seed
done
{ printf '\x02\x03'; "$T/make_mbox" --messages 4 --seed 4 --crlf; } > corpus/fuzz_mbox_reader/crlf
printf '\x01\x00From a\nDate: 1 Jul 2003 10:00 +0000\nFrom: a@b\n\n>From x\nFrom y\n\nFrom b\nX: y' \
  > corpus/fuzz_mbox_reader/edges
printf '\x03m1,2003-07-01T10:52:37+02:00,a@b,"Smith, ""JJ""\r\nJohn"\n,,,\nm3,x,y\n"open' \
  > corpus/fuzz_csv_reader/edges
# Message files (two control bytes, as for mbox), and separator lines (a
# first byte whose low bit is clear: the line as it is).
"$T/make_mbox" --messages 6 --seed 5 --as eml --out "$tmp/eml"
for f in "$tmp"/eml/*.eml; do { printf '\x07\x10'; cat "$f"; } > "corpus/fuzz_message_file/$(basename "$f" .eml)"; done
printf '\x02\x00From x Tue Jul  1 10:00:00 2003\r\nFrom: a@b\r\n\r\n' > corpus/fuzz_message_file/crlf
i=0
for l in "From john@example.com Tue Jul  1 10:52:37 2003" "From john at example.com  Tue Jul  1 10:52:37 2003" \
         "From - Mon Jan 01 00:00:00 2024 +0000" "From john Tue Jul  1 10:52:37 PDT 2003 remote from uunet" \
         "From john@example.com Tue, 1 Jul 2003 10:52:37 +0200" "From the user's point of view, nothing"; do
  printf '\x00%s' "$l" > corpus/fuzz_mbox_separator/seed$((i++))
done
i=0
for f in "Tue, 1 Jul 2003 10:52:37 +0200 (CEST)" "1 Jul 03 10:52 EST" "Thu, 29 Feb 1996 23:59:60 -0000" \
         "2003-07-01T10:52:37.5+05:30" "2003-07-01 10:52Z" \
         "=?UTF-8?B?SsO2cmcgTcO8bGxlcg==?= <jm@example.de>" "\"Smith, John\" <JS@Example.COM>" \
         "js@example.com (=?ISO-8859-1?Q?Fran=E7ois?=)" "Team: <@relay:a@b>, c@d;" \
         "=?KOI8-R?B?8NLJ18XU?= =?utf-8*en?Q?_a=C3?= =?utf-8?Q?=A9?="; do
  printf '%s' "$f" > corpus/fuzz_archive_fields/seed$((i++))
done
# Tables of the reports with hostile names and numbers of every kind.
python3 - corpus/fuzz_report_formats <<'PY'
import struct, sys
def text(b): return bytes([len(b)]) + b
def i64(v): return b"\x00" + struct.pack("<q", v)
def small(v): return b"\x01" + struct.pack("<b", v)
def dbl(v): return b"\x02" + struct.pack("<d", v)
def flt(v): return b"\x03" + struct.pack("<f", v)
def pct(v): return b"\x04" + struct.pack("<d", v)
def txt(b): return b"\x05" + text(b)
# Columns: 0 userid, 1 name, 2 messages, 3 userids, 4 hour, 5 weekday, 6
# average, 7 percent, 8 date, 11 year, 12 first_date, 16 average_per_day;
# bytes a column name of their own.
def table(name, report, users, columns, rows):
    out = bytes([report | (0x80 if users else 0), len(columns) - 1, 40]) + text(b"FORUM.12")
    for c in columns: out += bytes([c]) if isinstance(c, int) else b"\x80" + text(c)
    for r in rows: out += bytes([len(r)]) + b"".join(r)
    open(sys.argv[1] + "/" + name, "wb").write(out)
names = [b"=cmd|' /C calc'!A0", b"\x1b]0;title\x07\x9b", b'=HYPERLINK("http://x")', b"@SUM(A1)",
         b"\t-2+3\r\n", b"Zo\xc3\xab \xc2\x9b\x7f", b"+1,2"]
table("userids", 1, False, [0, 1, 2],
      [[txt(b"0,%d" % (i + 1)), txt(n), small(9 - i)] for i, n in enumerate(names)])
table("hours_userids", 3, True, [4, 3, 6, 7],
      [[small(h), small(h % 9), flt((h % 9) / 30), pct((h % 9) / 7 * 100)] for h in range(24)])
table("weekdays", 8, False, [5, 2, 7],
      [[txt(d), small(i), pct(i / 21 * 100)] for i, d in enumerate([b"Sun", b"Mon", b"Tue", b"-Wed"])])
table("totals", 0, False, [2, 3, 12, 16, b"\x1b[41m"],
      [[i64(400000), small(-7), txt(b"1996-01-05"), dbl(400000.0), dbl(4.132000000000001)]])
table("days", 4, False, [8, 2], [[txt(b"1996-01-%02d" % d), small(d)] for d in range(1, 9)])
table("years", 7, True, [11, 3], [[i64(1996), dbl(float("nan"))], [small(97), flt(float("inf"))], [txt(b"=1998")]])
PY
rm -rf "$tmp"
