// Number entry: runs of hex digits are collected and written into the current cell, six digits
// to a number; a number written on system variable 0 becomes the pointer itself.
#pragma once

#include "machine/characters.h"
#include "machine/regs.h"

namespace kvelta {

// Digits kept at most; Run sets Num_Max to 6, and a 32-bit cell cannot hold more than 8.
constexpr uint32_t Num_Buffer = 8;

template <bool Watched = true, bool Recorded = false>
[[gnu::always_inline]] inline bool Commit_Number(Regs& r) {
  if (r.Num_Count == 0) return false;
  uint32_t value = r.num_value;
  if (r.pointer_RAM == r.Zona_Start[Zona_System]) {
    value %= r.cells;
    Store_Pointed<Watched, Recorded>(r, value);
    r.pointer_RAM = value;
  } else {
    Store_Pointed<Watched, Recorded>(r, value);
    Move_Pointer_RAM(r, +1);
  }
  r.Num_Count = 0;
  r.num_value = 0;
  r.num_chars = 0;
  return true;
}

template <bool Watched = true, bool Recorded = false>
[[gnu::always_inline]] inline bool Try_Digit(Regs& r, uint8_t c) {
  bool handled = false;
  uint8_t digit = Hex_Digits.value[c];
  if (digit != 0xFF) {
    r.num_chars = (r.num_chars << 8) | c;
    r.num_value = (r.num_value << 4) | digit;
    ++r.Num_Count;
    handled = true;
  }
  if (r.Num_Count >= r.num_limit && Commit_Number<Watched, Recorded>(r)) handled = true;
  if (handled) ++r.pointer_Code;
  return handled;
}

}  // namespace kvelta
