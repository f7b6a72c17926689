// Any bytes through Code -> Code Id -> Code: the same lines come back, with only the hex letters
// "a".."f" outside comments in upper case. The bytes are also read as Code Id text directly.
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

  // The same bytes as Code Id text: one line out per line in, nothing else promised.
  if (Code_Id_To_Code(lines).size() != lines.size()) __builtin_trap();
  return 0;
}
