#!/usr/bin/env bash
# The browser test: writes the sample report page with the given program,
# then opens it in headless Chromium through playwright-core (installed
# from the lock file into OUT_DIR on first use). Exit 77 (skipped) when
# Chromium or Node cannot be found.
#
#   run_browser_test.sh SAMPLE_PAGE_PROGRAM OUT_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
program=$1
out=$2

browser=$(command -v chromium || command -v chromium-browser || true)
node=$(command -v node || true)
if [ -z "$browser" ] || [ -z "$node" ]; then
  echo "skipped: needs chromium and node on PATH (tools/install_deps.sh installs them)"
  exit 77
fi

mkdir -p "$out"
if [ ! -f "$out/node_modules/playwright-core/package.json" ] ||
   ! cmp -s "$here/package-lock.json" "$out/package-lock.json"; then
  cp "$here/package.json" "$here/package-lock.json" "$out/"
  (cd "$out" && npm ci --no-audit --no-fund --loglevel=error)
fi
# The script beside its node_modules, so that its import resolves.
cp "$here/check_report_page.mjs" "$out/"

"$program" "$out/report.html"
"$node" "$out/check_report_page.mjs" "$out/report.html" "$out/report.png" "$browser"
