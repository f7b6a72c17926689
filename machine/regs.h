// The machine state the step loop works on, held in a local the compiler can keep in registers.
// Loaded from the Machine when a run starts and written back when it ends.
#pragma once

#include <atomic>
#include <cstdint>

#include "machine/dispatch.h"
#include "machine/machine.h"
#include "machine/step_loop.h"

#define KV_INLINE inline __attribute__((always_inline))

namespace kvelta {

struct Regs {
  uint32_t* Ar;
  uint32_t cells;  // length of Ar, fixed during a run
  const uint32_t* Zona_Start;
  const uint32_t* Zona_Size;
  uint32_t* sys;  // first cell of the system zone

  uint32_t pointer_RAM, pointer_old, pointer_old2;
  int32_t Zona_Pointer;
  uint32_t zstart, zsize;  // of Zona_Pointer

  uint32_t pointer_Code, Code_Len;
  const uint32_t* code;
  const uint32_t* jump;

  uint32_t Num_Count, num_value;
  uint32_t num_limit;  // Num_Max, at most Num_Buffer: digits taken before a number is written
  uint64_t num_chars;  // the pending digits as typed, one byte each, the latest lowest

  bool Wait_Zona_Go, Wait_Zona_Addr, Wait_Zona_Size;
  uint8_t* Cycle_Init_Flag;

  const std::atomic<int32_t>* MouseX;
  const std::atomic<int32_t>* MouseY;
  std::atomic<bool>* Flag_Stop;
  Host* host;
  const Dispatch* d;
};

KV_INLINE void Set_Zone(Regs& r, int32_t z) {
  r.Zona_Pointer = z;
  r.zstart = r.Zona_Start[z];
  r.zsize = r.Zona_Size[z];
}

KV_INLINE void Store(Regs& r, uint32_t index, uint32_t value) {
  Store_Cell(r.Ar[index], value);
}

// Move_Pointer_RAM: a pointer inside its zone that stays inside takes the short way.
KV_INLINE void Move_Pointer_RAM(Regs& r, int32_t step) {
  if (r.zsize == 0) return;
  uint32_t off = r.pointer_RAM - r.zstart;
  if (off < r.zsize) {
    int64_t n = static_cast<int64_t>(off) + step;
    if (n >= 0 && n < static_cast<int64_t>(r.zsize)) {
      r.pointer_RAM = r.zstart + static_cast<uint32_t>(n);
      return;
    }
  }
  r.pointer_RAM = Moved_Pointer(r.pointer_RAM, step, r.zstart, r.zsize);
}

KV_INLINE void Refresh_System_Vars(Regs& r) {
  uint32_t* s = r.sys;
  Store_Cell(s[0], r.pointer_RAM);
  Store_Cell(s[1], r.pointer_Code);
  Store_Cell(s[2], static_cast<uint32_t>(r.MouseX->load(std::memory_order_relaxed)));
  Store_Cell(s[3], static_cast<uint32_t>(r.MouseY->load(std::memory_order_relaxed)));
  // The array copy is not carried out: its variables are always 0.
  Store_Cell(s[4], 0);
  Store_Cell(s[5], 0);
  Store_Cell(s[6], 0);
  Store_Cell(s[7], 0);
  Store_Cell(s[8], 0);
}

}  // namespace kvelta
