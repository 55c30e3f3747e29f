#!/usr/bin/env bash
# Builds the release packages of the three converters, without tests: a
# .tar.gz and a .deb for Linux, a .zip for Windows (cross-compiled). They land
# in build/package-linux/packages/ and build/package-windows/packages/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
for platform in linux windows; do
  options=(-G Ninja -DCMAKE_BUILD_TYPE=Release -DTABLECODES_TESTS=OFF -DTABLECODES_WERROR=ON)
  [ "$platform" = windows ] && options+=(--toolchain cmake/mingw-w64-x86_64.cmake)
  cmake -S . -B "build/package-$platform" "${options[@]}" >/dev/null
  cmake --build "build/package-$platform"
  (cd "build/package-$platform" && cpack >/dev/null)
done
ls -l build/package-linux/packages/*.tar.gz build/package-linux/packages/*.deb \
      build/package-windows/packages/*.zip
