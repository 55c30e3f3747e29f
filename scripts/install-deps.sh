#!/usr/bin/env bash
# Makes sure that the tools of the named purposes are there, and installs the
# Debian packages of those that are missing:
#
#   scripts/install-deps.sh GROUP...
#
#   build      CMake, Ninja and a C++20 compiler: the programs alone
#   unit       build, plus GoogleTest and python3: any build with tests
#   ci         unit, plus Google Benchmark, strace and man: the ci and asan builds
#              and their tests
#   bench      unit, plus Google Benchmark, hyperfine and /usr/bin/time
#   fuzz       build, plus clang and its libFuzzer runtime
#   lint       ci, plus clang-format, clang-tidy and git
#   cross      build, plus the aarch64 and MinGW-w64 cross-compilers
#   wine       wine and its server
#   platforms  ci, cross and wine, plus qemu-user and GoogleTest's sources:
#              the cross builds with their tests, and the comparison of the
#              three platforms' programs
#   test       lint, fuzz and platforms: everything scripts/test.sh runs
#   package    cross, plus lintian, man, dpkg-deb, dpkg-shlibdeps and file
#
# With no group it asks for every tool of every script (test, package and
# bench).
# A tool is there when its command is on PATH, or, for a library, when its
# file is; which packages are installed does not matter, so the tools may
# come from anywhere (TABLECODES_DEPS_ROOT=DIR looks for the files under DIR
# instead of /, for the tests). When nothing is missing it prints nothing and
# exits 0.
# Missing tools are installed with apt-get (--no-install-recommends) as root,
# or through sudo when sudo works without asking for a password. Otherwise,
# and always when TABLECODES_NO_INSTALL=1 is set or there is no apt-get, it
# names the missing tools, their packages and the command that installs them,
# and exits with status 2, which the calling script passes on.
set -euo pipefail
me=${0##*/}

labels=()                  # what to look for, in the order asked
declare -A package_of=()   # label -> Debian package

need() {  # label package
  [ -n "${package_of[$1]+set}" ] && return
  labels+=("$1")
  package_of[$1]=$2
}

compiler_label='a C++20 compiler (g++ >= 12 or clang++ >= 14)'
fuzzer_label="clang's libFuzzer runtime (libclang_rt.fuzzer-$(uname -m).a)"

add_group() {  # group
  case $1 in
    build)
      need cmake cmake
      need ninja ninja-build
      need "$compiler_label" g++
      ;;
    unit)
      add_group build
      need /usr/include/gtest/gtest.h libgtest-dev
      need python3 python3
      ;;
    ci)
      add_group unit
      need /usr/include/benchmark/benchmark.h libbenchmark-dev
      need strace strace
      # The manual pages' test renders each page.
      need man man-db
      ;;
    bench)
      add_group unit
      need /usr/include/benchmark/benchmark.h libbenchmark-dev
      need hyperfine hyperfine
      need /usr/bin/time time
      ;;
    fuzz)
      add_group build
      need clang++ clang
      need "$fuzzer_label" libclang-rt-14-dev
      ;;
    lint)
      add_group ci
      need clang-format clang-format
      need clang-tidy clang-tidy
      need git git
      ;;
    cross)
      add_group build
      need aarch64-linux-gnu-g++ g++-aarch64-linux-gnu
      need x86_64-w64-mingw32-g++-posix g++-mingw-w64-x86-64-posix
      ;;
    wine)
      need wine wine
      need wineserver wine
      need wineboot wine
      ;;
    platforms)
      add_group ci
      add_group cross
      add_group wine
      need qemu-aarch64 qemu-user
      need /usr/src/googletest/CMakeLists.txt googletest
      ;;
    test)
      add_group lint
      add_group fuzz
      add_group platforms
      ;;
    package)
      add_group cross
      need lintian lintian
      need man man-db
      need dpkg-deb dpkg
      need dpkg-shlibdeps dpkg-dev
      need file file
      ;;
    *)
      echo "$me: no group '$1'; the groups are: build unit ci bench fuzz lint cross wine" \
           "platforms test package" >&2
      exit 2
      ;;
  esac
}

