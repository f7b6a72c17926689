// Run's preparation: the program text filtered down to command characters, the machine reset and
// the program loaded into the code zone, in one pass.
#pragma once

#include <cstddef>
#include <string_view>

#include "machine/command_table.h"
#include "machine/machine.h"

namespace kvelta {

// The comment character of a table, or -1 when the table has none.
int Comment_Char(const Command_Table& table);

// Run's load: the machine variables reset, zones 0 to 3 zeroed, and the text filtered straight
// into the code zone (no program buffer is built, zeroed or copied on the way) and copied to
// Code_Ar, whose storage is reused from run to run. Returns the program's length (0 for an empty
// program, which Run refuses beforehand with Has_Code). Only while no run is in progress. If the
// memory cannot be had, throws and leaves the machine as it was.
size_t Filter_And_Load(Machine& m, std::string_view text, int comment);

}  // namespace kvelta
