#!/usr/bin/env bash
# Installs with apt-get whatever the build and the tests need and this
# machine lacks; does nothing when all is there. `--fuzz` adds clang and its
# fuzzer runtime; `--bench` what the benchmarks under bench/ run beside the
# program (sqlite3, GNU time, bc, node with npm, and DuckDB's npm package).
set -euo pipefail
usage="usage: tools/install_deps.sh [--fuzz | --bench]"
case "${1:-}" in
  "" | --fuzz | --bench) [ $# -le 1 ] || { echo "$usage" >&2; exit 2; } ;;
  -h | --help) echo "$usage"; exit 0 ;;
  *) echo "install_deps.sh: unknown option '$1'" >&2; echo "$usage" >&2; exit 2 ;;
esac
need=()
command -v cmake >/dev/null || need+=(cmake)
command -v ninja >/dev/null || need+=(ninja-build)
command -v g++ >/dev/null || need+=(g++)
command -v make >/dev/null || need+=(make)
command -v python3 >/dev/null || need+=(python3)
[ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
[ -f /usr/include/readline/readline.h ] || need+=(libreadline-dev)
[ -f /usr/include/nlohmann/json.hpp ] || need+=(nlohmann-json3-dev)
[ -f /usr/include/CLI/CLI.hpp ] || need+=(libcli11-dev)
[ -f /usr/include/libxml2/libxml/parser.h ] || need+=(libxml2-dev)
# The browser test of the HTML report; its playwright-core comes from npm
# when the test first runs.
command -v chromium >/dev/null || need+=(chromium)
command -v node >/dev/null || need+=(nodejs)
command -v npm >/dev/null || need+=(npm)
[ -f /usr/include/zlib.h ] || need+=(zlib1g-dev)
[ -f /usr/include/csv.h ] || need+=(libcsv-dev)
# Git archives of mailing lists are read through libgit2; the tests make
# such archives with git.
[ -f /usr/include/git2.h ] || need+=(libgit2-dev)
command -v git >/dev/null || need+=(git)
if [ "${1:-}" = --fuzz ]; then
  command -v clang++ >/dev/null || need+=(clang)
  ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1 ||
    need+=(libclang-rt-dev)
fi
if [ "${1:-}" = --bench ]; then
  command -v sqlite3 >/dev/null || need+=(sqlite3)
  [ -x /usr/bin/time ] || need+=(time)
  command -v bc >/dev/null || need+=(bc)
  command -v node >/dev/null || need+=(nodejs)
  command -v npm >/dev/null || need+=(npm)
fi
if [ ${#need[@]} -gt 0 ]; then
  echo "installing: ${need[*]}"
  sudo=""
  if [ "$(id -u)" != 0 ]; then
    command -v sudo >/dev/null || { echo "needs root (or sudo) to install: ${need[*]}" >&2; exit 1; }
    sudo=sudo
  fi
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq "${need[@]}"
fi
# The DuckDB peer's engine comes with its npm package, pinned by the lock file.
if [ "${1:-}" = --bench ]; then
  peer="$(cd "$(dirname "$0")/.." && pwd)/bench/duckdb"
  [ -d "$peer/node_modules/@duckdb/node-api" ] || npm ci --prefix "$peer" --no-audit --no-fund
fi
