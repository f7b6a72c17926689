// One step of the general form and the moves of the machine's state into registers and back,
// shared by every form of the step loop.
#pragma once

#include "machine/basic_commands.h"
#include "machine/cycles.h"
#include "machine/number_entry.h"
#include "machine/regs.h"
#include "machine/zone_commands.h"

namespace kvelta::loop {

// Inlined into the run itself, so that the registers are a local whose address never leaves it:
// the compiler then keeps them in machine registers across the whole step loop.
[[gnu::always_inline]] inline Regs Load(Machine& m, const Dispatch& d, Stop_Request& Flag_Stop,
                                        Host& host, const uint32_t* jump) {
  Regs r{};
  r.Ar = m.Ar.data();
  r.cells = m.Cell_Count();
  r.Zona_Start = m.Zona_Start;
  r.Zona_Size = m.Zona_Size;
  r.sys = r.Ar + m.Zona_Start[Zona_System];
  r.pointer_RAM = m.pointer_RAM;
  r.pointer_old = m.pointer_old;
  r.pointer_old2 = m.pointer_old2;
  Set_Zone(r, m.Zona_Pointer);
  r.pointer_Code = m.pointer_Code;
  r.Code_Len = m.Code_Len;
  r.end = m.Code_Len;
  r.code = m.Code_Ar.data();
  r.jump = jump;
  // Num_Max does not change during a run.
  r.num_limit = m.Num_Max < Num_Buffer ? m.Num_Max : Num_Buffer;
  // A pending number survives from an earlier run only when no Run reset it in between.
  r.Num_Count = 0;
  r.num_value = 0;
  r.num_chars = 0;
  for (char ch : m.Num_Text) {
    if (r.Num_Count == Num_Buffer) break;
    uint8_t c = static_cast<uint8_t>(ch);
    r.num_chars = (r.num_chars << 8) | c;
    r.num_value = (r.num_value << 4) | (Hex_Digits.value[c] & 0xF);
    ++r.Num_Count;
  }
  r.waits = (m.Wait_Zona_Go ? Wait_Go : 0) | (m.Wait_Zona_Addr ? Wait_Addr : 0) |
            (m.Wait_Zona_Size ? Wait_Size : 0);
  r.Cycle_Init_Flag = m.Cycle_Init_Flag;
  r.MouseX = &m.MouseX;
  r.MouseY = &m.MouseY;
  r.Flag_Stop = &Flag_Stop;
  r.host = &host;
  r.report_bound = host.Video_Report_Bound();
  r.video_written = m.Video_Written;
  r.d = &d;
  return r;
}

[[gnu::always_inline]] inline void Save(const Regs& r, Machine& m) {
  m.pointer_RAM = r.pointer_RAM;
  m.pointer_old = r.pointer_old;
  m.pointer_old2 = r.pointer_old2;
  m.Zona_Pointer = r.Zona_Pointer;
  m.pointer_Code = r.pointer_Code;
  m.Num_Count = r.Num_Count;
  m.Num_Text.clear();
  for (uint32_t i = r.Num_Count; i-- > 0;) m.Num_Text += static_cast<char>(r.num_chars >> (8 * i));
  m.Wait_Zona_Go = r.waits & Wait_Go;
  m.Wait_Zona_Addr = r.waits & Wait_Addr;
  m.Wait_Zona_Size = r.waits & Wait_Size;
}

// One step, the handlers in chain order: zone commands, digits, basic commands, cycles.
template <bool Watched, bool Recorded = false>
[[gnu::always_inline]] inline void Step(Regs& r) {
  uint8_t c = static_cast<uint8_t>(r.code[r.pointer_Code]);
  Refresh_System_Vars(r);
  Op op = r.d->op[c];
  // A character that runs as a digit is a hex digit, so only the others can end a number.
  if (op != Op::Digit && r.Num_Count > 0 && Hex_Digits.value[c] == 0xFF)
    Commit_Number<Watched, Recorded>(r);
  // The three zone commands are consecutive ops: one range test finds them.
  static_assert(static_cast<int>(Op::Zona_Size) - static_cast<int>(Op::Zona_Go) == 2);
  const bool zone_op =
      static_cast<uint8_t>(static_cast<uint8_t>(op) - static_cast<uint8_t>(Op::Zona_Go)) < 3;
  if (__builtin_expect(r.waits != 0, 0) || zone_op) {
    if (Try_Zona_Go(r, c) || Try_Zona_Addr<Watched, Recorded>(r, c) ||
        Try_Zona_Size<Watched, Recorded>(r, c))
      return;
  }
  switch (op) {
    case Op::None:
    case Op::Zona_Go:
    case Op::Zona_Addr:
    case Op::Zona_Size:
      break;
    case Op::Digit:
      if (Try_Digit<Watched, Recorded>(r, c)) return;
      break;
    case Op::Cycle_Begin:
    case Op::Cycle_End:
      if (Try_Cycle<Recorded>(r, op, r.d->cycle[c])) return;
      break;
    default:
      if (Try_Basic_Command<Watched, Recorded>(r, op)) return;
      break;
  }
  // A non-digit still meets the digit handler's count test; it only matters when Num_Max is 0,
  // and then finds nothing pending.
  ++r.pointer_Code;
}

}  // namespace kvelta::loop
