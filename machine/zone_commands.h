// Zone commands "Z", "r" and "U": each waits for one alphanumeric naming a zone (above 4 means 0).
// They come first in the chain, so a waiting command takes any alphanumeric as its parameter.
#pragma once

#include "machine/characters.h"
#include "machine/regs.h"

namespace kvelta {

[[gnu::always_inline]] inline uint32_t Zone_Parameter(uint8_t c) {
  int32_t p = Alnum_Index(c);
  return p > 4 ? 0 : static_cast<uint32_t>(p);
}

// The shared pattern: start waiting on the command's own character, or act on the parameter.
template <typename Action>
[[gnu::always_inline]] inline bool Try_Zone_Command(Regs& r, uint8_t c, Wait_Bit waiting,
                                                    int command, Action act) {
  if (!(r.waits & waiting)) {
    if (c != command) return false;
    r.waits |= waiting;
    ++r.pointer_Code;
    return true;
  }
  if (!Is_Alnum(c)) return false;
  r.waits &= ~waiting;
  act(Zone_Parameter(c));
  ++r.pointer_Code;
  return true;
}

[[gnu::always_inline]] inline bool Try_Zona_Go(Regs& r, uint8_t c) {
  return Try_Zone_Command(r, c, Wait_Go, r.d->zona_go, [&](uint32_t p) {
    Set_Zone(r, static_cast<int32_t>(p));
    r.pointer_RAM = r.Zona_Start[p];
  });
}

template <bool Watched = true, bool Recorded = false>
[[gnu::always_inline]] inline bool Try_Zona_Addr(Regs& r, uint8_t c) {
  return Try_Zone_Command(r, c, Wait_Addr, r.d->zona_addr, [&](uint32_t p) {
    Store_Pointed<Watched, Recorded>(r, r.Zona_Start[p]);
  });
}

template <bool Watched = true, bool Recorded = false>
[[gnu::always_inline]] inline bool Try_Zona_Size(Regs& r, uint8_t c) {
  return Try_Zone_Command(r, c, Wait_Size, r.d->zona_size,
                          [&](uint32_t p) { Store_Pointed<Watched, Recorded>(r, r.Zona_Size[p]); });
}

}  // namespace kvelta
