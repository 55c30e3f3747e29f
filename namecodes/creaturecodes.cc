// creaturecodes: turns the NPC data "npcdata.txt" into the table "npc_pch.txt".
#include "namecodes/name_code_converter.h"
#include "tablecore/program_info.h"
#include "tablecore/run_frame.h"

namespace {

// Printed for --help, it states the contract a change must keep: the record layout, the "[name] =
// 1000000 + id" line, the two closing messages, the wait for Enter and the exit statuses 0 and 1.
constexpr char kHelp[] =
    "Usage: creaturecodes\n"
    "  or:  creaturecodes --help | --version\n"
    "Turn the NPC data npcdata.txt of the current folder into the table\n"
    "npc_pch.txt: one line \"[name] = 1000000 + id\" for each NPC record (a line\n"
    "that begins with npc_begin, then TAB-separated fields: any text, the id of at\n"
    "most six characters, the [name]). Both files are UTF-16LE. npc_pch.txt is\n"
    "created or emptied first.\n"
    "\n"
    "The first line that is not an NPC record, or that cannot be cut, ends the\n"
    "conversion. Prints \"Finished.\", or \"Error found in file at line N.\" with the\n"
    "number of that line, then waits for Enter; the end of standard input also\n"
    "ends the wait. Any other arguments are ignored.\n"
    "\n"
    "Exit status: 0 after a completed run, \"Error found\" included; 1 after an\n"
    "error report on standard error (a file that cannot be opened, read or\n"
    "written).\n"
    "\n"
    "Before a conversion, datacheck npcdata.txt lists every problem of the data.\n"
    "Full documentation: man creaturecodes\n";

}  // namespace

int main(int argc, char** argv) {
  // A status comes back only when --help or --version was asked for; otherwise the conversion runs
  // and any other arguments are ignored.
  if (const auto status = tablecore::AnswerHelpOrVersion(argc, argv, "creaturecodes", kHelp)) {
    return *status;
  }
  // The one table, npc_pch.txt, is created or emptied before the data is read. Each line goes to
  // ConvertNpcLine through IndependentLines.
  return tablecore::RunFrame("npcdata.txt", {"npc_pch.txt"},
                             tablecore::IndependentLines(namecodes::ConvertNpcLine));
}
