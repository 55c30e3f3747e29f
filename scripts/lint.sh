#!/usr/bin/env bash
# Checks the sources with the tools that keep them in shape, and fails when
# either finds anything:
#  - clang-format: every tracked .h and .cc file must be laid out as
#    .clang-format says (fix with `clang-format -i FILE`);
#  - clang-tidy: every source file of the CI build, headers included, is
#    checked as .clang-tidy says, with the compile commands of build/ci
#    (made by `cmake --preset ci`), one file per processor at a time.
# Each finding is printed with its file, line and what is wrong.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh lint
failed=no

echo "=== clang-format"
mapfile -t sources < <(git ls-files '*.h' '*.cc')
if ! clang-format --dry-run -Werror "${sources[@]}"; then
  echo "clang-format: the files above are not laid out as .clang-format says"
  failed=yes
fi

echo "=== clang-tidy"
[ -f build/ci/compile_commands.json ] || cmake --preset ci >/dev/null
# The files the CI build compiles that are tracked here: the project's own,
# not any it builds from elsewhere.
mapfile -t tracked < <(git ls-files '*.cc' | sed "s|^|$PWD/|")
mapfile -t compiled < <(sed -n 's/^ *"file": "\(.*\)",\{0,1\}$/\1/p' build/ci/compile_commands.json |
                          sort -u)
mapfile -t checked < <(comm -12 <(printf '%s\n' "${tracked[@]}" | sort) \
                                <(printf '%s\n' "${compiled[@]}"))
# One file; its findings are printed together once clang-tidy is done with
# it, headers under their own names rather than the links to them that the
# build's include folders hold.
tidy_file() {
  local output
  if ! output=$(clang-tidy -p build/ci --quiet --warnings-as-errors='*' "$1" 2>&1); then
    printf '%s\n' "$output" | grep -v 'warnings\{0,1\} generated\.$' |
      perl -MCwd=abs_path -pe 's{(\S+/build/ci/include/[^:\s]+)}{abs_path($1) // $1}ge'
    return 1
  fi
}
export -f tidy_file
start=$SECONDS
if ! printf '%s\n' "${checked[@]}" |
    xargs -d '\n' -n 1 -P "$(nproc)" bash -c 'tidy_file "$1"' tidy_file; then
  echo "clang-tidy: findings above"
  failed=yes
fi
echo "clang-tidy checked ${#checked[@]} files in $((SECONDS - start)) s"

if [ "$failed" = yes ]; then
  exit 1
fi
echo "=== lint: no findings"
