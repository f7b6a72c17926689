#include "machine/dispatch.h"

#include <string>

#include "machine/characters.h"
#include "machine/fast_decode.h"

namespace kvelta {

Dispatch::Dispatch(const Command_Table& t) {
  auto set = [&](int c, Op o, uint8_t k = 0) {
    if (c >= 0 && op[c] == Op::None) {
      op[c] = o;
      cycle[c] = k;
    }
  };
  zona_go = t.Byte_Of_Id(ids::ZONA_GO);
  zona_addr = t.Byte_Of_Id(ids::ZONA_ADDR);
  zona_size = t.Byte_Of_Id(ids::ZONA_SIZE);
#define KVELTA_MAP_COMMAND(o, id, kind) set(t.Byte_Of_Id(ids::id), Op::o);
  KVELTA_ZONE_COMMANDS(KVELTA_MAP_COMMAND)
  for (int c = 0; c < 256; ++c)
    if (Is_Hex_Digit(static_cast<uint8_t>(c))) set(c, Op::Digit);
  KVELTA_BASIC_COMMANDS(KVELTA_MAP_COMMAND)
#undef KVELTA_MAP_COMMAND
  for (int c = 0; c < 256; ++c) begin_of[c] = end_of[c] = No_Cycle;
  for (uint32_t k = Cycle_Count; k-- > 0;) {  // the lowest cycle wins, as in the handler's order
    int b = t.Byte_Of_Id(ids::Cycle_Begin(k));
    int e = t.Byte_Of_Id(ids::Cycle_End(k));
    if (b >= 0) begin_of[b] = static_cast<uint8_t>(k);
    if (e >= 0) end_of[e] = static_cast<uint8_t>(k);
  }
  for (uint32_t k = 0; k < Cycle_Count; ++k) {
    cycle_begin[k] = t.Byte_Of_Id(ids::Cycle_Begin(k));
    cycle_end[k] = t.Byte_Of_Id(ids::Cycle_End(k));
    set(cycle_begin[k], Op::Cycle_Begin, static_cast<uint8_t>(k));
    set(cycle_end[k], Op::Cycle_End, static_cast<uint8_t>(k));
  }
  for (int c = 0; c < 256; ++c)
    in_cycles[c] = begin_of[c] != No_Cycle || end_of[c] != No_Cycle || op[c] == Op::Cycle_Begin ||
                   op[c] == Op::Cycle_End;
  for (int c = 0; c < 256; ++c) {
    const uint8_t b = static_cast<uint8_t>(c);
    const bool zone_command = c == zona_go || c == zona_addr || c == zona_size;
    const int32_t p = Alnum_Index(b);
    zone_parameter[c] =
        !Is_Alnum(b) || zone_command ? No_Parameter : static_cast<uint8_t>(p > 4 ? 0 : p);
  }
  fast_loop = Fits_Fast_Loop(*this);
}

const Dispatch& Standard_Dispatch() {
  static const Dispatch d(Standard_Table());
  return d;
}

bool Build_Cycle_Targets(const Dispatch& d, const uint32_t* code, uint32_t len, uint32_t* jump) {
  // Forward pass: the last BEGIN of each cycle, for the ENDs; it also learns whether any
  // character runs as a BEGIN, since a program without one (a picture streamed as digits) needs
  // no backward pass.
  uint32_t last_begin[Cycle_Count] = {};  // none found means 0: the program's first character
  bool any_begin = false;
  for (uint32_t i = 0; i < len; ++i) {
    uint8_t c = static_cast<uint8_t>(code[i]);
    if (!d.in_cycles[c]) continue;
    if (d.begin_of[c] != Dispatch::No_Cycle) last_begin[d.begin_of[c]] = i;
    if (d.op[c] == Op::Cycle_End) jump[i] = last_begin[d.cycle[c]];
    any_begin |= d.op[c] == Op::Cycle_Begin;
  }
  if (!any_begin) return false;
  // Backward pass: the next END of each cycle, for the BEGINs.
  uint32_t next_end[Cycle_Count];
  for (uint32_t& e : next_end) e = No_Target;
  for (uint32_t i = len; i-- > 0;) {
    uint8_t c = static_cast<uint8_t>(code[i]);
    if (!d.in_cycles[c]) continue;
    if (d.end_of[c] != Dispatch::No_Cycle) next_end[d.end_of[c]] = i;
    if (d.op[c] == Op::Cycle_Begin) jump[i] = next_end[d.cycle[c]];
  }
  return true;
}

}  // namespace kvelta
