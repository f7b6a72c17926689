/*
 * Reads text as a hexadecimal number after trimming bytes up to 32 at both ends and one leading
 * "$"; empty text or a non-digit gives 0.
 */
#include "machine/characters.h"

namespace kvelta {

int32_t Hex_To_Int(std::string_view text) {
  while (!text.empty() && static_cast<uint8_t>(text.front()) <= 32) text.remove_prefix(1);
  while (!text.empty() && static_cast<uint8_t>(text.back()) <= 32) text.remove_suffix(1);
  if (!text.empty() && text.front() == '$') text.remove_prefix(1);
  uint32_t v = 0;
  for (char ch : text) {
    uint8_t c = static_cast<uint8_t>(ch);
    if (!Is_Hex_Digit(c)) return 0;
    // Past eight digits the top ones shift out: "123456789" gives 0x23456789.
    v = (v << 4) | Hex_Value(c);
  }
  return static_cast<int32_t>(v);
}

}  // namespace kvelta
