// What a program says of itself when asked: its usage for --help, its name
// and version for --version.
#ifndef TABLECORE_PROGRAM_INFO_H_
#define TABLECORE_PROGRAM_INFO_H_

#include <optional>
#include <string>
#include <string_view>

namespace tablecore {

// "NAME (tablecodes) VERSION", the copyright and the licence, each line
// ended by a line break.
[[nodiscard]] std::string VersionText(std::string_view program_name);

// For a converter, which otherwise ignores its arguments: when its one
// argument is "--help" or "--version", writes `help` or the version text to
// standard output and returns the exit status (0, or 2 when the text cannot
// be written); for any other arguments, nothing. The files of the folder
// are not looked at.
[[nodiscard]] std::optional<int> AnswerHelpOrVersion(int argc, const char* const* argv,
                                                     std::string_view program_name,
                                                     std::string_view help);

}  // namespace tablecore

#endif  // TABLECORE_PROGRAM_INFO_H_
