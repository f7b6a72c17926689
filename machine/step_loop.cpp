#include "machine/step_loop.h"

#include <memory>
#include <new>

#include "machine/basic_commands.h"
#include "machine/cycles.h"
#include "machine/number_entry.h"
#include "machine/regs.h"
#include "machine/zone_commands.h"

namespace kvelta {

Regs Load_Regs(Machine& m, const Dispatch& d, std::atomic<bool>& Flag_Stop, Host& host,
               const uint32_t* jump) {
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
  r.Wait_Zona_Go = m.Wait_Zona_Go;
  r.Wait_Zona_Addr = m.Wait_Zona_Addr;
  r.Wait_Zona_Size = m.Wait_Zona_Size;
  r.Cycle_Init_Flag = m.Cycle_Init_Flag;
  r.MouseX = &m.MouseX;
  r.MouseY = &m.MouseY;
  r.Flag_Stop = &Flag_Stop;
  r.host = &host;
  r.d = &d;
  return r;
}

void Save_Regs(const Regs& r, Machine& m) {
  m.pointer_RAM = r.pointer_RAM;
  m.pointer_old = r.pointer_old;
  m.pointer_old2 = r.pointer_old2;
  m.Zona_Pointer = r.Zona_Pointer;
  m.pointer_Code = r.pointer_Code;
  m.Num_Count = r.Num_Count;
  m.Num_Text.clear();
  for (uint32_t i = r.Num_Count; i-- > 0;) m.Num_Text += static_cast<char>(r.num_chars >> (8 * i));
  m.Wait_Zona_Go = r.Wait_Zona_Go;
  m.Wait_Zona_Addr = r.Wait_Zona_Addr;
  m.Wait_Zona_Size = r.Wait_Zona_Size;
}

namespace {

// One step, the handlers in chain order: zone commands, digits, basic commands, cycles.
[[gnu::always_inline]] inline void Step(Regs& r) {
  uint8_t c = static_cast<uint8_t>(r.code[r.pointer_Code]);
  Refresh_System_Vars(r);
  Op op = r.d->op[c];
  // A character that runs as a digit is a hex digit, so only the others can end a number.
  if (op != Op::Digit && r.Num_Count > 0 && Hex_Digits.value[c] == 0xFF) Commit_Number(r);
  if (__builtin_expect(r.Wait_Zona_Go | r.Wait_Zona_Addr | r.Wait_Zona_Size, 0) ||
      op == Op::Zona_Go || op == Op::Zona_Addr || op == Op::Zona_Size) {
    if (Try_Zona_Go(r, c) || Try_Zona_Addr(r, c) || Try_Zona_Size(r, c)) return;
  }
  switch (op) {
    case Op::None:
    case Op::Zona_Go:
    case Op::Zona_Addr:
    case Op::Zona_Size:
      break;
    case Op::Digit:
      if (Try_Digit(r, c)) return;
      break;
    case Op::Cycle_Begin:
    case Op::Cycle_End:
      if (Try_Cycle(r, op, r.d->cycle[c])) return;
      break;
    default:
      if (Try_Basic_Command(r, op)) return;
      break;
  }
  // A non-digit still meets the digit handler's count test; it only matters when Num_Max is 0,
  // and then finds nothing pending.
  ++r.pointer_Code;
}

template <bool Limited>
[[gnu::always_inline]] inline Run_Result Run_Loop(Regs& r, std::atomic<bool>& Flag_Stop,
                                                  uint64_t max_steps) {
  Run_Result result;
  uint64_t steps = 0;
  for (;;) {
    if (Flag_Stop.load(std::memory_order_relaxed)) {
      result.end = Run_End::Stopped;
      break;
    }
    if (r.pointer_Code >= r.Code_Len) break;
    if (Limited && steps >= max_steps) {
      result.end = Run_End::Step_Limit;
      break;
    }
    ++steps;
    Step(r);
  }
  result.steps = steps;
  return result;
}

}  // namespace

const char* Run_End_Name(Run_End end) {
  switch (end) {
    case Run_End::Finished:
      return "finished";
    case Run_End::Stopped:
      return "stopped";
    case Run_End::Step_Limit:
      return "step-limit";
    case Run_End::Out_Of_Memory:
      return "out-of-memory";
  }
  return "?";
}

Run_Result Run_Steps(Machine& m, const Dispatch& d, std::atomic<bool>& Flag_Stop, Host& host,
                     uint64_t max_steps) {
  m.Code_Len = static_cast<uint32_t>(m.Code_Ar.size());
  m.pointer_Code = 0;
  // Left uninitialised: only the entries of cycle characters are written and read, so a long
  // program without cycles costs no pass over this block.
  std::unique_ptr<uint32_t[]> jump(new (std::nothrow) uint32_t[m.Code_Len ? m.Code_Len : 1]);
  if (!jump) return {Run_End::Out_Of_Memory, 0};
  Build_Cycle_Targets(d, m.Code_Ar.data(), m.Code_Len, jump.get());

  Regs r = Load_Regs(m, d, Flag_Stop, host, jump.get());
  Run_Result result;
  if (r.Code_Len > 0) {
    // Runs without a step limit (the window's, and kvelta's by default) test one thing less.
    result = max_steps == UINT64_MAX ? Run_Loop<false>(r, Flag_Stop, max_steps)
                                     : Run_Loop<true>(r, Flag_Stop, max_steps);
  }
  Save_Regs(r, m);
  return result;
}

Run_Result Run_Program(Machine& m, const Dispatch& d, std::atomic<bool>& Flag_Stop, Host& host,
                       uint64_t max_steps) {
  const Run_Result result = Run_Steps(m, d, Flag_Stop, host, max_steps);
  host.Run_And_Wait(Host_Routine::Paint_Video);
  return result;
}

}  // namespace kvelta
