// Feeds arbitrary bytes to the line reader as a data file, read in blocks of
// a size the first byte chooses, and checks every line against the plain
// byte loop: the in-place lines, the dropped runs of 0D and the lines copied
// across block edges must all come out as the byte rules say. The same file
// is then read in parts on a helper thread, parts of a size the first byte
// chooses too, with the one-thread reader going on where the parts leave
// off: the lines must be the same again.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "tablecore/line_handler.h"
#include "tablecore/line_reader.h"
#include "tablecore/line_writer.h"
#include "tablecore/parallel_lines.h"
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

// Notes each line in table 0, its length first, so that the lines can be
// told apart again.
class NoteLines : public tablecore::PartHandler {
 public:
  tablecore::OnLineResult HandleLine(std::string_view line,
                                     tablecore::RunContext& context) override {
    Note(line, context);
    return tablecore::OnLineResult::Continue;
  }
  static void Note(std::string_view line, tablecore::RunContext& context) {
    const auto size = static_cast<std::uint32_t>(line.size());
    char length[sizeof size];
    std::memcpy(length, &size, sizeof size);
    context.Table(0).Write({length, sizeof size});
    context.Table(0).Write(line);
  }
};

std::vector<std::string> NotedLines(std::string_view noted) {
  std::vector<std::string> lines;
  while (!noted.empty()) {
    std::uint32_t size = 0;
    std::memcpy(&size, noted.data(), sizeof size);
    lines.emplace_back(noted.substr(sizeof size, size));
    noted.remove_prefix(sizeof size + size);
  }
  return lines;
}

std::vector<std::string> LinesInParts(std::size_t part_size, std::size_t longest_overrun) {
  tablecore::LineReader reader;
  reader.Open(DataPath().c_str());
  std::vector<tablecore::LineWriter> tables(1);
  tables[0].HoldInMemory();
  tablecore::RecordCounter counter;
  tablecore::RunContext context(tables, counter);
  const tablecore::PartHandlerMaker make_part = [] { return std::make_unique<NoteLines>(); };
  tablecore::ParallelLines parts(reader.file(), reader.opened_stamp().size, make_part, 1,
                                 {1, part_size, longest_overrun});
  const auto outcome = parts.Run(context, [] {});
  reader.ResumeAt(outcome.position);
  if (outcome.end == tablecore::ParallelLines::Outcome::End::kLeftOff) {
    reader.ForEachLine([&context](std::string_view line) {
      NoteLines::Note(line, context);
      return true;
    });
  }
  reader.Close();
  return NotedLines(tables[0].Held());
}

}  // namespace

// libFuzzer calls this, and so does replay_main.cc; declared before it is
// defined, as every function with external linkage is.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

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
  const std::size_t part_size = 1 + data[0] % 61;
  const std::size_t longest_overrun = data[0] % 2 == 0 ? 1 + data[0] % 13 : 1 << 20;
  if (LinesInParts(part_size, longest_overrun) != lines) std::abort();
  return 0;
}
