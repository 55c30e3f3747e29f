#!/usr/bin/env bash
# Tests of install-deps.sh in a made-up machine: PATH holds only stub
# commands (id, apt-get, sudo, compilers, tools) and the few real ones the
# script runs, and the library files are looked for in a scratch folder.
# Nothing is installed and nothing is fetched; it runs as any user, from any
# folder.
# The stubs' bodies are written in single quotes, to expand when they run.
# shellcheck disable=SC2016
set -euo pipefail
scripts=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/install_deps_test.XXXXXX")
trap 'rm -rf "$work"' EXIT
real_tools=()
for tool in bash env sed uname dirname cat true; do real_tools+=("$(type -P "$tool")"); done

passed=0
failed=0
fail() {  # message
  echo "FAILED: $case_name: $1"
  case_failed=yes
}

# A stub command in the fake machine that runs the body; a logged one first
# writes its command line to the log.
stub() {  # name [body]
  printf '#!%s\n%s\n' "${real_tools[0]}" "${2:-}" >"$work/bin/$1"
  chmod +x "$work/bin/$1"
}
logged_stub() {  # name [body]
  stub "$1" "echo \"$1 \$*\" >>'$work/log'
${2:-}"
}
# A C++ compiler stub that shows the predefined macros of the given make.
compiler() {  # name gcc|clang major
  local macros
  if [ "$2" = clang ]; then
    macros="#define __clang_major__ $3\n#define __GNUC__ 4"
  else
    macros="#define __GNUC__ $3"
  fi
  printf '#!%s\nprintf "%s\\n"\n' "${real_tools[0]}" "$macros" >"$work/bin/$1"
  chmod +x "$work/bin/$1"
}

# A fresh machine for each case: the real tools the script needs, id as the
# given user, and every tool that the groups under test name, until a case
# takes some away.
new_machine() {  # uid
  rm -rf "${work:?}/bin" "$work/root" "$work/log"
  mkdir -p "$work/bin" "$work/root/usr/include/gtest" "$work/root/resources/lib/linux"
  touch "$work/log"
  local tool
  for tool in "${real_tools[@]}"; do ln -s "$tool" "$work/bin/"; done
  stub id "[ \"\$1\" = -u ] && echo $1"
  for tool in cmake ninja python3 strace; do logged_stub "$tool"; done
  compiler c++ gcc 12
  touch "$work/root/usr/include/gtest/gtest.h"
  stub clang++ "echo $work/root/resources"
  touch "$work/root/resources/lib/linux/libclang_rt.fuzzer-$(uname -m).a"
  # apt-get "installs" a package by making its command.
  logged_stub apt-get 'echo "DEBIAN_FRONTEND=$DEBIAN_FRONTEND" >>'"'$work/log'"'
for argument; do
  case $argument in
    cmake|ninja) printf "#!/bin/sh\n" >"'"$work/bin"'/$argument"; chmod +x "'"$work/bin"'/$argument" ;;
    ninja-build) printf "#!/bin/sh\n" >"'"$work/bin"'/ninja"; chmod +x "'"$work/bin"'/ninja" ;;
  esac
done'
}

# Runs the command in the fake machine; the status, the standard output and
# the error output land in $status, $out and $err.
run() {  # command...
  status=0
  env -i PATH="$work/bin" HOME="$work" TABLECODES_DEPS_ROOT="$work/root" "${extra_env[@]}" \
    "$@" >"$work/out" 2>"$work/err" || status=$?
  out=$(cat "$work/out")
  err=$(cat "$work/err")
}

start_case() {  # name
  case_name=$1
  case_failed=no
  extra_env=()
}
end_case() {
  if [ "$case_failed" = yes ]; then failed=$((failed + 1)); else passed=$((passed + 1)); fi
}
expect_status() {  # status
  [ "$status" = "$1" ] || fail "exit status $status, expected $1; stderr: $err"
}
expect_in() {  # what text
  [[ $2 == *"$1"* ]] || fail "no '$1' in: $2"
}
expect_not_in() {  # what text
  [[ $2 != *"$1"* ]] || fail "unexpected '$1' in: $2"
}
install_deps=$scripts/install-deps.sh

# Everything there: silent, status 0, no package manager touched, whoever
# runs it and whatever may install.
for setting in "0 sudo" "1000 nosudo" "1000 noapt" "0 noinstall"; do
  read -r uid how <<<"$setting"
  start_case "all present, uid $uid, $how"
  new_machine "$uid"
  logged_stub sudo
  [ "$how" = nosudo ] && rm "$work/bin/sudo"
  [ "$how" = noapt ] && rm "$work/bin/apt-get"
  [ "$how" = noinstall ] && extra_env=(TABLECODES_NO_INSTALL=1)
  run "$install_deps" build unit fuzz
  expect_status 0
  [ -z "$out$err" ] || fail "printed: $out$err"
  [ ! -s "$work/log" ] || fail "ran: $(cat "$work/log")"
  end_case
