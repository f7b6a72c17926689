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

}  // namespace

Debug_Readout Read_Debug(const kvelta::Machine& m, std::optional<kvelta::Source_Place> place) {
  Debug_Readout r;
  r.pointer_RAM = Pointer_Text(m, m.pointer_RAM);
  r.pointer_old = Pointer_Text(m, m.pointer_old);
  r.pointer_old2 = Pointer_Text(m, m.pointer_old2);

  r.pointer_Code = std::to_string(m.pointer_Code);
  if (m.pointer_Code < m.Code_Ar.size()) {
    const char c = static_cast<char>(m.Code_Ar[m.pointer_Code] & 0xFF);
    r.pointer_Code += " (";
    if (place)
      r.pointer_Code += "line " + std::to_string(place->line) + ", column " +
                        std::to_string(place->column) + ": ";
    r.pointer_Code += std::string("\"") + c + "\")";
  } else {
    r.pointer_Code += " (end of the program)";
  }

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

  for (uint32_t k = 0; k < kvelta::Cycle_Count; ++k) {
    const uint32_t base = m.Zona_Start[kvelta::Zona_Cycles] + 5 * k;
    for (uint32_t cell = 0; cell < 5; ++cell)
      r.cycles[k][cell] = std::to_string(kvelta::Load_Cell(m.Ar.data()[base + cell]));
    r.cycles[k][5] = Yes_No(m.Cycle_Init_Flag[k] != 0);
  }
  return r;
}

}  // namespace vorlek
