// Handles the lines of a data file in parts, several parts at once on helper
// threads. Each thread reads its part of the file itself, through a handle
// of its own, so that the copy out of the system's cache is spread over the
// processors too, and the bytes of a part stay in the cache of the
// processor that works on them. Only the table lines made travel to the
// thread that writes them.
//
// Where a part's lines begin follows from the reader's byte rules alone: a
// 0A byte that does not follow another 0A always ends a line, past the
// file's first two bytes (a line ends at the first 0A it meets, and the byte
// after a line's 0A is skipped), so the next line begins two bytes after
// it. Each part's lines begin after the first such 0A at or after its first
// byte, and run through the first one at or after the next part's first
// byte: every line belongs to exactly one part, and is read there exactly
// as the one-thread reader reads it. The first 1A byte of the file ends the
// data wherever it stands.
#ifndef TABLECORE_PARALLEL_LINES_H_
#define TABLECORE_PARALLEL_LINES_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "tablecore/line_handler.h"
#include "tablecore/ordered_jobs.h"
#include "tablecore/platform.h"

namespace tablecore {

// A place in the data file, counted in bytes from its start.
using FileOffset = std::uint64_t;

// The index of the first byte at or after `from` (at least 1) that is a 1A,
// or a 0A whose byte before is not 0A; bytes.size() when there is none.
// Such a 0A ends a line unless it is one of the file's first two bytes,
// which are skipped whatever they are.
[[nodiscard]] std::size_t FindSureLineEnd(std::string_view bytes, std::size_t from);

// The lines after a line end are read from the byte that ends it (a 0A), by
// a part and by the one-thread reader going on after the parts alike: the
// reader skips that "lead byte" as it skips the file's first byte, and the
// 00 after it as it skips the mark's second byte. The file's first lines
// have its first byte as their lead byte.

class ParallelLines {
 public:
  static constexpr std::size_t kDefaultPartSize = 256 * 1024;
  // A part whose last line runs further than this past the part's end
  // leaves that line, and every line after it, to the one-thread reader:
  // so a part never holds more than its size and this much (and, while its
  // storage grows, the smaller storage it had), and a line that several
  // parts at once might each hold, with the copies a handler makes of it,
  // is at most twice the part size.
  static constexpr std::size_t kDefaultLongestOverrun = kDefaultPartSize;
  // What the parts together may take for their bytes and their table lines,
  // whatever the number of parts: a part that would make them take more
  // leaves its lines, and every line after, to the one-thread reader. Lines
  // that each write much more than they hold (a short line that repeats a
  // long one, say) are so written as one thread writes them, as they come.
  static constexpr std::size_t kMostStorage = 6 * 1024 * 1024;

  struct Options {
    // Helper threads to start; with none the parts are not read at all.
    std::size_t helpers = 1;
    std::size_t part_size = kDefaultPartSize;
    std::size_t longest_overrun = kDefaultLongestOverrun;
    std::size_t most_storage = kMostStorage;
  };

  // How a run over the parts ended, and where the one-thread reader is to
  // stand after it.
  struct Outcome {
    enum class End {
      // The data ended (at the end of the file or at a 1A byte); `position`
      // is where the last line ended.
      kEndOfData,
      // The handler returned Stop; `position` is just after that line.
      kStopped,
      // The parts could not go on: a line too long, parts that would take
      // too much storage, a failed read or allocation, or a file that
      // changed under the parts. Every line before `position` is handled and
      // written; the one-thread reader goes on from there, `position` being
      // the lead byte of the lines after.
      kLeftOff,
    };
    End end;
    FileOffset position;
  };

  // `file` must have a size (be a regular file) of `size` bytes when the
  // run starts; tables: the number of tables of the run.
  ParallelLines(platform::FileHandle file, std::uint64_t size,
                const PartHandlerMaker& make_part_handler, std::size_t tables,
                const Options& options);
  ~ParallelLines();
  ParallelLines(const ParallelLines&) = delete;
  ParallelLines& operator=(const ParallelLines&) = delete;

  // Reads the file from its start and hands every line to a part handler,
  // with tables that hold the lines in memory; writes each part's lead and
  // table lines to the context's tables and advances its counter, part
  // after part in their order, as HeldLines writes them. between_lines() is
  // called after the lines of each line are written (with one table, after
  // each part's), and may raise to leave the run there. An error the handler
  // raised is raised again after the lines before it are written. Once it
  // returns or raises, no helper reads the file any more, and the parts'
  // storage is given back.
  [[nodiscard]] Outcome Run(RunContext& context, const std::function<void()>& between_lines);

 private:
  class Part;

  static void HandlePart(void* part, void* unused);
  // Takes the parts, the threads and their memory; false without them.
  [[nodiscard]] bool Start();
  // Stops the helpers and gives back the parts' storage.
  void Release();
  [[nodiscard]] Outcome WriteParts(RunContext& context, const std::function<void()>& between_lines);

  platform::FileHandle file_;
  std::uint64_t size_;
  PartHandlerMaker make_part_handler_;
  std::size_t tables_;
  Options options_;
  // The storage all parts have taken, in bytes; each part adds its own
  // growth, which it looks at after each line.
  std::atomic<std::size_t> storage_{0};
  std::vector<std::unique_ptr<Part>> parts_;
  // Declared last, so that its helpers stop before the parts go.
  std::unique_ptr<OrderedJobs> jobs_;
};

}  // namespace tablecore

#endif  // TABLECORE_PARALLEL_LINES_H_
