#include "machine/step_loop.h"

#include <algorithm>
#include <memory>
#include <new>

#include "machine/basic_commands.h"
#include "machine/cycles.h"
#include "machine/number_entry.h"
#include "machine/regs.h"
#include "machine/run_session.h"
#include "machine/zone_commands.h"

namespace kvelta {

namespace {

// Inlined into the run itself, so that the registers are a local whose address never leaves it:
// the compiler then keeps them in machine registers across the whole step loop.
[[gnu::always_inline]] inline Regs Load(Machine& m, const Dispatch& d, std::atomic<bool>& Flag_Stop,
                                        Host& host, const uint32_t* jump) {
  Regs r{};
  r.Ar = m.Ar.data();
  r.cells = m.Cell_Count();
  r.Zona_Start = m.Zona_Start;
  r.Zona_Size = m.Zona_Size;
  r.sys = r.Ar + m.Zona_Start[Zona_System];
  r.pointer_RAM = m.pointer_RAM;
  r.pointer_old = m.pointer_old;
  r.pointer_old2 = m.pointer_old2;
  Set_Zone(r, m.Zona_Pointer);
  r.pointer_Code = m.pointer_Code;
  r.Code_Len = m.Code_Len;
  r.code = m.Code_Ar.data();
  r.jump = jump;
  // Num_Max does not change during a run.
  r.num_limit = m.Num_Max < Num_Buffer ? m.Num_Max : Num_Buffer;
  // A pending number survives from an earlier run only when no Run reset it in between.
  r.Num_Count = 0;
  r.num_value = 0;
  r.num_chars = 0;
  for (char ch : m.Num_Text) {
    if (r.Num_Count == Num_Buffer) break;
    uint8_t c = static_cast<uint8_t>(ch);
    r.num_chars = (r.num_chars << 8) | c;
    r.num_value = (r.num_value << 4) | (Hex_Digits.value[c] & 0xF);
    ++r.Num_Count;
  }
  r.Wait_Zona_Go = m.Wait_Zona_Go;
  r.Wait_Zona_Addr = m.Wait_Zona_Addr;
  r.Wait_Zona_Size = m.Wait_Zona_Size;
  r.Cycle_Init_Flag = m.Cycle_Init_Flag;
  r.MouseX = &m.MouseX;
  r.MouseY = &m.MouseY;
  r.Flag_Stop = &Flag_Stop;
  r.host = &host;
  r.video_guard = host.Video_Guard();
  r.d = &d;
  return r;
}

[[gnu::always_inline]] inline void Save(const Regs& r, Machine& m) {
  m.pointer_RAM = r.pointer_RAM;
  m.pointer_old = r.pointer_old;
  m.pointer_old2 = r.pointer_old2;
  m.Zona_Pointer = r.Zona_Pointer;
  m.pointer_Code = r.pointer_Code;
  m.Num_Count = r.Num_Count;
  m.Num_Text.clear();
  for (uint32_t i = r.Num_Count; i-- > 0;) m.Num_Text += static_cast<char>(r.num_chars >> (8 * i));
  m.Wait_Zona_Go = r.Wait_Zona_Go;
  m.Wait_Zona_Addr = r.Wait_Zona_Addr;
  m.Wait_Zona_Size = r.Wait_Zona_Size;
}

}  // namespace

Regs Load_Regs(Machine& m, const Dispatch& d, std::atomic<bool>& Flag_Stop, Host& host,
               const uint32_t* jump) {
  return Load(m, d, Flag_Stop, host, jump);
}

void Save_Regs(const Regs& r, Machine& m) {
  Save(r, m);
}

namespace {

// One step, the handlers in chain order: zone commands, digits, basic commands, cycles.
template <bool Guarded>
[[gnu::always_inline]] inline void Step(Regs& r) {
  uint8_t c = static_cast<uint8_t>(r.code[r.pointer_Code]);
  Refresh_System_Vars(r);
  Op op = r.d->op[c];
  // A character that runs as a digit is a hex digit, so only the others can end a number.
  if (op != Op::Digit && r.Num_Count > 0 && Hex_Digits.value[c] == 0xFF) Commit_Number<Guarded>(r);
  // The three zone commands are consecutive ops: one range test finds them.
  static_assert(static_cast<int>(Op::Zona_Size) - static_cast<int>(Op::Zona_Go) == 2);
  const bool zone_op =
      static_cast<uint8_t>(static_cast<uint8_t>(op) - static_cast<uint8_t>(Op::Zona_Go)) < 3;
  if (__builtin_expect(r.Wait_Zona_Go | r.Wait_Zona_Addr | r.Wait_Zona_Size, 0) || zone_op) {
    if (Try_Zona_Go(r, c) || Try_Zona_Addr<Guarded>(r, c) || Try_Zona_Size<Guarded>(r, c)) return;
  }
  switch (op) {
    case Op::None:
    case Op::Zona_Go:
    case Op::Zona_Addr:
    case Op::Zona_Size:
      break;
    case Op::Digit:
      if (Try_Digit<Guarded>(r, c)) return;
      break;
    case Op::Cycle_Begin:
    case Op::Cycle_End:
      if (Try_Cycle(r, op, r.d->cycle[c])) return;
      break;
    default:
      if (Try_Basic_Command<Guarded>(r, op)) return;
      break;
  }
  // A non-digit still meets the digit handler's count test; it only matters when Num_Max is 0,
  // and then finds nothing pending.
  ++r.pointer_Code;
}

struct Loop_Args {
  std::atomic<bool>* Flag_Stop;
  uint64_t max_steps;
  const uint8_t* breakpoints;
  bool run_first_step;
  Step_Tracer* tracer;
  uint64_t steps_before;  // of the run, before this call
};

// The step loop. Each checking variant is a separate instantiation, so a run without a step
// limit, breakpoints or a trace (the window's ordinary Run) tests nothing but the stop request
// and the program's end.
template <bool Limited, bool Breaks, bool Traced, bool Guarded>
[[gnu::always_inline]] inline Run_Session::Advanced Run_Loop(Regs& r, const Loop_Args& a) {
  using Leave = Run_Session::Leave;
  Run_Session::Advanced result;
  uint64_t steps = 0;
  for (;;) {
    if (a.Flag_Stop->load(std::memory_order_relaxed)) {
      result.leave = Leave::Stop_Flag;
      break;
    }
    if (r.pointer_Code >= r.Code_Len) {
      result.leave = Leave::Ended;
      break;
    }
    if (Limited && steps >= a.max_steps) {
      result.leave = Leave::Step_Budget;
      break;
    }
    if (Breaks && a.breakpoints[r.pointer_Code] && !(a.run_first_step && steps == 0)) {
      result.leave = Leave::Breakpoint;
      break;
    }
    ++steps;
    if (Traced) {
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
    Step<Guarded>(r);
  }
  result.steps = steps;
  return result;
}

template <bool Limited, bool Breaks, bool Guarded>
[[gnu::always_inline]] inline Run_Session::Advanced Run_Loop_Traced(Regs& r, const Loop_Args& a) {
  return a.tracer ? Run_Loop<Limited, Breaks, true, Guarded>(r, a)
                  : Run_Loop<Limited, Breaks, false, Guarded>(r, a);
}

template <bool Guarded>
[[gnu::always_inline]] inline Run_Session::Advanced Run_Loop_Limits(Regs& r, const Loop_Args& a,
                                                                    bool breaks) {
  if (a.max_steps != Run_Session::No_Limit)
    return breaks ? Run_Loop_Traced<true, true, Guarded>(r, a)
                  : Run_Loop_Traced<true, false, Guarded>(r, a);
  return breaks ? Run_Loop_Traced<false, true, Guarded>(r, a)
                : Run_Loop_Traced<false, false, Guarded>(r, a);
}

// One stretch of the run in one form of the loop: the registers loaded, the loop, the registers
// saved. Each form is a function of its own whose registers are a local that never leaves it, as
// the run's were before there were two forms, so the compiler keeps them in machine registers.
template <bool Guarded>
[[gnu::noinline]] Run_Session::Advanced Run_Part(Machine& m, const Dispatch& d,
                                                 std::atomic<bool>& Flag_Stop, Host& host,
                                                 const uint32_t* jump, const Loop_Args a,
                                                 bool breaks, bool& cycle_stop) {
  Regs r = Load(m, d, Flag_Stop, host, jump);
  const Run_Session::Advanced result = Run_Loop_Limits<Guarded>(r, a, breaks);
  Save(r, m);
  cycle_stop = r.cycle_stop;
  return result;
}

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

Run_Session::Run_Session(Machine& m, const Dispatch& d, std::atomic<bool>& Flag_Stop, Host& host)
    : m_(m), d_(d), Flag_Stop_(Flag_Stop), host_(host) {}

bool Run_Session::Start() {
  m_.Code_Len = static_cast<uint32_t>(m_.Code_Ar.size());
  m_.pointer_Code = 0;
  steps_ = 0;
  cycle_stop_ = false;
  // Left uninitialised: only the entries of cycle characters are written and read, so a long
  // program without cycles costs no pass over this block.
  if (m_.Code_Len >= To_Guarded) return false;  // the step loop marks a hand-over above this
  jump_.reset(new (std::nothrow) uint32_t[m_.Code_Len ? m_.Code_Len : 1]);
  if (!jump_) return false;
  Build_Cycle_Targets(d_, m_.Code_Ar.data(), m_.Code_Len, jump_.get());
  return true;
}

bool Run_Session::Ended() const {
  return m_.pointer_Code >= m_.Code_Len || cycle_stop_;
}

Run_Session::Advanced Run_Session::Advance(const Limits& limits) {
  const bool breaks = limits.breakpoints && !set_.empty();
  Loop_Args a{&Flag_Stop_,           limits.max_steps, breakpoints_.data(),
              limits.run_first_step, limits.tracer,    steps_};
  Advanced result;
  for (;;) {
    const Advanced part =
        host_.Video_Guard()
            ? Run_Part<true>(m_, d_, Flag_Stop_, host_, jump_.get(), a, breaks, cycle_stop_)
            : Run_Part<false>(m_, d_, Flag_Stop_, host_, jump_.get(), a, breaks, cycle_stop_);
    result.steps += part.steps;
    result.leave = part.leave;
    if (m_.pointer_Code < To_Guarded) break;
    // A picture became owed: the same run goes on in the loop that guards the video zone, unless
    // it left for another reason first.
    m_.pointer_Code -= To_Guarded;
    if (part.leave != Leave::Ended) break;
    if (a.max_steps != No_Limit) a.max_steps -= part.steps;
    if (part.steps) a.run_first_step = false;
    a.steps_before += part.steps;
  }
  steps_ += result.steps;
  return result;
}

void Run_Session::Set_Breakpoint(uint32_t position, bool on) {
  if (position >= m_.Code_Ar.size()) return;
  if (breakpoints_.size() != m_.Code_Ar.size()) breakpoints_.assign(m_.Code_Ar.size(), 0);
  if (breakpoints_[position] == on) return;
  breakpoints_[position] = on;
  if (on)
    set_.push_back(position);
  else
    set_.erase(std::find(set_.begin(), set_.end(), position));
}

void Run_Session::Clear_Breakpoints() {
  for (uint32_t p : set_) breakpoints_[p] = 0;
  set_.clear();
}

bool Run_Session::Breakpoint_At(uint32_t position) const {
  return position < breakpoints_.size() && breakpoints_[position];
}

Run_Result Run_Steps(Machine& m, const Dispatch& d, std::atomic<bool>& Flag_Stop, Host& host,
                     uint64_t max_steps) {
  Run_Session session(m, d, Flag_Stop, host);
  if (!session.Start()) return {Run_End::Out_Of_Memory, 0};
  Run_Result result;
  if (m.Code_Len == 0) return result;
  Run_Session::Limits limits;
  limits.max_steps = max_steps;
  const Run_Session::Advanced a = session.Advance(limits);
  result.steps = a.steps;
  result.end = a.leave == Run_Session::Leave::Stop_Flag     ? Run_End::Stopped
               : a.leave == Run_Session::Leave::Step_Budget ? Run_End::Step_Limit
                                                            : Run_End::Finished;
  return result;
}

void Run_Session::Refresh_System_Vars() {
  Regs r = Load_Regs(m_, d_, Flag_Stop_, host_, jump_.get());
  kvelta::Refresh_System_Vars(r);
}

Run_Result Run_Program(Machine& m, const Dispatch& d, std::atomic<bool>& Flag_Stop, Host& host,
                       Run_Controller& controller) {
  Run_Session session(m, d, Flag_Stop, host);
  Run_Result result;
  if (!session.Start()) {
    result.end = Run_End::Out_Of_Memory;
  } else if (m.Code_Len > 0) {
    Run_Session::Limits limits = controller.First(session);
    for (;;) {
      const Run_Session::Advanced left = session.Advance(limits);
      if (left.leave == Run_Session::Leave::Ended) break;
      if (left.leave == Run_Session::Leave::Stop_Flag && session.Cycle_Stopped()) {
        result.end = Run_End::Stopped;
        break;
      }
      if (!controller.Next(session, left, limits, result.end)) break;
    }
  }
  result.steps = session.Steps();
  host.Run_And_Wait(Host_Routine::Paint_Video);
  return result;
}

namespace {

// A run to its end, a stop request or a step limit.
class Limited_Run final : public Run_Controller {
 public:
  explicit Limited_Run(uint64_t max_steps) : max_steps_(max_steps) {}
  Run_Session::Limits First(Run_Session&) override {
    Run_Session::Limits l;
    l.max_steps = max_steps_;
    return l;
  }
  bool Next(Run_Session&, const Run_Session::Advanced& left, Run_Session::Limits&,
            Run_End& end) override {
    end = left.leave == Run_Session::Leave::Step_Budget ? Run_End::Step_Limit : Run_End::Stopped;
    return false;
  }

 private:
  uint64_t max_steps_;
};

}  // namespace

Run_Result Run_Program(Machine& m, const Dispatch& d, std::atomic<bool>& Flag_Stop, Host& host,
                       uint64_t max_steps) {
  Limited_Run controller(max_steps);
  return Run_Program(m, d, Flag_Stop, host, controller);
}

}  // namespace kvelta
