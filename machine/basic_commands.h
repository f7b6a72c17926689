// Pointer, value, screen and pause commands. The op was found through the command table's map;
// each command is one step and moves pointer_Code on by one.
#pragma once

#include "machine/regs.h"

namespace kvelta {

// Returns false with nothing changed for an op outside this group, so the caller can try another
// handler; true means the step is done.
template <bool Watched = true, bool Recorded = false>
[[gnu::always_inline]] inline bool Try_Basic_Command(Regs& r, Op op) {
  uint32_t* cell = &r.Ar[r.pointer_RAM];
  switch (op) {
    case Op::Pointer_Plus_1:
      Move_Pointer_RAM(r, +1);
      break;
    case Op::Pointer_Minus_1:
      Move_Pointer_RAM(r, -1);
      break;
    case Op::Value_Plus_1:
      // The cell is unsigned, so adding 1 to 0xFFFFFFFF stores 0, and Value_Minus_1 on 0 stores
      // 0xFFFFFFFF.
      Store_Pointed<Watched, Recorded>(r, *cell + 1);
      break;
    case Op::Value_Minus_1:
      Store_Pointed<Watched, Recorded>(r, *cell - 1);
      break;
    case Op::Pointer_Temp_Old_Tek:
      r.pointer_old = r.pointer_RAM;
      break;
    case Op::Pointer_Temp_Tek_Old:
      r.pointer_RAM = r.pointer_old;
      break;
    case Op::Pointer2_Temp_Old_Tek:
      r.pointer_old2 = r.pointer_RAM;
      break;
    case Op::Pointer2_Temp_Tek_Old:
      r.pointer_RAM = r.pointer_old2;
      break;
    case Op::Pointer_Plus_VideoW:
      Move_Pointer_RAM(r, +static_cast<int32_t>(VideoW));
      break;
    case Op::Pointer_Minus_VideoW:
      Move_Pointer_RAM(r, -static_cast<int32_t>(VideoW));
      break;
    case Op::Pointer_Plus_Mouse_XY: {
      // MouseX + MouseY * 640 wraps as 32-bit two's complement.
      uint32_t x = static_cast<uint32_t>(r.MouseX->load(std::memory_order_relaxed));
      // The two loads are separate, so x and y can come from different mouse positions if the
      // mouse moves in between.
      uint32_t y = static_cast<uint32_t>(r.MouseY->load(std::memory_order_relaxed));
      // With x = -1 and y = 2 the sum is 0xFFFFFFFF + 1280, which wraps to a move of +1279.
      Move_Pointer_RAM(r, static_cast<int32_t>(x + y * VideoW));
      break;
    }
    case Op::Screen_Clear:
      // Must come before the host call, while r.Ar still holds the picture about to be cleared.
      if constexpr (Recorded) Note_Clear(*r.rec, r.Ar, r.video_written);
      r.host->Run_Routine(Host_Routine::Clear_Video);
      Host_Done<Watched>(r);
      break;
    case Op::Screen_Paint:
      r.host->Run_Routine(Host_Routine::Paint);
      Host_Done<Watched>(r);
      break;
    case Op::Pause_Do: {
      uint32_t ms = r.sys[Sys_Pause_Dlit];
      // A zero pause skips the host but still counts as a step.
      if (ms) {
        r.host->Pause(ms);
        Host_Done<Watched>(r);
      }
      break;
    }
    default:
      return false;
  }
  ++r.pointer_Code;
  return true;
}

}  // namespace kvelta
