#include "tablecore/parallel_lines.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <exception>
#include <new>

#include "tablecore/byte_buffer.h"
#include "tablecore/exhausted_memory.h"
#include "tablecore/held_lines.h"
#include "tablecore/line_reader.h"

namespace tablecore {
namespace {

constexpr char kLineFeed = 0x0A;
constexpr char kEndOfData = 0x1A;

// Read past a part's end at first: most parts' last line ends in it.
constexpr std::size_t kFirstOverrun = 4 * 1024;
// Read on by at least this much when the last line runs further.
constexpr std::size_t kLeastFurtherRead = 16 * 1024;
// Most parts make a few kilobytes of table lines.
constexpr std::size_t kFirstHeldCapacity = 16 * 1024;

// A place in the bytes a part has read, counted from the first byte read.
using BytePlace = std::size_t;

// What a part reads: its own bytes, and the byte before them, which tells
// whether a 0A at the part's start ends a line (the first part has none).
struct PartWindow {
  FileOffset read_from;
  // Where the next part's first byte lies in the bytes read.
  BytePlace next_part;
};

PartWindow WindowOfPart(std::uint64_t index, std::size_t part_size) {
  if (index == 0) return {0, part_size};
  return {index * part_size - 1, part_size + 1};
}

}  // namespace

std::size_t FindSureLineEnd(std::string_view bytes, std::size_t from) {
  assert(from >= 1);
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
// Handle() runs on a helper thread (or on the writing thread, which does a
// part itself rather than wait); everything else on the writing thread once
// the part is done.
class ParallelLines::Part {
 public:
  enum class Result {
    kNoLine,     // no line begins in the part
    kGoesOn,     // its lines are handled, and more follow
    kEndOfData,  // its lines are handled, and the data ends
    kStopped,    // the handler returned Stop
    kRaised,     // the handler raised an error
    kFailed,     // reading or memory failed, the last line is too long, or the
                 // parts would take too much storage
  };

  explicit Part(ParallelLines& run)
      : run_(run), handler_(run.make_part_handler_()), held_(run.tables_, kFirstHeldCapacity) {
    // Without a handle of its own, the part reads through the run's.
    if (platform::ReaderForThread(run.file_, &file_, &owns_file_) != 0) {
      file_ = run.file_;
      owns_file_ = false;
    }
  }
  ~Part() {
    if (owns_file_) (void)platform::CloseFile(file_);
  }
  Part(const Part&) = delete;
  Part& operator=(const Part&) = delete;

  // Makes this part number `index`, before it is given to be handled.
  void Assign(std::uint64_t index) { index_ = index; }

  // Reads the part and handles its lines.
  void Handle() {
    held_.Clear();
    counter_ = RecordCounter();
    error_ = nullptr;
    try {
      result_ = ReadRegion();
      if (result_ == Result::kGoesOn) result_ = HandleLines();
    } catch (const std::bad_alloc&) {
      result_ = Result::kFailed;
    } catch (...) {
      error_ = std::current_exception();
      result_ = Result::kRaised;
    }
  }

  [[nodiscard]] Result result() const { return result_; }
  // The lead byte of the part's first line.
  [[nodiscard]] FileOffset lead() const { return window_.read_from + region_start_; }
  // The lead byte of the lines after the part's (the 0A that ends its last
  // line), once its lines are handled and more follow.
  [[nodiscard]] FileOffset next_lead() const { return window_.read_from + region_end_; }
  // Where the last line handled ended.
  [[nodiscard]] FileOffset end_position() const { return end_position_; }

  // Writes the part's lead and table lines, and raises what its handler
  // raised after them.
  void Write(RunContext& context, const std::function<void()>& between_lines) {
    handler_->WriteLead(context, between_lines);
    context.Counter().AdvanceBy(static_cast<std::uint32_t>(counter_.value()) - 1u);
    held_.WriteTo(context, between_lines);
    if (result_ == Result::kRaised) std::rethrow_exception(error_);
  }

 private:
  // Finds and reads the part's lines: they begin after the first sure line
  // end in the part and run through the first one in the next part.
  // kGoesOn when there are lines to handle.
  Result ReadRegion() {
    const std::size_t part_size = run_.options_.part_size;
    window_ = WindowOfPart(index_, part_size);
    size_ = 0;
    file_ended_ = false;
    const BytePlace next_part = window_.next_part;
    if (!ReadUntil(next_part + kFirstOverrun) || !TakeStorage()) return Result::kFailed;

    // The file's first two bytes are skipped whatever they are.
    const auto sure_from = [this](BytePlace from) {
      return window_.read_from == 0 ? std::max<BytePlace>(from, 2) : from;
    };
    region_start_ = 0;
    if (index_ > 0) {
      const BytePlace own = std::min(size_, next_part);
      region_start_ = FindSureLineEnd({bytes_.data(), own}, sure_from(1));
      if (region_start_ == own || bytes_.data()[region_start_] == kEndOfData) {
        return Result::kNoLine;
      }
    }
    BytePlace end = size_;
    for (BytePlace from = sure_from(next_part); from < size_ || !file_ended_;) {
      end = FindSureLineEnd({bytes_.data(), size_}, from);
      if (end < size_ || file_ended_) break;
      const BytePlace most = next_part + run_.options_.longest_overrun;
      if (size_ >= most) return Result::kFailed;
      from = size_;
      if (!ReadUntil(std::min(most, size_ + std::max(kLeastFurtherRead, size_ / 2))) ||
          !TakeStorage()) {
        return Result::kFailed;
      }
      end = size_;
    }
    // The region holds the sure line end that ends it, unless the file
    // ended first.
    region_end_ = end;
    region_stop_ = end < size_ ? end + 1 : size_;
    return Result::kGoesOn;
  }

  // Hands the region's lines to the handler.
  Result HandleLines() {
    // Read as the one-thread reader reads from the lead byte on.
    reader_.ReadBytes(bytes_.data() + region_start_, region_stop_ - region_start_);
    bool stopped = false;
    bool too_much = false;
    RunContext context(held_.tables(), counter_);
    handler_->Begin();
    reader_.ForEachLine([&](std::string_view line) {
      stopped = handler_->HandleLine(line, context) == OnLineResult::Stop;
      held_.EndLine();
      too_much = !TakeStorage();
      return !stopped && !too_much;
    });
    const BytePlace consumed = region_start_ + reader_.Position();
    end_position_ = window_.read_from + consumed;
    if (stopped) return Result::kStopped;
    if (too_much) return Result::kFailed;
    // Left before the end of the region (at a 1A), or the file ended.
    if (consumed < region_stop_ || region_end_ == size_) return Result::kEndOfData;
    return Result::kGoesOn;
  }

  // Reads on until `wanted` bytes are held or the file ends; false when
  // reading failed.
  [[nodiscard]] bool ReadUntil(std::size_t wanted) {
    bytes_.Grow(wanted, size_);
    while (size_ < wanted && !file_ended_) {
      std::size_t got = 0;
      if (platform::ReadAt(file_, window_.read_from + size_, bytes_.data() + size_, wanted - size_,
                           &got) != 0) {
        return false;
      }
      size_ += got;
      file_ended_ = got == 0;
    }
    return true;
  }

  // Adds what the part's storage grew by since it last looked to the
  // storage of all parts; false when that is now too much.
  [[nodiscard]] bool TakeStorage() {
    const std::size_t taken = bytes_.capacity() + held_.Storage();
    const std::size_t growth = taken - storage_;
    // Nearly always none: the shared count is left alone, so that the
    // threads do not pass its cache line between them after every line.
    if (growth == 0) return true;
    storage_ = taken;
    return run_.storage_.fetch_add(growth) + growth <= run_.options_.most_storage;
  }

  ParallelLines& run_;
  std::unique_ptr<PartHandler> handler_;
  platform::FileHandle file_;
  bool owns_file_ = false;
  std::uint64_t index_ = 0;

  // The bytes read, from window_.read_from on; file_ended_ once a read met
  // the end.
  PartWindow window_{};
  ByteBuffer bytes_;
  std::size_t size_ = 0;
  bool file_ended_ = false;
  // The lines lie from the lead byte at region_start_ up to region_stop_;
  // region_end_ is the sure line end that ends them (or the end of the
  // file).
  BytePlace region_start_ = 0;
  BytePlace region_end_ = 0;
  BytePlace region_stop_ = 0;
  LineReader reader_{16};

  HeldLines held_;
  // The storage this part has taken, as last added to its run's.
  std::size_t storage_ = 0;
  RecordCounter counter_;
  Result result_ = Result::kNoLine;
  std::exception_ptr error_;
  FileOffset end_position_ = 0;
};

ParallelLines::ParallelLines(platform::FileHandle file, std::uint64_t size,
                             const PartHandlerMaker& make_part_handler, std::size_t tables,
                             const Options& options)
    : file_(file),
      size_(size),
      make_part_handler_(make_part_handler),
      tables_(tables),
      options_(options) {
  assert(options.part_size > 0 && tables > 0 && file.IsOpen());
}

ParallelLines::~ParallelLines() { Release(); }

void ParallelLines::HandlePart(void* part, void* /*unused*/) { static_cast<Part*>(part)->Handle(); }

bool ParallelLines::Start() {
  if (options_.helpers == 0) return false;
  const bool started = TryTakingMemory([this] {
    // Enough parts that a helper done with one nearly always finds another
    // to do, instead of sleeping until one is given (waking a thread costs
    // about as much as a part of item data takes); at most 12, whose bytes
    // and table lines take about half the storage the parts may take.
    const std::size_t parts = std::min<std::size_t>(4 * options_.helpers + 4, 12);
    jobs_ = std::make_unique<OrderedJobs>(
        OrderedJobs::Options{HandlePart, nullptr, options_.helpers, parts});
    // Without a helper, the one-thread reader does as well.
    if (jobs_->helpers() == 0) return;
    for (std::size_t i = 0; i < parts; ++i) parts_.push_back(std::make_unique<Part>(*this));
  });
  if (!started || jobs_ == nullptr || jobs_->helpers() == 0) {
    Release();
    return false;
  }
  return true;
}

void ParallelLines::Release() {
  jobs_.reset();
  parts_.clear();
  parts_.shrink_to_fit();
}

ParallelLines::Outcome ParallelLines::Run(RunContext& context,
                                          const std::function<void()>& between_lines) {
  if (!Start()) return {Outcome::End::kLeftOff, 0};
  // The helpers stop, and the parts give their storage back, however the
  // run ends, before the one-thread reader goes on: it may need that memory.
  struct ReleaseParts {
    ParallelLines& run;
    ~ReleaseParts() { run.Release(); }
  } release_parts{*this};
  return WriteParts(context, between_lines);
}

ParallelLines::Outcome ParallelLines::WriteParts(RunContext& context,
                                                 const std::function<void()>& between_lines) {
  using End = Outcome::End;
  using Result = Part::Result;
  const std::uint64_t part_count = (size_ + options_.part_size - 1) / options_.part_size;
  std::uint64_t next_index = 0;
  const auto give = [&](Part* part) {
    if (next_index == part_count) return;
    part->Assign(next_index++);
    jobs_->Give(part);
  };
  for (const std::unique_ptr<Part>& part : parts_) give(part.get());

  // The lead byte of the lines the next part must begin with.
  FileOffset lead = 0;
  while (Part* const part = static_cast<Part*>(jobs_->TakeOldest())) {
    if (part->result() == Result::kFailed) return {End::kLeftOff, lead};
    if (part->result() != Result::kNoLine) {
      // Parts read at different moments disagree only when the file changed
      // meanwhile; the one-thread reader then goes on, and the change is
      // reported at the end.
      if (part->lead() != lead) return {End::kLeftOff, lead};
      part->Write(context, between_lines);
      switch (part->result()) {
        case Result::kStopped:
          return {End::kStopped, part->end_position()};
        case Result::kEndOfData:
          return {End::kEndOfData, part->end_position()};
        default:
          break;
      }
      lead = part->next_lead();
    }
    give(part);
  }
  return {End::kLeftOff, lead};
}

}  // namespace tablecore
