// What the Debug page and the status line show, without Qt: the machine's state as text, the
// watch list's rules and the sentence that says what the machine is doing.
//
// The read-outs are taken while the worker is paused or idle, so the machine holds still; cells
// are read whole (Load_Cell) as the explorer reads them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "machine/machine.h"
#include "machine/step_loop.h"
#include "program_text/source_map.h"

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

// The Debug page's read-outs, one text per line.
struct Debug_Readout {
  std::string pointer_RAM, pointer_Code, Zona_Pointer, pointer_old, pointer_old2, Num_Text, waits;
  // Per cycle 0 to 4: step, current, counter, initial, count and the init flag.
  std::array<std::array<std::string, 6>, kvelta::Cycle_Count> cycles;
};
// place: where pointer_Code's character stands in the text that was run, when it is a position of
// the program.
Debug_Readout Read_Debug(const kvelta::Machine& m, std::optional<kvelta::Source_Place> place);

// The step count and speed of the last run: "1234 steps in 0.012 s, 102833 steps/s".
std::string Last_Run_Text(uint64_t steps, double seconds);

// The status line.
enum class Run_State { Idle, Running, Paused };
struct Run_Facts {
  Run_State state = Run_State::Idle;
  bool ran = false;  // a run has ended since the window opened
  kvelta::Run_End end = kvelta::Run_End::Finished;
  uint64_t steps = 0;
  double seconds = 0;
  // While paused: the position about to run, its place and character.
  uint32_t paused_at = 0;
  std::optional<kvelta::Source_Place> place;
  char character = 0;
};
std::string Status_Text(const Run_Facts& facts);

// Cells the user watches, each shown with its value and marked when the value changed between the
// last two reads (one read per pause or end of run).
struct Watch {
  uint32_t index = 0;
  bool known = false;  // the cell was inside the memory at the last read
  uint32_t value = 0;
  bool changed = false;
};

class Watch_List {
 public:
  // Each returns an error for the user, or nothing when the cell was added (and read).
  std::optional<std::string> Add_Index(const std::string& text, const kvelta::Machine& m);
  std::optional<std::string> Add_Zone_Offset(int32_t zone, const std::string& text,
                                             const kvelta::Machine& m);
  bool Remove(size_t row);  // false for no such row
  void Clear() { watches_.clear(); }
  // Reads every watched cell; `changed` says whether it differs from the previous read.
  void Refresh(const kvelta::Machine& m);
  const std::vector<Watch>& Watches() const { return watches_; }

 private:
  std::optional<std::string> Add(uint32_t index, const kvelta::Machine& m);
  std::vector<Watch> watches_;
};

// Toggle Breakpoint's character on one line of program text (UTF-8, without its line break): the
// byte of the first character at or after `from` that Run's filter keeps, if the line has one
// there. comment: the comment character, or -1 for none.
std::optional<size_t> Command_At_Or_After(std::string_view line, size_t from, int comment);

// A cell index or offset as typed: decimal digits, blanks around them allowed; nothing when the
// text is no such number or exceeds 32 bits.
std::optional<uint32_t> Parse_Cell_Number(const std::string& text);

// The value of a watched cell: "0000002A" and "42", or "-" twice when it is outside the memory.
std::string Watch_Hex(const Watch& w);
std::string Watch_Dec(const Watch& w);

}  // namespace vorlek
