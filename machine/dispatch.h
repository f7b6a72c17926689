// What each character means to the engine, derived once from the command table so that the
// step loop never scans the table or compares strings.
#pragma once

#include <cstdint>
#include <vector>

#include "machine/command_table.h"
#include "machine/machine.h"

namespace kvelta {

// The commands the handlers know, each once: its Op, the identifier the table gives it a
// character under, and the class the editor colours it by. The Op enum, the identifier-to-Op map
// and the editor's classes are all made from these lists, so a new command is one line here plus
// its handler. Zone commands come first in the handler chain, then the digits, then the basic
// commands, then the cycles.
#define KVELTA_ZONE_COMMANDS(X) \
  X(Zona_Go, ZONA_GO, Zone)     \
  X(Zona_Addr, ZONA_ADDR, Zone) \
  X(Zona_Size, ZONA_SIZE, Zone)
#define KVELTA_BASIC_COMMANDS(X)                           \
  X(Pointer_Plus_1, POINTER_PLUS_1, Pointer)               \
  X(Pointer_Minus_1, POINTER_MINUS_1, Pointer)             \
  X(Value_Plus_1, VALUE_PLUS_1, Value)                     \
  X(Value_Minus_1, VALUE_MINUS_1, Value)                   \
  X(Pointer_Temp_Old_Tek, POINTER_TEMP_OLD_TEK, Pointer)   \
  X(Pointer_Temp_Tek_Old, POINTER_TEMP_TEK_OLD, Pointer)   \
  X(Pointer2_Temp_Old_Tek, POINTER2_TEMP_OLD_TEK, Pointer) \
  X(Pointer2_Temp_Tek_Old, POINTER2_TEMP_TEK_OLD, Pointer) \
  X(Pointer_Plus_VideoW, POINTER_PLUS_VIDEOW, Pointer)     \
  X(Pointer_Minus_VideoW, POINTER_MINUS_VIDEOW, Pointer)   \
  X(Pointer_Plus_Mouse_XY, POINTER_PLUS_MOUSE_XY, Pointer) \
  X(Screen_Clear, SCREEN_CLEAR, Screen)                    \
  X(Screen_Paint, SCREEN_PAINT, Screen)                    \
  X(Pause_Do, PAUSE_DO, Screen)

#define KVELTA_OP_NAME(op, id, kind) op,
enum class Op : uint8_t {
  None,
  KVELTA_ZONE_COMMANDS(KVELTA_OP_NAME)  //
  Digit,
  KVELTA_BASIC_COMMANDS(KVELTA_OP_NAME)  //
  Cycle_Begin,                           // + cycle number in Dispatch::cycle
  Cycle_End,
};
#undef KVELTA_OP_NAME

// What a command does, in broad strokes: the classes the editor colours by. None: no handler
// takes the character, so a run passes over it.
enum class Command_Class : uint8_t { None, Pointer, Value, Zone, Digit, Screen, Cycle };

constexpr Command_Class Class_Of(Op op) {
  switch (op) {
#define KVELTA_OP_CLASS(o, id, kind) \
  case Op::o:                        \
    return Command_Class::kind;
    KVELTA_ZONE_COMMANDS(KVELTA_OP_CLASS)
    KVELTA_BASIC_COMMANDS(KVELTA_OP_CLASS)
#undef KVELTA_OP_CLASS
    case Op::Digit:
      return Command_Class::Digit;
    case Op::Cycle_Begin:
    case Op::Cycle_End:
      return Command_Class::Cycle;
    case Op::None:
      break;
  }
  return Command_Class::None;
}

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

  // The zone a byte names as the parameter of a waiting zone command, or No_Parameter for a byte
  // that is no alphanumeric or is a zone command itself.
  static constexpr uint8_t No_Parameter = 0xFF;
  uint8_t zone_parameter[256];

  // Whether plain runs take the fast loop (fast_loop.h): true when the table's meanings fit it.
  // A copy with this cleared runs everything in the general loop, as tests compare them.
  bool fast_loop = false;

  // Asks Char_Of_Id for every identifier the handlers use; earlier handlers of the chain win.
  explicit Dispatch(const Command_Table& table);
};

// The map of the standard table.
const Dispatch& Standard_Dispatch();

// Targets of the cycle searches for one program, built when its run starts (the executed code
// never changes during a run). For a BEGIN: the first END of its cycle at or after it, or
// No_Target. For an END: the nearest BEGIN of its cycle at or before it, or 0 when there is none.
constexpr uint32_t No_Target = 0xFFFFFFFFu;
// Only the entries of cycle characters are written; `jump` must hold len entries. Returns whether
// any character runs as a BEGIN.
bool Build_Cycle_Targets(const Dispatch& d, const uint32_t* code, uint32_t len, uint32_t* jump);

}  // namespace kvelta
