#!/usr/bin/env bash
# Times each converter on a generated data file against `cat FILE > /dev/null`
# on the same file, and datacheck against the converter on the same file, in
# one hyperfine run each (a warm-up, then BENCHMARK_RUNS runs, standard input
# from /dev/null). Asserts nothing: speed is measured, not tested.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
  cat <<'EOF'
Usage: scripts/benchmark.sh [SIZE_MB] [--heavy]
Build the programs with the bench preset, make data files of SIZE_MB
megabytes each (default 200; kept in build/bench/ for later runs), and time:
  - each converter against `cat FILE > /dev/null` on the same file;
  - datacheck against the converter on the same file.
Each row shows the median time with the fastest and slowest run, the other
command's median, the ratio of the two medians, the throughput and the peak
memory. Compare figures only within one run: the machine may be shared.

  --heavy   time instead the inputs built to be slow or to take much memory:
            64 KiB skill lines ending in equals signs or in short fields, a
            file of 0D bytes only, NPC lines full of 0D bytes, and one skill
            line of equals signs
  --help    show this help

Environment: BENCHMARK_RUNS=N sets the number of timed runs per command
(default 5, at least 2).
EOF
}

megabytes=200
heavy=no
for argument in "$@"; do
  case $argument in
    --heavy) heavy=yes ;;
    --help | -h) usage; exit 0 ;;
    -*)
      echo "benchmark.sh: unknown option '$argument'" >&2
      usage >&2
      exit 2 ;;
    *[!0-9]* | '' | 0)
      echo "benchmark.sh: invalid size '$argument': a whole number of megabytes" >&2
      usage >&2
      exit 2 ;;
    *) megabytes=$argument ;;
  esac
done
runs=${BENCHMARK_RUNS:-5}
case $runs in
  *[!0-9]* | '' | 0 | 1)
    echo "benchmark.sh: invalid BENCHMARK_RUNS '$runs': a whole number, at least 2" >&2
    exit 2 ;;
esac
scripts/install-deps.sh bench
echo "Building gearcodes, creaturecodes, abilitycodes, datacheck and make_data (bench preset)"
cmake --preset bench >/dev/null
cmake --build --preset bench --target gearcodes creaturecodes abilitycodes datacheck make_data \
  >/dev/null
bin=$PWD/build/bench
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Times two commands in one hyperfine run: the baseline first, then the
# measured one.
time_pair() {  # baseline-command measured-command
  hyperfine --style none --warmup 1 --runs "$runs" --export-csv "$work/times.csv" "$1" "$2" \
    >/dev/null 2>"$work/hyperfine.err" || { cat "$work/hyperfine.err" >&2; exit 1; }
}

# Prints one row from the last time_pair. The CSV holds, per command:
# command,mean,stddev,median,user,system,min,max.
print_row() {  # label data-file peak-kb
  local bytes
  bytes=$(stat -L -c %s "$2")
  awk -F, -v name="$1" -v b="$bytes" -v p="$3" '
    NR == 2 { base = $4 }
    NR == 3 { m = $4; lo = $7; hi = $8 }
    END { printf "%-24s %8.1fms %8.1f..%-8.1f %8.1fms %6.2fx %7.0f %8.1f\n",
                 name, m * 1000, lo * 1000, hi * 1000, base * 1000, m / base, b / m / 1e6,
                 p / 1024 }' "$work/times.csv"
}

# Links the data file alone into a fresh folder, where the program runs.
prepare_run() {  # data-file
  rm -rf "$work/run" && mkdir "$work/run"
  ln -s "$1" "$work/run/${1##*/}"
}

# One row: the program on one data file, against cat on the same file.
time_program() {  # label program data-file
  local label=$1 program=$2 data_file=$3 peak_kb
  prepare_run "$data_file"
  time_pair "cat '$data_file' > /dev/null" "cd '$work/run' && '$program' < /dev/null > /dev/null"
  peak_kb=$(cd "$work/run" && /usr/bin/time -f %M "$program" </dev/null 2>&1 >/dev/null | tail -n 1)
  print_row "$label" "$data_file" "$peak_kb"
}

# One row: datacheck on one data file, against the converter on it.
time_checker() {  # label converter data-file
  local label=$1 converter=$2 data_file=$3 name=${3##*/} peak_kb
  prepare_run "$data_file"
  time_pair "cd '$work/run' && '$converter' < /dev/null > /dev/null" \
    "cd '$work/run' && { '$bin/datacheck/datacheck' '$name' > /dev/null || [ \$? = 1 ]; }"
  peak_kb=$(cd "$work/run" && { /usr/bin/time -f %M "$bin/datacheck/datacheck" "$name" \
    2>&1 >/dev/null || true; } | tail -n 1)
  print_row "$label" "$data_file" "$peak_kb"
}

header() {  # baseline-name
  printf '%-24s %10s %18s %10s %7s %7s %8s\n' program median "min..max" "$1" ratio MB/s peak-MiB
}

if [ "$heavy" = no ]; then
  data=$bin/data-${megabytes}mb
  if [ ! -f "$data/skilldata.txt" ]; then
    mkdir -p "$data"
    echo "Making ${megabytes} MB data files in $data"
    "$bin/benchmarks/make_data" --megabytes "$megabytes" "$data"
  fi
  echo "Timing on ${megabytes} MB data files, $runs runs each"
  header cat
  time_program gearcodes "$bin/namecodes/gearcodes" "$data/itemdata.txt"
  time_program creaturecodes "$bin/namecodes/creaturecodes" "$data/npcdata.txt"
  time_program abilitycodes "$bin/abilitycodes/abilitycodes" "$data/skilldata.txt"
  echo
  header converter
  time_checker "datacheck itemdata" "$bin/namecodes/gearcodes" "$data/itemdata.txt"
  time_checker "datacheck npcdata" "$bin/namecodes/creaturecodes" "$data/npcdata.txt"
  time_checker "datacheck skilldata" "$bin/abilitycodes/abilitycodes" "$data/skilldata.txt"
else
  data=$bin/heavy-${megabytes}mb
  if [ ! -f "$data/one-line/skilldata.txt" ]; then
    mkdir -p "$data"
    echo "Making ${megabytes} MB heavy inputs in $data"
    "$bin/benchmarks/make_data" --heavy --megabytes "$megabytes" "$data"
  fi
  echo "Timing on ${megabytes} MB heavy inputs, $runs runs each"
  header cat
  for input in equals-tails short-fields only-carriage-returns one-line; do
    time_program "abilitycodes $input" "$bin/abilitycodes/abilitycodes" \
      "$data/$input/skilldata.txt"
  done
  time_program "creaturecodes 0D-lines" "$bin/namecodes/creaturecodes" \
    "$data/npc-carriage-returns/npcdata.txt"
fi
