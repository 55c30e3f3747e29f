#!/usr/bin/env python3
"""Tests of include_rules.py: each rule on includes that keep it and on
includes that break it, and the whole check of a small source tree."""

import contextlib
import io
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import include_rules  # noqa: E402

# Headers of the project that the cases include.
HEADERS = [
    "tablecore/platform.h",
    "tablecore/run_frame.h",
    "tablecore/testing/expectations.h",
    "tablecore/testing/plain_lines.h",
    "tablecore/testing/small_random.h",
    "namecodes/slicing.h",
    "abilitycodes/skill_record.h",
    "abilitycodes/extended_real_test_support.h",
    "benchmarks/data_generator.h",
]

# (file, include line, the rule it breaks or None)
CASES = [
    # The platform layer: tablecore's own sources and tests, and the benchmarks.
    ("tablecore/errors.cc", '#include "tablecore/platform.h"', None),
    ("tablecore/line_reader_test.cc", '#include "tablecore/platform.h"', None),
    ("benchmarks/throughput_benchmark.cc", '#include "tablecore/platform.h"', None),
    ("namecodes/slicing.cc", '#include "tablecore/platform.h"', "platform"),
    ("abilitycodes/skill_record_test.cc", '#include "tablecore/platform.h"', "platform"),
    ("tablecore/testing/scratch_dir.cc", '#include "tablecore/platform.h"', "platform"),
    ("fuzz/line_reader_fuzzer.cc", '#include "tablecore/platform.h"', "platform"),
    # Operating-system headers: the platform layer, the runners, one platform's tests.
    ("tablecore/platform-posix.cc", "#include <unistd.h>", None),
    ("tablecore/platform-posix.cc", "#include <sys/stat.h>", None),
    ("tablecore/platform-win32.cc", "#include <windows.h>", None),
    ("tablecore/testing/program_runner-posix.cc", "#include <sys/wait.h>", None),
    ("tablecore/testing/program_runner-win32.cc", "#include <windows.h>", None),
    ("abilitycodes/abilitycodes_posix_test.cc", "#include <signal.h>", None),
    ("tablecore/run_frame_win32_test.cc", "#  include <windows.h>", None),
    ("namecodes/slicing.cc", "#include <unistd.h>", "system-headers"),
    ("namecodes/gearcodes.cc", "#include <windows.h>", "system-headers"),
    ("abilitycodes/skill_converter.cc", "#include <pthread.h>", "system-headers"),
    ("abilitycodes/skill_converter.cc", "#include <sys/mman.h>", "system-headers"),
    ("abilitycodes/skill_converter.h", "#include <fcntl.h>", "system-headers"),
    ("tablecore/run_frame.cc", "#include <fcntl.h>", "system-headers"),
    ("tablecore/ordered_jobs.cc", "#include <csignal>", "system-headers"),
    ("tablecore/testing/scratch_dir.cc", "#include <unistd.h>", "system-headers"),
    ("abilitycodes/skill_record_test.cc", "#include <unistd.h>", "system-headers"),
    ("tablecore/platform_helpers.cc", "#include <unistd.h>", "system-headers"),
    # The C++ standard library and the compiler's instruction headers: anywhere.
    ("namecodes/slicing.cc", "#include <cstdint>", None),
    ("namecodes/slicing.cc", "#include <thread>", None),
    ("abilitycodes/skill_record.cc", "#include <string.h>", None),
    ("tablecore/line_scan.cc", "#include <immintrin.h>", None),
    ("abilitycodes/field_value.cc", "#include <emmintrin.h>", None),
    ("tablecore/byte_strings.cc", "#include <arm_neon.h>", None),
    ("tablecore/errors.cc", "#include <intrin.h>", None),
    # Layers: tablecore below the converters, the converters apart.
    ("namecodes/name_code_converter.h", '#include "tablecore/run_frame.h"', None),
    ("benchmarks/data_generator.cc", '#include "abilitycodes/skill_record.h"', None),
    ("tablecore/run_frame.cc", '#include "namecodes/slicing.h"', "layers"),
    ("tablecore/utf16_test.cc", '#include "abilitycodes/skill_record.h"', "layers"),
    ("tablecore/testing/frameprobe.cc", '#include "namecodes/slicing.h"', "layers"),
    ("namecodes/slicing.cc", '#include "abilitycodes/skill_record.h"', "layers"),
    ("abilitycodes/skill_record.cc", '#include "namecodes/slicing.h"', "layers"),
    ("namecodes/slicing.cc", '#include "benchmarks/data_generator.h"', "layers"),
    # Test helpers and frameworks: tests (and fuzz targets) only.
    ("namecodes/slicing_test.cc", '#include "tablecore/testing/expectations.h"', None),
    ("fuzz/line_reader_fuzzer.cc", '#include "tablecore/testing/plain_lines.h"', None),
    ("abilitycodes/skill_record_test.cc",
     '#include "abilitycodes/extended_real_test_support.h"', None),
    ("tablecore/testing/expectations.h", "#include <gtest/gtest.h>", None),
    ("namecodes/slicing.cc", '#include "tablecore/testing/expectations.h"', "test-helpers"),
    ("tablecore/run_frame.cc", '#include "tablecore/testing/small_random.h"', "test-helpers"),
    ("abilitycodes/skill_record.cc",
     '#include "abilitycodes/extended_real_test_support.h"', "test-helpers"),
    ("namecodes/slicing.cc", "#include <gtest/gtest.h>", "test-helpers"),
    ("benchmarks/throughput_benchmark.cc", "#include <benchmark/benchmark.h>", None),
    ("namecodes/slicing.cc", "#include <benchmark/benchmark.h>", "benchmarks"),
    # A project header is named by its path from the root, nothing else.
    ("namecodes/slicing.cc", '#include "namecodes/slicing.h"', None),
    ("namecodes/slicing.cc", '#include "slicing.h"', "by-path"),
    ("namecodes/slicing.cc", '#include "../tablecore/platform.h"', "by-path"),
    ("namecodes/slicing.cc", '#include "tablecore/tablecore/platform.h"', "by-path"),
    ("namecodes/slicing.cc", '#include "tablecore/missing.h"', "by-path"),
]


