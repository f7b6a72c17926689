// Any bytes through Code -> Code Id -> Code: the same lines come back, with only the hex letters
// "a".."f" outside comments in upper case. The bytes are also read as Code Id text directly:
// whatever identifier characters are left over, no line loses its comment or its other bytes.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "program_text/code_id.h"
#include "program_text/run_prep.h"

using namespace kvelta;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const int comment = Comment_Char(Standard_Table());
  const std::vector<std::string> lines =
      Split_Lines(std::string_view(reinterpret_cast<const char*>(data), size));

  std::vector<std::string> expected = lines;
  for (std::string& line : expected) {
    for (char& c : line) {
      if (static_cast<unsigned char>(c) == comment) break;
      if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    }
  }

  const std::vector<std::string> ids = Code_To_Code_Id(lines);
  if (ids.size() != lines.size()) __builtin_trap();
  const std::vector<std::string> back = Code_Id_To_Code(ids);
  if (back != expected) __builtin_trap();

  // The same bytes as Code Id text: one line out per line in; each line still ends with its
  // comment, and keeps the bytes that are neither identifier characters nor commands in their
  // order (the rest may be commands, or identifier characters from elsewhere).
  static const std::array<bool, 256> command = [] {
    std::array<bool, 256> is{};
    const Command_Table& t = Standard_Table();
    for (uint32_t i = 0; i < t.Symbol_Count; ++i)
      is[static_cast<unsigned char>(t.Entry(i).Symbol[0])] = true;
    return is;
  }();
  const auto others = [](std::string_view s) {
    std::string kept;
    for (unsigned char c : s)
      if (!Is_Id_Char(c) && !command[c]) kept += static_cast<char>(c);
    return kept;
  };
  const std::vector<std::string> read = Code_Id_To_Code(lines);
  if (read.size() != lines.size()) __builtin_trap();
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string_view in = lines[i], out = read[i];
    const size_t code_end = std::min(in.find(static_cast<char>(comment)), in.size());
    const std::string_view tail = in.substr(code_end);
    if (!out.ends_with(tail)) __builtin_trap();
    if (others(out.substr(0, out.size() - tail.size())) != others(in.substr(0, code_end)))
      __builtin_trap();
  }
  return 0;
}
