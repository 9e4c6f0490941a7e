#!/usr/bin/env bash
# The browser test where npm cannot reach its registry: skipped (77) with
# the reason on one line, within seconds, instead of failing after npm's
# own minute of retries.
#
#   unreachable_registry_test.sh RUN_BROWSER_TEST SAMPLE_PAGE_PROGRAM
set -uo pipefail
run=$1
program=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

start=$SECONDS
# An empty cache, so that nothing is installed without the registry.
output=$(npm_config_registry=http://127.0.0.1:9/ npm_config_cache="$work/cache" \
         bash "$run" "$program" "$work/out" 2>&1)
status=$?
took=$((SECONDS - start))
echo "$output"
fail=0
[ "$status" = 77 ] || { echo "FAILED: status $status, want 77"; fail=1; }
[ "$(printf '%s\n' "$output" | wc -l)" = 1 ] || { echo "FAILED: want one line"; fail=1; }
case $output in skipped:*) ;; *) echo "FAILED: want 'skipped: REASON'"; fail=1 ;; esac
[ "$took" -le 20 ] || { echo "FAILED: took ${took}s"; fail=1; }
[ -e "$work/out/report.html" ] && { echo "FAILED: the page was written"; fail=1; }
exit $fail
