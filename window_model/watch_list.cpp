/*
 * Keeps an ordered list of watched memory cells and the value each had at its last read. Both
 * public ways of adding parse the typed number, check its range and end in Add, which refuses
 * duplicates and takes the first reading. Refresh then replaces the stored readings and marks
 * changes, while Read_Now does the same on a copy.
 */
#include "window_model/watch_list.h"

#include <algorithm>
#include <cstdio>

#include "window_model/cell_place.h"

namespace vorlek {

std::optional<uint32_t> Parse_Cell_Number(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  const size_t last = text.find_last_not_of(" \t");
  uint64_t value = 0;
  for (size_t i = first; i <= last; ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return {};
    value = value * 10 + static_cast<uint64_t>(c - '0');
    // Checking after each digit keeps value within 32 bits, so the next multiplication cannot
    // overflow 64. 4294967295 passes; 4294967296 is refused at its last digit.
    if (value > UINT32_MAX) return {};
  }
  return static_cast<uint32_t>(value);
}

std::optional<std::string> Watch_List::Add_Index(const std::string& text,
                                                 const kvelta::Machine& m) {
  const auto index = Parse_Cell_Number(text);
  if (!index) return "Type a cell index in decimal digits.";
  if (*index >= m.Ar.size())
    return "Cell " + std::to_string(*index) + " is outside the memory (" +
           std::to_string(m.Ar.size()) + " cells).";
  return Add(*index, m);
}

std::optional<std::string> Watch_List::Add_Zone_Offset(int32_t zone, const std::string& text,
                                                       const kvelta::Machine& m) {
  // The zone is checked before it indexes the size and start tables.
  if (zone < 0 || zone >= static_cast<int32_t>(kvelta::Zona_Count)) return "Choose a zone.";
  const auto offset = Parse_Cell_Number(text);
  if (!offset) return "Type an offset in decimal digits.";
  const uint32_t size = m.Zona_Size[zone];
  // The offset is measured against the zone, not the whole memory: in a zone of 8 cells, 7 is the
  // last accepted.
  if (*offset >= size)
    return "Offset " + std::to_string(*offset) + " is outside the " + Zona_Name(zone) + " zone (" +
           std::to_string(size) + (size == 1 ? " cell)." : " cells).");
  return Add(m.Zona_Start[zone] + *offset, m);
}

// The index must already be inside the memory, since the read below does not check it.
std::optional<std::string> Watch_List::Add(uint32_t index, const kvelta::Machine& m) {
  if (std::any_of(watches_.begin(), watches_.end(),
                  [&](const Watch& w) { return w.index == index; }))
    return "Cell " + std::to_string(index) + " is watched already.";
  Watch w;
  w.index = index;
  w.known = true;
  // This reading is the baseline for the next Refresh; until then the new watch is not marked as
  // changed.
  w.value = kvelta::Load_Cell(m.Ar.data()[index]);
  watches_.push_back(w);
  return {};
}

bool Watch_List::Remove(size_t row) {
  if (row >= watches_.size()) return false;
  // Later rows move up by one, so row numbers held from before the call no longer match.
  watches_.erase(watches_.begin() + static_cast<ptrdiff_t>(row));
  return true;
}

void Watch_List::Refresh(const kvelta::Machine& m) {
  for (Watch& w : watches_) {
    const bool was_known = w.known;
    const uint32_t old = w.value;
    w.known = w.index < m.Ar.size();
    w.value = w.known ? kvelta::Load_Cell(m.Ar.data()[w.index]) : 0;
    // A cell that left the memory (a shorter program) or came back counts as a change too.
    w.changed = w.known != was_known || (w.known && w.value != old);
  }
}

std::vector<Watch> Watch_List::Read_Now(const kvelta::Machine& m) const {
  // Refreshing a copy leaves the stored values as the baseline, so repeated calls during a run all
  // compare with the same read.
  Watch_List now = *this;
  now.Refresh(m);
  return now.watches_;
}

std::string Watch_Hex(const Watch& w) {
  if (!w.known) return "-";
  // Eight hex digits and the terminating null.
  char hex[9];
  std::snprintf(hex, sizeof hex, "%08X", w.value);
  return hex;
}

std::string Watch_Dec(const Watch& w) {
  return w.known ? std::to_string(w.value) : "-";
}

}  // namespace vorlek