done

# Something missing where it may not be installed: status 2, the tool, its
# package, why nothing was installed and the command that would install it;
# apt-get is never run. (uid, sudo stub body or "none", NO_INSTALL, apt-get
# there, the reason, the command.)
refusals=(
  "1000|none|0|yes|not running as root, and there is no sudo|su -c 'apt-get update && apt-get install -y --no-install-recommends ninja-build'"
  "1000|exit 1|0|yes|not running as root, and sudo asks for a password|sudo apt-get update && sudo apt-get install -y --no-install-recommends ninja-build"
  "0|none|1|yes|TABLECODES_NO_INSTALL=1 is set|apt-get update && apt-get install -y --no-install-recommends ninja-build"
  "1000|exec \"\$@\"|1|yes|TABLECODES_NO_INSTALL=1 is set|su -c 'apt-get update && apt-get install -y --no-install-recommends ninja-build'"
  "0|none|0|no|there is no apt-get here|"
  "1000|exec \"\$@\"|0|no|there is no apt-get here|"
)
for refusal in "${refusals[@]}"; do
  IFS='|' read -r uid sudo_body no_install apt reason command <<<"$refusal"
  start_case "ninja missing, uid $uid, sudo: $sudo_body, NO_INSTALL=$no_install, apt-get: $apt"
  new_machine "$uid"
  rm "$work/bin/ninja"
  [ "$sudo_body" = none ] || logged_stub sudo "$sudo_body"
  [ "$apt" = yes ] || rm "$work/bin/apt-get"
  extra_env=(TABLECODES_NO_INSTALL="$no_install")
  run "$install_deps" build
  expect_status 2
  expect_in "ninja (Debian package ninja-build)" "$err"
  expect_not_in "cmake" "$err"
  expect_in "not installed: $reason" "$err"
  if [ -n "$command" ]; then
    expect_in "$(printf '\n    %s' "$command")" "$err"
  fi
  if grep -q '^apt-get' "$work/log"; then fail "apt-get ran: $(cat "$work/log")"; fi
  end_case
done

# Something missing where it may be installed: as root straight away, as
# another user through sudo; the packages are fetched without their
# recommendations, and the script goes on once the tools are there.
for setting in "0 direct" "1000 sudo"; do
  read -r uid how <<<"$setting"
  start_case "cmake and ninja missing, uid $uid, installed $how"
  new_machine "$uid"
  rm "$work/bin/cmake" "$work/bin/ninja"
  logged_stub sudo '[ "$1" = -n ] && shift; exec "$@"'
  run "$install_deps" build
  expect_status 0
  expect_in "Installing: cmake ninja-build" "$out"
  # What apt-get was asked, each line after the command line it was run
  # with (through sudo when not root).
  prefix=
  [ "$how" = sudo ] && prefix="sudo -n env DEBIAN_FRONTEND=noninteractive "
  expected="${prefix:+sudo -n true
${prefix}apt-get update -q
}apt-get update -q
DEBIAN_FRONTEND=noninteractive
${prefix:+${prefix}apt-get install -y --no-install-recommends cmake ninja-build -q
}apt-get install -y --no-install-recommends cmake ninja-build -q
DEBIAN_FRONTEND=noninteractive"
  [ "$(cat "$work/log")" = "$expected" ] || fail "ran: $(cat "$work/log")"
  end_case
done

# Installed packages that still leave a tool missing: status 2, the tool named.
start_case "installed without the tool"
new_machine 0
rm "$work/bin/python3"
run "$install_deps" unit
expect_status 2
expect_in "python3 (Debian package python3)" "$err"
expect_in "not installed: their packages are installed, and still they are missing" "$err"
end_case

