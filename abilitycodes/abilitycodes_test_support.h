// What the end-to-end tests of abilitycodes share: the built program (the
// including test defines ABILITYCODES_PATH), the example skill record and
// the table lines it gives.
#ifndef ABILITYCODES_ABILITYCODES_TEST_SUPPORT_H_
#define ABILITYCODES_ABILITYCODES_TEST_SUPPORT_H_

#include <string_view>

#include "tablecore/testing/tested_program.h"

namespace abilitycodes {

inline const tablecore::testing::TestedProgram kAbilitycodes(ABILITYCODES_PATH, "abilitycodes");

inline constexpr std::u16string_view kExampleRecord =
    u"skill_begin\tskill_name=[s_test]\tskill_id=3\tlevel=2\toperate_type=A1\tcast_range=40"
    u"\thp_consume=0\tmp_consume1=0\tmp_consume2=10\teffect_point=-100\tabnormal_lv=1"
    u"\tis_magic=0\ttarget_type=enemy\tattribute=attr_fire\tabnormal_type=stun"
    u"\tskill_hit_time=1.08\treuse_delay=11\tskill_hit_cancel_time=0.5\tskill_cool_time=0"
    u"\tskill_end";
inline constexpr std::u16string_view kExampleName = u"[s_test] = 770";
inline constexpr std::u16string_view kExampleParams = u"770 40 0 10 3 -100 12 41 1 2 9 0 -12345";

}  // namespace abilitycodes

#endif  // ABILITYCODES_ABILITYCODES_TEST_SUPPORT_H_
