// Realistic data files for the three converters, made from a fixed seed:
// item and NPC records of 40 to 80 TAB-separated fields with the bracketed
// name in field 4 and ids of 1 to 6 digits; skill records with the keys the
// converter reads among 20 to 40 other key=value fields, in varied order,
// with and without spaces around "=", other keys that end in one of the read
// keys, names with characters above U+00FF, and numbers in every accepted
// form; a few comment and blank lines between the records. Every random
// value is drawn in a statement of its own, so that every compiler makes the
// same files.
#ifndef BENCHMARKS_DATA_GENERATOR_H_
#define BENCHMARKS_DATA_GENERATOR_H_

#include <cstdint>
#include <string>

namespace benchmarks {

inline constexpr std::uint64_t kDefaultSeed = 20261212;

// Writes itemdata.txt, npcdata.txt and skilldata.txt of `bytes` bytes each
// (a little more, to end on a whole line) into folder. Exits with a message
// when a file cannot be written.
void WriteDataFiles(const std::string& folder, std::uint64_t bytes,
                    std::uint64_t seed = kDefaultSeed);

// Writes inputs built to be slow or to take much memory, each of about
// `bytes` bytes, into subfolders of folder: skill records whose 64 KiB lines
// end in equals signs (equals-tails) or in short fields "a=1<TAB>"
// (short-fields), a skill file of 0D bytes only (only-carriage-returns), NPC
// records with 64 KiB of 0D bytes inside every line (npc-carriage-returns),
// and one skill record line of equals signs (one-line).
void WriteHeavyInputs(const std::string& folder, std::uint64_t bytes);

}  // namespace benchmarks

#endif  // BENCHMARKS_DATA_GENERATOR_H_
