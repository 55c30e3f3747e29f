// Feeds arbitrary bytes to the line reader as a data file, read in blocks of
// a size the first byte chooses, and checks every line against the plain
// byte loop: the in-place lines, the dropped runs of 0D and the lines copied
// across block edges must all come out as the byte rules say.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "tablecore/line_reader.h"
#include "tablecore/testing/plain_lines.h"

namespace {

// A file of this process's own, rewritten for every input and removed at
// exit.
class DataFile {
 public:
  DataFile()
      : path_((std::filesystem::temp_directory_path() /
               ("tablecodes-line-reader-fuzz-" + std::to_string(std::random_device{}())))
                  .string()) {}
  ~DataFile() {
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
  }
  DataFile(const DataFile&) = delete;
  DataFile& operator=(const DataFile&) = delete;
  [[nodiscard]] const std::string& path() const { return path_; }

 private:
  std::string path_;
};

const std::string& DataPath() {
  static const DataFile file;
  return file.path();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t block_size = data[0] < 250 ? 1 + data[0] % 67 : 1 << 20;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::FILE* file = std::fopen(DataPath().c_str(), "wb");
  if (file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() ||
      std::fclose(file) != 0) {
    std::abort();
  }
  std::vector<std::string> lines;
  tablecore::LineReader reader(block_size);
  reader.Open(DataPath().c_str());
  reader.ForEachLine([&lines](std::string_view line) {
    lines.emplace_back(line);
    return true;
  });
  reader.Close();
  if (lines != tablecore::testing::PlainLines(bytes)) std::abort();
  return 0;
}
