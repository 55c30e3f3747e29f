// abilitycodes: converts skilldata.txt into the name table skill_pch.txt and
// the parameter table skill_pch2.txt, in the current directory.
#include <cstddef>
#include <thread>

#include "abilitycodes/skill_converter.h"
#include "tablecore/run_frame.h"

namespace {

// One helper thread for each processor but the main thread's, which reads,
// writes, and converts too whenever it would otherwise wait.
std::size_t HelperCount() {
  const unsigned processors = std::thread::hardware_concurrency();
  if (processors <= 1) return 0;
  return processors <= 8 ? processors - 1 : 7;
}

}  // namespace

int main() {
  abilitycodes::SkillConverter converter(HelperCount());
  tablecore::RunFrame(
      "skilldata.txt", {"skill_pch.txt", "skill_pch2.txt"},
      [&converter](std::string_view line, tablecore::RunContext& context) {
        return converter.ConvertSkillLine(line, context);
      },
      [&converter](tablecore::RunContext& context) { converter.Finish(context); });
}
