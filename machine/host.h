// What a run needs from the program's host: the picture routines and the pause. The step loop
// calls it; the window, the command-line tool and the tests implement it.
#pragma once

#include <cstdint>

namespace kvelta {

// Routines that touch the picture; the host runs them (the window on its own thread).
enum class Host_Routine { Paint_Video, Clear_Video };

class Host {
 public:
  virtual ~Host() = default;
  // Runs the routine (on the window thread) and returns when it has finished. Returns false when
  // the host is gone and the routine was dropped.
  virtual bool Run_And_Wait(Host_Routine routine) = 0;
  // Waits `ms` milliseconds, returning early once the stop request is raised.
  virtual void Pause(uint32_t ms) = 0;
  // The cells of the video zone, counted from its start, whose writes the host must hear of before
  // they happen: those below this bound (0: none). Read when a run is taken up and again after
  // every routine, pause and reported write, so it may change only then.
  virtual uint32_t Video_Guard() { return 0; }
  // Cell `cell` of the video zone, which holds `old`, is about to be written.
  virtual void Video_Write(uint32_t cell, uint32_t old) {
    (void)cell;
    (void)old;
  }
};

}  // namespace kvelta
