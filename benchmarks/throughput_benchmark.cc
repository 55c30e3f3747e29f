// Throughput of the converters' hot paths and of their whole passes (reading
// loop, conversion and table writing) against a plain block read of the same
// file, on generated data (32 MB a file unless TABLECODES_BENCHMARK_MEGABYTES
// says otherwise), made once in the temporary folder.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "abilitycodes/field_value.h"
#include "abilitycodes/skill_converter.h"
#include "abilitycodes/skill_record.h"
#include "benchmarks/data_generator.h"
#include "namecodes/name_code_converter.h"
#include "tablecore/byte_strings.h"
#include "tablecore/line_handler.h"
#include "tablecore/line_reader.h"
#include "tablecore/line_writer.h"
#include "tablecore/platform.h"

namespace {

// The folder of the generated files, made on first use.
const std::string& DataFolder() {
  static const std::string folder = [] {
    const char* const size = std::getenv("TABLECODES_BENCHMARK_MEGABYTES");
    const std::uint64_t megabytes = size != nullptr ? std::strtoull(size, nullptr, 10) : 32;
    const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                       ("tablecodes-benchmark-" + std::to_string(megabytes));
    if (!std::filesystem::exists(path / "skilldata.txt")) {
      std::filesystem::create_directories(path);
      benchmarks::WriteDataFiles(path.string(), megabytes << 20);
    }
    return path.string();
  }();
  return folder;
}

std::string DataFile(const char* name) { return DataFolder() + "/" + name; }

std::int64_t FileSize(const std::string& path) {
  return static_cast<std::int64_t>(std::filesystem::file_size(path));
}

// Every line of a file, as the reader hands them out.
std::vector<std::string> Lines(const std::string& path) {
  std::vector<std::string> lines;
  tablecore::LineReader reader;
  reader.Open(path.c_str());
  reader.ForEachLine([&lines](std::string_view line) {
    lines.emplace_back(line);
    return true;
  });
  reader.Close();
  return lines;
}

// The first skill records of the generated file as UTF-16 text: as many as
// fit a processor cache, the way the converter finds a record it has just
// read.
const std::vector<std::u16string>& SkillRecords() {
  static const std::vector<std::u16string> records = [] {
    std::vector<std::u16string> result;
    for (const std::string& line : Lines(DataFile("skilldata.txt"))) {
      if (result.size() < 500 &&
          line.starts_with(tablecore::Utf16LeKeyword("skill_begin").bytes())) {
        result.push_back(tablecore::WideTextFromLine(line));
      }
    }
    return result;
  }();
  return records;
}

std::int64_t Units(const std::vector<std::u16string>& records) {
  std::int64_t units = 0;
  for (const std::u16string& record : records) units += static_cast<std::int64_t>(record.size());
  return units;
}

void BM_PlainBlockRead(benchmark::State& state) {
  const std::string path = DataFile("itemdata.txt");
  std::vector<char> block(tablecore::LineReader::kDefaultBlockSize);
  for (auto _ : state) {
    tablecore::platform::FileHandle file;
    tablecore::platform::FileStamp stamp;
    if (tablecore::platform::OpenForReading(path.c_str(), &file, &stamp) != 0) {
      state.SkipWithError("open");
    }
    std::size_t got = 0;
    do {
      (void)tablecore::platform::ReadSome(file, block.data(), block.size(), &got);
      benchmark::DoNotOptimize(block.data());
    } while (got > 0);
    (void)tablecore::platform::CloseFile(file);
  }
  state.SetBytesProcessed(state.iterations() * FileSize(path));
}
BENCHMARK(BM_PlainBlockRead)->Unit(benchmark::kMillisecond);

void BM_ReadLines(benchmark::State& state) {
  const std::string path = DataFile("skilldata.txt");
  for (auto _ : state) {
    tablecore::LineReader reader;
    reader.Open(path.c_str());
    reader.ForEachLine([](std::string_view line) {
      benchmark::DoNotOptimize(line.data());
      return true;
    });
    reader.Close();
  }
  state.SetBytesProcessed(state.iterations() * FileSize(path));
}
BENCHMARK(BM_ReadLines)->Unit(benchmark::kMillisecond);

// A whole pass of a converter's handler over a file, tables to /dev/null.
template <typename Handler>
void ConvertFile(benchmark::State& state, const char* name, std::size_t tables, Handler handler) {
  const std::string path = DataFile(name);
  for (auto _ : state) {
    std::vector<tablecore::LineWriter> writers(tables);
    for (tablecore::LineWriter& writer : writers) writer.Create("/dev/null");
    tablecore::RecordCounter counter;
    tablecore::RunContext context(writers, counter);
    tablecore::LineReader reader;
    reader.Open(path.c_str());
    reader.ForEachLine([&](std::string_view line) { return handler(line, context); });
    reader.Close();
    for (tablecore::LineWriter& writer : writers) writer.Close();
  }
  state.SetBytesProcessed(state.iterations() * FileSize(path));
}

void BM_ConvertItems(benchmark::State& state) {
  ConvertFile(state, "itemdata.txt", 1, [](std::string_view line, tablecore::RunContext& c) {
    return namecodes::ConvertItemLine(line, c) == tablecore::OnLineResult::Continue;
  });
}
BENCHMARK(BM_ConvertItems)->Unit(benchmark::kMillisecond);

void BM_ConvertNpcs(benchmark::State& state) {
  ConvertFile(state, "npcdata.txt", 1, [](std::string_view line, tablecore::RunContext& c) {
    return namecodes::ConvertNpcLine(line, c) == tablecore::OnLineResult::Continue;
  });
}
BENCHMARK(BM_ConvertNpcs)->Unit(benchmark::kMillisecond);

void BM_ConvertSkills(benchmark::State& state) {
  abilitycodes::SkillConverter converter;
  ConvertFile(state, "skilldata.txt", 2,
              [&converter](std::string_view line, tablecore::RunContext& c) {
                return converter.ConvertSkillLine(line, c) == tablecore::OnLineResult::Continue;
              });
}
BENCHMARK(BM_ConvertSkills)->Unit(benchmark::kMillisecond);

// The hot paths of the skill converter alone, on records in memory: finding
// the fields, and the whole conversion of a record.
void BM_SkillRecordFields(benchmark::State& state) {
  const std::vector<std::u16string>& records = SkillRecords();
  for (auto _ : state) {
    for (const std::u16string& record : records) {
      const abilitycodes::RecordFields fields(record);
      for (std::size_t key = 0; key < abilitycodes::kSkillKeyCount; ++key) {
        benchmark::DoNotOptimize(fields.Value(static_cast<abilitycodes::SkillKey>(key)).data());
      }
    }
  }
  state.SetBytesProcessed(state.iterations() * 2 * Units(records));
}
BENCHMARK(BM_SkillRecordFields)->Unit(benchmark::kMillisecond);

void BM_ConvertSkillRecords(benchmark::State& state) {
  const std::vector<std::u16string>& records = SkillRecords();
  abilitycodes::SkillLines lines;
  for (auto _ : state) {
    for (const std::u16string& record : records) {
      abilitycodes::ConvertSkillRecord(record, lines);
      benchmark::DoNotOptimize(lines.param_line.data());
    }
  }
  state.SetBytesProcessed(state.iterations() * 2 * Units(records));
}
BENCHMARK(BM_ConvertSkillRecords)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
