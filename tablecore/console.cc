/*
 * Forwards each console query and write unchanged to its platform-layer counterpart, which does
 * the terminal check, the UTF-8 output and the error wording.
 */
#include "tablecore/console.h"

#include "tablecore/platform.h"

namespace tablecore {

bool StandardOutputIsTerminal() { return platform::StandardOutputIsConsole(); }

int WriteOutputText(std::string_view text) { return platform::WriteStandardOutputUtf8(text); }

int WriteErrorText(std::string_view text) { return platform::WriteStandardErrorUtf8(text); }

std::string SystemErrorText(int code) { return platform::SystemErrorText(code); }

}  // namespace tablecore
