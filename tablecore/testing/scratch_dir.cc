// Scratch directories for tests, on any platform.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

#include "tablecore/testing/program_runner.h"

namespace tablecore::testing {

// Strips every trailing '/' or '\\' from googletest's temporary directory, so "/tmp/" becomes
// "/tmp" and callers can join names with one separator.
std::string TemporaryFolder() {
  std::string folder = ::testing::TempDir();
  while (!folder.empty() && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
  return folder;
}

ScratchDir::ScratchDir() {
  // Seeded once and shared by every ScratchDir in the process, so each later directory draws the
  // next numbers rather than reseeding.
  static std::mt19937_64 random(std::random_device{}());
  // create_directory returns false when the name already exists, so a clash just draws another
  // number; after 100 clashes or errors the constructor throws.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::filesystem::path path =
        std::filesystem::path(TemporaryFolder()) /
        ("tablecodes-test-" + std::to_string(random() % 1000000000000ULL));
    std::error_code error;
    if (std::filesystem::create_directory(path, error)) {
      // generic_string gives '/' separators, matching the "/" that PathOf joins with.
      path_ = path.generic_string();
      // Open to every user, so that a test can run a program unprivileged.
      std::filesystem::permissions(path, std::filesystem::perms::all, error);
      return;
    }
  }
  throw std::runtime_error("cannot make a scratch directory in " + TemporaryFolder());
}

ScratchDir::~ScratchDir() {
  std::error_code ignored;
  // The error_code overload keeps the destructor from throwing; a directory that cannot be removed
  // is left behind.
  std::filesystem::remove_all(path_, ignored);
}

std::string ScratchDir::PathOf(std::string_view name) const {
  return path_ + "/" + std::string(name);
}

void ScratchDir::WriteFile(std::string_view name, std::string_view bytes) const {
  // trunc replaces any earlier content; a file made read-only fails to open, the write then fails
  // too, and the check below throws.
  std::ofstream file(std::filesystem::path(PathOf(name)), std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!file) throw std::runtime_error("cannot write " + PathOf(name));
}

std::string ScratchDir::ReadFile(std::string_view name) const {
  std::ifstream file(std::filesystem::path(PathOf(name)), std::ios::binary);
  if (!file) throw std::runtime_error("cannot read " + PathOf(name));
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

bool ScratchDir::Exists(std::string_view name) const {
  std::error_code ignored;
  // symlink_status counts a dangling link as present; an error yields an unknown status, which
  // exists reports as false.
  return std::filesystem::exists(std::filesystem::symlink_status(PathOf(name), ignored));
}

void ScratchDir::SetReadOnly(std::string_view name, bool read_only) const {
  using std::filesystem::perms;
  // Only the three write bits are added or removed; read and execute bits stay as they were, and a
  // failure throws filesystem_error.
  constexpr perms kEveryWrite = perms::owner_write | perms::group_write | perms::others_write;
  std::filesystem::permissions(
      PathOf(name), kEveryWrite,
      read_only ? std::filesystem::perm_options::remove : std::filesystem::perm_options::add);
}

}  // namespace tablecore::testing
