/*
 * Words the machine's state and the outcome of a run for display, and keeps a list of watched
 * cells. Read_Debug copies what it reads into strings, so its result no longer depends on the
 * machine. Both ways of adding a watch parse the typed text, check its range and end in Add, which
 * reads the cell at once; Refresh then compares each later read with the stored one. Nothing here
 * locks the machine, so the caller has to see that it holds still.
 */
#include "window_model/debug_model.h"

#include <algorithm>
#include <cstdio>

#include "machine/characters.h"

namespace vorlek {

namespace {

std::string Pointer_Text(const kvelta::Machine& m, uint32_t pointer) {
  return std::to_string(pointer) + " (" + Place_Text(m, pointer) + ")";
}

std::string Yes_No(bool b) {
  return b ? "yes" : "no";
}

}  // namespace

std::string Zona_Name(int32_t zone) {
  static const char* const names[kvelta::Zona_Count] = {"User", "Cycles", "Video", "System",
                                                        "Code"};
  if (zone >= 0 && zone < static_cast<int32_t>(kvelta::Zona_Count)) return names[zone];
  return "zone " + std::to_string(zone);
}

std::optional<Cell_Place> Place_Of_Cell(const kvelta::Machine& m, uint64_t index) {
  if (index >= m.Ar.size()) return {};
  // The distance from the zone's start is compared with its size, so no sum of start and size is
  // needed that could wrap.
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

Debug_Readout Read_Debug(const kvelta::Machine& m, std::optional<kvelta::Source_Place> place) {
  Debug_Readout r;
  r.pointer_RAM = Pointer_Text(m, m.pointer_RAM);
  r.pointer_old = Pointer_Text(m, m.pointer_old);
  r.pointer_old2 = Pointer_Text(m, m.pointer_old2);

  r.pointer_Code = std::to_string(m.pointer_Code);
  // A position at or past the end has no character to quote, and place is then ignored.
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
  // Only the flags that are set are listed, in this order: the first and the last give
  // "Wait_Zona_Go, Wait_Zona_Size".
  for (const auto& [flag, name] :
       {std::pair{m.Wait_Zona_Go, "Wait_Zona_Go"}, std::pair{m.Wait_Zona_Addr, "Wait_Zona_Addr"},
        std::pair{m.Wait_Zona_Size, "Wait_Zona_Size"}})
    if (flag) waits += (waits.empty() ? "" : ", ") + std::string(name);
  r.waits = waits.empty() ? "none" : waits;

  for (uint32_t k = 0; k < kvelta::Cycle_Count; ++k) {
    // Each cycle has five cells in a row, so cycle 2 begins at offset 10 of the zone. The sixth
    // text comes from Cycle_Init_Flag, not from the cells.
    const uint32_t base = m.Zona_Start[kvelta::Zona_Cycles] + 5 * k;
    for (uint32_t cell = 0; cell < 5; ++cell)
      r.cycles[k][cell] = std::to_string(kvelta::Load_Cell(m.Ar.data()[base + cell]));
    r.cycles[k][5] = Yes_No(m.Cycle_Init_Flag[k] != 0);
  }
  return r;
}

std::string Last_Run_Text(uint64_t steps, double seconds) {
  char text[96];
  // Without a measured time there is no speed to give, and the division by zero is avoided. 500
  // steps in 0.25 s read "500 steps in 0.250 s, 2000 steps/s".
  if (seconds > 0)
    std::snprintf(text, sizeof text, "%llu steps in %.3f s, %.0f steps/s",
                  static_cast<unsigned long long>(steps), seconds,
                  static_cast<double>(steps) / seconds);
  else
    std::snprintf(text, sizeof text, "%llu steps", static_cast<unsigned long long>(steps));
  return text;
}

std::string Status_Text(const Run_Facts& f) {
  switch (f.state) {
    case Run_State::Running:
      return "Running.";
    case Run_State::Paused: {
      std::string s = "Paused before position " + std::to_string(f.paused_at);
      if (f.place)
        s += ", line " + std::to_string(f.place->line) + ", column " +
             std::to_string(f.place->column);
      return s + ": \"" + f.character + "\".";
    }
    case Run_State::Idle:
      break;
  }
  // Only the idle state gets this far. The test keeps the defaults of Run_Facts, Finished with 0
  // steps, from being told as a real run.
  if (!f.ran) return "Idle.";
  const std::string run = Last_Run_Text(f.steps, f.seconds);
  switch (f.end) {
    case kvelta::Run_End::Finished:
      return "Idle. The last run finished: " + run + ".";
    case kvelta::Run_End::Stopped:
      return "Stopped. The last run was stopped after " + run + ".";
    case kvelta::Run_End::Out_Of_Memory:
      return "Idle. The last run ran out of memory.";
    default:
      return std::string("Idle. The last run ended (") + kvelta::Run_End_Name(f.end) + "): " + run +
             ".";
  }
}

std::optional<size_t> Command_At_Or_After(std::string_view line, size_t from, int comment) {
  size_t end = line.size();
  // The search starts at the line's beginning, not at `from`, so a `from` inside a comment finds
  // nothing.
  if (comment >= 0) end = std::min(end, line.find(static_cast<char>(comment)));
  for (size_t i = from; i < end; ++i)
    if (kvelta::Is_Alnum(static_cast<uint8_t>(line[i]))) return i;
  return {};
}

std::optional<uint32_t> Parse_Cell_Number(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  // Empty or blank text ends here, so the search for the last character below is sure to find one.
  if (first == std::string::npos) return {};
  const size_t last = text.find_last_not_of(" \t");
  uint64_t value = 0;
  for (size_t i = first; i <= last; ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return {};
    value = value * 10 + static_cast<uint64_t>(c - '0');
    // Checked after each digit, so value is at most 4294967295 before the next one and the 64-bit
    // sum cannot overflow. 4294967296 is refused at its last digit, while leading zeros do no
    // harm.
    if (value > UINT32_MAX) return {};
  }
  return static_cast<uint32_t>(value);
}

std::optional<std::string> Watch_List::Add_Index(const std::string& text,
                                                 const kvelta::Machine& m) {
  const auto index = Parse_Cell_Number(text);
  if (!index) return "Type a cell index in decimal digits.";
  // Add reads the cell without a range test of its own, so the index has to be checked here.
  if (*index >= m.Ar.size())
    return "Cell " + std::to_string(*index) + " is outside the memory (" +
           std::to_string(m.Ar.size()) + " cells).";
  return Add(*index, m);
}

std::optional<std::string> Watch_List::Add_Zone_Offset(int32_t zone, const std::string& text,
                                                       const kvelta::Machine& m) {
  // The zone indexes Zona_Size and Zona_Start below, so it is checked before either is read.
  if (zone < 0 || zone >= static_cast<int32_t>(kvelta::Zona_Count)) return "Choose a zone.";
  const auto offset = Parse_Cell_Number(text);
  if (!offset) return "Type an offset in decimal digits.";
  const uint32_t size = m.Zona_Size[zone];
  if (*offset >= size)
    return "Offset " + std::to_string(*offset) + " is outside the " + Zona_Name(zone) + " zone (" +
           std::to_string(size) + (size == 1 ? " cell)." : " cells).");
  // Watches are kept by index in the whole memory, so a cell added by zone and offset is
  // recognised when it is already watched by its index.
  return Add(m.Zona_Start[zone] + *offset, m);
}

std::optional<std::string> Watch_List::Add(uint32_t index, const kvelta::Machine& m) {
  if (std::any_of(watches_.begin(), watches_.end(),
                  [&](const Watch& w) { return w.index == index; }))
    return "Cell " + std::to_string(index) + " is watched already.";
  Watch w;
  w.index = index;
  // The value read now is what the first Refresh compares with; changed stays false until then.
  w.known = true;
  w.value = kvelta::Load_Cell(m.Ar.data()[index]);
  watches_.push_back(w);
  return {};
}

bool Watch_List::Remove(size_t row) {
  if (row >= watches_.size()) return false;
  // The rows after the removed one move up by one, so row numbers held by a caller are out of date
  // afterwards.
  watches_.erase(watches_.begin() + static_cast<ptrdiff_t>(row));
  return true;
}

void Watch_List::Refresh(const kvelta::Machine& m) {
  for (Watch& w : watches_) {
    // The last read is saved before it is overwritten. Each call moves the point of comparison, so
    // a second call with nothing written in between clears the marks again.
    const bool was_known = w.known;
    const uint32_t old = w.value;
    w.known = w.index < m.Ar.size();
    w.value = w.known ? kvelta::Load_Cell(m.Ar.data()[w.index]) : 0;
    // A cell that left the memory (a shorter program) or came back counts as a change too.
    w.changed = w.known != was_known || (w.known && w.value != old);
  }
}

std::string Watch_Hex(const Watch& w) {
  if (!w.known) return "-";
  // Eight hexadecimal digits and the closing zero.
  char hex[9];
  std::snprintf(hex, sizeof hex, "%08X", w.value);
  return hex;
}

std::string Watch_Dec(const Watch& w) {
  return w.known ? std::to_string(w.value) : "-";
}

}  // namespace vorlek
