#!/usr/bin/env bash
# Builds everything with warnings as errors, checks the sources with
# clang-format and clang-tidy (scripts/lint.sh, beside the fuzzers), and runs
# every test: the fuzzers for a minute each from a fresh random seed, then
# the whole suite,
# then the whole suite again under the address and undefined-behaviour
# sanitizers, then the aarch64 Linux build of the whole suite under qemu, then
# a byte-for-byte comparison of the x86-64 Linux, Windows and aarch64 Linux
# programs on generated data, then the Windows build of the whole suite under
# wine (last, so that a test summary closes the output).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test
cmake --preset ci
cmake --build --preset ci
# The source checks run beside the fuzzers, which keep one processor busy at
# a time; their report follows the fuzzers'.
lint_log=$(mktemp)
scripts/lint.sh >"$lint_log" 2>&1 &
lint_pid=$!
trap 'kill "$lint_pid" 2>/dev/null || true; rm -f "$lint_log"' EXIT
scripts/fuzz.sh "${FUZZ_SECONDS:-60}"
lint_status=0
wait "$lint_pid" || lint_status=$?
cat "$lint_log"
rm -f "$lint_log"
trap - EXIT
[ "$lint_status" -eq 0 ] || { echo "scripts/lint.sh failed"; exit 1; }
ctest --preset ci -j"$(nproc)"
cmake --preset asan
cmake --build --preset asan
ctest --preset asan -j"$(nproc)"
cmake --preset aarch64
cmake --build --preset aarch64
ctest --preset aarch64 -j"$(nproc)"
cmake --preset mingw
cmake --build --preset mingw
scripts/compare-platforms.sh "${COMPARE_MEGABYTES:-64}"
trap 'scripts/wine-prefix.sh stop' EXIT
scripts/wine-prefix.sh start
ctest --preset mingw -j"$(nproc)" </dev/null
