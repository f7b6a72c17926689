// The step loop: runs the loaded program of a machine until it ends, is stopped or reaches a
// step limit. The worker thread and the command-line tool both run programs through it.
#pragma once

#include <atomic>
#include <cstdint>
#include <limits>

#include "machine/dispatch.h"
#include "machine/host.h"
#include "machine/machine.h"
#include "machine/stop_request.h"

namespace kvelta {

// Out_Of_Memory: the program's cycle table could not be had, so not one step ran.
// Breakpoint: the run ended before a position with a breakpoint (kvelta's --break).
// Interrupted: the run was ended from outside (kvelta on SIGINT).
enum class Run_End { Finished, Stopped, Step_Limit, Out_Of_Memory, Breakpoint, Interrupted };

// "finished", "stopped", "step-limit", "out-of-memory", "breakpoint" or "interrupted".
const char* Run_End_Name(Run_End end);

struct Run_Result {
  Run_End end = Run_End::Finished;
  uint64_t steps = 0;
};

// Starts a run (Code_Len becomes the length of Code_Ar, pointer_Code 0), then steps until the
// program ends, Flag_Stop is seen before a step, or another step would exceed max_steps. No
// end-of-run paint: Run_Program adds it. Any raised Flag_Stop ends the run as Stopped.
Run_Result Run_Steps(Machine& m, const Dispatch& d, Stop_Request& Flag_Stop, Host& host,
                     uint64_t max_steps = std::numeric_limits<uint64_t>::max());

// A whole run to its end, a stop request or max_steps, then the end-of-run paint, whatever ended
// the run (a run without memory for its cycle table included, so the picture always shows the
// video zone as the run left it). Run_Session's Run_Program with a controller is the general form.
Run_Result Run_Program(Machine& m, const Dispatch& d, Stop_Request& Flag_Stop, Host& host,
                       uint64_t max_steps = std::numeric_limits<uint64_t>::max());

// The same for a caller that holds a bare flag rather than a Stop_Request: a flag raised when
// the run starts stops it before its first step, and a cycle's stop raises it. A flag raised
// during the run is not seen; a caller that needs that passes a Stop_Request.
Run_Result Run_Steps(Machine& m, const Dispatch& d, std::atomic<bool>& Flag_Stop, Host& host,
                     uint64_t max_steps = std::numeric_limits<uint64_t>::max());
Run_Result Run_Program(Machine& m, const Dispatch& d, std::atomic<bool>& Flag_Stop, Host& host,
                       uint64_t max_steps = std::numeric_limits<uint64_t>::max());

}  // namespace kvelta
