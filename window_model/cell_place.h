// Where a cell of the memory lies: its zone and offset, as text for the Debug page.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "machine/machine.h"

namespace vorlek {

// "User", "Cycles", "Video", "System", "Code"; "zone N" for a number without a zone.
std::string Zona_Name(int32_t zone);

// Where a cell of Ar lies; nothing for an index outside the memory.
struct Cell_Place {
  int32_t zone;
  uint32_t offset;
};
std::optional<Cell_Place> Place_Of_Cell(const kvelta::Machine& m, uint64_t index);
// "Cycles + 5", or "outside the memory".
std::string Place_Text(const kvelta::Machine& m, uint64_t index);

}  // namespace vorlek
