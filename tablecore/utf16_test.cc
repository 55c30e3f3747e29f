/*
 * Checks Utf16ToUtf8 on one character of each UTF-8 length and on lone surrogates in three
 * positions, and TakeUtf8Characters with limits below, at, above and at zero relative to the
 * character count.
 */
#include "tablecore/utf16.h"

#include <gtest/gtest.h>

namespace tablecore {
namespace {

TEST(Utf16Test, ConvertsEveryRangeAndReplacesLoneSurrogates) {
  struct Case {
    std::u16string_view text;
    std::string_view utf8;
  };
  // "b" is a separate literal so that the hex escape before it stops there and does not absorb b
  // as a digit.
  const Case cases[] = {
      {u"abc", "abc"},
      {u"\u00E9", "\xC3\xA9"},
      {u"\u4E0A", "\xE4\xB8\x8A"},
      {u"\U0001F600", "\xF0\x9F\x98\x80"},
      {u"a\xD800"
       "b",
       "a\xEF\xBF\xBD"
       "b"},
      {u"\xDC00", "\xEF\xBF\xBD"},
      {u"\xD800", "\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) EXPECT_EQ(Utf16ToUtf8(c.text), c.utf8);
}

TEST(Utf16Test, TakesWholeCharactersOnly) {
  EXPECT_EQ(TakeUtf8Characters("abc", 2), "ab");
  EXPECT_EQ(TakeUtf8Characters("abc", 3), "abc");
  EXPECT_EQ(TakeUtf8Characters("abc", 9), "abc");
  // A limit of 2 keeps both bytes of the second character and drops only "z".
  EXPECT_EQ(TakeUtf8Characters("a\xC3\xA9z", 2), "a\xC3\xA9");
  EXPECT_EQ(TakeUtf8Characters("\xE4\xB8\x8A\xE4\xB8\x8A", 1), "\xE4\xB8\x8A");
  EXPECT_EQ(TakeUtf8Characters("abc", 0), "");
}

}  // namespace
}  // namespace tablecore
