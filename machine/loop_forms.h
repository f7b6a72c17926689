// The forms of the step loop, as Run_Session drives them: one stretch of a run in the form that
// fits its limits, with the machine's state loaded into registers before and saved after.
#pragma once

#include <atomic>
#include <cstdint>

#include "machine/dispatch.h"
#include "machine/host.h"
#include "machine/machine.h"
#include "machine/recorder.h"
#include "machine/run_session.h"

namespace kvelta {

struct Loop_Args {
  const std::atomic<uint32_t>* flag;  // Flag_Stop: raised while non-zero
  uint64_t max_steps;
  const uint8_t* breakpoints;  // a flag per position, or null when none is to be tested
  bool run_first_step;
  Step_Tracer* tracer;
  uint64_t steps_before;         // of the run, before this call
  Recorder* recorder = nullptr;  // hears of every step and write; null when the run is not recorded
};

// Runs steps from m.pointer_Code until the program ends or a limit of `a` says otherwise, in the
// form that tests only what `a` asks for, and that reports every video write when `watched`. The
// reasons of a stop request stay in Flag_Stop for the caller to take.
Run_Session::Advanced Run_Part(Machine& m, const Dispatch& d, Stop_Request& Flag_Stop, Host& host,
                               const uint32_t* jump, const Loop_Args& a, bool watched);

}  // namespace kvelta
