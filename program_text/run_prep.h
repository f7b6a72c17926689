// Run's preparation: the program text filtered down to command characters, then the machine
// reset and the program loaded into the code zone.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "machine/command_table.h"
#include "machine/machine.h"

namespace kvelta {

// The comment character of a table, or -1 when the table has none.
int Comment_Char(const Command_Table& table);

// Appends the alphanumerics of one line, up to the comment character, to Code_Buf.
void Filter_Line(std::string_view line, int comment, std::vector<uint32_t>& Code_Buf);

// Filters a whole text whose lines are split at "\n" (a "\r" is dropped like any other byte that
// is no alphanumeric). Code_Buf is rebuilt from empty. An empty result means "Empty code.".
void Filter_Text(std::string_view text, int comment, std::vector<uint32_t>& Code_Buf);

struct Reset_Options {
  // A run starts in the user zone whatever the previous run selected last.
  bool reset_Zona_Pointer = true;
};

// Resets the machine variables, zeroes zones 0..3, loads Code_Buf as the code zone and Code_Ar.
// Only while no run is in progress. Code_Buf is consumed.
void Reset_And_Load(Machine& m, std::vector<uint32_t>&& Code_Buf, Reset_Options opt = {});

// Filter_Text and Reset_And_Load in one: the text is filtered straight into the code zone, so
// no program buffer is built, zeroed or copied on the way. Returns the program's length (0 for an
// empty program, which Run refuses beforehand with Has_Code). Only while no run is in progress.
size_t Filter_And_Load(Machine& m, std::string_view text, int comment, Reset_Options opt = {});

}  // namespace kvelta