# The compiler CMake takes: the one CXX names, else the first of c++, g++
# and clang++ on PATH. Prints why it will not do, if it will not.
compiler_problem() {
  local compiler macros major
  if [ -n "${CXX:-}" ]; then
    compiler=${CXX%% *}
  else
    compiler=$(command -v c++ || command -v g++ || command -v clang++) || {
      echo "none of c++, g++, clang++ is on PATH"
      return
    }
  fi
  if ! macros=$("$compiler" -dM -E -x c++ /dev/null 2>/dev/null); then
    echo "$compiler does not run"
    return
  fi
  if major=$(sed -n 's/^#define __clang_major__ \([0-9]*\)$/\1/p' <<<"$macros") &&
      [ -n "$major" ]; then
    [ "$major" -ge 14 ] || echo "$compiler is clang $major"
  elif major=$(sed -n 's/^#define __GNUC__ \([0-9]*\)$/\1/p' <<<"$macros") &&
      [ -n "$major" ]; then
    [ "$major" -ge 12 ] || echo "$compiler is g++ $major"
  else
    echo "$compiler is neither g++ nor clang++"
  fi
}

# Fills `missing` with the labels of what is not there, each with the
# reason after a colon where one helps, and `packages` with their packages.
find_missing() {
  local label problem resources
  missing=()
  packages=()
  for label in "${labels[@]}"; do
    problem=
    case $label in
      "$compiler_label")
        problem=$(compiler_problem)
        [ -z "$problem" ] && continue
        ;;
      "$fuzzer_label")
        if resources=$(clang++ -print-resource-dir 2>/dev/null) &&
            [ -f "$resources/lib/linux/libclang_rt.fuzzer-$(uname -m).a" ]; then
          continue
        fi
        ;;
      /*) [ -e "${TABLECODES_DEPS_ROOT:-}$label" ] && continue ;;
      *) command -v "$label" >/dev/null && continue ;;
    esac
    missing+=("$label${problem:+: $problem} (Debian package ${package_of[$label]})")
    [[ " ${packages[*]} " == *" ${package_of[$label]} "* ]] || packages+=("${package_of[$label]}")
  done
}

# Names the missing tools and their packages, says why they are not
# installed and how to install them, and stops with status 2.
refuse() {  # reason [install-command]
  local line
  echo "$me: missing:" >&2
  for line in "${missing[@]}"; do echo "    $line" >&2; done
  echo "$me: not installed: $1" >&2
  if [ "$#" -gt 1 ]; then
    echo "$me: install them with the command below, then run this again:" >&2
    echo "    $2" >&2
  fi
  exit 2
}

[ "$#" -gt 0 ] || set -- test package bench
for group in "$@"; do add_group "$group"; done

find_missing
[ "${#missing[@]}" -gt 0 ] || exit 0
apt_install=(apt-get install -y --no-install-recommends "${packages[@]}")
as_root="su -c 'apt-get update && ${apt_install[*]}'"
[ "$(id -u)" -ne 0 ] || as_root="apt-get update && ${apt_install[*]}"
if [ "${TABLECODES_NO_INSTALL:-0}" != 0 ]; then
  refuse "TABLECODES_NO_INSTALL=$TABLECODES_NO_INSTALL is set" "$as_root"
fi
if ! command -v apt-get >/dev/null; then
  refuse "there is no apt-get here; install them with this system's own package manager"
fi
sudo=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null; then
    refuse "not running as root, and there is no sudo" "$as_root"
  fi
  if ! sudo -n true 2>/dev/null; then
    refuse "not running as root, and sudo asks for a password" \
           "sudo apt-get update && sudo ${apt_install[*]}"
  fi
  sudo=(sudo -n)
fi

echo "Installing: ${packages[*]}"
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive "${apt_install[@]}" -q
find_missing
[ "${#missing[@]}" -eq 0 ] || refuse "their packages are installed, and still they are missing"
