#!/usr/bin/env bash
# Builds the release packages of the three converters and the checker,
# without tests: a
# .tar.gz and a .deb for x86-64 Linux, a .tar.gz for aarch64 Linux and a .zip
# for Windows (both cross-compiled, statically linked). They land in
# build/package-PLATFORM/packages/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh package
for platform in linux windows aarch64; do
  options=(-G Ninja -DCMAKE_BUILD_TYPE=Release -DTABLECODES_TESTS=OFF -DTABLECODES_WERROR=ON)
  [ "$platform" = windows ] && options+=(--toolchain cmake/mingw-w64-x86_64.cmake)
  [ "$platform" = aarch64 ] && options+=(--toolchain cmake/aarch64-linux-gnu.cmake)
  cmake -S . -B "build/package-$platform" "${options[@]}" >/dev/null
  cmake --build "build/package-$platform"
  (cd "build/package-$platform" && cpack >/dev/null)
done
ls -l build/package-linux/packages/*.tar.gz build/package-linux/packages/*.deb \
      build/package-aarch64/packages/*.tar.gz build/package-windows/packages/*.zip
