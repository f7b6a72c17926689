// Number entry: runs of hex digits are collected and written into the current cell, six digits
// to a number; a number written on system variable 0 becomes the pointer itself.
#pragma once

#include "machine/characters.h"
#include "machine/regs.h"

namespace kvelta {

// Digits kept at most; Run sets Num_Max to 6, and a 32-bit cell cannot hold more than 8.
constexpr uint32_t Num_Buffer = 8;

KV_INLINE bool Commit_Number(Regs& r) {
  if (r.Num_Count == 0) return false;
  uint32_t value = r.num_value;
  if (r.pointer_RAM == r.Zona_Start[Zona_System]) {
    value %= r.cells;
    Store(r, r.pointer_RAM, value);
    r.pointer_RAM = value;
  } else {
    Store(r, r.pointer_RAM, value);
    Move_Pointer_RAM(r, +1);
  }
  r.Num_Count = 0;
  r.num_value = 0;
  return true;
}

KV_INLINE bool Try_Digit(Regs& r, uint8_t c) {
  bool handled = false;
  if (Is_Hex_Digit(c)) {
    r.num_text[r.Num_Count] = static_cast<char>(c);
    r.num_value = (r.num_value << 4) | Hex_Value(c);
    ++r.Num_Count;
    handled = true;
  }
  uint32_t max = r.Num_Max < Num_Buffer ? r.Num_Max : Num_Buffer;
  if (r.Num_Count >= max && Commit_Number(r)) handled = true;
  if (handled) ++r.pointer_Code;
  return handled;
}

}  // namespace kvelta