class RuleTest(unittest.TestCase):
    def test_each_include_keeps_or_breaks_its_rule(self):
        for path, line, rule in CASES:
            with self.subTest(path=path, line=line):
                files = {header: "" for header in HEADERS}
                files[path] = "// The file.\n" + line + "\n"
                findings = include_rules.check_files(files)
                if rule is None:
                    self.assertEqual(findings, [])
                else:
                    self.assertEqual([(f[0], f[1], f[3]) for f in findings], [(path, 2, rule)])

    def test_lines_that_only_mention_an_include_are_not_read(self):
        files = {"namecodes/slicing.cc": '// #include <unistd.h> would break a rule\n'
                                         'const char* text = "#include <unistd.h>";\n'}
        self.assertEqual(include_rules.check_files(files), [])


class TreeTest(unittest.TestCase):
    """The command on a source tree outside git: it names file, line and rule
    of each include that breaks one, and its status says whether any does."""

    def run_on(self, files):
        with tempfile.TemporaryDirectory() as root:
            for path, text in files.items():
                full = os.path.join(root, path)
                os.makedirs(os.path.dirname(full), exist_ok=True)
                with open(full, "w", encoding="utf-8") as f:
                    f.write(text)
            # A build folder's files are no sources.
            os.makedirs(os.path.join(root, "build", "ci"))
            with open(os.path.join(root, "build", "ci", "x.cc"), "w") as f:
                f.write("#include <unistd.h>\n")
            output = io.StringIO()
            with contextlib.redirect_stdout(output):
                status = include_rules.main(["include_rules.py", root])
            return status, output.getvalue().splitlines()

    def test_a_clean_tree_passes(self):
        status, lines = self.run_on({
            "tablecore/platform.h": "#include <cstddef>\n",
            "tablecore/platform-posix.cc": '#include <unistd.h>\n#include "tablecore/platform.h"\n',
            "namecodes/slicing.cc": "#include <cstdint>\n",
        })
        self.assertEqual(status, 0)
        self.assertEqual(lines, ["4 includes in 3 files checked, 0 break a rule"])

    def test_a_broken_rule_fails_naming_file_line_and_rule(self):
        status, lines = self.run_on({
            "tablecore/platform.h": "#include <cstddef>\n",
            "namecodes/slicing.h": "#include <string_view>\n",
            "namecodes/slicing.cc": '#include "namecodes/slicing.h"\n\n#include <cstdint>\n'
                                    '#include "tablecore/platform.h"\n#include <sys/mman.h>\n',
        })
        self.assertEqual(status, 1)
        self.assertEqual(len(lines), 3)
        self.assertTrue(lines[0].startswith(
            "namecodes/slicing.cc:4: #include \"tablecore/platform.h\" breaks the rule 'platform'"),
            lines[0])
        self.assertTrue(lines[1].startswith(
            "namecodes/slicing.cc:5: #include <sys/mman.h> breaks the rule 'system-headers'"),
            lines[1])
        self.assertEqual(lines[2], "6 includes in 3 files checked, 2 break a rule")


if __name__ == "__main__":
    unittest.main()
