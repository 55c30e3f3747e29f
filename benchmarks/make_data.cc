// Writes realistic data files for the three converters, of a given size
// each, from a fixed seed: itemdata.txt, npcdata.txt and skilldata.txt in
// the given folder (see data_generator.h for what they hold).
//
//   make_data [--megabytes N] [--seed N] [--heavy] FOLDER
//
// With --heavy it writes the inputs built to be slow or to take much memory
// instead, one subfolder each.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "benchmarks/data_generator.h"

int main(int argc, char** argv) {
  std::uint64_t megabytes = 200;
  std::uint64_t seed = benchmarks::kDefaultSeed;
  std::string folder;
  bool heavy = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--megabytes" && i + 1 < argc) {
      megabytes = std::strtoull(argv[++i], nullptr, 10);
    } else if (argument == "--seed" && i + 1 < argc) {
      seed = std::strtoull(argv[++i], nullptr, 10);
    } else if (argument == "--heavy") {
      heavy = true;
    } else if (folder.empty() && !argument.starts_with("--")) {
      folder = argument;
    } else {
      std::fprintf(stderr, "usage: make_data [--megabytes N] [--seed N] [--heavy] FOLDER\n");
      return 2;
    }
  }
  if (folder.empty()) {
    std::fprintf(stderr, "usage: make_data [--megabytes N] [--seed N] [--heavy] FOLDER\n");
    return 2;
  }
  if (heavy) {
    benchmarks::WriteHeavyInputs(folder, megabytes << 20);
  } else {
    benchmarks::WriteDataFiles(folder, megabytes << 20, seed);
  }
  return 0;
}
