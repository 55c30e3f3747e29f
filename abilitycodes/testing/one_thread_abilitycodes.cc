// The skill converter as its program runs it, but reading every line on one
// thread, never in parts: what the program must match wherever one thread
// completes a run.
#include <cstdint>

#include "abilitycodes/skill_converter.h"
#include "tablecore/run_frame.h"

int main() {
  abilitycodes::SkillConverter converter;
  tablecore::FrameSettings settings;
  settings.least_size_for_parts = UINT64_MAX;
  return tablecore::RunFrame("skilldata.txt", {"skill_pch.txt", "skill_pch2.txt"},
                             converter.Handlers(), settings);
}
