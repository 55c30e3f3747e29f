// Replays fuzzer inputs without libFuzzer, so that every shipped seed and
// every past finding runs as an ordinary test in any build (GCC included).
// Arguments are files or folders of inputs; each input is handed to the
// fuzz target once. A target that finds a fault aborts, which fails the run.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

void Replay(const std::filesystem::path& input) {
  std::ifstream file(input, std::ios::binary);
  if (!file) {
    std::cerr << "cannot read " << input << "\n";
    std::exit(2);
  }
  const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t count = 0;
  for (int i = 1; i < argc; ++i) {
    const std::filesystem::path root(argv[i]);
    std::vector<std::filesystem::path> inputs;
    if (std::filesystem::is_directory(root)) {
      for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (entry.is_regular_file() && entry.path().extension() != ".md") {
          inputs.push_back(entry.path());
        }
      }
    } else {
      inputs.push_back(root);
    }
    for (const auto& input : inputs) {
      // Named first, so that an input that aborts the target is known.
      std::cout << input.string() << std::endl;
      Replay(input);
      ++count;
    }
  }
  std::cout << "replayed " << count << " inputs\n";
  return count > 0 ? 0 : 2;
}
