// The options of datacheck, read from its command line.
#ifndef DATACHECK_COMMAND_LINE_H_
#define DATACHECK_COMMAND_LINE_H_

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "datacheck/checker.h"

namespace datacheck {

struct CommandLine {
  bool help = false;
  bool version = false;
  bool json = false;
  bool quiet = false;
  std::optional<DataKind> kind;
  // The most findings listed per file; none for all of them.
  std::optional<std::uint64_t> max_findings;
  // The files named, in order; "-" is standard input.
  std::vector<std::string> files;
  // A usage error, in the words datacheck prints after "datacheck: ".
  std::string error;
};

// Reads the arguments after the program name, in the way of the GNU tools:
// long options with "=VALUE" or the value as the next argument, "-q" and
// "-h" as short forms, "--" to end the options.
[[nodiscard]] CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// The text of --help and of --version.
[[nodiscard]] std::string HelpText();
[[nodiscard]] std::string VersionText();

}  // namespace datacheck

#endif  // DATACHECK_COMMAND_LINE_H_
