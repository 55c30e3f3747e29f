#!/usr/bin/env bash
# Runs the x86-64 Linux, the Windows (under wine) and the aarch64 Linux
# (under qemu) builds of the three converters over the sample data and over
# generated data of the given size per file (default 200 MB), and checks that
# they print the same closing lines and write byte-identical tables.
set -euo pipefail
cd "$(dirname "$0")/.."
megabytes=${1:-200}
scripts/install-deps.sh platforms
cmake --preset ci >/dev/null
cmake --build --preset ci --target gearcodes creaturecodes abilitycodes make_data
cmake --preset mingw >/dev/null
cmake --build --preset mingw --target gearcodes creaturecodes abilitycodes
cmake --preset aarch64 >/dev/null
cmake --build --preset aarch64 --target gearcodes creaturecodes abilitycodes
trap 'scripts/wine-prefix.sh stop; rm -rf "$work"' EXIT
work=$(mktemp -d)
scripts/wine-prefix.sh start

compare() {  # folder holding the data files
  local data=$1 failed=0
  for program in namecodes/gearcodes namecodes/creaturecodes abilitycodes/abilitycodes; do
    rm -rf "$work/linux" "$work/windows" "$work/aarch64"
    mkdir "$work/linux" "$work/windows" "$work/aarch64"
    cp "$data"/*data.txt "$work/linux/"
    cp "$data"/*data.txt "$work/windows/"
    cp "$data"/*data.txt "$work/aarch64/"
    (cd "$work/linux" && "$OLDPWD/build/ci/$program" </dev/null >console.out)
    (cd "$work/windows" && "$OLDPWD/scripts/wine-run.sh" "$OLDPWD/build/mingw/$program.exe" \
       </dev/null >console.out)
    (cd "$work/aarch64" && qemu-aarch64 "$OLDPWD/build/aarch64/$program" </dev/null >console.out)
    for file in "$work/linux"/*_pch*.txt "$work/linux/console.out"; do
      for other in windows aarch64; do
        if cmp "$file" "$work/$other/${file##*/}"; then
          echo "same on $other: ${program##*/} ${file##*/} ($(stat -c %s "$file") bytes)"
        else
          failed=1
        fi
      done
    done
  done
  return $failed
}

compare samples
build/ci/benchmarks/make_data --megabytes "$megabytes" "$work"
mkdir "$work/generated" && mv "$work"/*data.txt "$work/generated/"
compare "$work/generated"
