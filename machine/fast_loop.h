// The plain run's loop: no breakpoint, trace or owed picture, so nothing outside the machine sees a
// single step. The program is decoded once per run into a byte per position (fast_decode.h); the
// loop dispatches on those bytes with the machine's state in registers, runs straight stretches of
// pointer moves and "i"/"j" as blocks, tests stop requests once per batch of steps, and writes the
// system variables 0 to 8 only where they can be seen:
//
// - Nothing a step does depends on them: only "i" and "j" read a cell at the pointer, and what
//   they (or a number, or "r" and "U") write on variables 0 to 8 is overwritten by the next step's
//   refresh; "V" reads variable 9, which is never refreshed. So within a stretch they may hold
//   anything, and a fast step neither refreshes them nor cares what they hold.
// - Whoever looks between two stretches of a run (a pause, the run's end, a stop, a step budget)
//   must find them as the last step left them: the last step of every batch, the step that ends
//   the program, and every step that hands control to the host ("Y", "y", a "V" that waits) run
//   after a refresh.
// - A reader of the memory while the run goes on (the explorer) sees them refreshed at least once
//   per batch, a few tens of microseconds.
//
// The general loop (step_loop.cpp) stays the reference this one is tested against.
#pragma once

#include <cstdint>

#include "machine/dispatch.h"
#include "machine/fast_decode.h"
#include "machine/host.h"
#include "machine/machine.h"
#include "machine/recorder.h"
#include "machine/run_session.h"
#include "machine/stop_request.h"

namespace kvelta {

// Steps between two tests of the stop request: 20 to 50 microseconds of a plain run.
constexpr uint64_t Fast_Batch = 16384;

// Runs from m.pointer_Code for at most max_steps steps, until the program ends, a stop request
// is seen (before a step, tested at least once per batch and after every host routine) or a
// picture becomes owed (Leave::Watch_Video: the run goes on in the loop that watches the video
// zone). The machine holds the state afterwards, its system variables included.
Run_Session::Advanced Run_Fast(Machine& m, const Dispatch& d, Stop_Request& Flag_Stop, Host& host,
                               uint32_t* jump, uint8_t* ops, Fast_Code& fast, uint64_t max_steps);

// The same, recorded: the steps are numbered on from `steps_before`, and must be run for the first
// time (the recorder's frontier; steps run again take the general loop, with the mouse they read).
// A data breakpoint met ends the run after its step (Leave::Breakpoint).
Run_Session::Advanced Run_Fast_Recorded(Machine& m, const Dispatch& d, Stop_Request& Flag_Stop,
                                        Host& host, uint32_t* jump, uint8_t* ops, Fast_Code& fast,
                                        uint64_t max_steps, Recorder& rec, uint64_t steps_before);

}  // namespace kvelta
