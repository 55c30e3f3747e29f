// The reading loop straight from the byte rules, one byte at a time: the
// plain form that the line reader's fast paths are checked against.
#ifndef TABLECORE_TESTING_PLAIN_LINES_H_
#define TABLECORE_TESTING_PLAIN_LINES_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tablecore::testing {

// One byte is skipped; then, until no byte is left or the next is 1A, one
// more byte is skipped and a line read: up to and without the next 0A, with
// every 0D dropped, stopping in front of a 1A.
inline std::vector<std::string> PlainLines(std::string_view bytes) {
  std::size_t i = 0;
  const auto at_end = [&] { return i == bytes.size() || bytes[i] == 0x1A; };
  const auto skip_byte = [&] {
    if (!at_end()) ++i;
  };
  std::vector<std::string> lines;
  skip_byte();
  while (!at_end()) {
    skip_byte();
    std::string line;
    for (; i < bytes.size(); ++i) {
      if (bytes[i] == 0x0D) continue;
      if (bytes[i] == 0x1A) break;
      if (bytes[i] == 0x0A) {
        ++i;
        break;
      }
      line.push_back(bytes[i]);
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace tablecore::testing

#endif  // TABLECORE_TESTING_PLAIN_LINES_H_
