/*
 * Builds the version text and answers a lone "--help" or "--version" argument by writing the help
 * or version text to standard output. Any other arguments are left to the converter.
 */
#include "tablecore/program_info.h"

#include "tablecore/console.h"

namespace tablecore {

std::string VersionText(std::string_view program_name) {
  return std::string(program_name) + " (tablecodes) " + TABLECODES_VERSION +
         "\n"
         "Copyright (C) 2026 The tablecodes authors.\n"
         "License MIT: free to use, change and pass on, with no warranty; see LICENSE.\n";
}

std::optional<int> AnswerHelpOrVersion(int argc, const char* const* argv,
                                       std::string_view program_name, std::string_view help) {
  // No argument, several arguments or a null one give nullopt, so the converter runs as usual.
  if (argc != 2 || argv[1] == nullptr) return std::nullopt;
  const std::string_view argument = argv[1];
  std::string text;
  if (argument == "--help") {
    text = help;
  } else if (argument == "--version") {
    text = VersionText(program_name);
  } else {
    return std::nullopt;
  }
  // A nonzero result from writing standard output gives exit status 2.
  return WriteOutputText(text) == 0 ? 0 : 2;
}

}  // namespace tablecore
