#!/usr/bin/env bash
# Makes the mingw build's wine prefix (once) and keeps a wine server running
# for a test run ("start"), or stops that server ("stop"). Wine's background
# services start with the first program of a server session and inherit its
# standard streams, so they are started here first, with theirs on /dev/null:
# a test that reads a program's output then sees it end.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export WINEPREFIX=${WINEPREFIX:-$root/build/mingw/wineprefix}
export WINEDEBUG=-all
case "${1:-}" in
  start)
    "$root/scripts/install-deps.sh" wine
    mkdir -p "$(dirname "$WINEPREFIX")"
    if [ ! -d "$WINEPREFIX" ]; then
      echo "Making a wine prefix in $WINEPREFIX"
      wineboot --init </dev/null >/dev/null 2>&1
      wineserver -w
    fi
    wineserver -p
    wine wineboot </dev/null >/dev/null 2>&1
    ;;
  stop)
    wineserver -k 2>/dev/null || true
    ;;
  *)
    echo "usage: $0 start|stop" >&2
    exit 2
    ;;
esac
