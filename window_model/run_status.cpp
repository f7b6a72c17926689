/*
 * Builds the user's sentences about runs from plain facts, keeping no state of its own.
 * Status_Text looks first at the current state and, when that is idle, at how the last run ended,
 * taking the figures from Last_Run_Text. Stop_Text words the place where a run stopped short.
 */
#include "window_model/run_status.h"

#include <cstdio>

namespace vorlek {

std::string Last_Run_Text(uint64_t steps, double seconds) {
  char text[96];
  // Without a positive time there is no speed to divide out, so the count stands alone. 500 steps
  // in 0.25 s give "500 steps in 0.250 s, 2000 steps/s".
  if (seconds > 0)
    std::snprintf(text, sizeof text, "%llu steps in %.3f s, %.0f steps/s",
                  static_cast<unsigned long long>(steps), seconds,
                  static_cast<double>(steps) / seconds);
  else
    std::snprintf(text, sizeof text, "%llu steps", static_cast<unsigned long long>(steps));
  return text;
}

std::string Status_Text(const Run_Facts& f) {
  switch (f.state) {
    case Run_State::Running:
      return "Running.";
    case Run_State::Paused: {
      std::string s = "Paused before position " + std::to_string(f.paused_at);
      if (f.place)
        s += ", line " + std::to_string(f.place->line) + ", column " +
             std::to_string(f.place->column);
      return s + ": \"" + f.character + "\".";
    }
    case Run_State::Idle:
      break;
  }
  // The end, steps and seconds mean something only once a run has ended.
  if (!f.ran) return "Idle.";
  const std::string run = Last_Run_Text(f.steps, f.seconds);
  switch (f.end) {
    case kvelta::Run_End::Finished:
      return "Idle. The last run finished: " + run + ".";
    case kvelta::Run_End::Stopped:
      return "Stopped. The last run was stopped after " + run + ".";
    case kvelta::Run_End::Out_Of_Memory:
      return "Idle. The last run ran out of memory.";
    default:
      return std::string("Idle. The last run ended (") + kvelta::Run_End_Name(f.end) + "): " + run +
             ".";
  }
}

std::string Stop_Text(const Stop_Place& stop) {
  // A line and column are preferred; the bare program position is the fallback when no place is
  // known.
  std::string where = stop.place ? "line " + std::to_string(stop.place->line) + ", column " +
                                       std::to_string(stop.place->column)
                                 : "position " + std::to_string(stop.position);
  switch (stop.kind) {
    case Stop_Kind::Cycle_Without_End:
      return "Ended at " + where + ": a cycle of step 0 has no END after it.";
    case Stop_Kind::Breakpoint:
      return "Paused at a breakpoint, " + where + ".";
    case Stop_Kind::By_User:
      return "Stopped before " + where + ".";
    case Stop_Kind::Out_Of_Memory:
      return "Not enough memory to run the program; nothing ran.";
  }
  // Reached only by a value outside the enumerators handled above.
  return {};
}

}  // namespace vorlek
