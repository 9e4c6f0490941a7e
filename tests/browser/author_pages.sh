#!/usr/bin/env bash
# Writes the HTML report with author pages of an imported archive whose
# names are in many scripts, with the real commands; the main page goes to
# PAGE.html and index.html beside it, the author pages into authors/ there:
#   PALIMBER=... TOOLS=... author_pages.sh PAGE.html
# A mailmap gives the busiest author a name that has nowhere to break, the
# next one a name written right to left, and joins the third and fourth.
set -euo pipefail
page=$1
out=$(dirname "$page")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$TOOLS/make_mbox" --messages 4000 --authors 400 --scripts --years 20 --clean \
  --out "$work/list.mbox" --summary "$work/tally"
mapfile -t busiest < <(awk '$1 == "author" { print $3, $2 }' "$work/tally" | sort -rn | awk '{ print $2 }')
{
  echo "the_really_long_nickname_nobody_ever_wants_to_type_at_all <${busiest[0]}>"
  echo "$(printf '\xd9\x85\xd8\xb1\xd9\x8a\xd9\x85 \xd8\xa7\xd9\x84\xd8\xad\xd8\xb3\xd9\x86') <${busiest[1]}>"
  echo "Joined Twice <${busiest[2]}> <${busiest[3]}>"
} >"$work/mailmap"
(cd "$work" && "$PALIMBER" import LIST.1 list.mbox >/dev/null)
(cd "$work" && "$PALIMBER" report --html site --authors 8 --mailmap mailmap LIST.1)
rm -rf "$out/authors"
cp -r "$work/site/authors" "$out/authors"
cp "$work/site/index.html" "$out/index.html"
cp "$work/site/index.html" "$page"
