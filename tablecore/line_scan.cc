/*
 * Finds the first line control byte (0A, 0D or 1A) in a byte span, and measures the run of 0D
 * bytes at its start. FindLineControlByte takes its widest path on the first call and keeps it.
 * Each path scans from a start index and passes the tail it cannot fill to the next narrower one:
 * AVX2 by 64 and then 32 bytes, SSE2 by 16, plain words by 8, then single bytes.
 * CountCarriageReturns goes the same way, with its SSE2 and word steps written inline. An empty
 * span gives 0 from both.
 */
#include "tablecore/line_scan.h"

#include <array>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(TABLECORE_LINE_SCAN_AVX2)
#include <immintrin.h>
#endif

namespace tablecore {
namespace {

constexpr char kCarriageReturn = 0x0D;

// The bytes that interrupt a run of plain line bytes.
constexpr std::array<bool, 256> kStopsRun = [] {
  // Zero-initialized, so only 0A, 0D and 1A are true; the byte loops need one lookup per byte.
  std::array<bool, 256> table{};
  table[0x0A] = table[0x0D] = table[0x1A] = true;
  return table;
}();

// Multiplying kEveryByte by a byte value repeats that value in all eight lanes, e.g. kEveryByte *
// 0x0D is 0x0D0D0D0D0D0D0D0D.
constexpr std::uint64_t kEveryByte = 0x0101010101010101u;
constexpr std::uint64_t kEveryHighBit = 0x8080808080808080u;

// True when one of the eight bytes of v is 00.
constexpr bool HasZeroByte(std::uint64_t v) { return ((v - kEveryByte) & ~v & kEveryHighBit) != 0; }

// XOR with a repeated control byte turns each lane holding that byte into 00, so three zero-byte
// tests cover the three control bytes.
constexpr bool HasLineControlByte(std::uint64_t v) {
  return HasZeroByte(v ^ (kEveryByte * 0x0A)) || HasZeroByte(v ^ (kEveryByte * 0x0D)) ||
         HasZeroByte(v ^ (kEveryByte * 0x1A));
}

// A hit only stops the word loop; the byte loop after it finds the exact index. With size 13 and i
// = 0, one word covers bytes 0 to 7, the loop stops at i = 8 because 16 > 13, and bytes 8 to 12
// are checked one by one.
std::size_t FindByWordsFrom(std::string_view bytes, std::size_t i) {
  const char* const data = bytes.data();
  const std::size_t size = bytes.size();
  for (; i + 8 <= size; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, data + i, sizeof word);
    if (HasLineControlByte(word)) break;
  }
  // The byte lookup also serves the tail of fewer than 8 bytes.
  for (; i < size; ++i) {
    if (kStopsRun[static_cast<unsigned char>(data[i])]) return i;
  }
  return size;
}

#if defined(__SSE2__)
std::size_t FindSse2From(std::string_view bytes, std::size_t i) {
  const char* const data = bytes.data();
  const std::size_t size = bytes.size();
  const __m128i line_feed = _mm_set1_epi8(0x0A);
  const __m128i carriage_return = _mm_set1_epi8(0x0D);
  const __m128i end_of_data = _mm_set1_epi8(0x1A);
  for (; i + 16 <= size; i += 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    const __m128i hits = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(chunk, line_feed), _mm_cmpeq_epi8(chunk, carriage_return)),
        _mm_cmpeq_epi8(chunk, end_of_data));
    // Bit k of the mask is set when byte k of the chunk matched, so the lowest set bit is the
    // first hit in memory order; a mask of 0b100100 gives i + 2.
    const int mask = _mm_movemask_epi8(hits);
    if (mask != 0) return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
  }
  // Fewer than 16 bytes remain here.
  return FindByWordsFrom(bytes, i);
}
#endif

#if defined(TABLECORE_LINE_SCAN_AVX2)
__attribute__((target("avx2"))) __m256i LineControlHits(__m256i chunk) {
  return _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(chunk, _mm256_set1_epi8(0x0A)),
                                         _mm256_cmpeq_epi8(chunk, _mm256_set1_epi8(0x0D))),
                         _mm256_cmpeq_epi8(chunk, _mm256_set1_epi8(0x1A)));
}

__attribute__((target("avx2"))) std::size_t FirstHit(__m256i hits) {
  return static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(_mm256_movemask_epi8(hits))));
}

// 64 bytes a turn while no control byte is among them, then 32.
__attribute__((target("avx2"))) std::size_t FindAvx2From(std::string_view bytes, std::size_t i) {
  const char* const data = bytes.data();
  const std::size_t size = bytes.size();
  // The 64-byte step tests both halves with one combined test; the low half is checked first so
  // that the earlier hit wins.
  for (; i + 64 <= size; i += 64) {
    const __m256i low =
        LineControlHits(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i)));
    const __m256i high =
        LineControlHits(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i + 32)));
    if (!_mm256_testz_si256(_mm256_or_si256(low, high), _mm256_or_si256(low, high))) {
      if (!_mm256_testz_si256(low, low)) return i + FirstHit(low);
      return i + 32 + FirstHit(high);
    }
  }
  // At most one step runs here, since fewer than 64 bytes remain after the loop above.
  for (; i + 32 <= size; i += 32) {
    const __m256i hits =
        LineControlHits(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i)));
    if (!_mm256_testz_si256(hits, hits)) return i + FirstHit(hits);
  }
  // Under 32 bytes remain; SSE2 and then the word path finish them.
  return FindSse2From(bytes, i);
}

using FindPath = std::size_t (*)(std::string_view bytes);

FindPath ChooseFindPath() {
  return line_scan::ProcessorHasAvx2() ? line_scan::FindAvx2 : line_scan::FindSse2;
}
#endif

}  // namespace

namespace line_scan {

std::size_t FindByWords(std::string_view bytes) { return FindByWordsFrom(bytes, 0); }

#if defined(__SSE2__)
std::size_t FindSse2(std::string_view bytes) { return FindSse2From(bytes, 0); }
#endif

#if defined(TABLECORE_LINE_SCAN_AVX2)
bool ProcessorHasAvx2() {
  // Fills in the processor feature data that __builtin_cpu_supports reads.
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
}

std::size_t FindAvx2(std::string_view bytes) { return FindAvx2From(bytes, 0); }
#endif

}  // namespace line_scan

std::size_t FindLineControlByte(std::string_view bytes) {
#if defined(TABLECORE_LINE_SCAN_AVX2)
  // A function-local static is initialized once, even across threads, so the processor is asked
  // only on the first call.
  static const FindPath path = ChooseFindPath();
  return path(bytes);
#elif defined(__SSE2__)
  return line_scan::FindSse2(bytes);
#else
  return line_scan::FindByWords(bytes);
#endif
}

std::size_t CountCarriageReturns(std::string_view bytes) {
  const char* const data = bytes.data();
  const std::size_t size = bytes.size();
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i carriage_return = _mm_set1_epi8(0x0D);
  for (; i + 16 <= size; i += 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    const auto others =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, carriage_return))) ^ 0xFFFFu;
    if (others != 0) return i + static_cast<std::size_t>(__builtin_ctz(others));
  }
#endif
  // A word equal to eight 0D bytes is skipped whole; the first other word stops the loop, and the
  // byte loop below finds where in it the run ends.
  constexpr std::uint64_t kAllCarriageReturns = kEveryByte * 0x0D;
  for (; i + 8 <= size; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, data + i, sizeof word);
    if (word != kAllCarriageReturns) break;
  }
  while (i < size && data[i] == kCarriageReturn) ++i;
  return i;
}

}  // namespace tablecore