# Which compiler counts: the one CMake would take (CXX, else the first of
# c++, g++, clang++), at g++ 12 or clang 14 at least. (compilers as
# name:make:major, CXX or "-", missing or not, the reason, with BIN for the
# folder of the stubs.)
compilers=(
  "c++:gcc:12|-|no|"
  "c++:gcc:11|-|yes|BIN/c++ is g++ 11"
  "c++:clang:14|-|no|"
  "c++:clang:13|-|yes|BIN/c++ is clang 13"
  "g++:gcc:13|-|no|"
  "clang++:clang:15|-|no|"
  "c++:gcc:11 g++:gcc:12|-|yes|BIN/c++ is g++ 11"
  "g++:gcc:11 clang++:clang:14|-|yes|BIN/g++ is g++ 11"
  "c++:gcc:11 mycxx:gcc:12|mycxx|no|"
  "c++:gcc:12 mycxx:clang:10|mycxx|yes|mycxx is clang 10"
  "|-|yes|none of c++, g++, clang++ is on PATH"
  "|nowhere|yes|nowhere does not run"
)
for setting in "${compilers[@]}"; do
  IFS='|' read -r present cxx missing reason <<<"$setting"
  start_case "compilers '$present', CXX $cxx"
  new_machine 0
  rm "$work/bin/c++" "$work/bin/clang++"
  for entry in $present; do
    IFS=: read -r name make major <<<"$entry"
    compiler "$name" "$make" "$major"
  done
  [ "$cxx" = - ] || extra_env+=(CXX="$cxx")
  extra_env+=(TABLECODES_NO_INSTALL=1)
  run "$install_deps" build
  if [ "$missing" = yes ]; then
    expect_status 2
    expect_in "a C++20 compiler (g++ >= 12 or clang++ >= 14): ${reason//BIN/$work/bin} (Debian package g++)" \
      "$err"
  else
    expect_status 0
  fi
  end_case
done

# Libraries count by their files: GoogleTest's header, GoogleTest's sources
# and the libFuzzer runtime where clang++ says its resources are.
libraries=(
  "unit|usr/include/gtest/gtest.h|/usr/include/gtest/gtest.h (Debian package libgtest-dev)"
  "fuzz|resources/lib/linux/libclang_rt.fuzzer-$(uname -m).a|clang's libFuzzer runtime (libclang_rt.fuzzer-$(uname -m).a) (Debian package libclang-rt-14-dev)"
)
for setting in "${libraries[@]}"; do
  IFS='|' read -r group file message <<<"$setting"
  start_case "$group without $file"
  new_machine 0
  rm "$work/root/$file"
  extra_env=(TABLECODES_NO_INSTALL=1)
  run "$install_deps" "$group"
  expect_status 2
  expect_in "$message" "$err"
  end_case
done
start_case "fuzz without clang++"
new_machine 0
rm "$work/bin/clang++"
extra_env=(TABLECODES_NO_INSTALL=1)
run "$install_deps" fuzz
expect_status 2
expect_in "clang++ (Debian package clang)" "$err"
expect_in "libFuzzer runtime" "$err"
end_case

# What each group asks for on a machine that has nothing: the packages of
# the purposes it includes, each once, and no others.
groups=(
  "build|cmake ninja-build g++"
  "unit|cmake ninja-build g++ libgtest-dev python3"
  "fuzz|cmake ninja-build g++ clang libclang-rt-14-dev"
  "wine|wine"
  "fuzz build|cmake ninja-build g++ clang libclang-rt-14-dev"
  "test|cmake ninja-build g++ libgtest-dev python3 libbenchmark-dev strace man-db clang-format clang-tidy git clang libclang-rt-14-dev g++-aarch64-linux-gnu g++-mingw-w64-x86-64-posix wine qemu-user googletest"
  "package|cmake ninja-build g++ g++-aarch64-linux-gnu g++-mingw-w64-x86-64-posix lintian man-db dpkg dpkg-dev file"
  "bench|cmake ninja-build g++ libgtest-dev python3 libbenchmark-dev hyperfine time"
  "|cmake ninja-build g++ libgtest-dev python3 libbenchmark-dev strace man-db clang-format clang-tidy git clang libclang-rt-14-dev g++-aarch64-linux-gnu g++-mingw-w64-x86-64-posix wine qemu-user googletest lintian dpkg dpkg-dev file hyperfine time"
)
for setting in "${groups[@]}"; do
  IFS='|' read -r group_list packages <<<"$setting"
  start_case "packages of '$group_list' on an empty machine"
  new_machine 0
  rm -f "$work/bin/"{cmake,ninja,python3,strace,c++,clang++} "$work/bin/apt-get"
  rm -rf "$work/root"
  # shellcheck disable=SC2086 # the groups are words
  run "$install_deps" $group_list
  expect_status 2
  expect_in "Debian package" "$err"
  listed=$(sed -n 's/.*(Debian package \(.*\))$/\1/p' <<<"$err" | awk '!seen[$0]++' | paste -sd' ')
  [ "$listed" = "$packages" ] || fail "packages: $listed"
  end_case
done

start_case "unknown group"
new_machine 0
run "$install_deps" build tests
expect_status 2
expect_in "no group 'tests'" "$err"
expect_not_in "Installing" "$out"
end_case

# A script that needs the tools stops where they are missing, with status 2.
start_case "run-samples.sh stops"
new_machine 1000
rm "$work/bin/ninja"
run "$scripts/run-samples.sh"
expect_status 2
expect_in "ninja (Debian package ninja-build)" "$err"
if grep -q '^cmake' "$work/log"; then fail "cmake ran: $(cat "$work/log")"; fi
end_case

echo "install_deps_test: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
