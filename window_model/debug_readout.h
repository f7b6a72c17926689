// The Debug page's read-outs of the machine, one text per line, without Qt.
//
// They are taken while the worker is paused or idle, so the machine holds still, or while it runs
// from memory alone; cells are read whole (Load_Cell) as the explorer reads them.
#pragma once

#include <array>
#include <functional>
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

// While a run goes on, what memory shows of it without stopping the worker: the current cell and
// the code position from the system cells (as a step began), and the cycles' cells. What lives in
// the worker's registers (the saved pointers, the zone, the number being typed, the waits, the
// cycles' init flags) reads "running". place_of: where a program position stands in the text.
Debug_Readout Read_Debug_Running(
    const kvelta::Machine& m,
    const std::function<std::optional<kvelta::Source_Place>(uint32_t)>& place_of);

}  // namespace vorlek
