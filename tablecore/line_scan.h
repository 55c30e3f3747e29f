// The byte scans under the line reader: where the next line control byte
// stands, and how long a run of 0D bytes is. Each has a plain path and
// vector paths chosen by what the processor has; the paths give the same
// results and are tested against each other.
#ifndef TABLECORE_LINE_SCAN_H_
#define TABLECORE_LINE_SCAN_H_

#include <cstddef>
#include <string_view>

#if defined(__x86_64__) && defined(__GNUC__)
// GCC and Clang can build a function for AVX2 alone and ask the processor
// at run time whether it has it.
#define TABLECORE_LINE_SCAN_AVX2 1
#endif

namespace tablecore {

// The index of the first 0A, 0D or 1A byte in bytes; bytes.size() if none.
// Takes 32 bytes at a time with AVX2 where the processor has it, else 16
// with SSE2, else 8 with plain word operations.
[[nodiscard]] std::size_t FindLineControlByte(std::string_view bytes);

// The number of 0D bytes at the start of bytes.
[[nodiscard]] std::size_t CountCarriageReturns(std::string_view bytes);

// The single paths of FindLineControlByte, for testing each against a plain
// loop on any processor that can run it.
namespace line_scan {
[[nodiscard]] std::size_t FindByWords(std::string_view bytes);
#if defined(__SSE2__)
[[nodiscard]] std::size_t FindSse2(std::string_view bytes);
#endif
#if defined(TABLECORE_LINE_SCAN_AVX2)
[[nodiscard]] bool ProcessorHasAvx2();
[[nodiscard]] std::size_t FindAvx2(std::string_view bytes);
#endif
}  // namespace line_scan

}  // namespace tablecore

#endif  // TABLECORE_LINE_SCAN_H_
