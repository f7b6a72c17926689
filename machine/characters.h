// Character classes with fixed ranges: the alphanumerics that Run keeps and that name a zone,
// and the hex digits of number entry.
#pragma once

#include <cstdint>

namespace kvelta {

constexpr bool Is_Alnum(uint8_t c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// "0".."9" -> 0..9, "a".."z" -> 0..25, "A".."Z" -> 0..25, anything else -> 0.
constexpr int32_t Alnum_Index(uint8_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a';
  if (c >= 'A' && c <= 'Z') return c - 'A';
  return 0;
}

constexpr bool Is_Hex_Digit(uint8_t c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

constexpr uint32_t Hex_Value(uint8_t c) {
  return c <= '9' ? uint32_t(c - '0') : uint32_t((c | 0x20) - 'a' + 10);
}

// Hex digit values by byte, 0xFF for the bytes that are no hex digit: one load instead of
// range tests on the hot path.
struct Hex_Digit_Table {
  uint8_t value[256];
  constexpr Hex_Digit_Table() : value{} {
    for (int c = 0; c < 256; ++c)
      value[c] = Is_Hex_Digit(static_cast<uint8_t>(c)) ? Hex_Value(static_cast<uint8_t>(c)) : 0xFF;
  }
};
inline constexpr Hex_Digit_Table Hex_Digits{};

}  // namespace kvelta
