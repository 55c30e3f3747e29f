#include "tablecore/line_handler.h"

namespace tablecore {
namespace {

// A handler whose lines stand alone handles each part as it handles lines.
class IndependentPart : public PartHandler {
 public:
  explicit IndependentPart(const LineHandler& handle_line) : handle_line_(handle_line) {}
  OnLineResult HandleLine(std::string_view line, RunContext& context) override {
    return handle_line_(line, context);
  }

 private:
  const LineHandler& handle_line_;
};

}  // namespace

std::unique_ptr<PartHandler> MakeIndependentPart(const LineHandler& handle_line) {
  return std::make_unique<IndependentPart>(handle_line);
}

}  // namespace tablecore
