/*
 * Writes a recovery record as bytes and reads it back under one strict grammar. Recovery_Bytes
 * appends the version line and then passes six fields through Put_Field; Parse_Recovery asks a
 * Reader for the same names in the same order, and the first mismatch ends it with nothing. The
 * Reader keeps a view of the bytes still unread, and a matched piece is cut off its front. A
 * change to a field's name or position therefore has to be made in both functions.
 */
#include "window_model/recovery.h"

#include <charconv>
#include <system_error>

namespace vorlek {

namespace {

constexpr std::string_view Magic = "vorlek-recovery 1\n";

void Put_Field(std::string& out, std::string_view name, std::string_view value) {
  out += name;
  out += ' ';
  out += std::to_string(value.size());
  out += '\n';
  out += value;
  out += '\n';
}

// Reads the fields in their order; any step that does not find exactly what is written fails,
// and nothing is read past the end.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : rest_(bytes) {}

  bool Take(std::string_view expected) {
    if (!rest_.starts_with(expected)) return false;
    rest_.remove_prefix(expected.size());
    return true;
  }

  // `name length\n` + length bytes + `\n`, the length in decimal as written: digits only, no
  // leading zero.
  std::optional<std::string_view> Field(std::string_view name) {
    if (!Take(name) || !Take(" ")) return std::nullopt;
    size_t digits = 0, length = 0;
    while (digits < rest_.size() && rest_[digits] >= '0' && rest_[digits] <= '9') {
      const size_t d = rest_[digits] - '0';
      // Tested before multiplying. With 20 bytes left, "25" takes its 2, then fails on the 5
      // because 2 > (20 - 5) / 10 = 1. The first half keeps the subtraction from wrapping when
      // fewer than d bytes are left.
      if (d > rest_.size() || length > (rest_.size() - d) / 10)
        return std::nullopt;  // longer than what is left, which also keeps it from overflowing
      length = length * 10 + d;
      ++digits;
    }
    if (digits == 0 || (digits > 1 && rest_[0] == '0')) return std::nullopt;
    rest_.remove_prefix(digits);
    // The size test must come before rest_[length], which would otherwise index past the view.
    if (!Take("\n") || rest_.size() < length + 1 || rest_[length] != '\n') return std::nullopt;
    const std::string_view value = rest_.substr(0, length);
    rest_.remove_prefix(length + 1);
    return value;
  }

  std::optional<bool> Flag(std::string_view name) {
    const auto value = Field(name);
    // An empty optional equals no string, so a failed Field falls through both comparisons to
    // nullopt.
    if (value == "0") return false;
    if (value == "1") return true;
    return std::nullopt;
  }

  // The decimal number as std::to_string writes it.
  std::optional<long long> Number(std::string_view name) {
    const auto value = Field(name);
    if (!value) return std::nullopt;
    long long number = 0;
    const char* end = value->data() + value->size();
    const auto [stop, error] = std::from_chars(value->data(), end, number);
    // from_chars alone would accept "007" or "-0"; writing the number again and comparing leaves
    // one spelling for each value.
    if (error != std::errc() || stop != end || std::to_string(number) != *value)
      return std::nullopt;
    return number;
  }

  bool At_End() const { return rest_.empty(); }

 private:
  std::string_view rest_;
};

}  // namespace

std::string Recovery_Bytes(const Recovery_Record& record) {
  std::string out;
  out.reserve(Magic.size() + record.file.size() + record.code.size() + record.code_id_text.size() +
              96);
  out += Magic;
  Put_Field(out, "file", record.file);
  Put_Field(out, "code_id", record.code_id ? "1" : "0");
  Put_Field(out, "crlf", record.crlf ? "1" : "0");
  Put_Field(out, "code", record.code);
  Put_Field(out, "code_id_text", record.code_id_text);
  Put_Field(out, "saved_at", std::to_string(record.saved_at));
  return out;
}

std::optional<Recovery_Record> Parse_Recovery(std::string_view bytes) {
  Reader in(bytes);
  if (!in.Take(Magic)) return std::nullopt;
  const auto file = in.Field("file");
  if (!file) return std::nullopt;
  const auto code_id = in.Flag("code_id");
  if (!code_id) return std::nullopt;
  const auto crlf = in.Flag("crlf");
  if (!crlf) return std::nullopt;
  const auto code = in.Field("code");
  if (!code) return std::nullopt;
  const auto code_id_text = in.Field("code_id_text");
  if (!code_id_text) return std::nullopt;
  const auto saved_at = in.Number("saved_at");
  // Bytes after the last field make the whole record invalid.
  if (!saved_at || !in.At_End()) return std::nullopt;
  return Recovery_Record{std::string(*file),         *code_id, *crlf, std::string(*code),
                         std::string(*code_id_text), *saved_at};
}

}  // namespace vorlek
