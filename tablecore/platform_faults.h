// Failures of the platform layer on demand, and console streams held in
// memory, so that tests can run a whole converter inside the test program
// and make any one call to the operating system fail.
//
// While faults are armed, every call of the kinds below is counted, and the
// one numbered `failing_call` fails as the operating system could make it
// fail (with the code InjectedCode gives) without being made at all;
// allocations are counted and failed by the test program's own allocator.
// Disarmed, as in every program, each call costs one load of a flag.
#ifndef TABLECORE_PLATFORM_FAULTS_H_
#define TABLECORE_PLATFORM_FAULTS_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tablecore::platform::faults {

enum class Call {
  kOpen,         // opening or creating a file
  kRead,         // a read where the file stands
  kReadAt,       // a read at a place given
  kWrite,        // a write of a table's bytes
  kClose,        // closing a file
  kLock,         // taking a file's lock
  kStatus,       // the status of an open file
  kThreadStart,  // starting a thread
  kAllocation,   // an allocation from the heap
};
inline constexpr std::size_t kCallKinds = 9;

[[nodiscard]] std::string_view CallName(Call call);

// The error code that a failed call of this kind returns on this platform
// (for kAllocation, 0: it raises std::bad_alloc).
[[nodiscard]] int InjectedCode(Call call);

namespace internal {
extern std::atomic<bool> armed;
[[nodiscard]] bool CountCall(Call call);
}  // namespace internal

// Whether this call is to fail; counts it while faults are armed.
[[nodiscard]] inline bool ShouldFail(Call call) {
  return internal::armed.load(std::memory_order_relaxed) && internal::CountCall(call);
}

// Starts counting calls from 0; the call numbered `failing_call` (from 1)
// fails, none when it is 0.
void Arm(std::uint64_t failing_call);

// How a failed allocation fails: by raising std::bad_alloc where it is
// made, or as the system's allocator fails, through the new-handler the
// program installed (which may end the process).
enum class AllocationFailure { kRaise, kThroughHandler };
void SetAllocationFailure(AllocationFailure failure);
[[nodiscard]] AllocationFailure HowAllocationsFail();

struct Tally {
  std::uint64_t calls = 0;  // the calls counted
  bool failed = false;      // whether the failing call came
  Call failed_call = Call::kOpen;
};
// Stops counting; what was counted.
Tally Disarm();

// The console streams of a run held in memory: standard input read from
// `input`, standard output and error appended to `output` and `error`.
// None of them is a console or a file.
struct Console {
  std::string input;
  std::size_t input_read = 0;
  std::string output;
  std::string error;
};
// Makes the platform layer use `console` (nullptr: the process's own
// streams again).
void UseConsole(Console* console);
[[nodiscard]] Console* HeldConsole();

// For the platform layer: with a console held, the console's part of its
// calls, true when it is done (the call then goes no further).
[[nodiscard]] bool WriteToHeldConsole(bool to_error, std::string_view text);
[[nodiscard]] bool ReadFromHeldConsole(unsigned char* byte, bool* at_end);

}  // namespace tablecore::platform::faults

#endif  // TABLECORE_PLATFORM_FAULTS_H_
