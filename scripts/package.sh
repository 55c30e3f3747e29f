#!/usr/bin/env bash
# Builds the release packages of the three converters and the checker,
# without tests, every program linked statically and stripped:
#   tablecodes_VERSION_amd64.deb, tablecodes-VERSION-linux-x86_64.tar.gz
#   tablecodes_VERSION_arm64.deb, tablecodes-VERSION-linux-aarch64.tar.gz
#   tablecodes-VERSION-windows-x86_64.zip
# and SHA256SUMS beside them, all in build/packages/. Then checks them: the
# Linux programs must be statically linked, the .debs must pass lintian
# without an error (warnings are shown), and SHA256SUMS must verify.
# Needs (besides the build tools): dpkg-dev, lintian, man-db (groff-base),
# gzip, file, the aarch64 and MinGW-w64 cross compilers.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh package
version=$(sed -n 's/^project(tablecodes VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
[ -n "$version" ] || { echo "no project version in CMakeLists.txt"; exit 1; }
out=build/packages
rm -rf "$out"
mkdir -p "$out"

for platform in linux windows aarch64; do
  build=build/package-$platform
  options=(-G Ninja -DCMAKE_BUILD_TYPE=Release -DTABLECODES_TESTS=OFF -DTABLECODES_WERROR=ON
           -DTABLECODES_PACKAGING=ON)
  case $platform in
    # The cross toolchains link statically already.
    linux) options+=(-DCMAKE_EXE_LINKER_FLAGS=-static) ;;
    windows) options+=(--toolchain cmake/mingw-w64-x86_64.cmake) ;;
    aarch64) options+=(--toolchain cmake/aarch64-linux-gnu.cmake) ;;
  esac
  cmake -S . -B "$build" "${options[@]}" >/dev/null
  cmake --build "$build" -j2
  rm -rf "$build/packages"
  (cd "$build" && cpack >/dev/null)
done

cp build/package-linux/packages/tablecodes_"${version}"_amd64.deb \
   build/package-linux/packages/tablecodes-"${version}"-linux-x86_64.tar.gz \
   build/package-aarch64/packages/tablecodes_"${version}"_arm64.deb \
   build/package-aarch64/packages/tablecodes-"${version}"-linux-aarch64.tar.gz \
   build/package-windows/packages/tablecodes-"${version}"-windows-x86_64.zip "$out"/
(cd "$out" && sha256sum -- *.deb *.tar.gz *.zip >SHA256SUMS)

failed=no
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for deb in "$out"/*.deb; do dpkg-deb -x "$deb" "$scratch/${deb##*/}"; done

echo "=== file"
for program in "$scratch"/*.deb/usr/bin/*; do
  description=$(file -b "$program")
  echo "${program#"$scratch"/}: $description"
  case $description in
    *"statically linked"*", stripped") ;;
    *) echo "  not statically linked and stripped"; failed=yes ;;
  esac
done

# The static x86-64 programs over the samples, and over data large enough to
# be read in parts on helper threads: the tables of a run on every
# processor must be those of a run on one.
echo "=== static programs"
bin=$(realpath "$scratch/tablecodes_${version}_amd64.deb/usr/bin")
run_samples() {
  local folder=$1 cpus=$2
  (cd "$folder" &&
   "$bin/datacheck" --quiet &&
   for program in gearcodes creaturecodes abilitycodes; do
     [ "$(taskset -c "$cpus" "$bin/$program" </dev/null)" = $'Finished.\r' ] ||
       { echo "$program did not finish in $folder"; exit 1; }
   done)
}
large=$scratch/large
mkdir -p "$large/one" "$large/all"
for data in itemdata npcdata skilldata; do
  # The mark, then the sample's lines after it over and over: 2 MiB or more.
  size=$(stat -c %s "samples/$data.txt")
  { head -c 2 "samples/$data.txt"
    for _ in $(seq $((2 * 1024 * 1024 / size + 1))); do tail -c +3 "samples/$data.txt"; done
  } >"$large/one/$data.txt"
  cp "$large/one/$data.txt" "$large/all/$data.txt"
done
same_tables() {
  local table
  for table in item_pch npc_pch skill_pch skill_pch2; do
    cmp "$1/$table.txt" "$2/$table.txt" || return 1
  done
}
all_cpus=0-$(($(nproc) - 1))
cp samples/*.txt "$scratch/"
if run_samples "$scratch" "$all_cpus" && run_samples "$large/one" 0 &&
   run_samples "$large/all" "$all_cpus" && same_tables "$large/one" "$large/all"; then
  echo "the static programs convert the samples, and large data alike on one and on all processors"
else
  failed=yes
fi

echo "=== lintian"
for deb in "$out"/*.deb; do
  # Errors fail; warnings and the overridden tags (the static programs) are
  # printed for the reader. lintian counts an overridden error as an error
  # once it shows it, so its own lines decide.
  report=$(lintian --show-overrides --fail-on none "$deb" 2>&1)
  printf '%s\n' "$report"
  if grep -q '^E: ' <<<"$report"; then
    echo "lintian finds errors in $deb"
    failed=yes
  fi
done

echo "=== sha256sum"
(cd "$out" && sha256sum -c SHA256SUMS) || failed=yes

ls -l "$out"
[ "$failed" = no ] || { echo "scripts/package.sh: the packages fail the checks above"; exit 1; }
