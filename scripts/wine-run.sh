#!/usr/bin/env bash
# Runs a Windows program under wine, in the wine prefix that the mingw build
# keeps in its own folder (made by scripts/wine-prefix.sh). CMake uses this as
# the emulator of the mingw build, so ctest runs the Windows tests through it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export WINEPREFIX=${WINEPREFIX:-$root/build/mingw/wineprefix}
export WINEDEBUG=${WINEDEBUG:--all}
if [ ! -d "$WINEPREFIX" ]; then
  echo "wine-run.sh: no wine prefix at $WINEPREFIX; run scripts/wine-prefix.sh start" >&2
  exit 125
fi
exec wine "$@"
