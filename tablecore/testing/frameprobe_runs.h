// Helpers for the end-to-end tests of the run frame, which run frameprobe
// (see frameprobe.cc) in scratch directories. The including test defines
// FRAMEPROBE_PATH.
#ifndef TABLECORE_TESTING_FRAMEPROBE_RUNS_H_
#define TABLECORE_TESTING_FRAMEPROBE_RUNS_H_

#include <string>
#include <string_view>

#include "tablecore/testing/expectations.h"
#include "tablecore/testing/tested_program.h"

namespace tablecore::testing {

// What frameprobe copies for a data line: the line as read (with the CR's
// high byte when it ended with CR LF) and a line break.
inline std::string Copied(std::u16string_view text, bool ended_by_cr_lf = true) {
  return Utf16Le(text) + (ended_by_cr_lf ? std::string(1, '\0') : "") + std::string(kLineEnd);
}

inline const TestedProgram kFrameprobe(FRAMEPROBE_PATH, "frameprobe");

// Two names of the run that lead to one file (`link` made to lead to
// `target`, which holds data) stop it before anything is created or emptied:
// the data stays, and no other file of the run comes to be.
template <typename MakeLink>
void ExpectTwoNamesRefused(const char* target, const char* link, MakeLink make_link,
                           std::string_view message) {
  SCOPED_TRACE(std::string(link) + " leads to " + target);
  const std::string data = WithBom(u"a\r\nb\r\n");
  const ScratchDir dir;
  dir.WriteFile(target, data);
  make_link(dir.PathOf(target), dir.PathOf(link));
  kFrameprobe.ExpectReport(kFrameprobe.Run(dir), "GeneralError", message);
  EXPECT_EQ(dir.ReadFile(target), data);
  for (const char* other : {"probedata.txt", "probe1.txt", "probe2.txt"}) {
    if (other != std::string_view(target) && other != std::string_view(link)) {
      EXPECT_FALSE(dir.Exists(other)) << other;
    }
  }
}

}  // namespace tablecore::testing

#endif  // TABLECORE_TESTING_FRAMEPROBE_RUNS_H_
