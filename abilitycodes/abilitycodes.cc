// abilitycodes: converts skilldata.txt into the name table skill_pch.txt and
// the parameter table skill_pch2.txt, in the current directory.
#include "abilitycodes/skill_converter.h"
#include "tablecore/program_info.h"
#include "tablecore/run_frame.h"

namespace {

// Help text that AnswerHelpOrVersion receives together with the program name; it also states the
// exit statuses and the UTF-16LE file format that the run below keeps.
constexpr char kHelp[] =
    "Usage: abilitycodes\n"
    "  or:  abilitycodes --help | --version\n"
    "Turn the skill data skilldata.txt of the current folder into the name table\n"
    "skill_pch.txt (\"name = skill_id * 256 + level\") and the parameter table\n"
    "skill_pch2.txt (thirteen numbers per skill): one line in each for every line\n"
    "of the data; a line that is no skill record (one that begins with\n"
    "skill_begin, then key=value fields separated by TABs) repeats the lines of the\n"
    "record before it. All three files are UTF-16LE; both tables are created or\n"
    "emptied first.\n"
    "\n"
    "Prints \"Finished.\", then waits for Enter; the end of standard input also\n"
    "ends the wait. Any other arguments are ignored.\n"
    "\n"
    "Exit status: 0 after a completed run; 1 after an error report on standard\n"
    "error: a file that cannot be opened, read or written, or a value that cannot\n"
    "be read (\"'abc' is not a valid integer value.\").\n"
    "\n"
    "Before a conversion, datacheck skilldata.txt lists every problem of the data,\n"
    "every bad value with its line and column.\n"
    "Full documentation: man abilitycodes\n";

}  // namespace

int main(int argc, char** argv) {
  // A status comes back only for the help or version request; main then returns it at once, so
  // RunFrame never runs and no table is created or emptied.
  if (const auto status = tablecore::AnswerHelpOrVersion(argc, argv, "abilitycodes", kHelp)) {
    return *status;
  }
  // A named local lives until main returns, so the converter exists for the whole RunFrame call
  // that uses its handlers.
  abilitycodes::SkillConverter converter;
  // The names of the output tables are given in order, name table before parameter table.
  // RunFrame's result becomes the exit status, 0 or 1 as the help text describes.
  return tablecore::RunFrame("skilldata.txt", {"skill_pch.txt", "skill_pch2.txt"},
                             converter.Handlers());
}
