/*
 * Counts calls to the platform layer while armed and picks out the one whose number was chosen, so
 * that that call alone fails; it also holds how allocations fail and the console that the platform
 * layer reads and writes instead of the process's streams. Arm resets the tally and sets the flag
 * under the mutex, and Disarm clears it and hands back the tally. ShouldFail loads the flag
 * without the lock and calls CountCall only when it is set.
 */
#include "tablecore/platform_faults.h"

#include <mutex>

namespace tablecore::platform::faults {
namespace internal {

std::atomic<bool> armed{false};

namespace {
std::mutex tally_mutex;
std::uint64_t failing_call_number = 0;
Tally tally;
}  // namespace

bool CountCall(Call call) {
  const std::lock_guard<std::mutex> lock(tally_mutex);
  // The flag is checked again under the lock: Disarm may have cleared it after ShouldFail's
  // unlocked load, and that call must then go uncounted.
  if (!armed.load(std::memory_order_relaxed)) return false;
  ++tally.calls;
  // Counting starts from 1, so a failing number of 0 never matches. With Arm(3), the third counted
  // call fails and the calls after it are counted but go through.
  if (tally.calls != failing_call_number) return false;
  tally.failed = true;
  tally.failed_call = call;
  return true;
}

}  // namespace internal

namespace {
std::atomic<Console*> held_console{nullptr};
std::atomic<AllocationFailure> allocation_failure{AllocationFailure::kRaise};
}  // namespace

void SetAllocationFailure(AllocationFailure failure) { allocation_failure.store(failure); }

AllocationFailure HowAllocationsFail() { return allocation_failure.load(); }

std::string_view CallName(Call call) {
  switch (call) {
    case Call::kOpen:
      return "open";
    case Call::kRead:
      return "read";
    case Call::kReadAt:
      return "positioned read";
    case Call::kWrite:
      return "write";
    case Call::kClose:
      return "close";
    case Call::kLock:
      return "lock";
    case Call::kStatus:
      return "file status";
    case Call::kThreadStart:
      return "thread start";
    case Call::kAllocation:
      return "allocation";
  }
  // Reached only for a value outside the enumerators.
  return "call";
}

void Arm(std::uint64_t failing_call) {
  const std::lock_guard<std::mutex> lock(internal::tally_mutex);
  internal::failing_call_number = failing_call;
  // The tally is reset before the flag is set, so the first call counted after Arm is number 1.
  internal::tally = Tally{};
  internal::armed.store(true);
}

Tally Disarm() {
  const std::lock_guard<std::mutex> lock(internal::tally_mutex);
  internal::armed.store(false);
  return internal::tally;
}

void UseConsole(Console* console) { held_console.store(console); }

Console* HeldConsole() { return held_console.load(std::memory_order_relaxed); }

bool WriteToHeldConsole(bool to_error, std::string_view text) {
  Console* const console = HeldConsole();
  if (console == nullptr) return false;
  (to_error ? console->error : console->output).append(text);
  return true;
}

bool ReadFromHeldConsole(unsigned char* byte, bool* at_end) {
  Console* const console = HeldConsole();
  if (console == nullptr) return false;
  *at_end = console->input_read == console->input.size();
  if (!*at_end) *byte = static_cast<unsigned char>(console->input[console->input_read++]);
  return true;
}

}  // namespace tablecore::platform::faults
