// Every program answers --help and --version, and touches no file doing so;
// a converter given anything else goes on ignoring its arguments.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tablecore/testing/expectations.h"
#include "tablecore/testing/program_runner.h"

namespace {

using tablecore::testing::RunOptions;
using tablecore::testing::RunResult;
using tablecore::testing::ScratchDir;
using tablecore::testing::WithBom;

// Describes one converter as the tests need it: the program to start, the data file it reads, that
// file's contents and every table it writes. The name must also begin the usage and version lines.
struct Program {
  std::string name;
  std::string path;
  std::string data_file;
  std::string data;
  std::vector<std::string> tables;
};

// Each data file holds a single record line, built with WithBom. The abilitycodes converter is the
// only one with two tables, so the table checks loop over a list.
std::vector<Program> Converters() {
  return {
      {"gearcodes",
       GEARCODES_PATH,
       "itemdata.txt",
       WithBom(u"item_begin\tx\t42\t[cup]\tw\r\n"),
       {"item_pch.txt"}},
      {"creaturecodes",
       CREATURECODES_PATH,
       "npcdata.txt",
       WithBom(u"npc_begin\tx\t25\t[elf]\tw\r\n"),
       {"npc_pch.txt"}},
      {"abilitycodes",
       ABILITYCODES_PATH,
       "skilldata.txt",
       WithBom(u"skill_begin\tskill_name=[a]\tskill_id=1\tx\r\n"),
       {"skill_pch.txt", "skill_pch2.txt"}},
  };
}

// Takes the argument list by value and moves it into the options, then runs the program with the
// scratch directory.
RunResult RunWith(const std::string& path, const ScratchDir& dir,
                  std::vector<std::string> arguments) {
  RunOptions options;
  options.arguments = std::move(arguments);
  return tablecore::testing::RunProgram(path, dir, options);
}

TEST(HelpAndVersion, AnswerWithoutTouchingAFile) {
  for (const Program& program : Converters()) {
    // With files present, the test checks that existing files stay byte for byte the same. Without
    // them, it checks that no table gets created.
    for (const bool with_files : {true, false}) {
      ScratchDir dir;
      if (with_files) {
        dir.WriteFile(program.data_file, program.data);
        // Uses a short marker as content, so any rewrite of a table shows up as a mismatch below.
        for (const std::string& table : program.tables) dir.WriteFile(table, "old table");
      }
      const RunResult help = RunWith(program.path, dir, {"--help"});
      EXPECT_EQ(help.exit_status, 0) << program.name;
      EXPECT_EQ(help.standard_error, "");
      // Calling rfind with position 0 returns 0 only when the output starts with the usage line,
      // so this is a prefix check.
      EXPECT_EQ(help.standard_output.rfind("Usage: " + program.name + "\n", 0), 0u)
          << help.standard_output;
      EXPECT_NE(help.standard_output.find("man " + program.name), std::string::npos);

      const RunResult version = RunWith(program.path, dir, {"--version"});
      EXPECT_EQ(version.exit_status, 0) << program.name;
      EXPECT_EQ(version.standard_error, "");
      EXPECT_EQ(version.standard_output.rfind(
                    program.name + " (tablecodes) " + TABLECODES_VERSION + "\n", 0),
                0u)
          << version.standard_output;

      for (const std::string& table : program.tables) {
        if (with_files) {
          EXPECT_EQ(dir.ReadFile(table), "old table") << program.name << " " << table;
        } else {
          EXPECT_FALSE(dir.Exists(table)) << program.name << " " << table;
        }
      }
      if (with_files) {
        EXPECT_EQ(dir.ReadFile(program.data_file), program.data);
      }
    }
  }
}

TEST(HelpAndVersion, AnyOtherArgumentsAreIgnoredAsBefore) {
  for (const Program& program : Converters()) {
    // Each list is something other than a lone --help or --version, for example {"--help", "x"}
    // has two arguments, so the converter must run as usual.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--help", "--version"}, {"-h"}, {"--bogus"}, {"--help", "x"}}) {
      ScratchDir dir;
      dir.WriteFile(program.data_file, program.data);
      const RunResult result = RunWith(program.path, dir, arguments);
      EXPECT_EQ(result.exit_status, 0) << program.name << " " << arguments[0];
      EXPECT_EQ(result.standard_output, tablecore::testing::kFinishedLine) << program.name;
      for (const std::string& table : program.tables) {
        // No tables were written beforehand, so a table of more than two bytes shows that the run
        // produced it.
        EXPECT_GT(dir.ReadFile(table).size(), 2u) << program.name << " " << table;
      }
    }
  }
}

}  // namespace
