// datacheck: finds every problem in game-data files before a conversion.
#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "datacheck/checker.h"
#include "datacheck/command_line.h"
#include "datacheck/output.h"
#include "tablecore/console.h"
#include "tablecore/errors.h"
#include "tablecore/line_reader.h"

namespace {

// main returns the largest status over all files, so a file that cannot be read (2) outweighs a
// file with errors (1).
constexpr int kNoError = 0;
constexpr int kDataError = 1;
constexpr int kTrouble = 2;

// Output to standard output, unless --quiet.
class Output {
 public:
  explicit Output(bool quiet) : quiet_(quiet) {}
  void Write(const std::string& text) {
    // After one failed write, later writes are skipped. main turns the recorded failure into
    // status 2.
    if (quiet_ || failed_) return;
    if (tablecore::WriteOutputText(text) != 0) failed_ = true;
  }
  void Problem(const std::string& text) {
    // Problems go to standard error with the program prefix. A failure to write them is ignored
    // and does not change the status.
    if (!quiet_) static_cast<void>(tablecore::WriteErrorText("datacheck: " + text + "\n"));
  }
  [[nodiscard]] bool failed() const { return failed_; }

 private:
  bool quiet_;
  bool failed_ = false;
};

// Checks one file; returns its exit status.
int CheckFile(const std::string& name, const datacheck::CommandLine& command_line, Output& output) {
  const bool standard_input = name == "-";
  const std::string shown = standard_input ? "<stdin>" : datacheck::ShowFileName(name);
  std::optional<datacheck::DataKind> kind = command_line.kind;
  // --kind overrides the file name. Standard input has no name, so it needs --kind.
  if (!kind && !standard_input) kind = datacheck::KindOfFileName(name);
  if (!kind) {
    output.Problem(shown +
                   ": cannot tell the kind of data from the name; use --kind=item, npc or skill");
    return kTrouble;
  }
  datacheck::OutputStyle style;
  style.json = command_line.json;
  // JSON escapes the name itself.
  const std::string listed_name = !style.json ? shown : standard_input ? "<stdin>" : name;
  datacheck::CheckSettings settings;
  settings.max_listed = command_line.max_findings;
  tablecore::LineReader reader;
  datacheck::Prediction prediction;
  // A failure to open or read the file gives status 2 and no summary line. With a system code, the
  // system's own message is shown.
  try {
    if (standard_input) {
      reader.OpenStandardInput();
    } else {
      reader.Open(name.c_str());
    }
    prediction = datacheck::CheckData(
        reader, *kind,
        [&](const datacheck::Finding& finding) {
          output.Write(datacheck::FormatFinding(listed_name, finding, style));
        },
        settings);
  } catch (const tablecore::RunError& error) {
    output.Problem(shown + ": " +
                   (error.kind() == tablecore::ErrorKind::FileError && error.code() != 0
                        ? tablecore::SystemErrorText(error.code())
                        : error.message()));
    return kTrouble;
  } catch (const std::bad_alloc&) {
    output.Problem(shown + ": out of memory");
    return kTrouble;
  }
  // The summary follows every finding of the file, listed or not; it includes the count left
  // unlisted by --max-findings.
  output.Write(
      datacheck::FormatSummary(listed_name, *kind, prediction, prediction.unlisted, style));
  return prediction.errors > 0 ? kDataError : kNoError;
}

}  // namespace

int main(int argc, char** argv) {
  // Skips the program name when argc is above zero; with argc 0 the list is empty.
  std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  datacheck::CommandLine command_line = datacheck::ParseCommandLine(arguments);
  Output output(command_line.quiet);
  if (!command_line.error.empty()) {
    // Usage errors are written directly, not through Output, so --quiet does not hide them.
    static_cast<void>(tablecore::WriteErrorText(
        "datacheck: " + command_line.error + "\nTry 'datacheck --help' for more information.\n"));
    return kTrouble;
  }
  // --help is checked before --version, and either one ignores any named files.
  if (command_line.help) {
    return tablecore::WriteOutputText(datacheck::HelpText()) == 0 ? kNoError : kTrouble;
  }
  if (command_line.version) {
    return tablecore::WriteOutputText(datacheck::VersionText()) == 0 ? kNoError : kTrouble;
  }
  if (command_line.files.empty()) {
    // The data files of the folder, or with --kind the one of that kind: each
    // that is there, also one that cannot be read, which is then reported.
    for (const datacheck::DataKind kind :
         {datacheck::DataKind::kItem, datacheck::DataKind::kNpc, datacheck::DataKind::kSkill}) {
      if (command_line.kind && kind != *command_line.kind) continue;
      const std::string name(datacheck::DataFileName(kind));
      tablecore::LineReader probe;
      // The probe only tells whether the file exists. A missing file is skipped; a file that
      // exists but cannot be opened is kept so that CheckFile reports why.
      try {
        probe.Open(name.c_str());
        probe.Close();
        command_line.files.push_back(name);
      } catch (const tablecore::RunError& error) {
        if (!tablecore::IsMissingFile(error)) command_line.files.push_back(name);
      }
    }
    if (command_line.files.empty()) {
      output.Problem(
          "no data file in this folder (itemdata.txt, npcdata.txt or skilldata.txt); name one");
      return kTrouble;
    }
  }
  int status = kNoError;
  for (const std::string& file : command_line.files) {
    const int file_status = CheckFile(file, command_line, output);
    if (file_status > status) status = file_status;
  }
  // Output that could not be written makes the run fail with status 2 whatever the files held.
  if (output.failed()) status = kTrouble;
  return status;
}
