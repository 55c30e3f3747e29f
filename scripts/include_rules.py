#!/usr/bin/env python3
"""Checks every #include of the project's sources against its layers.

    include_rules.py [SOURCE_ROOT]

Reads each C++ file that git tracks (or would track: new files count too)
and prints one line per include that breaks a rule, naming the file, the line
and the rule; exits with status 1 when there is any. The build enforces most
of the same by the include folders it gives each target (see
cmake/TablecodesHeaders.cmake); this also covers what no include folder can:
system headers, and headers reached by a relative path.
"""

import os
import re
import subprocess
import sys

# The C++ standard library, with the C library's headers as C++ has them.
# <csignal> and <signal.h> are left out: signals are how the operating system
# reaches the process.
STANDARD_HEADERS = frozenset("""
    algorithm any array atomic barrier bit bitset charconv chrono compare
    complex concepts condition_variable coroutine deque exception execution
    expected filesystem format forward_list fstream functional future
    initializer_list iomanip ios iosfwd iostream istream iterator latch limits
    list locale map memory memory_resource mutex new numbers numeric optional
    ostream print queue random ranges ratio regex scoped_allocator semaphore
    set shared_mutex source_location span sstream stack stacktrace stdexcept
    stop_token streambuf string string_view syncstream system_error thread
    tuple type_traits typeindex typeinfo unordered_map unordered_set utility
    valarray variant vector version
    cassert cctype cerrno cfenv cfloat cinttypes climits clocale cmath csetjmp
    cstdarg cstddef cstdint cstdio cstdlib cstring ctime cuchar cwchar cwctype
    assert.h ctype.h errno.h fenv.h float.h inttypes.h limits.h locale.h
    math.h setjmp.h stdarg.h stddef.h stdint.h stdio.h stdlib.h string.h
    time.h uchar.h wchar.h wctype.h
""".split())

# The compiler's own headers of processor instructions (SIMD, and MSVC's
# <intrin.h>): not the operating system. Today <emmintrin.h> and
# <immintrin.h> serve tablecore's byte strings and line scan and the skill
# converter's field lookup, and <intrin.h> the error report's return address
# under MSVC; any layer may use them.
COMPILER_HEADER = re.compile(r"([a-z0-9]*intrin|arm_neon|arm_acle|arm_sve)\.h")

# Test frameworks and their users.
TEST_FRAMEWORK = re.compile(r"(gtest|gmock)/")
BENCHMARK_FRAMEWORK = re.compile(r"benchmark/")

# Which top folders' headers the files of each top folder may include.
LAYERS = {
    "tablecore": {"tablecore"},
    "namecodes": {"namecodes", "tablecore"},
    "abilitycodes": {"abilitycodes", "tablecore"},
    "datacheck": {"datacheck", "namecodes", "abilitycodes", "tablecore"},
    "benchmarks": {"benchmarks", "namecodes", "abilitycodes", "tablecore"},
    "fuzz": {"datacheck", "namecodes", "abilitycodes", "tablecore"},
    "tests": {"tests", "datacheck", "namecodes", "abilitycodes", "tablecore"},
}

