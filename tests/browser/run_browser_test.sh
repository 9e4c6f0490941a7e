#!/usr/bin/env bash
# The browser test: writes the sample report page with the given program,
# then opens it in headless Chromium through playwright-core (installed
# from the lock file into OUT_DIR on first use). Exit 77 (skipped), with
# the reason on one line, when Chromium, Node or npm cannot be found or
# playwright-core cannot be installed (no registry, no network).
#
#   run_browser_test.sh SAMPLE_PAGE_PROGRAM OUT_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
program=$1
out=$2

browser=$(command -v chromium || command -v chromium-browser || true)
node=$(command -v node || true)
npm=$(command -v npm || true)
if [ -z "$browser" ] || [ -z "$node" ] || [ -z "$npm" ]; then
  echo "skipped: needs chromium, node and npm on PATH (tools/install_deps.sh installs them)"
  exit 77
fi

mkdir -p "$out"
if [ ! -f "$out/node_modules/playwright-core/package.json" ] ||
   ! cmp -s "$here/package-lock.json" "$out/package-lock.json"; then
  cp "$here/package.json" "$here/package-lock.json" "$out/"
  # npm's own retries wait over a minute for a registry that is not there:
  # one quick retry, then the test is skipped rather than failed.
  if ! (cd "$out" && timeout 90 "$npm" ci --no-audit --no-fund --loglevel=error \
          --fetch-retries=1 --fetch-retry-mintimeout=1000 --fetch-retry-maxtimeout=2000 \
          --fetch-timeout=15000) >"$out/npm-ci.log" 2>&1; then
    why=$(grep -m1 -E 'FetchError|network|ENOTFOUND|EAI_AGAIN|ETIMEDOUT' "$out/npm-ci.log" ||
          grep -m1 -E '^npm (error|ERR!)' "$out/npm-ci.log" || echo "timed out")
    echo "skipped: cannot install playwright-core from npm: ${why#npm error } (log: $out/npm-ci.log)"
    exit 77
  fi
fi
# The script beside its node_modules, so that its import resolves.
cp "$here/check_report_page.mjs" "$out/"

"$program" "$out/report.html"
"$node" "$out/check_report_page.mjs" "$out/report.html" "$out/report.png" "$browser"
