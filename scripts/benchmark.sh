#!/usr/bin/env bash
# Times each converter on a generated data file against `cat FILE > /dev/null`
# on the same file, in one hyperfine run each (a warm-up, then at least five
# runs, standard input from /dev/null), and shows the median, the ratio to
# cat, the throughput and the peak memory. Asserts nothing.
#
#   scripts/benchmark.sh [SIZE_MB]     (default 200 MB per data file)
set -euo pipefail
cd "$(dirname "$0")/.."
megabytes=${1:-200}
runs=${BENCHMARK_RUNS:-5}
scripts/install-deps.sh
cmake --preset bench >/dev/null
cmake --build --preset bench --target gearcodes creaturecodes abilitycodes make_data >/dev/null
bin=$PWD/build/bench
data=$bin/data-${megabytes}mb
if [ ! -f "$data/skilldata.txt" ]; then
  mkdir -p "$data"
  echo "Making ${megabytes} MB data files in $data"
  "$bin/benchmarks/make_data" --megabytes "$megabytes" "$data"
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

printf '%-14s %10s %10s %7s %9s %10s\n' program median cat ratio MB/s peak-MiB
for entry in namecodes/gearcodes:itemdata.txt namecodes/creaturecodes:npcdata.txt \
             abilitycodes/abilitycodes:skilldata.txt; do
  program=$bin/${entry%%:*}
  file=${entry##*:}
  rm -rf "$work/run" && mkdir "$work/run"
  ln -s "$data/$file" "$work/run/$file"
  hyperfine --style none --warmup 1 --runs "$runs" --export-csv "$work/times.csv" \
    "cat '$data/$file' > /dev/null" "cd '$work/run' && '$program' < /dev/null > /dev/null" \
    >/dev/null
  # The CSV holds, per command: command,mean,stddev,median,user,system,min,max.
  cat_median=$(awk -F, 'NR == 2 {print $4}' "$work/times.csv")
  median=$(awk -F, 'NR == 3 {print $4}' "$work/times.csv")
  peak_kb=$(cd "$work/run" && /usr/bin/time -f %M "$program" </dev/null 2>&1 >/dev/null | tail -n 1)
  bytes=$(stat -L -c %s "$data/$file")
  awk -v name="${entry%%:*}" -v m="$median" -v c="$cat_median" -v b="$bytes" -v p="$peak_kb" \
    'BEGIN { printf "%-14s %8.1fms %8.1fms %6.2fx %9.0f %10.1f\n",
             substr(name, index(name, "/") + 1), m * 1000, c * 1000, m / c, b / m / 1e6, p / 1024 }'
done
