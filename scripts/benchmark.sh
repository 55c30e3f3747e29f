#!/usr/bin/env bash
# Times each converter on a generated data file against `cat FILE > /dev/null`
# on the same file, in one hyperfine run each (a warm-up, then at least five
# runs, standard input from /dev/null), and shows the median, the ratio to
# cat, the throughput and the peak memory; then datacheck on the same file
# against the converter, in one hyperfine run each, with the ratio to the
# converter. Asserts nothing.
#
#   scripts/benchmark.sh [SIZE_MB] [--heavy]
#
# SIZE_MB is the size of each data file (default 200). With --heavy it times
# the inputs built to be slow or to take much memory instead: 64 KiB skill
# lines ending in equals signs or in short fields, a file of 0D bytes only,
# NPC lines full of 0D bytes, and one skill line of equals signs.
set -euo pipefail
cd "$(dirname "$0")/.."
megabytes=200
heavy=no
for argument in "$@"; do
  case $argument in
    --heavy) heavy=yes ;;
    *) megabytes=$argument ;;
  esac
done
runs=${BENCHMARK_RUNS:-5}
scripts/install-deps.sh
cmake --preset bench >/dev/null
cmake --build --preset bench --target gearcodes creaturecodes abilitycodes datacheck make_data \
  >/dev/null
bin=$PWD/build/bench
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One row: the program on one data file, against cat on the same file.
time_program() {  # label program data-file
  local label=$1 program=$2 data_file=$3
  rm -rf "$work/run" && mkdir "$work/run"
  ln -s "$data_file" "$work/run/${data_file##*/}"
  hyperfine --style none --warmup 1 --runs "$runs" --export-csv "$work/times.csv" \
    "cat '$data_file' > /dev/null" "cd '$work/run' && '$program' < /dev/null > /dev/null" \
    >/dev/null 2>"$work/hyperfine.err" || { cat "$work/hyperfine.err" >&2; exit 1; }
  # The CSV holds, per command: command,mean,stddev,median,user,system,min,max.
  local cat_median median peak_kb bytes
  cat_median=$(awk -F, 'NR == 2 {print $4}' "$work/times.csv")
  median=$(awk -F, 'NR == 3 {print $4}' "$work/times.csv")
  peak_kb=$(cd "$work/run" && /usr/bin/time -f %M "$program" </dev/null 2>&1 >/dev/null | tail -n 1)
  bytes=$(stat -L -c %s "$data_file")
  awk -v name="$label" -v m="$median" -v c="$cat_median" -v b="$bytes" -v p="$peak_kb" \
    'BEGIN { printf "%-22s %8.1fms %8.1fms %6.2fx %9.0f %10.1f\n",
             name, m * 1000, c * 1000, m / c, b / m / 1e6, p / 1024 }'
}

# One row: datacheck on one data file, against the converter on it.
time_checker() {  # label converter data-file
  local label=$1 converter=$2 data_file=$3
  rm -rf "$work/run" && mkdir "$work/run"
  ln -s "$data_file" "$work/run/${data_file##*/}"
  hyperfine --style none --warmup 1 --runs "$runs" --export-csv "$work/times.csv" \
    "cd '$work/run' && '$converter' < /dev/null > /dev/null" \
    "cd '$work/run' && '$bin/datacheck/datacheck' '${data_file##*/}' > /dev/null || true" \
    >/dev/null 2>"$work/hyperfine.err" || { cat "$work/hyperfine.err" >&2; exit 1; }
  local converter_median median peak_kb bytes
  converter_median=$(awk -F, 'NR == 2 {print $4}' "$work/times.csv")
  median=$(awk -F, 'NR == 3 {print $4}' "$work/times.csv")
  peak_kb=$(cd "$work/run" && { /usr/bin/time -f %M "$bin/datacheck/datacheck" "${data_file##*/}" \
    2>&1 >/dev/null || true; } | tail -n 1)
  bytes=$(stat -L -c %s "$data_file")
  awk -v name="$label" -v m="$median" -v c="$converter_median" -v b="$bytes" -v p="$peak_kb" \
    'BEGIN { printf "%-22s %8.1fms %8.1fms %6.2fx %9.0f %10.1f\n",
             name, m * 1000, c * 1000, m / c, b / m / 1e6, p / 1024 }'
}

printf '%-22s %10s %10s %7s %9s %10s\n' program median cat ratio MB/s peak-MiB
if [ "$heavy" = no ]; then
  data=$bin/data-${megabytes}mb
  if [ ! -f "$data/skilldata.txt" ]; then
    mkdir -p "$data"
    echo "Making ${megabytes} MB data files in $data"
    "$bin/benchmarks/make_data" --megabytes "$megabytes" "$data"
  fi
  time_program gearcodes "$bin/namecodes/gearcodes" "$data/itemdata.txt"
  time_program creaturecodes "$bin/namecodes/creaturecodes" "$data/npcdata.txt"
  time_program abilitycodes "$bin/abilitycodes/abilitycodes" "$data/skilldata.txt"
  echo
  printf '%-22s %10s %10s %7s %9s %10s\n' checker median converter ratio MB/s peak-MiB
  time_checker "datacheck items" "$bin/namecodes/gearcodes" "$data/itemdata.txt"
  time_checker "datacheck npcs" "$bin/namecodes/creaturecodes" "$data/npcdata.txt"
  time_checker "datacheck skills" "$bin/abilitycodes/abilitycodes" "$data/skilldata.txt"
else
  data=$bin/heavy-${megabytes}mb
  if [ ! -f "$data/one-line/skilldata.txt" ]; then
    mkdir -p "$data"
    echo "Making ${megabytes} MB heavy inputs in $data"
    "$bin/benchmarks/make_data" --heavy --megabytes "$megabytes" "$data"
  fi
  for input in equals-tails short-fields only-carriage-returns one-line; do
    time_program "abilitycodes $input" "$bin/abilitycodes/abilitycodes" \
      "$data/$input/skilldata.txt"
  done
  time_program "creaturecodes 0D-lines" "$bin/namecodes/creaturecodes" \
    "$data/npc-carriage-returns/npcdata.txt"
fi
