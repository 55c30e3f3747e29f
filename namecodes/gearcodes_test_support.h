// What the end-to-end tests of gearcodes share, beside what both name
// converters' tests share: the item record most of them convert.
#ifndef NAMECODES_GEARCODES_TEST_SUPPORT_H_
#define NAMECODES_GEARCODES_TEST_SUPPORT_H_

#include <string>

#include "namecodes/name_converter_test_support.h"

namespace namecodes {

// An item record; its table line is "[cup] = 42".
inline const std::u16string kCup = u"item_begin\tetc\t42\t[cup]\tw=1";

}  // namespace namecodes

#endif  // NAMECODES_GEARCODES_TEST_SUPPORT_H_
