#include "machine/run_session.h"

#include <algorithm>
#include <memory>
#include <new>

#include "machine/fast_loop.h"
#include "machine/loop_forms.h"
#include "machine/regs.h"

namespace kvelta {

Run_Session::Run_Session(Machine& m, const Dispatch& d, Stop_Request& Flag_Stop, Host& host)
    : m_(m), d_(d), Flag_Stop_(Flag_Stop), host_(host) {}

bool Run_Session::Start() {
  m_.Code_Len = static_cast<uint32_t>(m_.Code_Ar.size());
  m_.pointer_Code = 0;
  steps_ = 0;
  // Left uninitialised: only the entries of cycle characters are written and read, so a long
  // program without cycles costs no pass over this block.
  jump_.reset(new (std::nothrow) uint32_t[m_.Code_Len ? m_.Code_Len : 1]);
  if (!jump_) return false;
  cycles_ = Build_Cycle_Targets(d_, m_.Code_Ar.data(), m_.Code_Len, jump_.get());
  ops_.reset();
  // The fast loop's pointer moves assume a memory of fewer than 2^31 cells.
  fast_ = d_.fast_loop && m_.Code_Len && m_.Cell_Count() < (1u << 31);
  return true;
}

uint8_t* Run_Session::Decoded() {
  if (!fast_) return nullptr;
  if (!ops_) {
    // Without memory for it the run goes on in the general loop.
    ops_.reset(new (std::nothrow) uint8_t[m_.Code_Len]);
    if (!ops_) {
      fast_ = false;
      return nullptr;
    }
    Decode_Program(d_, m_.Code_Ar.data(), m_.Code_Len, ops_.get(), fast_code_, cycles_);
  }
  return ops_.get();
}

Run_Session::Advanced Run_Session::Advance(const Limits& limits) {
  // Whatever wrote the memory while the run waited did not mark its video writes.
  m_.Mark_Video_Unknown();
  const bool breaks = limits.breakpoints && !set_.empty();
  Loop_Args a{&Flag_Stop_.Flag(),
              limits.max_steps,
              breaks ? breakpoints_.data() : nullptr,
              limits.run_first_step,
              limits.tracer,
              steps_,
              rec_};
  Advanced result;
  for (;;) {
    const bool watched = host_.Video_Report_Bound() != 0;
    uint8_t* ops = !watched && !a.breakpoints && !a.tracer ? Decoded() : nullptr;
    Advanced part;
    bool replayed = false;  // the part ran steps run before, up to the first not yet run
    if (ops && !rec_) {
      part = Run_Fast(m_, d_, Flag_Stop_, host_, jump_.get(), ops, fast_code_, a.max_steps);
    } else if (ops && a.steps_before >= rec_->Frontier()) {
      part = Run_Fast_Recorded(m_, d_, Flag_Stop_, host_, jump_.get(), ops, fast_code_, a.max_steps,
                               *rec_, a.steps_before);
    } else {
      // Steps run before (after a step back) take the general loop, which gives them the mouse
      // they read then; the fast loop takes the run on from the first step not yet run.
      Loop_Args b = a;
      if (ops && rec_->Frontier() - a.steps_before < a.max_steps) {
        b.max_steps = rec_->Frontier() - a.steps_before;
        replayed = true;
      }
      part = Run_Part(m_, d_, Flag_Stop_, host_, jump_.get(), b, watched);
    }
    result.steps += part.steps;
    result.leave = part.leave;
    const bool go_on =
        part.leave == Leave::Watch_Video || (replayed && part.leave == Leave::Step_Budget);
    if (!go_on) break;
    // A picture became owed, or the replayed steps are done: the same run goes on in the form
    // that fits now, with what is left of its budget.
    if (a.max_steps != No_Limit) a.max_steps -= part.steps;
    if (part.steps) a.run_first_step = false;
    a.steps_before += part.steps;
  }
  steps_ += result.steps;
  if (result.leave == Leave::Stop_Request) result.reasons = Flag_Stop_.Take();
  return result;
}

void Run_Session::Set_Recorder(Recorder* rec) {
  // A recorder taken on mid-run records from here on.
  if (rec && rec != rec_) rec->Start(m_.Code_Len);
  rec_ = rec;
}

namespace {

// The host of steps run again: "y" clears, as it did, and nothing is painted or waited for.
class Replay_Host final : public Host {
 public:
  explicit Replay_Host(Machine& m) : m_(m) {}
  void Run_Routine(Host_Routine routine) override {
    if (routine == Host_Routine::Clear_Video) m_.Clear_Video();
  }
  void Pause(uint32_t) override {}

