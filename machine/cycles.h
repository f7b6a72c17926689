// The five counted cycles. Their boundaries were found once when the run started (jump table);
// the cells step, current value, counter, initial value and count live in the cycle zone.
#pragma once

#include "machine/regs.h"

namespace kvelta {

enum Cycle_Cell : uint32_t {
  Cycle_Step,
  Cycle_Current,
  Cycle_Counter,
  Cycle_Initial,
  Cycle_Repeat
};

// Returns true when it consumed the character and set pointer_Code itself; false lets the
// engine advance by one (also after a skip, which leaves pointer_Code on the END).
template <bool Recorded = false>
[[gnu::always_inline]] inline bool Try_Cycle(Regs& r, Op op, uint32_t k) {
  uint32_t base = r.Zona_Start[Zona_Cycles] + 5 * k;
  uint32_t step = r.Ar[base + Cycle_Step];
  if (op == Op::Cycle_Begin) {
    if (step != 0) return false;
    uint32_t end = r.jump[r.pointer_Code];
    if (end == No_Target) {
      r.Flag_Stop->Raise(Stop_Reason::Cycle_Without_End);  // the run ends at the next check
      return true;
    }
    r.pointer_Code = end;
    return false;
  }
  if (step == 0) return false;  // an END of a skipped cycle passes through
  uint32_t current = r.Ar[base + Cycle_Current];
  uint32_t counter = r.Ar[base + Cycle_Counter];
  uint32_t initial = r.Ar[base + Cycle_Initial];
  uint32_t count = r.Ar[base + Cycle_Repeat];
  if (r.Cycle_Init_Flag[k]) {
    r.Cycle_Init_Flag[k] = 0;
    counter = 0;
    current = initial;
  }
  if (counter < count) {
    ++counter;
    current += step;
  }
  if (counter == count) {
    r.Cycle_Init_Flag[k] = 1;
    counter = 0;
    current = initial;
    ++r.pointer_Code;
  } else {
    r.pointer_Code = r.jump[r.pointer_Code];
  }
  Store<Recorded>(r, base + Cycle_Counter, counter);
  Store<Recorded>(r, base + Cycle_Current, current);
  return true;
}

}  // namespace kvelta
