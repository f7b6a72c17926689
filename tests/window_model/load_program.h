// A machine with a program loaded as Run loads it, for the window models' tests.
#pragma once

#include <string_view>

#include "machine/command_table.h"
#include "machine/machine.h"
#include "program_text/run_prep.h"

inline void Load(kvelta::Machine& m, std::string_view program) {
  kvelta::Filter_And_Load(m, program, kvelta::Comment_Char(kvelta::Standard_Table()));
}
