#include "tablecore/parallel_lines.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <new>

#include "tablecore/line_reader.h"
#include "tablecore/line_writer.h"

namespace tablecore {
namespace {

constexpr char kLineFeed = 0x0A;
constexpr char kEndOfData = 0x1A;

// Read past a part's end at first: most parts' last line ends in it.
constexpr std::size_t kFirstOverrun = 4 * 1024;
// Read on by at least this much when the last line runs further.
constexpr std::size_t kLeastFurtherRead = 16 * 1024;

}  // namespace

std::size_t FindSureLineEnd(std::string_view bytes, std::size_t from) {
  const char* const data = bytes.data();
  std::size_t i = from;
  while (i < bytes.size()) {
    const void* const found = std::memchr(data + i, kLineFeed, bytes.size() - i);
    const std::size_t line_feed =
        found == nullptr ? bytes.size()
                         : static_cast<std::size_t>(static_cast<const char*>(found) - data);
    if (const void* const end = std::memchr(data + i, kEndOfData, line_feed - i)) {
      return static_cast<std::size_t>(static_cast<const char*>(end) - data);
    }
    if (line_feed == bytes.size()) break;
    if (data[line_feed - 1] != kLineFeed) return line_feed;
    // Within a run of 0A bytes that began before `from`, which of them end
    // lines depends on where the run began: none is sure.
    i = line_feed;
    while (i < bytes.size() && data[i] == kLineFeed) ++i;
  }
  return bytes.size();
}

// One part of the file: the bytes read for it, and what its lines made.
struct ParallelLines::Part {
  explicit Part(ParallelLines& run)
      : owner(run), handler(run.make_part_handler_()), tables(run.tables_) {
    // Most parts make a few kilobytes of table lines.
    for (LineWriter& table : tables) table.HoldInMemory(16 * 1024);
    // Without a handle of its own, the part reads through the run's.
    if (platform::ReaderForThread(run.file_, &file, &owns_file) != 0) {
      file = run.file_;
      owns_file = false;
    }
  }
  ~Part() {
    if (owns_file) (void)platform::CloseFile(file);
  }
  Part(const Part&) = delete;
  Part& operator=(const Part&) = delete;

  enum class Result {
    kNoLine,     // no line begins in the part
    kGoesOn,     // its lines are handled, and more follow
    kEndOfData,  // its lines are handled, and the data ends
    kStopped,    // the handler returned Stop
    kRaised,     // the handler raised `error`
    kFailed,     // reading or memory failed, the last line is too long, or the
                 // parts would take too much storage
  };

  // Reads on until `wanted` bytes are held or the file ends; false when
  // reading failed.
  [[nodiscard]] bool ReadUntil(std::size_t wanted) {
    if (wanted > capacity) {
      std::unique_ptr<char[]> grown(new char[wanted]);
      if (size > 0) std::memcpy(grown.get(), bytes.get(), size);
      bytes = std::move(grown);
      capacity = wanted;
    }
    while (size < wanted && !file_ended) {
      std::size_t got = 0;
      if (platform::ReadAt(file, read_from + size, bytes.get() + size, wanted - size,
                           &got) != 0) {
        return false;
      }
      size += got;
      file_ended = got == 0;
    }
    return true;
  }

  // Adds what the part's storage grew by since it last looked to the
  // storage of all parts; false when that is now too much.
  [[nodiscard]] bool TakeStorage() {
    std::size_t taken = capacity + line_ends.capacity() * sizeof(std::uint32_t);
    for (const LineWriter& table : tables) taken += table.HeldStorage();
    const std::size_t growth = taken - storage;
    // Nearly always none: the shared count is left alone, so that the
    // threads do not pass its cache line between them after every line.
    if (growth == 0) return true;
    storage = taken;
    return owner.storage_.fetch_add(growth) + growth <= owner.most_storage_;
  }

  void Handle() {
    for (LineWriter& table : tables) table.ClearHeld();
    line_ends.clear();
    counter = RecordCounter();
    error = nullptr;
    try {
      result = HandleLines();
    } catch (const std::bad_alloc&) {
      result = Result::kFailed;
    } catch (...) {
      error = std::current_exception();
      result = Result::kRaised;
    }
  }

