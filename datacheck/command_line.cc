/*
 * Turns the program's arguments into a CommandLine record and supplies the fixed texts of --help
 * and --version. ParseCommandLine walks the arguments once, left to right, and stops at the first
 * usage error, which it leaves in the record's error field. TakeValue recognises one option that
 * takes a value in either of its two spellings; it can advance the caller's position past a
 * separate value.
 */
#include "datacheck/command_line.h"

#include <charconv>
#include <string_view>

namespace datacheck {
namespace {

// The value of "--name=VALUE" or "--name VALUE"; false when it is missing.
bool TakeValue(const std::vector<std::string>& arguments, std::size_t& at, std::string_view name,
               std::string& value, bool& matched) {
  // The caller keeps `at` inside the vector, so this read is in range.
  const std::string_view argument = arguments[at];
  matched = false;
  // In the spelled-apart form the value is the next argument. Advancing `at` makes the caller's
  // loop skip that value. When the option is the last argument there is no value, so the result is
  // false.
  if (argument == name) {
    matched = true;
    if (at + 1 >= arguments.size()) return false;
    value = arguments[++at];
    return true;
  }
  // For "--kind=item" the prefix and the '=' match, and the value is "item". "--kindx" does not
  // match because the character after the prefix is not '='. "--kind=" gives an empty value.
  if (argument.size() > name.size() && argument.substr(0, name.size()) == name &&
      argument[name.size()] == '=') {
    matched = true;
    value = std::string(argument.substr(name.size() + 1));
    return true;
  }
  // The argument is not this option, which is not an error. The caller tells the two cases apart
  // by `matched`.
  return true;
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  CommandLine line;
  bool options_ended = false;
  // The loop ends as soon as an error is recorded, so only the first usage error is reported.
  for (std::size_t at = 0; at < arguments.size() && line.error.empty(); ++at) {
    const std::string& argument = arguments[at];
    // After "--", every argument is a file, even "--help". "-" is standard input and an empty
    // argument is kept as a file.
    if (options_ended || argument == "-" || argument.empty() || argument[0] != '-') {
      line.files.push_back(argument);
      continue;
    }
    if (argument == "--") {
      options_ended = true;
    } else if (argument == "--help" || argument == "-h") {
      line.help = true;
    } else if (argument == "--version" || argument == "-V") {
      line.version = true;
    } else if (argument == "--quiet" || argument == "-q" || argument == "--silent") {
      line.quiet = true;
    } else {
      std::string value;
      bool matched = false;
      // Each later TakeValue runs only if the earlier ones did not match. A false from any of them
      // means its option had no value.
      if (!TakeValue(arguments, at, "--kind", value, matched) ||
          (!matched && !TakeValue(arguments, at, "--format", value, matched)) ||
          (!matched && !TakeValue(arguments, at, "--max-findings", value, matched))) {
        line.error = "option '" + argument + "' requires an argument";
        break;
      }
      // No option matched. "--foo" gives "unrecognized option" and "-x" gives "invalid option".
      // Grouped short flags such as "-qh" also land here.
      if (!matched) {
        line.error = (argument.size() > 1 && argument[1] == '-' ? "unrecognized option '"
                                                                : "invalid option '") +
                     argument + "'";
        break;
      }
      // `argument` still refers to the option itself even if `at` moved past a separate value.
      // Without an '=', find gives npos and the whole argument is the name.
      const std::string_view name = std::string_view(argument).substr(0, argument.find('='));
      if (name == "--kind") {
        // A later --kind replaces an earlier one, and so does a later --format.
        line.kind = KindOfWord(value);
        if (!line.kind) line.error = "invalid kind '" + value + "': use item, npc or skill";
      } else if (name == "--format") {
        if (value == "json") {
          line.json = true;
        } else if (value == "text") {
          line.json = false;
        } else {
          line.error = "invalid format '" + value + "': use text or json";
        }
      } else {
        std::uint64_t count = 0;
        // from_chars reads plain decimal digits only: a sign, a space or a value too large for 64
        // bits fails. For "12x" it stops at 'x', end differs from the string's end, and the value
        // is rejected.
        const auto [end, failure] =
            std::from_chars(value.data(), value.data() + value.size(), count);
        if (value.empty() || failure != std::errc() || end != value.data() + value.size()) {
          line.error = "invalid number of findings '" + value + "'";
        } else {
          // Zero is accepted and lists no findings.
          line.max_findings = count;
        }
      }
    }
  }
  return line;
}

std::string HelpText() {
  return "Usage: datacheck [OPTION]... [FILE]...\n"
         "Find every problem in game-data files before a conversion: each place where\n"
         "gearcodes, creaturecodes or abilitycodes would stop, fail, lose records or\n"
         "write something else than the text shows. Reads each FILE once and writes\n"
         "nothing.\n"
         "\n"
         "The kind of data comes from the file's name (itemdata.txt, npcdata.txt,\n"
         "skilldata.txt) or from --kind. With no FILE, checks whichever of these three\n"
         "files the current folder holds. FILE - is standard input, which needs --kind.\n"
         "\n"
         "      --kind=KIND        read every FILE as KIND data: item, npc or skill\n"
         "      --format=FORMAT    text (the default): one line per finding,\n"
         "                           FILE:LINE:COLUMN: error|warning: MESSAGE;\n"
         "                         json: one JSON object per finding and one summary\n"
         "                           object per file (JSON Lines)\n"
         "      --max-findings=N   list at most N findings per file (all are counted)\n"
         "  -q, --quiet            print nothing; only set the exit status\n"
         "  -h, --help             show this help and exit\n"
         "  -V, --version          show the version and exit\n"
         "\n"
         "LINE is the line an editor shows (lines end at U+000A); COLUMN counts UTF-16\n"
         "code units from 1. After the findings of each file, one summary line gives\n"
         "its lines and records, the table lines the converter would write, the closing\n"
         "line or error report it would give, and the numbers of errors and warnings.\n"
         "An error is where the converter stops, fails or loses records; a warning,\n"
         "where it goes on but the table does not say what the text shows.\n"
         "\n"
         "Exit status: 0 if no file has an error, 1 if one has, 2 for a usage error or\n"
         "a file that cannot be read.\n"
         "\n"
         "Full documentation: man datacheck\n";
}

std::string VersionText() {
  return std::string("datacheck (tablecodes) ") + TABLECODES_VERSION + "\n";
}

}  // namespace datacheck
