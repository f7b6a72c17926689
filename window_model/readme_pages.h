// The three Russian documentation pages, generated from the zone and command tables. Built
// without Qt so that the command-line tool can print them and tests can read them.
#pragma once

#include <string>
#include <vector>

#include "machine/command_table.h"
#include "machine/machine.h"

namespace vorlek {

// Page 1 ("Readme", 75 lines), 2 ("Readme 2", 40 lines) or 3 ("Readme 3", 42 lines), describing
// the zones of `layout` (the layout every machine starts with, unless a test gives another).
std::vector<std::string> Readme_Page(int page, const kvelta::Command_Table& table,
                                     const kvelta::Zona_Layout& layout = kvelta::Fixed_Layout);

}  // namespace vorlek