  Result HandleLines() {
    const std::size_t part_size = owner.part_size_;
    const std::uint64_t first_byte = index * part_size;
    // The byte before the part tells whether a 0A at its start ends a line.
    read_from = first_byte == 0 ? 0 : first_byte - 1;
    const std::size_t next_part = first_byte == 0 ? part_size : part_size + 1;
    size = 0;
    file_ended = false;
    if (!ReadUntil(next_part + kFirstOverrun) || !TakeStorage()) return Result::kFailed;

    // The file's first two bytes are skipped whatever they are.
    const auto sure_from = [this](std::size_t from) {
      return read_from == 0 ? std::max<std::size_t>(from, 2) : from;
    };
    std::size_t start = 0;
    if (first_byte > 0) {
      const std::size_t own = std::min(size, next_part);
      start = FindSureLineEnd({bytes.get(), own}, sure_from(1));
      if (start == own || bytes[start] == kEndOfData) return Result::kNoLine;
    }
    // The lines run through the first sure line end in the next part.
    std::size_t end = size;
    for (std::size_t from = sure_from(next_part); from < size || !file_ended;) {
      end = FindSureLineEnd({bytes.get(), size}, from);
      if (end < size || file_ended) break;
      const std::size_t most = next_part + owner.longest_overrun_;
      if (size >= most) return Result::kFailed;
      from = size;
      if (!ReadUntil(std::min(most, size + std::max(kLeastFurtherRead, size / 2))) ||
          !TakeStorage()) {
        return Result::kFailed;
      }
      end = size;
    }
    const std::size_t region_end = end < size ? end + 1 : size;
    region_start = read_from + start;
    region_stop = read_from + region_end;

    // Read as the one-thread reader reads from the byte before the first
    // line on, which it skips as it skips the file's first byte.
    reader.ReadBytes(bytes.get() + start, region_end - start);
    bool stopped = false;
    bool too_much = false;
    RunContext context(tables, counter);
    handler->Begin();
    reader.ForEachLine([&](std::string_view line) {
      stopped = handler->OnLine(line, context) == OnLineResult::Stop;
      // With several tables, where each line's table lines end, so that
      // they can be written line after line; a line that wrote nothing
      // here (a skill line whose lines its lead writes) needs no place.
      if (tables.size() > 1) NoteLineEnds();
      too_much = !TakeStorage();
      return !stopped && !too_much;
    });
    end_position = region_start + reader.Position();
    if (stopped) return Result::kStopped;
    if (too_much) return Result::kFailed;
    // Left before the end of the lines: at a 1A.
    if (end_position < region_stop || end == size) return Result::kEndOfData;
    return Result::kGoesOn;
  }

  void NoteLineEnds() {
    const std::size_t count = tables.size();
    const std::size_t noted = line_ends.size();
    bool wrote = false;
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t before = noted == 0 ? 0 : line_ends[noted - count + i];
      wrote = wrote || tables[i].Held().size() != before;
    }
    if (!wrote) return;
    for (const LineWriter& table : tables) {
      line_ends.push_back(static_cast<std::uint32_t>(table.Held().size()));
    }
  }

  ParallelLines& owner;
  std::unique_ptr<PartHandler> handler;
  platform::FileHandle file;
  bool owns_file = false;
  std::uint64_t index = 0;

  // The bytes read, from read_from on; file_ended once a read met the end.
  std::unique_ptr<char[]> bytes;
  std::size_t capacity = 0;
  std::size_t size = 0;
  std::uint64_t read_from = 0;
  bool file_ended = false;
  LineReader reader{16};

  std::vector<LineWriter> tables;
  // With several tables, for each line that wrote any, the end of its
  // table lines in each table, one after another.
  std::vector<std::uint32_t> line_ends;
  // The storage this part has taken, as last added to its run's.
  std::size_t storage = 0;
  RecordCounter counter;
  Result result = Result::kNoLine;
  std::exception_ptr error;
  // The lines lie from the byte after region_start up to region_stop; the
  // last one handled ended at end_position.
  std::uint64_t region_start = 0;
  std::uint64_t region_stop = 0;
  std::uint64_t end_position = 0;
};

ParallelLines::ParallelLines(platform::FileHandle file, std::uint64_t size,
                             const MakePartHandler& make_part_handler, std::size_t tables,
                             std::size_t helpers, std::size_t part_size,
                             std::size_t longest_overrun, std::size_t most_storage)
    : file_(file),
      size_(size),
      make_part_handler_(make_part_handler),
      tables_(tables),
      helpers_(helpers),
      part_size_(part_size),
      longest_overrun_(longest_overrun),
      most_storage_(most_storage) {}

