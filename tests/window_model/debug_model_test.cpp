// The Debug page's rules without a window: places of cells, the read-outs of a machine, the status
// line, the watch list and the character Toggle Breakpoint picks on a line.
#include "window_model/debug_model.h"

#include <gtest/gtest.h>

#include <string>

#include "machine/command_table.h"
#include "machine/dispatch.h"
#include "program_text/run_prep.h"
#include "tests/support/hosts.h"

namespace {

using kvelta::Machine;
using vorlek::Watch_List;

// A machine with `program` loaded as Run loads it.
void Load(Machine& m, std::string_view program) {
  // Blanks take no code cell, so positions here count without them: "Z2 gV" fills four cells, with
  // V at 3. Loading into a machine already in use also resets its memory, which the watch test
  // below relies on.
  kvelta::Filter_And_Load(m, program, kvelta::Comment_Char(kvelta::Standard_Table()));
}

// Place_Text turns an absolute index into a zone and an offset from that zone's start, so 5898549
// - 5898240 gives "Cycles + 309". The Code zone is as long as the loaded program, so the first
// index outside the memory moves with it: 6205850 + 3 = 6205853 here.
TEST(Debug_Place, CellsByZone) {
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
  EXPECT_EQ(vorlek::Zona_Name(7), "zone 7");
}

// Sets the registers by hand, without a run, so that each read-out has a known source.
TEST(Debug_Readout, ShowsTheMachineState) {
  Machine m;
  Load(m, "Z2 gV");  // positions: Z 0, 2 1, g 2, V 3
  m.pointer_RAM = 5898245;
  m.pointer_old = 6205850;
  // Beyond the memory and beyond a signed 32-bit number: it must still print in full, with no cell
  // read through it.
  m.pointer_old2 = 4000000000u;
  m.pointer_Code = 3;
  m.Zona_Pointer = 1;
  m.Num_Text = "FF";
  m.Num_Count = 2;
  m.Wait_Zona_Go = true;
  m.Wait_Zona_Size = true;
  const uint32_t cycles = m.Zona_Start[kvelta::Zona_Cycles];
  // A cycle takes five cells in a row, so cycle 2 begins at Cycles + 10 and gets the values 10 to
  // 14. The sixth column comes from Cycle_Init_Flag, not from memory.
  for (uint32_t cell = 0; cell < 5; ++cell)
    kvelta::Store_Cell(m.Ar[cycles + 5 * 2 + cell], cell + 10);
  // The largest cell value; a signed conversion would print it as -1.
  kvelta::Store_Cell(m.Ar[cycles], 4294967295u);
  m.Cycle_Init_Flag[2] = 1;
  m.Cycle_Init_Flag[4] = 0;

  // The line and column come from the caller and are printed as given, while the quoted character
  // is found through pointer_Code.
  const vorlek::Debug_Readout r = vorlek::Read_Debug(m, kvelta::Source_Place{1, 6});
  EXPECT_EQ(r.pointer_RAM, "5898245 (Cycles + 5)");
  EXPECT_EQ(r.pointer_old, "6205850 (Code + 0)");
  EXPECT_EQ(r.pointer_old2, "4000000000 (outside the memory)");
  EXPECT_EQ(r.pointer_Code, "3 (line 1, column 6: \"V\")");
  EXPECT_EQ(r.Zona_Pointer, "1 (Cycles)");
  EXPECT_EQ(r.Num_Text, "\"FF\" (2 digits)");
  EXPECT_EQ(r.waits, "Wait_Zona_Go, Wait_Zona_Size");
  const std::array<std::string, 6> cycle2 = {"10", "11", "12", "13", "14", "yes"};
  EXPECT_EQ(r.cycles[2], cycle2);
  EXPECT_EQ(r.cycles[0][0], "4294967295");
  EXPECT_EQ(r.cycles[4][5], "no");

  // Without a place, and at the end of the program; nothing pending, no wait.
  EXPECT_EQ(vorlek::Read_Debug(m, {}).pointer_Code, "3 (\"V\")");
  // The last command is at position 3, so 5 has no character to quote.
  m.pointer_Code = 5;
  m.Num_Text.clear();
  m.Num_Count = 0;
  m.Wait_Zona_Go = m.Wait_Zona_Size = false;
  const vorlek::Debug_Readout end = vorlek::Read_Debug(m, {});
  EXPECT_EQ(end.pointer_Code, "5 (end of the program)");
  EXPECT_EQ(end.Num_Text, "none");
  EXPECT_EQ(end.waits, "none");
}

TEST(Debug_Readout, AfterARealRun) {
  // The digits "ab" at the end are still pending when the run ends; "Z" before them waits for its
  // parameter no more, since "3" was it.
  Machine m;
  // Five cells remain after filtering, hence the end at 5. Zone 3 starts at 6205750, and the run
  // leaves the pointer one cell further.
  Load(m, "Z3 g ab");
  const kvelta::Dispatch d(kvelta::Standard_Table());
  // Stays false throughout, so the run ends by reaching the end of the program.
  std::atomic<bool> stop{false};
  kvelta::test::Null_Host host;
  kvelta::Run_Steps(m, d, stop, host);
  const vorlek::Debug_Readout r = vorlek::Read_Debug(m, {});
  EXPECT_EQ(r.Num_Text, "\"ab\" (2 digits)");
  EXPECT_EQ(r.Zona_Pointer, "3 (System)");
  EXPECT_EQ(r.pointer_RAM, "6205751 (System + 1)");
  EXPECT_EQ(r.pointer_Code, "5 (end of the program)");
  EXPECT_EQ(r.waits, "none");
}

TEST(Debug_Status, SaysWhatTheMachineDoes) {
  using kvelta::Run_End;
  using vorlek::Run_Facts;
  using vorlek::Run_State;
  // Leaves `ran` at its default, so the text has no sentence about a last run.
  auto state = [](Run_State s) {
    Run_Facts f;
    f.state = s;
    return f;
  };
  // Leaves `state` at its default, which reads as "Idle."; the word "Stopped." in the table below
  // therefore comes from `end`.
  auto ended = [](Run_End end, uint64_t steps, double seconds) {
    Run_Facts f;
    f.ran = true;
    f.end = end;
    f.steps = steps;
    f.seconds = seconds;
    return f;
  };
  Run_Facts paused = state(Run_State::Paused);
  // An earlier result is on record too, yet a pause is reported alone.
  paused.ran = true;
  paused.paused_at = 17;
  paused.place = kvelta::Source_Place{3, 5};
  paused.character = 'V';
  Run_Facts unplaced = paused;
  unplaced.place.reset();
  struct Case {
    Run_Facts facts;
    const char* text;
  } cases[] = {
      {state(Run_State::Idle), "Idle."},
      {state(Run_State::Running), "Running."},
      {paused, "Paused before position 17, line 3, column 5: \"V\"."},
      {unplaced, "Paused before position 17: \"V\"."},
      {ended(Run_End::Finished, 1000, 0.5),
       "Idle. The last run finished: 1000 steps in 0.500 s, 2000 steps/s."},
      {ended(Run_End::Stopped, 3, 0), "Stopped. The last run was stopped after 3 steps."},
      {ended(Run_End::Out_Of_Memory, 0, 0), "Idle. The last run ran out of memory."},
  };
  for (const Case& c : cases) EXPECT_EQ(vorlek::Status_Text(c.facts), c.text);
}

// Blanks around the number are dropped, but not inside it. 4294967295 is the largest index that
// fits; one more must be refused, not wrapped to 0, and thirty nines would overflow 64 bits as
// well.
TEST(Debug_Watch, ParseCellNumber) {
  struct Case {
    std::string text;
    std::optional<uint32_t> value;
  } cases[] = {{"0", 0u},          {" 42 ", 42u}, {"\t7", 7u}, {"4294967295", 4294967295u},
               {"4294967296", {}}, {"", {}},      {"  ", {}},  {"-1", {}},
               {"0x10", {}},       {"1 2", {}},   {"12a", {}}, {std::string(30, '9'), {}}};
  for (const Case& c : cases) EXPECT_EQ(vorlek::Parse_Cell_Number(c.text), c.value) << c.text;
}

// An Add call returns the message to show, or nullopt once the cell is on the list. A refused call
// leaves the list as it was.
TEST(Debug_Watch, AddChecksEveryCell) {
  Machine m;  // no program yet: the code zone is empty
  Watch_List list;
  EXPECT_EQ(list.Add_Index("12a", m), "Type a cell index in decimal digits.");
  // With an empty code zone the count equals the first code index, so 6205849 is the last valid
  // cell.
  EXPECT_EQ(list.Add_Index("6205850", m), "Cell 6205850 is outside the memory (6205850 cells).");
  EXPECT_EQ(list.Add_Zone_Offset(3, "100", m),
            "Offset 100 is outside the System zone (100 cells).");
  EXPECT_EQ(list.Add_Zone_Offset(4, "0", m), "Offset 0 is outside the Code zone (0 cells).");
  EXPECT_EQ(list.Add_Zone_Offset(5, "0", m), "Choose a zone.");
  // Zones run from 0 to 4; numbers on either side get the same message.
  EXPECT_EQ(list.Add_Zone_Offset(-1, "0", m), "Choose a zone.");
  EXPECT_EQ(list.Add_Zone_Offset(1, "x", m), "Type an offset in decimal digits.");
  EXPECT_TRUE(list.Watches().empty());

  kvelta::Store_Cell(m.Ar[6205849], 7);
  EXPECT_EQ(list.Add_Index("6205849", m), std::nullopt);
  // System + 99 is 6205750 + 99, the cell just added by index: duplicates are found by cell,
  // however it was typed.
  EXPECT_EQ(list.Add_Zone_Offset(3, "99", m), "Cell 6205849 is watched already.");
  EXPECT_EQ(list.Add_Zone_Offset(2, "1", m), std::nullopt);  // cell 5898551
  ASSERT_EQ(list.Watches().size(), 2u);
  EXPECT_EQ(list.Watches()[0].value, 7u);  // read when added, not marked
  EXPECT_FALSE(list.Watches()[0].changed);
  EXPECT_EQ(list.Watches()[1].index, 5898551u);

  // Remove takes a position in the list, not a cell index. With two watches, 2 is one past the end
  // and removes nothing.
  EXPECT_FALSE(list.Remove(2));
  EXPECT_TRUE(list.Remove(0));
  ASSERT_EQ(list.Watches().size(), 1u);
  EXPECT_EQ(list.Watches()[0].index, 5898551u);
}

TEST(Debug_Watch, ChangedSinceTheLastRead) {
  Machine m;
  Load(m, "gggg");
  Watch_List list;
  ASSERT_EQ(list.Add_Index("5", m), std::nullopt);
  // Offset 3 is cell 6205853, which exists only while the program has at least four commands.
  ASSERT_EQ(list.Add_Zone_Offset(4, "3", m), std::nullopt);  // the code zone's last cell
  kvelta::Store_Cell(m.Ar[5], 9);
  // Each Refresh compares with the value of the read before it, the first one with the value read
  // on adding.
  list.Refresh(m);
  EXPECT_TRUE(list.Watches()[0].changed);
  EXPECT_FALSE(list.Watches()[1].changed);
  EXPECT_EQ(vorlek::Watch_Hex(list.Watches()[0]), "00000009");
  EXPECT_EQ(vorlek::Watch_Dec(list.Watches()[1]), "103");  // "g"

  // The mark lasts for one Refresh: this one finds 9 again and clears it.
  list.Refresh(m);  // nothing changed since
  EXPECT_FALSE(list.Watches()[0].changed);

  // A shorter program: the code cell is outside the memory, which counts as a change.
  Load(m, "gg");
  // Two code cells remain, so offset 3 is gone. The watch stays on the list without a value and
  // shows "-".
  list.Refresh(m);
  EXPECT_FALSE(list.Watches()[1].known);
  EXPECT_TRUE(list.Watches()[1].changed);
  EXPECT_EQ(vorlek::Watch_Hex(list.Watches()[1]), "-");
  EXPECT_EQ(vorlek::Watch_Dec(list.Watches()[1]), "-");
  EXPECT_TRUE(list.Watches()[0].changed);  // the reset zeroed cell 5
}

// Offsets count bytes, so the two-byte Cyrillic letter and the blank put "x" at 3. In "ab ;cd",
// starting at 5 finds nothing although "d" is there: the comment opened before the starting point
// still counts.
TEST(Debug_Breakpoint, CommandAtOrAfter) {
  struct Case {
    std::string line;
    size_t from;
    std::optional<size_t> byte;
  } cases[] = {
      {"Z2 gg", 0, 0u},  {"Z2 gg", 2, 3u},  {"Z2 gg", 5, {}},      {"  ; g", 0, {}},
      {"ab ;cd", 2, {}}, {"ab ;cd", 5, {}}, {"\xD0\x96 x", 0, 3u},  // Cyrillic is no command
      {"\t_-x", 0, 3u},  {"", 0, {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(vorlek::Command_At_Or_After(c.line, c.from, ';'), c.byte) << c.line << " " << c.from;
  // Without a comment character, ";" is skipped like any other non-command.
  EXPECT_EQ(vorlek::Command_At_Or_After("a;b", 1, -1), 2u);
}

}  // namespace
