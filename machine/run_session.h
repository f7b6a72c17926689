// A run that can be left and taken up again. The step loop's state goes back into the machine at
// every return, and the program's cycle table and breakpoints stay here between the calls, so the
// worker can pause, step and continue a program and the kvelta tool can stop at a breakpoint or
// trace every step. A run left and taken up again does exactly what it would have done straight.
#pragma once

#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "machine/dispatch.h"
#include "machine/fast_decode.h"
#include "machine/host.h"
#include "machine/machine.h"
#include "machine/recorder.h"
#include "machine/step_loop.h"
#include "machine/stop_request.h"

namespace kvelta {

// The state before one step, as a trace shows it.
struct Step_View {
  uint64_t step;      // from 1
  uint32_t position;  // pointer_Code: the element of the code zone about to run
  uint8_t character;  // its character
  uint32_t pointer_RAM;
  uint32_t cell;  // Ar[pointer_RAM]
  int32_t Zona_Pointer;
  uint32_t pending_count;  // digits of the pending number, 0 to 8
  uint64_t pending_chars;  // those digits as typed, one byte each, the latest lowest
};

class Step_Tracer {
 public:
  virtual ~Step_Tracer() = default;
  virtual void Before_Step(const Step_View& view) = 0;
};

class Run_Session {
 public:
  static constexpr uint64_t No_Limit = std::numeric_limits<uint64_t>::max();

  Run_Session(Machine& m, const Dispatch& d, Stop_Request& Flag_Stop, Host& host);

  // A run begins: Code_Len becomes the length of Code_Ar, pointer_Code 0, and the cycle table is
  // built. False when the table cannot be had (then not one step may run).
  bool Start();

  enum class Leave {
    Ended,         // the program ran to its end
    Stop_Request,  // Flag_Stop was raised; `reasons` says why
    Breakpoint,    // the next step's position has a breakpoint; it has not run
    Step_Budget,   // max_steps steps ran in this call
    // A picture became owed while the loop watched no video write: the run goes on in the form
    // that does. Only between the loop's forms; Advance never returns it.
    Watch_Video,
  };
  struct Limits {
    uint64_t max_steps = No_Limit;  // steps of this call at most
    bool breakpoints = false;       // stop before a position whose breakpoint is set
    bool run_first_step = false;    // the first step runs even on a breakpoint (to go on from it)
    Step_Tracer* tracer = nullptr;  // told of every step before it runs
  };
  struct Advanced {
    Leave leave = Leave::Ended;
    uint64_t steps = 0;      // in this call
    Stop_Reasons reasons{};  // Stop_Request: the reasons, taken from Flag_Stop
  };
  // Runs steps until the program ends or a limit says otherwise; the machine then holds the
  // state. Only between Start and the end of the program.
  Advanced Advance(const Limits& limits);

  uint64_t Steps() const { return steps_; }  // in all calls so far

  // Breakpoints by program position; positions past the program are ignored.
  void Set_Breakpoint(uint32_t position, bool on);
  void Clear_Breakpoints();
  // Positions with a breakpoint set, in the order they were set.
  const std::vector<uint32_t>& Breakpoints() const { return set_; }
  bool Has_Breakpoints() const { return !set_.empty(); }
  bool Breakpoint_At(uint32_t position) const;

  // System variables 0 to 8 as the next step will see them, for a reader while the run waits.
  void Refresh_System_Vars();

  // Every step from now on runs recorded (a null recorder: none does); a recorder new to the
  // run starts recording here.
  void Set_Recorder(Recorder* rec);
  Recorder* Recording() const { return rec_; }
  // The state after `steps` steps of this run, had again through the recorder's history: the
  // writes undone back to a checkpoint, then the steps from it run again without pauses, pictures
  // or data breakpoints, reading the mouse the run read. False when the history does not reach.
  bool Go_Back(uint64_t steps);
  // The latest state before `before` steps at which the run stops at a breakpoint (a position's,
  // while breakpoints are set, or a data breakpoint's), or else the history's earliest: the step
  // count to go back to. Runs the history's stretches again to find it; nothing when the run
  // has no history.
  std::optional<uint64_t> Previous_Break(uint64_t before);

 private:
  Machine& m_;
  const Dispatch& d_;
  Stop_Request& Flag_Stop_;
  Host& host_;
  std::unique_ptr<uint32_t[]> jump_;
  // The program decoded for the fast loop, made when a stretch first takes it (a run with
  // breakpoints or a trace never does); null until then, or when there is no memory for it.
  std::unique_ptr<uint8_t[]> ops_;
  Fast_Code fast_code_;  // its blocks, numbered in jump_ at their first positions
  bool cycles_ = false;  // the program has a BEGIN, so its stretches may become blocks
  bool fast_ = false;    // plain stretches may take the fast loop
  // The decoded program, made on first use; null when the run cannot have it.
  uint8_t* Decoded();
  // One flag per position, kept once made: the worker sets its breakpoints again at every pause
  // and step, and a clear then touches only the set ones, not the whole program's length.
  std::vector<uint8_t> breakpoints_;
  std::vector<uint32_t> set_;  // the positions whose flag is set
  uint64_t steps_ = 0;
  Recorder* rec_ = nullptr;
  // Runs `steps` steps on, with `host` and `flag`, recorded when a recorder is set.
  Advanced Run_On(uint64_t steps, Host& host, Stop_Request& flag, bool breakpoints,
                  bool run_first_step);
};

// Decides, each time a run leaves the step loop before the program's end (a stop request that
// does not end the run by itself, a breakpoint, a spent step budget), whether it goes on and with
// which limits.
class Run_Controller {
 public:
  virtual ~Run_Controller() = default;
  virtual Run_Session::Limits First(Run_Session& session) = 0;
  // True: go on with `next`. False: the run ends as `end`.
  virtual bool Next(Run_Session& session, const Run_Session::Advanced& left,
                    Run_Session::Limits& next, Run_End& end) = 0;
};

// A whole run as every front end makes it: the session started (a program whose cycle table cannot
// be had ends as Out_Of_Memory before any step), advanced under the controller until the program
// ends, a cycle stops it or the controller ends it, then the end-of-run paint, whatever ended it.
Run_Result Run_Program(Machine& m, const Dispatch& d, Stop_Request& Flag_Stop, Host& host,
                       Run_Controller& controller);

}  // namespace kvelta
