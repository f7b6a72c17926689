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

}  // namespace vorlek
