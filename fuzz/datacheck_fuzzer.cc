// Runs a converter's whole frame on arbitrary data and has the checker
// predict the run, reading the data at once and in parts: the prediction
// must be what the converter did (table lines, closing line or error report,
// the line where it stopped), and both readings must give the same findings.
// The first byte picks the kind of data, the second how the checker cuts it
// into parts; the rest is the data file.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "datacheck/checker.h"
#include "datacheck/differential_test_support.h"

namespace {

// A folder of its own for one input's data file and tables, removed with
// them once the input is checked (libFuzzer ends the process without
// running the destructors of static objects, so none is kept for longer).
class Folder {
 public:
  Folder() {
    const auto base = std::filesystem::temp_directory_path();
    auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    while (
        !std::filesystem::create_directory(base / ("datacheck_fuzzer." + std::to_string(stamp)))) {
      ++stamp;
    }
    path_ = base / ("datacheck_fuzzer." + std::to_string(stamp));
  }
  ~Folder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;

  [[nodiscard]] const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace

// libFuzzer calls this, and so does replay_main.cc; declared before it is
// defined, as every function with external linkage is.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  constexpr datacheck::DataKind kKinds[] = {datacheck::DataKind::kItem, datacheck::DataKind::kNpc,
                                            datacheck::DataKind::kSkill};
  const datacheck::DataKind kind = kKinds[data[0] % 3];
  // Parts of 64 bytes to 4 KiB, on one or two helpers.
  const datacheck::differential::PartSettings parts{std::size_t{64} << (data[1] % 7),
                                                    1 + std::size_t{(data[1] >> 7) & 1u}};
  const std::string_view bytes(reinterpret_cast<const char*>(data + 2), size - 2);
  std::string problems;
  {
    const Folder folder;
    problems = datacheck::differential::Disagreements(bytes, kind, folder.path(), parts);
  }
  if (!problems.empty()) {
    std::fprintf(stderr, "%s data, parts of %zu bytes on %zu helpers:\n%s",
                 std::string(datacheck::KindWord(kind)).c_str(), parts.part_size, parts.helpers,
                 problems.c_str());
    std::abort();
  }
  return 0;
}
