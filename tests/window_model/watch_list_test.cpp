// The watch list's rules: typed cell numbers, the cells it accepts, and changes between reads.
#include "window_model/watch_list.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "machine/command_table.h"
#include "program_text/run_prep.h"
#include "tests/window_model/load_program.h"

namespace {

using kvelta::Machine;
using vorlek::Watch_List;

TEST(Watch_List, ParseCellNumber) {
  struct Case {
    std::string text;
    std::optional<uint32_t> value;
  } cases[] = {{"0", 0u},          {" 42 ", 42u}, {"\t7", 7u}, {"4294967295", 4294967295u},
               {"4294967296", {}}, {"", {}},      {"  ", {}},  {"-1", {}},
               {"0x10", {}},       {"1 2", {}},   {"12a", {}}, {std::string(30, '9'), {}}};
  for (const Case& c : cases) EXPECT_EQ(vorlek::Parse_Cell_Number(c.text), c.value) << c.text;
}

TEST(Watch_List, AddChecksEveryCell) {
  Machine m;  // no program yet: the code zone is empty
  Watch_List list;
  EXPECT_EQ(list.Add_Index("12a", m), "Type a cell index in decimal digits.");
  EXPECT_EQ(list.Add_Index("6205850", m), "Cell 6205850 is outside the memory (6205850 cells).");
  EXPECT_EQ(list.Add_Zone_Offset(3, "100", m),
            "Offset 100 is outside the System zone (100 cells).");
  EXPECT_EQ(list.Add_Zone_Offset(4, "0", m), "Offset 0 is outside the Code zone (0 cells).");
  EXPECT_EQ(list.Add_Zone_Offset(5, "0", m), "Choose a zone.");
  EXPECT_EQ(list.Add_Zone_Offset(-1, "0", m), "Choose a zone.");
  EXPECT_EQ(list.Add_Zone_Offset(1, "x", m), "Type an offset in decimal digits.");
  EXPECT_TRUE(list.Watches().empty());

  kvelta::Store_Cell(m.Ar[6205849], 7);
  EXPECT_EQ(list.Add_Index("6205849", m), std::nullopt);
  EXPECT_EQ(list.Add_Zone_Offset(3, "99", m), "Cell 6205849 is watched already.");
  EXPECT_EQ(list.Add_Zone_Offset(2, "1", m), std::nullopt);  // cell 5898551
  ASSERT_EQ(list.Watches().size(), 2u);
  EXPECT_EQ(list.Watches()[0].value, 7u);  // read when added, not marked
  EXPECT_FALSE(list.Watches()[0].changed);
  EXPECT_EQ(list.Watches()[1].index, 5898551u);

  EXPECT_FALSE(list.Remove(2));
  EXPECT_TRUE(list.Remove(0));
  ASSERT_EQ(list.Watches().size(), 1u);
  EXPECT_EQ(list.Watches()[0].index, 5898551u);
}

TEST(Watch_List, ChangedSinceTheLastRead) {
  Machine m;
  Load(m, "gggg");
  Watch_List list;
  ASSERT_EQ(list.Add_Index("5", m), std::nullopt);
  ASSERT_EQ(list.Add_Zone_Offset(4, "3", m), std::nullopt);  // the code zone's last cell
  kvelta::Store_Cell(m.Ar[5], 9);
  list.Refresh(m);
  EXPECT_TRUE(list.Watches()[0].changed);
  EXPECT_FALSE(list.Watches()[1].changed);
  EXPECT_EQ(vorlek::Watch_Hex(list.Watches()[0]), "00000009");
  EXPECT_EQ(vorlek::Watch_Dec(list.Watches()[1]), "103");  // "g"

  list.Refresh(m);  // nothing changed since
  EXPECT_FALSE(list.Watches()[0].changed);

  // A shorter program: the code cell is outside the memory, which counts as a change.
  Load(m, "gg");
  list.Refresh(m);
  EXPECT_FALSE(list.Watches()[1].known);
  EXPECT_TRUE(list.Watches()[1].changed);
  EXPECT_EQ(vorlek::Watch_Hex(list.Watches()[1]), "-");
  EXPECT_EQ(vorlek::Watch_Dec(list.Watches()[1]), "-");
  EXPECT_TRUE(list.Watches()[0].changed);  // the reset zeroed cell 5
}

}  // namespace
