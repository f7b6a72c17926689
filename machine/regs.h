// The machine state the step loop works on, held in a local the compiler can keep in registers.
// Loaded from the Machine when a run starts and written back when it ends. The rules that act on
// it (the pointer move, the refresh of the system variables) exist only here, once.
#pragma once

#include <atomic>
#include <cstdint>

#include "machine/dispatch.h"
#include "machine/host.h"
#include "machine/machine.h"
#include "machine/stop_request.h"

namespace kvelta {

class Recorder;
// A recorded run hears of every write to a cell before it happens (defined in recorder.h, which
// the recorded form of the loop includes; the other forms never call it).
inline void Note_Write(Recorder& rec, uint32_t cell, uint32_t old, uint32_t value);
// ... and of "y" before the video zone is cleared.
void Note_Clear(Recorder& rec, const uint32_t* Ar, const uint8_t* video_written);

// The zone commands waiting for their parameter, a bit each in Regs::waits.
enum Wait_Bit : uint8_t { Wait_Go = 1, Wait_Addr = 2, Wait_Size = 4 };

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
  // The loop leaves before a step at or past this position: Code_Len, or 0 once a picture became
  // owed in the form that watches no write, so that the run goes on in the one that does.
  uint32_t end;
  const uint32_t* code;
  const uint32_t* jump;

  uint32_t Num_Count, num_value;
  uint32_t num_limit;  // Num_Max, at most Num_Buffer: digits taken before a number is written
  uint64_t num_chars;  // the pending digits as typed, one byte each, the latest lowest

  // Wait_Zona_Go, Wait_Zona_Addr and Wait_Zona_Size as one bit each (Wait_Bit), so that a step
  // tests all three with one load.
  uint8_t waits;
  uint8_t* Cycle_Init_Flag;

  const std::atomic<int32_t>* MouseX;
  const std::atomic<int32_t>* MouseY;
  Stop_Request* Flag_Stop;  // raised by a cycle; the loop tests it through Loop_Args
  Host* host;
  uint32_t report_bound;   // Host::Video_Report_Bound, kept here so that a write tests a register
  uint8_t* video_written;  // Machine::Video_Written
  const Dispatch* d;
  Recorder* rec;  // the recorded form's; unused by the others
};

// The machine's state as the step loop holds it, and back. `jump` is the program's cycle table
// (Build_Cycle_Targets); a caller that runs no cycle command may pass nullptr.
Regs Load_Regs(Machine& m, const Dispatch& d, Stop_Request& Flag_Stop, Host& host,
               const uint32_t* jump);
void Save_Regs(const Regs& r, Machine& m);

[[gnu::always_inline]] inline void Set_Zone(Regs& r, int32_t z) {
  r.Zona_Pointer = z;
  r.zstart = r.Zona_Start[z];
  r.zsize = r.Zona_Size[z];
}

template <bool Recorded = false>
[[gnu::always_inline]] inline void Store(Regs& r, uint32_t index, uint32_t value) {
  if constexpr (Recorded) Note_Write(*r.rec, index, r.Ar[index], value);
  Store_Cell(r.Ar[index], value);
}

// The zone layout never changes during a run, so the video zone is where it always is.
constexpr uint32_t Video_Start = Fixed_Layout.Start[Zona_Video];

// A write at the pointer, the only place the program writes the video zone: the host hears of it
// first while it asks for such reports. The step loop runs in two forms: one that tests every
// such write (Watched) and one, for the long stretches when no picture is owed, that tests none.
// A write at `cell` marks its block of the video zone for the next clear.
[[gnu::always_inline]] inline void Mark_Video(uint8_t* video_written, uint32_t cell) {
  const uint32_t v = cell - Video_Start;
  if (v < Video_Cells) video_written[v >> Video_Block_Shift] = 1;
}

template <bool Watched = true, bool Recorded = false>
[[gnu::always_inline]] inline void Store_Pointed(Regs& r, uint32_t value) {
  Mark_Video(r.video_written, r.pointer_RAM);
  if constexpr (Recorded) Note_Write(*r.rec, r.pointer_RAM, r.Ar[r.pointer_RAM], value);
  if constexpr (!Watched) {
    Store_Cell(r.Ar[r.pointer_RAM], value);
    return;
  }
  const uint32_t video_cell = r.pointer_RAM - Video_Start;
  if (__builtin_expect(video_cell < r.report_bound, 0)) {
    r.host->Video_Write(video_cell, r.Ar[r.pointer_RAM]);
    r.report_bound = r.host->Video_Report_Bound();
  }
  Store_Cell(r.Ar[r.pointer_RAM], value);
}

// After a routine or a pause the host may ask for reports of another range. The loop that tests
// no write carries no bound of its own (one register less across the loop): it only leaves,
// through the test of the program's end that it makes before every step anyway.
template <bool Watched = true>
[[gnu::always_inline]] inline void Host_Done(Regs& r) {
  if (Watched)
    r.report_bound = r.host->Video_Report_Bound();
  else if (r.host->Video_Report_Bound())
    r.end = 0;
}

// Move_Pointer_RAM: the pointer moves by `step` within the selected zone, wrapping at its ends;
// in an empty zone it stays. A pointer inside its zone that stays inside takes the short way.
[[gnu::always_inline]] inline void Move_Pointer_RAM(Regs& r, int32_t step) {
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

// Refresh_System_Vars: system variables 0 to 8 as they stand before a step.
[[gnu::always_inline]] inline void Refresh_System_Vars(Regs& r) {
  uint32_t* s = r.sys;
  Store_Cell(s[Sys_pointer_RAM], r.pointer_RAM);
  Store_Cell(s[Sys_pointer_Code], r.pointer_Code);
  Store_Cell(s[Sys_MouseX], static_cast<uint32_t>(r.MouseX->load(std::memory_order_relaxed)));
  Store_Cell(s[Sys_MouseY], static_cast<uint32_t>(r.MouseY->load(std::memory_order_relaxed)));
  Store_Cell(s[Sys_Copier_Variant_From], Machine::Copier_Variant_From);
  Store_Cell(s[Sys_Copier_Variant_To], Machine::Copier_Variant_To);
  Store_Cell(s[Sys_Copier_Dlina], Machine::Copier_Dlina);
  Store_Cell(s[Sys_Copier_From], Machine::Copier_From);
  Store_Cell(s[Sys_Copier_To], Machine::Copier_To);
}

}  // namespace kvelta
