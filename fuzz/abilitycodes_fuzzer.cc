// Feeds arbitrary bytes to the skill record conversion as one record line.
// Bad content may stop the run with one of its errors, but nothing else may
// happen: no crash, no undefined behaviour, no other exception. The one-pass
// lookup of the record's fields must give what the plain search gives.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "abilitycodes/field_value.h"
#include "abilitycodes/skill_record.h"
#include "tablecore/byte_strings.h"
#include "tablecore/errors.h"

// libFuzzer calls this, and so does replay_main.cc; declared before it is
// defined, as every function with external linkage is.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string line(reinterpret_cast<const char*>(data), size);
  const std::u16string record = tablecore::WideTextFromLine(line);
  const abilitycodes::RecordFields fields(record);
  for (std::size_t key = 0; key < abilitycodes::kSkillKeyCount; ++key) {
    std::u16string one_pass;
    std::u16string plain;
    try {
      one_pass = u"value " + std::u16string(fields.Value(static_cast<abilitycodes::SkillKey>(key)));
    } catch (const tablecore::RunError&) {
      one_pass = u"error";
    }
    try {
      plain = u"value " + abilitycodes::GetFieldValue(abilitycodes::kSkillKeyNames[key], record);
    } catch (const tablecore::RunError&) {
      plain = u"error";
    }
    if (one_pass != plain) std::abort();
  }

  abilitycodes::SkillLines lines;
  try {
    abilitycodes::ConvertSkillRecord(record, lines);
  } catch (const tablecore::RunError&) {
  }
  return 0;
}
