// The life of a converter program around its handlers: create the tables,
// open the data file, run the reading loop, print the closing line, close the
// files, wait for Enter; and the one failure path, which reports an error.
#ifndef TABLECORE_RUN_FRAME_H_
#define TABLECORE_RUN_FRAME_H_

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>

#include "tablecore/line_handler.h"

namespace tablecore {

// How the frame reads a large data file; the defaults are the programs'.
struct FrameSettings {
  // A data file smaller than this is read by one thread: parts would gain
  // less than starting the helpers costs.
  std::uint64_t least_size_for_parts = 1024 * 1024;
  std::size_t part_size = 256 * 1024;
  // Helper threads for the parts; by default one for each processor this
  // process may use but the first, at most seven.
  std::optional<std::size_t> helpers;
};

// Runs a whole converter program: reads `input_file_name` and writes the
// tables `table_file_names` (in the current directory, as given), the lines
// handled by `handlers`. Returns the exit status: 0 after a completed run
// (its closing line printed and Enter waited for), 1 after an error (its
// report written to standard error, every table holding every byte appended
// before it). No helper thread runs any more when it returns. An
// interruption (Ctrl-C, a termination request, a hang-up) ends the process
// from here, the way it would have ended it uncaught, once every line
// handled is in the tables.
[[nodiscard]] int RunFrame(const char* input_file_name,
                           std::initializer_list<const char*> table_file_names,
                           const ConverterHandlers& handlers, const FrameSettings& settings = {});

}  // namespace tablecore

#endif  // TABLECORE_RUN_FRAME_H_
