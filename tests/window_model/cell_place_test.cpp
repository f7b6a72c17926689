// Where a cell lies, by zone and offset.
#include "window_model/cell_place.h"

#include <gtest/gtest.h>

#include <string_view>

#include "machine/command_table.h"
#include "program_text/run_prep.h"
#include "tests/window_model/load_program.h"

namespace {

using kvelta::Machine;

// The indexes sit at zone borders, where an error of one shows: 5898549 is the last Cycles cell,
// 5898550 the first of Video. Three code cells end the memory at 6205852. 2^40 would turn into 0,
// "User + 0", if cut to 32 bits.
TEST(Cell_Place, CellsByZone) {
  Machine m;
  Load(m, "ggg");  // a code zone of three cells
  struct Case {
    uint64_t index;
    const char* text;
  } cases[] = {{0, "User + 0"},
               {5898239, "User + 5898239"},
               {5898240, "Cycles + 0"},
               {5898549, "Cycles + 309"},
               {5898550, "Video + 0"},
               {6205849, "System + 99"},
               {6205850, "Code + 0"},
               {6205852, "Code + 2"},
               {6205853, "outside the memory"},
               {uint64_t(1) << 40, "outside the memory"}};
  for (const Case& c : cases) EXPECT_EQ(vorlek::Place_Text(m, c.index), c.text) << c.index;
  // A number beyond the five zones still gets a printable name.
  EXPECT_EQ(vorlek::Zona_Name(7), "zone 7");
}

}  // namespace
