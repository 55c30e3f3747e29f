#include "tablecore/errors.h"

#include <cstring>
#include <utility>

#include "tablecore/platform.h"
#include "tablecore/utf16.h"

// The address a function returns to lies inside its caller: that is the place
// that raised the error.
#if defined(_MSC_VER)
#include <intrin.h>
#define TABLECORE_CALLER_ADDRESS() _ReturnAddress()
#define TABLECORE_NOINLINE __declspec(noinline)
#else
#define TABLECORE_CALLER_ADDRESS() __builtin_return_address(0)
#define TABLECORE_NOINLINE __attribute__((noinline))
#endif

namespace tablecore {
namespace {

// Forms a report in a fixed buffer of UTF-8 bytes that holds the longest
// text of kReportCharacters characters and the final CR LF. Bytes past the
// buffer are dropped; the text is cut to its characters at the end.
class ReportText {
 public:
  ReportText(bool mask_controls, std::span<char, kReportBufferSize> buffer)
      : mask_controls_(mask_controls), bytes_(buffer.data()) {}

  // The report's own text, kept as it is.
  void Append(std::string_view text) {
    for (const char byte : text) Put(byte);
  }

  // Text filled in from elsewhere (the program name, the message); on a
  // terminal each control character becomes "?".
  void AppendField(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      const auto byte = static_cast<unsigned char>(text[i]);
      if (mask_controls_ && (byte < 0x20 || byte == 0x7F)) {
        Put('?');
      } else if (mask_controls_ && byte == 0xC2 && i + 1 < text.size() &&
                 static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                 static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
        Put('?');  // U+0080 to U+009F, the C1 controls
        ++i;
      } else {
        Put(text[i]);
      }
    }
  }

  // Eight upper-case hexadecimal digits, more for a value that needs them.
  void AppendHex(std::uintptr_t value) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    constexpr std::size_t kMaxDigits = 2 * sizeof value;
    char digits[kMaxDigits];
    std::size_t count = 0;
    do {
      digits[kMaxDigits - ++count] = kDigits[value & 0xF];
      value >>= 4;
    } while (value != 0);
    for (std::size_t padding = count; padding < 8; ++padding) Append("0");
    Append({digits + kMaxDigits - count, count});
  }

  // Cuts the text after kReportCharacters characters and ends it with the
  // CR LF that follows even a cut text.
  [[nodiscard]] std::string_view Finish() {
    const std::size_t size = TakeUtf8Characters({bytes_, size_}, kReportCharacters).size();
    std::memcpy(bytes_ + size, "\r\n", 2);
    return {bytes_, size + 2};
  }

 private:
  void Put(char byte) {
    if (size_ < kTextCapacity) bytes_[size_++] = byte;
  }

  static constexpr std::size_t kTextCapacity = kReportBufferSize - 2;

  bool mask_controls_;
  char* bytes_;
  std::size_t size_ = 0;
};

}  // namespace

std::string_view FormatErrorReportInto(const ReportParts& parts,
                                       std::span<char, kReportBufferSize> buffer) {
  ReportText text(parts.mask_controls, buffer);
  text.Append("Exception ");
  text.Append(parts.kind_name);
  text.Append(" in module ");
  text.AppendField(parts.program_name);
  text.Append(" at ");
  text.AppendHex(parts.offset);
  text.Append(".\r\n");
  text.AppendField(parts.message);
  if (!parts.message.empty() && parts.message.back() != '.') text.Append(".");
  text.Append("\r\n");
  return text.Finish();
}

std::string FormatErrorReport(std::string_view kind_name, std::string_view program_name,
                              std::uintptr_t offset, std::string_view message, bool mask_controls) {
  char buffer[kReportBufferSize];
  return std::string(FormatErrorReportInto(
      {kind_name, program_name, offset, message, mask_controls}, std::span(buffer)));
}

std::string_view ErrorKindName(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::FileError:
      return "FileError";
    case ErrorKind::ConvertError:
      return "ConvertError";
    case ErrorKind::GeneralError:
      return "GeneralError";
    case ErrorKind::FloatInvalidError:
      return "FloatInvalidError";
    case ErrorKind::FloatOverflowError:
      return "FloatOverflowError";
    case ErrorKind::MemoryError:
      return "MemoryError";
  }
  return "Error";
}

RunError::RunError(ErrorKind kind, std::string message, const void* place, int code)
    : kind_(kind), message_(std::move(message)), place_(place), code_(code) {}

TABLECORE_NOINLINE void RaiseError(ErrorKind kind, std::string message) {
  throw RunError(kind, std::move(message), TABLECORE_CALLER_ADDRESS());
}

TABLECORE_NOINLINE void RaiseConvertError(std::u16string_view text, std::string_view what) {
  std::string message = "'";
  message += Utf16ToUtf8(text.substr(0, text.find(u'\0')).substr(0, 2048));
  message += "' is not a valid ";
  message += what;
  message += " value";
  throw RunError(ErrorKind::ConvertError, std::move(message), TABLECORE_CALLER_ADDRESS());
}

TABLECORE_NOINLINE void RaiseFileError(int code) {
  throw RunError(ErrorKind::FileError, platform::FileErrorMessage(code), TABLECORE_CALLER_ADDRESS(),
                 code);
}

bool IsMissingFile(const RunError& error) {
  // The platform's code for a missing file is the one whose message says so.
  return error.kind() == ErrorKind::FileError && error.code() != 0 &&
         platform::FileErrorMessage(error.code()) == "File not found";
}

}  // namespace tablecore
