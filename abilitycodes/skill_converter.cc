#include "abilitycodes/skill_converter.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <utility>

namespace abilitycodes {
namespace {

constexpr auto kSkillBegin = tablecore::Utf16LeKeyword("skill_begin");

constexpr std::size_t kNameTable = 0;
constexpr std::size_t kParamTable = 1;

// A batch is given to the helpers at the first record once its lines cost
// this much: a few hundred records, enough to make the hand-over cheap.
constexpr std::size_t kBatchCost = 1024 * 1024;
// What a batch may cost at most before everything is written and lines are
// handled here again; and the longest line gathered. A batch's bytes, and
// the table lines made from them, stay within a few times its cost.
constexpr std::size_t kMostBatchCost = 2 * 1024 * 1024;
constexpr std::size_t kLongestBatchedLine = 128 * 1024;
// A line costs its own bytes, the bytes of the table lines it writes (at
// most those of its record, and the numbers), and its place in the lists.
constexpr std::size_t kLineCost = 512;

// Takes memory for lines to hold with `take`; false when memory ran out.
// Holding lines is only a way to go faster: without the memory for it,
// lines are handled as they come, which needs none of it.
template <typename Take>
bool TakeMemory(Take take) {
  try {
    const tablecore::RaiseOnExhaustedMemory raising;
    take();
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

}  // namespace

// Code units appended from data lines, into storage that is not cleared
// first: every unit is copied in at once.
class UnitBuffer {
 public:
  [[nodiscard]] const char16_t* data() const { return units_.get(); }
  [[nodiscard]] std::size_t size() const { return size_; }
  void clear() { size_ = 0; }

  // Appends the line's code units (an odd last byte dropped, as a record's
  // text drops it).
  void Append(std::string_view line) {
    const std::size_t count = line.size() / 2;
    if (count > capacity_ - size_) Grow(size_ + count);
    tablecore::CopyWideText(line, units_.get() + size_);
    size_ += count;
  }

 private:
  void Grow(std::size_t needed) {
    const std::size_t capacity = std::max(needed, 2 * capacity_);
    std::unique_ptr<char16_t[]> units(new char16_t[capacity]);
    if (size_ > 0) std::memcpy(units.get(), units_.get(), 2 * size_);
    units_ = std::move(units);
    capacity_ = capacity;
  }

  std::unique_ptr<char16_t[]> units_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// Lines gathered for the helpers and, once converted, the table lines made
// from them.
struct SkillConverter::Batch {
  // The lines as code units, one after another, so that a helper reads them
  // in place; where each ends; and which are records.
  UnitBuffer lines;
  std::vector<std::size_t> line_ends;
  std::vector<bool> is_record;
  std::size_t cost = 0;

  [[nodiscard]] std::u16string_view Line(std::size_t i) const {
    const std::size_t start = i == 0 ? 0 : line_ends[i - 1];
    return {lines.data() + start, line_ends[i] - start};
  }

  // The table lines of the first `converted` lines, with their line breaks,
  // one after another, and where each ends.
  std::string names;
  std::string params;
  std::vector<std::size_t> name_ends;
  std::vector<std::size_t> param_ends;
  std::size_t converted = 0;
  // What the line after those raised, if any.
  std::exception_ptr error;
  // The lines current after the converted lines. A batch starts at a
  // record, so it needs none from before.
  SkillLines current;
};

SkillConverter::SkillConverter(std::size_t helpers) : helpers_(helpers) {}

SkillConverter::~SkillConverter() = default;

// The helpers start with the first batch, inside the run. Without the
// memory or the threads for them, lines are handled here.
bool SkillConverter::HaveHelpers() {
  if (jobs_ == nullptr && helpers_ > 0) {
    const bool started = TakeMemory([this] {
      jobs_ = std::make_unique<tablecore::OrderedJobs>(ConvertBatch, nullptr, helpers_,
                                                       helpers_ + 2);
      // At most helpers + 1 batches stay pending after one is given, and
      // one more is open. Their lists take their memory now, so that
      // writing a batch, which puts it back into the free list, takes none.
      batches_.reserve(helpers_ + 2);
      free_.reserve(helpers_ + 2);
    });
    if (!started || jobs_->helpers() == 0) {
      jobs_.reset();
      helpers_ = 0;
    }
  }
  return jobs_ != nullptr;
}

// Memory ran out for holding lines: the lines held so far are written (an
// error among them raised), and every line from here on is handled here.
void SkillConverter::StopHelpers(tablecore::RunContext& context) {
  Finish(context);
  jobs_.reset();
  helpers_ = 0;
}

// On a helper thread: converts every line of the batch, up to an error.
void SkillConverter::ConvertBatch(void* job, void* /*unused*/) {
  Batch& batch = *static_cast<Batch*>(job);
  batch.names.clear();
  batch.params.clear();
  batch.name_ends.clear();
  batch.param_ends.clear();
  batch.converted = 0;
  batch.error = nullptr;
  try {
    batch.name_ends.reserve(batch.line_ends.size());
    batch.param_ends.reserve(batch.line_ends.size());
    for (std::size_t i = 0; i < batch.line_ends.size(); ++i) {
      if (batch.is_record[i]) ConvertSkillRecord(batch.Line(i), batch.current);
      tablecore::AppendUtf16Le(batch.current.name_line, batch.names);
      batch.names.append(tablecore::LineWriter::kLineEnd);
      tablecore::AppendUtf16Le(batch.current.param_line, batch.params);
      batch.params.append(tablecore::LineWriter::kLineEnd);
      batch.name_ends.push_back(batch.names.size());
      batch.param_ends.push_back(batch.params.size());
      ++batch.converted;
    }
  } catch (...) {
    batch.error = std::current_exception();
  }
}

void SkillConverter::ConvertHere(std::string_view line, bool record,
                                 tablecore::RunContext& context) {
  if (record) {
    tablecore::AssignWideText(line, record_);
    ConvertSkillRecord(record_, current_);
  }
  WriteCurrentLines(context);
}

void SkillConverter::WriteLines(const SkillLines& lines, tablecore::RunContext& context) {
  // Before the first record these are empty and give bare line breaks; after
  // a line that is no record they repeat the latest record's lines.
  tablecore::LineWriter& names = context.Table(kNameTable);
  names.WriteWide(lines.name_line);
  names.WriteLineEnd();
  tablecore::LineWriter& params = context.Table(kParamTable);
  params.WriteWide(lines.param_line);
  params.WriteLineEnd();
}

class SkillConverter::Part : public tablecore::PartHandler {
 public:
  explicit Part(SkillConverter& converter) : converter_(converter) {}

  void Begin() override {
    leading_ = 0;
    has_record_ = false;
  }

  tablecore::OnLineResult OnLine(std::string_view line, tablecore::RunContext& context) override {
    if (tablecore::HasRecordKeyword(line, kSkillBegin.bytes())) {
      tablecore::AssignWideText(line, record_);
      ConvertSkillRecord(record_, current_);
      has_record_ = true;
    } else if (!has_record_) {
      // Its lines are those of the parts before.
      ++leading_;
      return tablecore::OnLineResult::Continue;
    }
    WriteLines(current_, context);
    return tablecore::OnLineResult::Continue;
  }

  void WriteLead(tablecore::RunContext& context,
                 const std::function<void()>& between_lines) override {
    for (std::size_t i = 0; i < leading_; ++i) {
      converter_.WriteCurrentLines(context);
      between_lines();
    }
    if (has_record_) std::swap(converter_.current_, current_);
  }

 private:
  SkillConverter& converter_;
  tablecore::WideText record_;
  // The part's latest record's lines, once it has had one.
  SkillLines current_;
  bool has_record_ = false;
  // The lines before the part's first record.
  std::size_t leading_ = 0;
};

std::unique_ptr<tablecore::PartHandler> SkillConverter::MakePartHandler() {
  return std::make_unique<Part>(*this);
}

SkillConverter::Batch* SkillConverter::NewBatch() {
  if (free_.empty()) {
    batches_.push_back(std::make_unique<Batch>());
    free_.push_back(batches_.back().get());
  }
  Batch* const batch = free_.back();
  free_.pop_back();
  batch->lines.clear();
  batch->line_ends.clear();
  batch->is_record.clear();
  batch->cost = 0;
  return batch;
}

// Writes the batch's table lines as they would have been written line by
// line, so that a failing write leaves the same bytes in both tables; then
// raises the batch's error, if any.
void SkillConverter::WriteBatch(Batch* batch, tablecore::RunContext& context) {
  free_.push_back(batch);
  tablecore::LineWriter& names = context.Table(kNameTable);
  tablecore::LineWriter& params = context.Table(kParamTable);
  std::size_t name_start = 0;
  std::size_t param_start = 0;
  for (std::size_t i = 0; i < batch->converted; ++i) {
    names.Write({batch->names.data() + name_start, batch->name_ends[i] - name_start});
    params.Write({batch->params.data() + param_start, batch->param_ends[i] - param_start});
    name_start = batch->name_ends[i];
    param_start = batch->param_ends[i];
  }
  if (batch->converted > 0) std::swap(current_, batch->current);
  if (!batch->error) return;
  try {
    std::rethrow_exception(batch->error);
  } catch (const std::bad_alloc&) {
    // The helper ran out of memory, which one thread might not have: the
    // rest of the batch is converted here, as one thread converts it.
    for (std::size_t i = batch->converted; i < batch->line_ends.size(); ++i) {
      if (batch->is_record[i]) ConvertSkillRecord(batch->Line(i), current_);
      WriteCurrentLines(context);
    }
  }
}

// Hands the open batch to the helpers, writes the batches they are done
// with, and waits for the oldest while enough are pending to keep every
// helper busy.
void SkillConverter::GiveOpenBatch(tablecore::RunContext& context) {
  jobs_->Give(open_);
  open_ = nullptr;
  while (void* const done = jobs_->TakeOldestIfDone()) WriteBatch(static_cast<Batch*>(done), context);
  while (jobs_->pending() > jobs_->helpers() + 1) {
    WriteBatch(static_cast<Batch*>(jobs_->TakeOldest()), context);
  }
}

void SkillConverter::Finish(tablecore::RunContext& context) {
  if (open_ != nullptr) {
    jobs_->Give(open_);
    open_ = nullptr;
  }
  if (jobs_ == nullptr) return;
  while (void* const batch = jobs_->TakeOldest()) WriteBatch(static_cast<Batch*>(batch), context);
  // Lines are handled here for a while now, or a long line takes memory:
  // the batches give theirs back, and are made anew when needed.
  free_.clear();
  batches_.clear();
}

tablecore::OnLineResult SkillConverter::ConvertSkillLine(std::string_view line,
                                                         tablecore::RunContext& context) {
  const bool record = tablecore::HasRecordKeyword(line, kSkillBegin.bytes());
  if (open_ == nullptr) {
    // Lines are gathered from a record on, when there are helpers for them.
    if (!record || line.size() > kLongestBatchedLine || !HaveHelpers()) {
      ConvertHere(line, record, context);
      return tablecore::OnLineResult::Continue;
    }
  } else if (record && open_->cost >= kBatchCost) {
    GiveOpenBatch(context);
  }
  const std::size_t cost = line.size() + (record ? line.size() : latest_record_size_) + kLineCost;
  if (line.size() > kLongestBatchedLine || (open_ != nullptr && open_->cost + cost > kMostBatchCost)) {
    // Too much to hold back: everything before is written, then this line
    // here, and lines are gathered again from the next record.
    Finish(context);
    ConvertHere(line, record, context);
    return tablecore::OnLineResult::Continue;
  }
  const bool held = TakeMemory([&] {
    if (open_ == nullptr) open_ = NewBatch();
    // A line whose end is not noted stays out of the batch.
    open_->lines.Append(line);
    open_->is_record.push_back(record);
    open_->line_ends.push_back(open_->lines.size());
  });
  if (!held) {
    StopHelpers(context);
    ConvertHere(line, record, context);
    return tablecore::OnLineResult::Continue;
  }
  open_->cost += cost;
  if (record) latest_record_size_ = line.size();
  return tablecore::OnLineResult::Continue;
}

}  // namespace abilitycodes