ParallelLines::~ParallelLines() = default;

void ParallelLines::HandlePart(void* part, void* /*unused*/) { static_cast<Part*>(part)->Handle(); }

bool ParallelLines::Start() {
  try {
    const RaiseOnExhaustedMemory raising;
    // Enough parts that a helper done with one nearly always finds another
    // to do, instead of sleeping until one is given (waking a thread costs
    // about as much as a part of item data takes); at most 12, whose bytes
    // and table lines take about half the storage the parts may take.
    const std::size_t parts = std::min<std::size_t>(4 * helpers_ + 4, 12);
    jobs_ = std::make_unique<OrderedJobs>(HandlePart, nullptr, helpers_, parts);
    // Without a helper, the one-thread reader does as well.
    if (jobs_->helpers() == 0) {
      jobs_.reset();
      return false;
    }
    for (std::size_t i = 0; i < parts; ++i) parts_.push_back(std::make_unique<Part>(*this));
    line_starts_.resize(tables_);
    return true;
  } catch (const std::bad_alloc&) {
    jobs_.reset();
    parts_.clear();
    return false;
  }
}

ParallelLines::Outcome ParallelLines::Run(RunContext& context,
                                          const std::function<void()>& between_lines) {
  if (!Start()) return {Outcome::End::kLeftOff, 0};
  // The helpers stop however the run ends, before the reader goes on.
  struct StopHelpers {
    std::unique_ptr<OrderedJobs>& jobs;
    ~StopHelpers() { jobs.reset(); }
  } stop_helpers{jobs_};
  return WriteParts(context, between_lines);
}

ParallelLines::Outcome ParallelLines::WriteParts(RunContext& context,
                                                 const std::function<void()>& between_lines) {
  using End = Outcome::End;
  const std::uint64_t part_count = (size_ + part_size_ - 1) / part_size_;
  std::uint64_t next_index = 0;
  const auto give = [&](Part* part) {
    if (next_index == part_count) return;
    part->index = next_index++;
    jobs_->Give(part);
  };
  for (const std::unique_ptr<Part>& part : parts_) give(part.get());

  // The byte the next part's lines must follow.
  std::uint64_t resume = 0;
  while (Part* const part = static_cast<Part*>(jobs_->TakeOldest())) {
    using Result = Part::Result;
    if (part->result == Result::kFailed) return {End::kLeftOff, resume};
    if (part->result != Result::kNoLine) {
      // Parts read at different moments disagree only when the file changed
      // meanwhile; the one-thread reader then goes on, and the change is
      // reported at the end.
      if (part->region_start != resume) return {End::kLeftOff, resume};
      WritePart(*part, context, between_lines);
      switch (part->result) {
        case Result::kRaised:
          std::rethrow_exception(part->error);
        case Result::kStopped:
          return {End::kStopped, part->end_position};
        case Result::kEndOfData:
          return {End::kEndOfData, part->end_position};
        default:
          break;
      }
      resume = part->region_stop - 1;
    }
    give(part);
  }
  return {End::kLeftOff, resume};
}

void ParallelLines::WritePart(Part& part, RunContext& context,
                              const std::function<void()>& between_lines) {
  part.handler->WriteLead(context, between_lines);
  context.Counter().AdvanceBy(static_cast<std::uint32_t>(part.counter.value()) - 1u);
  if (tables_ == 1) {
    context.Table(0).Write(part.tables[0].Held());
    between_lines();
    return;
  }
  std::fill(line_starts_.begin(), line_starts_.end(), 0);
  const std::size_t lines = part.line_ends.size() / tables_;
  for (std::size_t line = 0; line < lines; ++line) {
    for (std::size_t i = 0; i < tables_; ++i) {
      const std::size_t end = part.line_ends[line * tables_ + i];
      context.Table(i).Write(part.tables[i].Held().substr(line_starts_[i], end - line_starts_[i]));
      line_starts_[i] = end;
    }
    between_lines();
  }
  // What a line that raised wrote before it did.
  for (std::size_t i = 0; i < tables_; ++i) {
    context.Table(i).Write(part.tables[i].Held().substr(line_starts_[i]));
  }
}

}  // namespace tablecore
