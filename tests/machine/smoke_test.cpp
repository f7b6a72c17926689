/*
 * Runs one small cycle program through filter, load and step loop, then checks the cells it
 * leaves.
 */
#include <gtest/gtest.h>

#include "machine/step_loop.h"
#include "program_text/run_prep.h"

using namespace kvelta;

namespace {
struct Null_Host : Host {
  int paints = 0;
  bool Run_And_Wait(Host_Routine) override { ++paints; return true; }
  void Pause(uint32_t) override {}
};
}  // namespace

TEST(Smoke, CycleExample) {
  Machine m;
  std::vector<uint32_t> buf;
  // Cycle 0 gets step 2, current value 0, counter 0, initial value 10, count 3, so "i" runs three
  // times.
  Filter_Text("Z1 2x 0x 0x Ax 3x Z0 s i S", ';', buf);
  Reset_And_Load(m, std::move(buf));
  std::atomic<bool> stop{false};
  Null_Host h;
  Run_Result r = Run_Steps(m, Standard_Dispatch(), stop, h);
  EXPECT_EQ(r.end, Run_End::Finished);
  EXPECT_EQ(m.Ar[0], 3u);
  EXPECT_EQ(m.Ar[5898241], 10u);
  EXPECT_EQ(m.Ar[5898242], 0u);
}
