/*
 * Builds the machine's read-outs in two ways: from its own fields while it holds still, or from
 * memory cells alone while it runs. Both use Code_Text and Read_Cycles, and differ in where the
 * pointer and the code position come from.
 */
#include "window_model/debug_readout.h"

#include <utility>

#include "window_model/cell_place.h"

namespace vorlek {

namespace {

std::string Pointer_Text(const kvelta::Machine& m, uint32_t pointer) {
  return std::to_string(pointer) + " (" + Place_Text(m, pointer) + ")";
}

std::string Yes_No(bool b) {
  return b ? "yes" : "no";
}

// Takes any number as position: at or past the end it says so and leaves place unused.
std::string Code_Text(const kvelta::Machine& m, uint32_t at,
                      std::optional<kvelta::Source_Place> place) {
  std::string text = std::to_string(at);
  if (at < m.Code_Ar.size()) {
    const char c = static_cast<char>(m.Code_Ar[at] & 0xFF);
    text += " (";
    if (place)
      text += "line " + std::to_string(place->line) + ", column " + std::to_string(place->column) +
              ": ";
    text += std::string("\"") + c + "\")";
  } else {
    text += " (end of the program)";
  }
  return text;
}

void Read_Cycles(const kvelta::Machine& m, Debug_Readout& r, bool flags_known) {
  for (uint32_t k = 0; k < kvelta::Cycle_Count; ++k) {
    const uint32_t base = m.Zona_Start[kvelta::Zona_Cycles] + 5 * k;
    for (uint32_t cell = 0; cell < 5; ++cell)
      r.cycles[k][cell] = std::to_string(kvelta::Load_Cell(m.Ar.data()[base + cell]));
    // While a run goes on the flags are not read at all; the five cells before them come from
    // memory in both cases.
    r.cycles[k][5] = flags_known ? Yes_No(m.Cycle_Init_Flag[k] != 0) : "running";
  }
}

}  // namespace

Debug_Readout Read_Debug(const kvelta::Machine& m, std::optional<kvelta::Source_Place> place) {
  Debug_Readout r;
  r.pointer_RAM = Pointer_Text(m, m.pointer_RAM);
  r.pointer_old = Pointer_Text(m, m.pointer_old);
  r.pointer_old2 = Pointer_Text(m, m.pointer_old2);
  r.pointer_Code = Code_Text(m, m.pointer_Code, place);

  r.Zona_Pointer = std::to_string(m.Zona_Pointer) + " (" + Zona_Name(m.Zona_Pointer) + ")";
  r.Num_Text = m.Num_Text.empty() ? "none"
                                  : "\"" + m.Num_Text + "\" (" + std::to_string(m.Num_Count) +
                                        (m.Num_Count == 1 ? " digit)" : " digits)");

  std::string waits;
  for (const auto& [flag, name] :
       {std::pair{m.Wait_Zona_Go, "Wait_Zona_Go"}, std::pair{m.Wait_Zona_Addr, "Wait_Zona_Addr"},
        std::pair{m.Wait_Zona_Size, "Wait_Zona_Size"}})
    if (flag) waits += (waits.empty() ? "" : ", ") + std::string(name);
  r.waits = waits.empty() ? "none" : waits;

  Read_Cycles(m, r, true);
  return r;
}

Debug_Readout Read_Debug_Running(
    const kvelta::Machine& m,
    const std::function<std::optional<kvelta::Source_Place>(uint32_t)>& place_of) {
  Debug_Readout r;
  const uint32_t* system = m.Ar.data() + m.Zona_Start[kvelta::Zona_System];
  // A program may write any value into these cells; it holds only until the next step begins.
  const uint32_t pointer = kvelta::Load_Cell(system[0]);
  // A value outside the memory is shown as the bare number, without a place.
  r.pointer_RAM = pointer < m.Ar.size() ? Pointer_Text(m, pointer) : std::to_string(pointer);
  const uint32_t at = kvelta::Load_Cell(system[1]);
  // place_of is asked only about positions inside the program, so it need not handle others,
  // whatever value the cell held.
  r.pointer_Code = Code_Text(m, at, at < m.Code_Ar.size() ? place_of(at) : std::nullopt);
  // These fields would need the machine's own members, which are not read during a run.
  r.pointer_old = r.pointer_old2 = r.Zona_Pointer = r.Num_Text = r.waits = "running";
  Read_Cycles(m, r, false);
  return r;
}

}  // namespace vorlek
