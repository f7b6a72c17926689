// What a run needs from its host: the routines of "Y" and "y", the pause of "V", and, while a
// picture is owed, word of every write into the video zone before it happens. The step loop calls
// it on the thread that runs the program; the engine (for the window), the command-line tool and
// the tests implement it.
#pragma once

#include <cstdint>

namespace kvelta {

enum class Host_Routine {
  Paint,        // "Y": the video zone as it stands is the picture to show
  Clear_Video,  // "y": every cell of the video zone becomes 0
  // The name Paint had before; hosts written against it still compile. Paint_Video is the
  // window's routine that draws a picture, which this is not.
  Paint_Video = Paint,
};

class Host {
 public:
  virtual ~Host() = default;
  // Carries out the routine on the calling thread; the run goes on once it returns. The engine
  // captures the picture (or owes it) and clears the zone on its worker, so nothing waits for
  // the window; kvelta counts the picture and writes it where asked.
  virtual void Run_Routine(Host_Routine routine) { (void)Run_And_Wait(routine); }
  // The form Run_Routine had before, whose result nothing reads: a host that still overrides it
  // is reached through Run_Routine's default. New hosts override Run_Routine.
  virtual bool Run_And_Wait(Host_Routine) { return true; }
  // Waits `ms` milliseconds, returning early once the stop request asks to end or pause the run.
  virtual void Pause(uint32_t ms) = 0;
  // The cells of the video zone, counted from its start, whose writes the host must hear of before
  // they happen: those below this bound (0: none). Read when a run is taken up and again after
  // every routine, pause and reported write, so it may change only then.
  virtual uint32_t Video_Report_Bound() { return 0; }
  // Cell `cell` of the video zone, which holds `old`, is about to be written.
  virtual void Video_Write(uint32_t cell, uint32_t old) {
    (void)cell;
    (void)old;
  }
};

}  // namespace kvelta
