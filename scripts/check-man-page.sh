#!/usr/bin/env bash
# Usage: check-man-page.sh PAGE PROGRAM VERSION
#
# Renders the manual page PAGE as lintian does (man's warnings on, UTF-8,
# 80 columns, no preprocessors) and fails on any warning or a failed
# rendering; then checks that the page is PROGRAM's, in section 1, for the
# project's VERSION, and that its NAME section gives PROGRAM's whatis entry. Exits 77
# (a skipped test) where `man` is not installed.
set -uo pipefail
page=$1 program=$2 version=$3
command -v man >/dev/null || { echo "man is not installed: page not checked"; exit 77; }
[ -f "$page" ] || { echo "$page: no such page"; exit 1; }

failed=no
warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 \
           man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
status=$?
if [ "$status" -ne 0 ] || [ -n "$warnings" ]; then
  echo "$page: man exits with status $status and warns:"
  printf '%s\n' "$warnings"
  failed=yes
fi

# .TH TITLE SECTION DATE "tablecodes VERSION" ...
title=$(grep -m1 '^\.TH ' "$page")
expected="^\\.TH ${program^^} 1 [0-9]{4}-[0-9]{2}-[0-9]{2} \"tablecodes ${version//./\\.}\" "
if ! [[ "$title" =~ $expected ]]; then
  echo "$page: the title line is not ${program^^}, section 1, a date and tablecodes $version:"
  echo "  $title"
  failed=yes
fi
# What whatis and apropos show, read from the NAME section as mandb reads
# it: "PROGRAM - what it does".
whatis=$(lexgrog "$page" 2>&1)
if ! [[ "$whatis" == "$page: \"$program - "?* ]]; then
  echo "$page: the NAME section gives no whatis entry for $program: $whatis"
  failed=yes
fi

[ "$failed" = no ] && echo "$page: renders without warnings, $program(1), tablecodes $version"
[ "$failed" = no ]
