// The Debug page's read-outs of the machine, one text per line, without Qt.
//
// They are taken while the worker is paused or idle, so the machine holds still; cells are read
// whole (Load_Cell) as the explorer reads them.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "machine/machine.h"
#include "program_text/source_map.h"

namespace vorlek {

struct Debug_Readout {
  std::string pointer_RAM, pointer_Code, Zona_Pointer, pointer_old, pointer_old2, Num_Text, waits;
  // Per cycle 0 to 4: step, current, counter, initial, count and the init flag.
  std::array<std::array<std::string, 6>, kvelta::Cycle_Count> cycles;
};
// place: where pointer_Code's character stands in the text that was run, when it is a position of
// the program.
Debug_Readout Read_Debug(const kvelta::Machine& m, std::optional<kvelta::Source_Place> place);

}  // namespace vorlek
