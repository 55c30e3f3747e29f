// The console as a program whose output is UTF-8 text sees it: whether a
// stream is a terminal, the text written as it stands (as wide characters on
// a Windows console), and the system's own words for an error code.
#ifndef TABLECORE_CONSOLE_H_
#define TABLECORE_CONSOLE_H_

#include <string>
#include <string_view>

namespace tablecore {

[[nodiscard]] bool StandardOutputIsTerminal();

// Write all of `text`; return the operating system's error code, 0 on
// success.
[[nodiscard]] int WriteOutputText(std::string_view text);
[[nodiscard]] int WriteErrorText(std::string_view text);

// "No such file or directory" and the like, without a final full stop.
[[nodiscard]] std::string SystemErrorText(int code);

}  // namespace tablecore

#endif  // TABLECORE_CONSOLE_H_
