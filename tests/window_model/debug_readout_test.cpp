// The Debug page's read-outs of a machine, set by hand and after a real run.
#include "window_model/debug_readout.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <string>
#include <string_view>

#include "machine/command_table.h"
#include "machine/dispatch.h"
#include "machine/step_loop.h"
#include "program_text/run_prep.h"
#include "tests/support/hosts.h"
#include "tests/window_model/load_program.h"

namespace {

using kvelta::Machine;

TEST(Debug_Readout, ShowsTheMachineState) {
  Machine m;
  Load(m, "Z2 gV");  // positions: Z 0, 2 1, g 2, V 3
  m.pointer_RAM = 5898245;
  m.pointer_old = 6205850;
  m.pointer_old2 = 4000000000u;
  m.pointer_Code = 3;
  m.Zona_Pointer = 1;
  m.Num_Text = "FF";
  m.Num_Count = 2;
  m.Wait_Zona_Go = true;
  m.Wait_Zona_Size = true;
  const uint32_t cycles = m.Zona_Start[kvelta::Zona_Cycles];
  for (uint32_t cell = 0; cell < 5; ++cell)
    kvelta::Store_Cell(m.Ar[cycles + 5 * 2 + cell], cell + 10);
  kvelta::Store_Cell(m.Ar[cycles], 4294967295u);
  m.Cycle_Init_Flag[2] = 1;
  m.Cycle_Init_Flag[4] = 0;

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
  Load(m, "Z3 g ab");
  const kvelta::Dispatch d(kvelta::Standard_Table());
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

}  // namespace

namespace {

TEST(Debug_Readout, WhileRunningReadsOnlyMemory) {
  // The registers say one thing, the system cells (as the last step began) another: the running
  // read-out takes the cells, and says "running" for what only the worker holds.
  Machine m;
  Load(m, "Z2 gV");
  const uint32_t system = m.Zona_Start[kvelta::Zona_System];
  m.pointer_RAM = 1;
  m.pointer_Code = 0;
  m.Num_Text = "FF";
  m.Ar[system + kvelta::Sys_pointer_RAM] = 5898245;
  m.Ar[system + kvelta::Sys_pointer_Code] = 2;
  m.Ar[m.Zona_Start[kvelta::Zona_Cycles] + 7] = 99;
  uint32_t asked = ~0u;
  const vorlek::Debug_Readout r = vorlek::Read_Debug_Running(m, [&](uint32_t at) {
    asked = at;
    return std::optional<kvelta::Source_Place>(kvelta::Source_Place{1, 4});
  });
  EXPECT_EQ(r.pointer_RAM, "5898245 (Cycles + 5)");
  EXPECT_EQ(asked, 2u);
  EXPECT_EQ(r.pointer_Code, "2 (line 1, column 4: \"g\")");
  for (const std::string* s :
       {&r.pointer_old, &r.pointer_old2, &r.Zona_Pointer, &r.Num_Text, &r.waits})
    EXPECT_EQ(*s, "running");
  EXPECT_EQ(r.cycles[1][2], "99");
  EXPECT_EQ(r.cycles[0][5], "running");

  // A program may write anything into those cells for a step: past the memory or the program,
  // it is shown as a number, never read through.
  m.Ar[system + kvelta::Sys_pointer_RAM] = 0xFFFFFFFFu;
  m.Ar[system + kvelta::Sys_pointer_Code] = 1000;
  asked = ~0u;
  const vorlek::Debug_Readout wild = vorlek::Read_Debug_Running(m, [&](uint32_t at) {
    asked = at;
    return std::optional<kvelta::Source_Place>();
  });
  EXPECT_EQ(wild.pointer_RAM, "4294967295");
  EXPECT_EQ(wild.pointer_Code, "1000 (end of the program)");
  EXPECT_EQ(asked, ~0u);  // no place asked for a position the program has not
}

}  // namespace
