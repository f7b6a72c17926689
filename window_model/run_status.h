// The sentence of the status line that says what the machine does, and the last run's steps and
// speed, without Qt.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "machine/step_loop.h"
#include "program_text/source_map.h"

namespace vorlek {

// The step count and speed of the last run: "1234 steps in 0.012 s, 102833 steps/s".
std::string Last_Run_Text(uint64_t steps, double seconds);

// The state the window shows: the worker's last report, or Running from a request on.
enum class Run_State { Idle, Running, Paused };

// What the window knows of the runs, from the worker's last report.
struct Run_Facts {
  Run_State state = Run_State::Idle;
  bool ran = false;  // a run has ended since the window opened
  kvelta::Run_End end = kvelta::Run_End::Finished;
  uint64_t steps = 0;
  double seconds = 0;
  // While paused: the position about to run, its place and character, and the steps so far.
  uint32_t paused_at = 0;
  std::optional<kvelta::Source_Place> place;
  char character = 0;
  uint64_t paused_steps = 0;
};
std::string Status_Text(const Run_Facts& facts);

// Where a run stopped short of its end, to be shown in the text: a cycle of step 0 without END,
// a breakpoint, the user's Stop, or no memory for the run (before its first character).
enum class Stop_Kind { Cycle_Without_End, Breakpoint, By_User, Out_Of_Memory };
struct Stop_Place {
  Stop_Kind kind = Stop_Kind::By_User;
  uint32_t position = 0;                      // in the program that ran
  std::optional<kvelta::Source_Place> place;  // in its text, when it has one
};
// "Ended at line 3, column 5: a cycle of step 0 has no END after it." and the like.
std::string Stop_Text(const Stop_Place& stop);

}  // namespace vorlek