PLATFORM_HEADER = "tablecore/platform.h"

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]*)[>"]')
SOURCE = re.compile(r".*\.(cc|h)$")


def is_test_code(path):
    """Tests, their helpers and the fuzz targets (which are replayed as tests)."""
    name = os.path.basename(path)
    return (name.endswith("_test.cc") or name.endswith("_test_support.h")
            or path.startswith("tablecore/testing/") or path.startswith("fuzz/")
            or path.startswith("tests/"))


def is_test_helper(header):
    return header.startswith("tablecore/testing/") or header.endswith("_test_support.h")


def may_include_system_headers(path):
    """The platform layer, the runners of built programs, and the tests that
    only one platform runs."""
    name = os.path.basename(path)
    return (re.fullmatch(r"tablecore/platform-[a-z0-9]+\.cc", path) is not None
            or re.fullmatch(r"tablecore/testing/program_runner-[a-z0-9]+\.cc", path) is not None
            or name.endswith("_posix_test.cc") or name.endswith("_win32_test.cc"))


def may_include_platform(path):
    """tablecore's own sources and tests (not the test helpers, which the other
    components' tests share), the tests of the whole frame in tests/, which
    hold its console and fail its calls, and the benchmarks, whose plain
    block read measures the platform layer's reads."""
    folder = path.split("/")[0]
    return (folder == "tablecore" and not path.startswith("tablecore/testing/")) or \
        folder in ("benchmarks", "tests")


def check_include(path, bracket, header, project_files):
    """The rule that `#include <header>` or `#include "header"` in the file
    at `path` breaks, as (name, explanation), or None."""
    if bracket == '"':
        if header not in project_files:
            return ("by-path", "a quoted include names a header of the project by its path "
                               "from the source root, as the build's include folders have it")
        folder = path.split("/")[0]
        header_folder = header.split("/")[0]
        allowed = LAYERS.get(folder)
        if allowed is not None and header_folder not in allowed:
            return ("layers", "%s may include headers of %s only" %
                    (folder, ", ".join(sorted(allowed))))
        if header == PLATFORM_HEADER and not may_include_platform(path):
            return ("platform", "only tablecore's own sources and tests, the whole-frame "
                                "tests in tests/ and the benchmarks include the platform layer")
        if is_test_helper(header) and not is_test_code(path):
            return ("test-helpers", "only tests include the test helpers")
        return None
    if header in STANDARD_HEADERS or COMPILER_HEADER.fullmatch(header):
        return None
    if TEST_FRAMEWORK.match(header):
        if is_test_code(path):
            return None
        return ("test-helpers", "only tests include the test framework")
    if BENCHMARK_FRAMEWORK.match(header):
        if path.startswith("benchmarks/"):
            return None
        return ("benchmarks", "only the benchmarks include the benchmark library")
    if may_include_system_headers(path):
        return None
    return ("system-headers", "only tablecore/platform-*.cc, the program runners "
                              "tablecore/testing/program_runner-*.cc and the *_posix_test.cc and "
                              "*_win32_test.cc tests include operating-system headers; the rest "
                              "use the C++ standard library and reach the system through "
                              "the platform layer")


def check_files(files):
    """Every broken rule in `files`, a dict of path (from the source root, with
    forward slashes) to text, as (path, line number, include, rule, why)."""
    findings = []
    for path in sorted(files):
        for number, line in enumerate(files[path].splitlines(), start=1):
            match = INCLUDE.match(line)
            if match is None:
                continue
            bracket, header = match.groups()
            broken = check_include(path, bracket, header, files)
            if broken is not None:
                shown = ('"%s"' if bracket == '"' else "<%s>") % header
                findings.append((path, number, shown) + broken)
    return findings


def project_paths(root):
    """The files of the project: those git tracks, and new ones it does not
    ignore; outside a git work tree, every file but the build folders'."""
    try:
        listed = subprocess.run(
            ["git", "-C", root, "ls-files", "--cached", "--others", "--exclude-standard", "-z"],
            check=True, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout
        return set(listed.decode("utf-8").split("\0"))
    except (OSError, subprocess.CalledProcessError):
        paths = set()
        for folder, subfolders, names in os.walk(root):
            subfolders[:] = [s for s in subfolders if not s.startswith((".", "build"))]
            relative = os.path.relpath(folder, root).replace(os.sep, "/")
            paths.update(name if relative == "." else relative + "/" + name for name in names)
        return paths


def project_sources(root):
    """The C++ files of the project, by path from the root, with their text."""
    files = {}
    for path in sorted(project_paths(root)):
        full = os.path.join(root, path)
        if SOURCE.fullmatch(path) and os.path.isfile(full):
            with open(full, encoding="utf-8", errors="replace") as f:
                files[path] = f.read()
    return files


def main(argv):
    root = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    files = project_sources(root)
    findings = check_files(files)
    for path, number, shown, rule, why in findings:
        print("%s:%d: #include %s breaks the rule '%s': %s" % (path, number, shown, rule, why))
    includes = sum(1 for text in files.values() for line in text.splitlines()
                   if INCLUDE.match(line))
    print("%d includes in %d files checked, %d break a rule" %
          (includes, len(files), len(findings)))
    return 1 if findings else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
