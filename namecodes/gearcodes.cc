// gearcodes: turns the item data "itemdata.txt" into the table "item_pch.txt".
#include "namecodes/name_code_converter.h"
#include "tablecore/program_info.h"
#include "tablecore/run_frame.h"

namespace {

// Passed to AnswerHelpOrVersion below. The counting rule it states, the records before the failure
// plus one, follows ConvertItemLine, which advances the record counter only for a record it
// writes.
constexpr char kHelp[] =
    "Usage: gearcodes\n"
    "  or:  gearcodes --help | --version\n"
    "Turn the item data itemdata.txt of the current folder into the table\n"
    "item_pch.txt: one line \"[name] = id\" for each item record (a line that begins\n"
    "with item_begin, then TAB-separated fields: any text, the id, the [name]).\n"
    "Both files are UTF-16LE. item_pch.txt is created or emptied first.\n"
    "\n"
    "Prints \"Finished.\", or \"Error found in file at line N.\" when a record cannot\n"
    "be cut (N counts records: the records converted before it, plus one), then\n"
    "waits for Enter; the end of standard input also ends the wait. Any other\n"
    "arguments are ignored.\n"
    "\n"
    "Exit status: 0 after a completed run, \"Error found\" included; 1 after an\n"
    "error report on standard error (a file that cannot be opened, read or\n"
    "written).\n"
    "\n"
    "Before a conversion, datacheck itemdata.txt lists every problem of the data.\n"
    "Full documentation: man gearcodes\n";

}  // namespace

int main(int argc, char** argv) {
  // An empty result means neither help nor version was asked for. Any other arguments are then
  // ignored and the conversion runs.
  if (const auto status = tablecore::AnswerHelpOrVersion(argc, argv, "gearcodes", kHelp)) {
    return *status;
  }
  // The single table is index 0, which ConvertNameCodeLine writes through context.Table(0).
  // IndependentLines lets a large data file be read in parts on helper threads, still giving the
  // one-thread table and closing line.
  return tablecore::RunFrame("itemdata.txt", {"item_pch.txt"},
                             tablecore::IndependentLines(namecodes::ConvertItemLine));
}
