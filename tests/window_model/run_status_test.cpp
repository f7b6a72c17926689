// The status line's sentence for each state and end of a run.
#include "window_model/run_status.h"

#include <gtest/gtest.h>

namespace {

TEST(Run_Status, SaysWhatTheMachineDoes) {
  using kvelta::Run_End;
  using vorlek::Run_Facts;
  using vorlek::Run_State;
  auto state = [](Run_State s) {
    Run_Facts f;
    f.state = s;
    return f;
  };
  // The state keeps its default here, so "Stopped." as against "Idle." comes from the end alone.
  // 1000 steps in 0.5 s give 2000 steps/s; the stopped run took 0 seconds, and its sentence shows
  // no rate.
  auto ended = [](Run_End end, uint64_t steps, double seconds) {
    Run_Facts f;
    f.ran = true;
    f.end = end;
    f.steps = steps;
    f.seconds = seconds;
    return f;
  };
  Run_Facts paused = state(Run_State::Paused);
  paused.ran = true;
  paused.paused_at = 17;
  paused.place = kvelta::Source_Place{3, 5};
  paused.character = 'V';
  // Copied after the other fields are set, so the two cases differ in the place alone: without it
  // the line and column drop out, while the position and character stay.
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

}  // namespace
