/*
 * Finds the zone a memory index falls in by trying each zone's start and size in turn, and words
 * the result for display.
 */
#include "window_model/cell_place.h"

namespace vorlek {

std::string Zona_Name(int32_t zone) {
  static const char* const names[kvelta::Zona_Count] = {"User", "Cycles", "Video", "System",
                                                        "Code"};
  if (zone >= 0 && zone < static_cast<int32_t>(kvelta::Zona_Count)) return names[zone];
  return "zone " + std::to_string(zone);
}

std::optional<Cell_Place> Place_Of_Cell(const kvelta::Machine& m, uint64_t index) {
  if (index >= m.Ar.size()) return {};
  // The first test keeps the subtraction from wrapping below zero. With start 100 and size 10,
  // index 109 gives offset 9 and 110 goes on to the next zone.
  for (int32_t z = 0; z < static_cast<int32_t>(kvelta::Zona_Count); ++z)
    if (index >= m.Zona_Start[z] && index - m.Zona_Start[z] < m.Zona_Size[z])
      return Cell_Place{z, static_cast<uint32_t>(index - m.Zona_Start[z])};
  return {};
}

std::string Place_Text(const kvelta::Machine& m, uint64_t index) {
  const auto place = Place_Of_Cell(m, index);
  if (!place) return "outside the memory";
  return Zona_Name(place->zone) + " + " + std::to_string(place->offset);
}

}  // namespace vorlek
