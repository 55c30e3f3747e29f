#!/usr/bin/env bash
# Runs the Linux and the Windows (under wine) builds of the three converters
# over the sample data and over generated data of the given size per file
# (default 200 MB), and checks that they print the same closing lines and
# write byte-identical tables.
set -euo pipefail
cd "$(dirname "$0")/.."
megabytes=${1:-200}
scripts/install-deps.sh
cmake --preset ci >/dev/null
cmake --build --preset ci --target gearcodes creaturecodes abilitycodes make_data
cmake --preset mingw >/dev/null
cmake --build --preset mingw --target gearcodes creaturecodes abilitycodes
trap 'scripts/wine-prefix.sh stop; rm -rf "$work"' EXIT
work=$(mktemp -d)
scripts/wine-prefix.sh start

compare() {  # folder holding the data files
  local data=$1 failed=0
  for program in namecodes/gearcodes namecodes/creaturecodes abilitycodes/abilitycodes; do
    rm -rf "$work/linux" "$work/windows"
    mkdir "$work/linux" "$work/windows"
    cp "$data"/*data.txt "$work/linux/"
    cp "$data"/*data.txt "$work/windows/"
    (cd "$work/linux" && "$OLDPWD/build/ci/$program" </dev/null >console.out)
    (cd "$work/windows" && "$OLDPWD/scripts/wine-run.sh" "$OLDPWD/build/mingw/$program.exe" \
       </dev/null >console.out)
    for file in "$work/linux"/*_pch*.txt "$work/linux/console.out"; do
      if cmp "$file" "$work/windows/${file##*/}"; then
        echo "same: ${program##*/} ${file##*/} ($(stat -c %s "$file") bytes)"
      else
        failed=1
      fi
    done
  done
  return $failed
}

compare samples
build/ci/benchmarks/make_data --megabytes "$megabytes" "$work"
mkdir "$work/generated" && mv "$work"/*data.txt "$work/generated/"
compare "$work/generated"
