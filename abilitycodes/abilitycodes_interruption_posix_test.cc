// An interruption while the tables are made: once the first table is
// emptied, the second is emptied too before the interruption ends the
// program, so that the two always hold the same number of lines. The
// moment is held open by running the program under strace, which delays
// the return of its first ftruncate (the first table's emptying).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "abilitycodes/abilitycodes_test_support.h"
#include "tablecore/testing/expectations.h"

namespace abilitycodes {
namespace {

using tablecore::testing::ScratchDir;
using tablecore::testing::WithBom;

std::string StraceOnPath() {
  for (const char* folder : {"/usr/bin", "/bin", "/usr/local/bin"}) {
    std::string path = std::string(folder) + "/strace";
    if (::access(path.c_str(), X_OK) == 0) return path;
  }
  return {};
}

// The first process id among the children of `pid`'s threads, or 0.
int ChildOf(int pid) {
  const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
    std::ifstream children(task.path() / "children");
    int child = 0;
    if (children >> child) return child;
  }
  return 0;
}

TEST(AbilitycodesInterruptionTest, TheTablesAreEmptiedTogether) {
  const std::string strace = StraceOnPath();
  if (strace.empty()) GTEST_SKIP() << "strace is not installed";
  ScratchDir dir;
  dir.WriteFile("skilldata.txt", WithBom(std::u16string(kExampleRecord) + u"\r\n"));
  dir.WriteFile("skill_pch.txt", "lines of an earlier run\r\n");
  dir.WriteFile("skill_pch2.txt", "lines of an earlier run\r\n");
  // The program under strace, its first ftruncate's return held for two
  // seconds.
  const pid_t strace_pid = ::fork();
  ASSERT_GE(strace_pid, 0);
  if (strace_pid == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    if (null < 0 || ::chdir(dir.path().c_str()) != 0) ::_exit(126);
    ::dup2(null, STDIN_FILENO);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    const char* const argv[] = {strace.c_str(),
                                "-f",
                                "-o",
                                "/dev/null",
                                "-e",
                                "trace=ftruncate",
                                "-e",
                                "inject=ftruncate:delay_exit=2000000:when=1",
                                kAbilitycodes.path().c_str(),
                                nullptr};
    ::execv(strace.c_str(), const_cast<char* const*>(argv));
    ::_exit(127);
  }
  // Once the first table is emptied and its ftruncate held, the program is
  // interrupted there.
  bool interrupted = false;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!interrupted && std::chrono::steady_clock::now() < give_up) {
    std::error_code error;
    const int child = ChildOf(strace_pid);
    if (child != 0 && std::filesystem::file_size(dir.PathOf("skill_pch.txt"), error) == 0 &&
        !error) {
      interrupted = ::kill(child, SIGTERM) == 0;
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  int status = 0;
  if (!interrupted) ::kill(strace_pid, SIGKILL);
  ASSERT_EQ(::waitpid(strace_pid, &status, 0), strace_pid);
  if (!interrupted) GTEST_SKIP() << "strace could not hold the program";
  // strace ends as its program did: by the interruption.
  EXPECT_TRUE(WIFSIGNALED(status) ? WTERMSIG(status) == SIGTERM
                                  : WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGTERM)
      << "status " << status;
  EXPECT_EQ(dir.ReadFile("skill_pch.txt"), tablecore::testing::kBom);
  EXPECT_EQ(dir.ReadFile("skill_pch2.txt"), tablecore::testing::kBom);
}

}  // namespace
}  // namespace abilitycodes
