// The step loop: runs the loaded program of a machine until it ends, is stopped or reaches a
// step limit. The worker thread and the command-line tool both run programs through it.
#pragma once

#include <atomic>
#include <cstdint>
#include <limits>

#include "machine/dispatch.h"
#include "machine/machine.h"

namespace kvelta {

// Routines that touch the picture; the host runs them (the window on its own thread).
enum class Host_Routine { Paint_Video, Clear_Video };

// What a run needs from the program's host.
class Host {
 public:
  virtual ~Host() = default;
  // Runs the routine (on the window thread) and returns when it has finished. Returns false when
  // the host is gone and the routine was dropped.
  virtual bool Run_And_Wait(Host_Routine routine) = 0;
  // Waits `ms` milliseconds, returning early once the stop request is raised.
  virtual void Pause(uint32_t ms) = 0;
};

enum class Run_End { Finished, Stopped, Step_Limit };

// "finished", "stopped" or "step-limit".
const char* Run_End_Name(Run_End end);

struct Run_Result {
  Run_End end = Run_End::Finished;
  uint64_t steps = 0;
};

// Starts a run as the worker does: Code_Len := length of Code_Ar, pointer_Code := 0, then steps
// until the program ends, Flag_Stop is seen before a step, or another step would exceed
// max_steps. Does not do the end-of-run paint; that is the caller's.
Run_Result Run_Steps(Machine& m, const Dispatch& d, std::atomic<bool>& Flag_Stop, Host& host,
                     uint64_t max_steps = std::numeric_limits<uint64_t>::max());

}  // namespace kvelta
