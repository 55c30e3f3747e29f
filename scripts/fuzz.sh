#!/usr/bin/env bash
# Builds the fuzzers with clang and runs each for the given number of seconds
# (default 60), starting from the shipped seeds and past findings. The random
# seed is fresh each run and printed; FUZZ_SEED=N repeats a run. A finding
# fails the script and leaves its input in build/fuzz/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
scripts/install-deps.sh fuzz
seed=${FUZZ_SEED:-$(( $(od -An -N4 -tu4 /dev/urandom) % 2147483646 + 1 ))}
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
echo "=== fuzzing with seed $seed (FUZZ_SEED=$seed $0 $seconds repeats this run)"
for fuzzer in line_reader namecodes abilitycodes datacheck; do
  corpus=$(mktemp -d)
  cp fuzz/seeds/$fuzzer/* "$corpus"/
  find fuzz/regressions/$fuzzer -type f ! -name '*.md' -exec cp {} "$corpus"/ \;
  echo "=== ${fuzzer}_fuzzer for ${seconds}s"
  log="$corpus/log"
  if ! build/fuzz/fuzz/${fuzzer}_fuzzer -seed="$seed" -max_total_time="$seconds" -max_len=4096 \
      -dict=fuzz/fuzzers.dict -artifact_prefix=build/fuzz/ "$corpus" >"$log" 2>&1; then
    tail -n 40 "$log"
    echo "${fuzzer}_fuzzer failed with seed $seed; the input that failed is in build/fuzz/"
    rm -rf "$corpus"
    exit 1
  fi
  tail -n 1 "$log"
  rm -rf "$corpus"
done
