// What each character means to the engine, derived once from the command table so that the
// step loop never scans the table or compares strings.
#pragma once

#include <cstdint>
#include <vector>

#include "machine/command_table.h"
#include "machine/machine.h"

namespace kvelta {

enum class Op : uint8_t {
  None,
  Zona_Go,
  Zona_Addr,
  Zona_Size,
  Digit,
  Pointer_Plus_1,
  Pointer_Minus_1,
  Value_Plus_1,
  Value_Minus_1,
  Pointer_Temp_Old_Tek,
  Pointer_Temp_Tek_Old,
  Pointer2_Temp_Old_Tek,
  Pointer2_Temp_Tek_Old,
  Pointer_Plus_VideoW,
  Pointer_Minus_VideoW,
  Pointer_Plus_Mouse_XY,
  Screen_Clear,
  Screen_Paint,
  Pause_Do,
  Cycle_Begin,  // + cycle number in Dispatch::cycle
  Cycle_End,
};

struct Dispatch {
  Op op[256] = {};
  uint8_t cycle[256] = {};  // the cycle of a Cycle_Begin / Cycle_End character
  int zona_go = -1, zona_addr = -1, zona_size = -1;  // bytes, or -1 when the table has none
  int cycle_begin[Cycle_Count] = {-1, -1, -1, -1, -1};
  int cycle_end[Cycle_Count] = {-1, -1, -1, -1, -1};
  // Which cycle a byte begins or ends, or No_Cycle: the searches compare characters only.
  static constexpr uint8_t No_Cycle = 0xFF;
  uint8_t begin_of[256];
  uint8_t end_of[256];
  // 1 for a byte with any part in the cycles (begins, ends or runs as one), else 0: most of a
  // program is passed over with this one test when its cycle targets are built.
  uint8_t in_cycles[256];

  // Asks Char_Of_Id for every identifier the handlers use; earlier handlers of the chain win.
  explicit Dispatch(const Command_Table& table);
};

// The map of the standard table.
const Dispatch& Standard_Dispatch();

// Targets of the cycle searches for one program, built when its run starts (the executed code
// never changes during a run). For a BEGIN: the first END of its cycle at or after it, or
// No_Target. For an END: the nearest BEGIN of its cycle at or before it, or 0 when there is none.
constexpr uint32_t No_Target = 0xFFFFFFFFu;
// Only the entries of cycle characters are written; `jump` must hold len entries.
void Build_Cycle_Targets(const Dispatch& d, const uint32_t* code, uint32_t len, uint32_t* jump);

}  // namespace kvelta