 private:
  Machine& m_;
};

}  // namespace

Run_Session::Advanced Run_Session::Run_On(uint64_t steps, Host& host, Stop_Request& flag,
                                          bool breakpoints, bool run_first_step) {
  m_.Mark_Video_Unknown();
  const bool breaks = breakpoints && !set_.empty();
  Loop_Args a{&flag.Flag(), steps, breaks ? breakpoints_.data() : nullptr, run_first_step, nullptr,
              steps_,       rec_};
  const Advanced part = Run_Part(m_, d_, flag, host, jump_.get(), a, false);
  steps_ += part.steps;
  return part;
}

bool Run_Session::Go_Back(uint64_t steps) {
  if (steps == steps_) return true;
  if (!rec_) return false;
  const std::optional<uint64_t> from = rec_->Rewind(m_, steps);
  if (!from) return false;
  steps_ = *from;
  // A cycle without its END that ended the run lies ahead again.
  Flag_Stop_.Withdraw(Stop_Reason::Cycle_Without_End);
  Replay_Host quiet(m_);
  Stop_Request flag;  // the run's own requests wait for its next stretch
  rec_->Set_Quiet(true);
  while (steps_ < steps) {
    const Advanced part = Run_On(steps - steps_, quiet, flag, false, false);
    // The run went this way before, so only a cycle without its END can cut it short, and then
    // the run stopped there too.
    if (part.leave != Leave::Step_Budget || part.steps == 0) break;
  }
  rec_->Set_Quiet(false);
  return steps_ == steps;
}

std::optional<uint64_t> Run_Session::Previous_Break(uint64_t before) {
  if (!rec_ || !rec_->Has_History() || before == 0) return std::nullopt;
  const std::vector<uint64_t> marks = rec_->Checkpoint_Marks();
  Replay_Host quiet(m_);
  // The stretches between checkpoints, latest first: each is run again from its checkpoint to
  // the state before the next one, noting every state at which the run would stop.
  for (size_t i = marks.size(); i-- > 0;) {
    if (marks[i] >= before) continue;
    const uint64_t end = i + 1 < marks.size() && marks[i + 1] < before ? marks[i + 1] : before;
    if (!Go_Back(marks[i])) return std::nullopt;
    std::optional<uint64_t> found;
    Stop_Request flag;
    bool first = false;
    while (steps_ < end) {
      const Advanced part = Run_On(end - steps_, quiet, flag, true, first);
      if (part.leave != Leave::Breakpoint) break;
      if (steps_ < before) found = steps_;
      rec_->Clear_Hit();
      first = true;  // on from the breakpoint just met
    }
    if (found) return found;
  }
  if (marks.empty() || marks.front() >= before) return std::nullopt;
  return marks.front();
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

Run_Result Run_Steps(Machine& m, const Dispatch& d, Stop_Request& Flag_Stop, Host& host,
                     uint64_t max_steps) {
  Run_Session session(m, d, Flag_Stop, host);
  if (!session.Start()) return {Run_End::Out_Of_Memory, 0};
  Run_Result result;
  if (m.Code_Len == 0) return result;
  Run_Session::Limits limits;
  limits.max_steps = max_steps;
  const Run_Session::Advanced a = session.Advance(limits);
  result.steps = a.steps;
  result.end = a.leave == Run_Session::Leave::Stop_Request  ? Run_End::Stopped
               : a.leave == Run_Session::Leave::Step_Budget ? Run_End::Step_Limit
                                                            : Run_End::Finished;
  return result;
}

void Run_Session::Refresh_System_Vars() {
  Regs r = Load_Regs(m_, d_, Flag_Stop_, host_, jump_.get());
  kvelta::Refresh_System_Vars(r);
}

Run_Result Run_Program(Machine& m, const Dispatch& d, Stop_Request& Flag_Stop, Host& host,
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
      if (left.reasons.Has(Stop_Reason::Cycle_Without_End)) {
        result.end = Run_End::Stopped;
        break;
      }
      if (!controller.Next(session, left, limits, result.end)) break;
    }
  }
  result.steps = session.Steps();
  host.Run_Routine(Host_Routine::Paint);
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

Run_Result Run_Program(Machine& m, const Dispatch& d, Stop_Request& Flag_Stop, Host& host,
                       uint64_t max_steps) {
  Limited_Run controller(max_steps);
  return Run_Program(m, d, Flag_Stop, host, controller);
}

namespace {

// A bare flag's value when the run starts, as a stop request, and back when it ends.
template <typename Run>
Run_Result With_Bare_Flag(std::atomic<bool>& Flag_Stop, Run run) {
  Stop_Request stop;
  if (Flag_Stop.load()) stop.Raise(Stop_Reason::Stop);
  const Run_Result r = run(stop);
  if (stop.Raised()) Flag_Stop.store(true);
  return r;
}

}  // namespace

Run_Result Run_Steps(Machine& m, const Dispatch& d, std::atomic<bool>& Flag_Stop, Host& host,
                     uint64_t max_steps) {
  return With_Bare_Flag(Flag_Stop,
                        [&](Stop_Request& stop) { return Run_Steps(m, d, stop, host, max_steps); });
}

Run_Result Run_Program(Machine& m, const Dispatch& d, std::atomic<bool>& Flag_Stop, Host& host,
                       uint64_t max_steps) {
  return With_Bare_Flag(
      Flag_Stop, [&](Stop_Request& stop) { return Run_Program(m, d, stop, host, max_steps); });
}

}  // namespace kvelta
