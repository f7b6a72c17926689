#include "machine/step_loop.h"

#include "machine/loop_forms.h"
#include "machine/recorder.h"
#include "machine/step.h"

namespace kvelta {

using loop::Load;
using loop::Save;
using loop::Step;

Regs Load_Regs(Machine& m, const Dispatch& d, Stop_Request& Flag_Stop, Host& host,
               const uint32_t* jump) {
  return Load(m, d, Flag_Stop, host, jump);
}

void Save_Regs(const Regs& r, Machine& m) {
  Save(r, m);
}

namespace {

// The step loop in one of its forms, each a separate instantiation: a run without a step limit,
// breakpoints or a trace (the window's ordinary Run, kvelta's) tests nothing but the stop request
// and the program's end; a capped run, a run with breakpoints and a run with both add their
// tests. A traced run takes the form that tests the limit and the breakpoints at run time: it
// writes a line per step, beside which those tests cost nothing.
enum class Checks { None, Limit, Breakpoints, Limit_And_Breakpoints, Traced };

template <Checks C, bool Watched>
[[gnu::always_inline]] inline Run_Session::Advanced Run_Loop(Regs& r, const Loop_Args& a) {
  using Leave = Run_Session::Leave;
  constexpr bool Limited =
      C == Checks::Limit || C == Checks::Limit_And_Breakpoints || C == Checks::Traced;
  constexpr bool Breaks = C == Checks::Breakpoints || C == Checks::Limit_And_Breakpoints;
  Run_Session::Advanced result;
  uint64_t steps = 0;
  for (;;) {
    if (a.flag->load(std::memory_order_relaxed)) {
      result.leave = Leave::Stop_Request;
      break;
    }
    if (r.pointer_Code >= r.end) {
      result.leave = r.pointer_Code >= r.Code_Len ? Leave::Ended : Leave::Watch_Video;
      break;
    }
    if (Limited && steps >= a.max_steps) {
      result.leave = Leave::Step_Budget;
      break;
    }
    if ((Breaks || (C == Checks::Traced && a.breakpoints)) && a.breakpoints[r.pointer_Code] &&
        !(a.run_first_step && steps == 0)) {
      result.leave = Leave::Breakpoint;
      break;
    }
    ++steps;
    if (C == Checks::Traced) {
      const Step_View view{a.steps_before + steps,
                           r.pointer_Code,
                           static_cast<uint8_t>(r.code[r.pointer_Code]),
                           r.pointer_RAM,
                           r.Ar[r.pointer_RAM],
                           r.Zona_Pointer,
                           r.Num_Count,
                           r.num_chars};
      a.tracer->Before_Step(view);
    }
    Step<Watched>(r);
  }
  result.steps = steps;
  return result;
}

// One stretch of the run in one form of the loop: the registers loaded, the loop, the registers
// saved. Each form is a function of its own whose registers are a local that never leaves it, so
// the compiler keeps them in machine registers, allotted for that loop alone.
template <Checks C, bool Watched>
[[gnu::noinline]] Run_Session::Advanced Run_Form(Machine& m, const Dispatch& d,
                                                 Stop_Request& Flag_Stop, Host& host,
                                                 const uint32_t* jump, const Loop_Args a) {
  Regs r = Load(m, d, Flag_Stop, host, jump);
  const Run_Session::Advanced result = Run_Loop<C, Watched>(r, a);
  Save(r, m);
  return result;
}

// The recorded form: the recorder hears of every step before it runs and of every write, and gives
// the mouse the run reads; a data breakpoint ends the loop after the step that met it. The limit,
// breakpoints and tracer are tested at run time: beside the recording they cost little.
template <bool Watched>
[[gnu::noinline]] Run_Session::Advanced Run_Recorded(Machine& m, const Dispatch& d,
                                                     Stop_Request& Flag_Stop, Host& host,
                                                     const uint32_t* jump, const Loop_Args a) {
  using Leave = Run_Session::Leave;
  Recorder& rec = *a.recorder;
  Regs r = Load(m, d, Flag_Stop, host, jump);
  r.rec = &rec;
  r.MouseX = rec.Mouse_X();
  r.MouseY = rec.Mouse_Y();
  Run_Session::Advanced result;
  uint64_t steps = 0;
  for (;;) {
    if (a.flag->load(std::memory_order_relaxed)) {
      result.leave = Leave::Stop_Request;
      break;
    }
    if (r.pointer_Code >= r.end) {
      result.leave = r.pointer_Code >= r.Code_Len ? Leave::Ended : Leave::Watch_Video;
      break;
    }
    if (steps >= a.max_steps) {
      result.leave = Leave::Step_Budget;
      break;
    }
    if (a.breakpoints && a.breakpoints[r.pointer_Code] && !(a.run_first_step && steps == 0)) {
      result.leave = Leave::Breakpoint;
      break;
    }
    ++steps;
    rec.Before_Step(r, a.steps_before + steps, m);
    if (a.tracer) {
      const Step_View view{a.steps_before + steps,
                           r.pointer_Code,
                           static_cast<uint8_t>(r.code[r.pointer_Code]),
                           r.pointer_RAM,
                           r.Ar[r.pointer_RAM],
                           r.Zona_Pointer,
                           r.Num_Count,
                           r.num_chars};
      a.tracer->Before_Step(view);
    }
    Step<Watched, true>(r);
    if (__builtin_expect(rec.Take_Stop(), 0)) {
      result.leave = Leave::Breakpoint;
      break;
    }
  }
  Save(r, m);
  result.steps = steps;
  return result;
}

using Form = Run_Session::Advanced (*)(Machine&, const Dispatch&, Stop_Request&, Host&,
                                       const uint32_t*, const Loop_Args);
template <bool Watched>
constexpr Form Forms[5] = {Run_Form<Checks::None, Watched>, Run_Form<Checks::Limit, Watched>,
                           Run_Form<Checks::Breakpoints, Watched>,
                           Run_Form<Checks::Limit_And_Breakpoints, Watched>,
                           Run_Form<Checks::Traced, Watched>};

}  // namespace

const char* Run_End_Name(Run_End end) {
  switch (end) {
    case Run_End::Finished:
      return "finished";
    case Run_End::Stopped:
      return "stopped";
    case Run_End::Step_Limit:
      return "step-limit";
    case Run_End::Out_Of_Memory:
      return "out-of-memory";
    case Run_End::Breakpoint:
      return "breakpoint";
    case Run_End::Interrupted:
      return "interrupted";
  }
  return "?";
}

Run_Session::Advanced Run_Part(Machine& m, const Dispatch& d, Stop_Request& Flag_Stop, Host& host,
                               const uint32_t* jump, const Loop_Args& a, bool watched) {
  if (a.recorder)
    return watched ? Run_Recorded<true>(m, d, Flag_Stop, host, jump, a)
                   : Run_Recorded<false>(m, d, Flag_Stop, host, jump, a);
  const bool limited = a.max_steps != Run_Session::No_Limit;
  const bool breaks = a.breakpoints != nullptr;
  const Checks c = a.tracer            ? Checks::Traced
                   : limited && breaks ? Checks::Limit_And_Breakpoints
                   : limited           ? Checks::Limit
                   : breaks            ? Checks::Breakpoints
                                       : Checks::None;
  const int form = static_cast<int>(c);
  return watched ? Forms<true>[form](m, d, Flag_Stop, host, jump, a)
                 : Forms<false>[form](m, d, Flag_Stop, host, jump, a);
}

}  // namespace kvelta
