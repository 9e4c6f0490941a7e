#!/usr/bin/env bash
# Writes the HTML report of the sample section with the real command:
#   PALIMBER=... TOOLS=... command_page.sh PAGE.html
set -euo pipefail
page=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$TOOLS/make_capture" sample --dir "$work" --section 12 >/dev/null
(cd "$work" && printf '12\nC\n*.CAP\nQ\n' | "$PALIMBER" >/dev/null)
(cd "$work" && "$PALIMBER" report --html site FORUM.12)
cp "$work/site/index.html" "$page"
