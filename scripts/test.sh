#!/usr/bin/env bash
# Builds everything with warnings as errors and runs every test: the fuzzers
# for a minute each from a fresh random seed, then the whole suite, then the
# whole suite again under the address and undefined-behaviour sanitizers
# (last, so that a test summary closes the output).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset ci
cmake --build --preset ci
scripts/fuzz.sh "${FUZZ_SECONDS:-60}"
ctest --preset ci -j"$(nproc)"
cmake --preset asan
cmake --build --preset asan
ctest --preset asan -j"$(nproc)"
