#include "machine/engine.h"

#include <chrono>
#include <stdexcept>

namespace kvelta {

void SecondThread::Start() {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, Stack_Size);
  int rc = pthread_create(&thread_, &attr, &SecondThread::Entry, this);
  pthread_attr_destroy(&attr);
  if (rc != 0) throw std::runtime_error("Unable to start the worker thread");
  started_ = true;
}

void SecondThread::Join() {
  if (started_) pthread_join(thread_, nullptr);
  started_ = false;
}

void* SecondThread::Entry(void* self) {
  static_cast<SecondThread*>(self)->Execute();
  return nullptr;
}

void SecondThread::Execute() {
  engine_.Execute();
}

Engine::Engine(Machine& m, const Dispatch& d, Front_End& window) : m_(m), d_(d), window_(window) {}

Engine::~Engine() {
  Shutdown();
}

void Engine::Start() {
  Worker.Start();
}

void Engine::Execute() {
  for (;;) {
    {
      std::unique_lock lk(mu_);
      cv_.wait(lk, [&] { return exit_ || Flag_Run.load(); });
      if (exit_) return;
      idle_ = false;  // taken under the lock: the window never sees Idle while a run starts
    }
    frames_.Run_Starts(m_.Ar.data() + m_.Zona_Start[Zona_Video]);
    double seconds = 0;
    const Run_Result r = Run_Controlled(seconds);
    Hand_Over_Owed();  // the end-of-run picture, owed if the window was not ready for it
    bool closed;
    Run_Snapshot ended;
    {
      std::lock_guard lk(mu_);
      Flag_Stop.Clear();
      Flag_Run.store(false);
      last_ = r;
      last_seconds_ = seconds;
      last_at_ = m_.pointer_Code;
      ++runs_;
      idle_ = true;
      paused_ = false;
      resume_ = Resume::None;
      closed = closed_;
      ended = Snapshot_Locked();
    }
    cv_.notify_all();
    if (!closed) window_.Run_Ended(ended);
  }
}

namespace {
using Clock = std::chrono::steady_clock;
}

// The window's run: to its end or a stop request, pausing where the window asks.
class Engine::Controller final : public Run_Controller {
 public:
  explicit Controller(Engine& e) : e_(e) {}

  Run_Session::Limits First(Run_Session& session) override {
    std::lock_guard lk(e_.mu_);
    // Runs under the debugger's eye keep a history; a plain run does when History is on.
    Recorder::Options o;
    o.history = e_.record_history_ || e_.start_paused_ || !e_.breakpoints_.empty() ||
                !e_.data_breaks_.empty();
    o.profile = e_.profile_;
    e_.recorded_ = o.history || o.profile;
    if (e_.recorded_) {
      e_.recorder_.Reset(o);
      session.Set_Recorder(&e_.recorder_);
    }
    e_.Apply_Breakpoints(session, false);
    Run_Session::Limits l;
    l.breakpoints = true;
    if (e_.start_paused_) l.max_steps = 0;  // leaves at once, and pauses
    e_.start_paused_ = false;
    started_ = Clock::now();
    return l;
  }

  bool Next(Run_Session& session, const Run_Session::Advanced& left, Run_Session::Limits& next,
            Run_End& end) override {
    std::unique_lock lk(e_.mu_);
    // Whatever was asked since the loop left is answered now too: a pause at a breakpoint is the
    // pause asked for, and the breakpoints are applied afresh either way.
    const Stop_Reasons why = left.reasons | e_.Flag_Stop.Take();
    if (why.Has(Stop_Reason::Picture)) {
      lk.unlock();
      e_.Hand_Over_Owed();
      lk.lock();
    }
    if (why.Any(Run_Ending) || e_.exit_) {
      end = Run_End::Stopped;
      return false;
    }
    if (why.Has(Stop_Reason::Run_To)) run_to_set_ = true;
    if (left.leave == Run_Session::Leave::Stop_Request && !why.Has(Stop_Reason::Pause)) {
      // A position to run to, new breakpoints or a picture: the run goes on. A step left
      // unrun keeps its right to run on a breakpoint.
      const bool first_step = next.run_first_step && left.steps == 0;
      e_.Apply_Breakpoints(session, run_to_set_);
      next = Run_Session::Limits{};
      next.breakpoints = true;
      next.run_first_step = first_step;
      next.max_steps = budget_ == Run_Session::No_Limit ? budget_ : budget_ - left.steps;
      budget_ = next.max_steps;
      return true;
    }
    // Paused: the machine holds the state before the next step. The clock stops while it waits.
    seconds_ += std::chrono::duration<double>(Clock::now() - started_).count();
    timing_ = false;
    for (;;) {
      e_.paused_ = true;
      e_.paused_at_ = e_.m_.pointer_Code;
      e_.paused_steps_ = session.Steps();
      session.Refresh_System_Vars();
      // The window shows the memory as it stands now, so a picture owed since an earlier "Y"
      // would only take it back.
      e_.frames_.Drop_Owed();
      run_to_set_ = false;
      e_.Apply_Breakpoints(session, false);
      const Run_Snapshot paused = e_.Snapshot_Locked();
      lk.unlock();
      e_.cv_.notify_all();
      e_.window_.Run_Paused(paused);
      lk.lock();
      e_.cv_.wait(lk, [&] {
        return e_.exit_ || e_.Flag_Stop.Pending().Any(Run_Ending) || e_.resume_ != Resume::None;
      });
      e_.paused_ = false;
      if (e_.exit_ || e_.Flag_Stop.Pending().Any(Run_Ending)) {
        end = Run_End::Stopped;
        return false;
      }
      if (e_.resume_ != Resume::Back && e_.resume_ != Resume::Reverse) {
        e_.recorder_.Clear_Hit();  // the run goes on past the change that paused it
        break;
      }
      // Back through the history, then paused again where it leads.
      const Resume back = e_.resume_;
      const uint64_t count = e_.step_count_;
      e_.resume_ = Resume::None;
      lk.unlock();
      const uint64_t now = session.Steps();
      if (back == Resume::Back) {
        const uint64_t reach = e_.recorder_.Reach_From();
        session.Go_Back(std::max(reach, now > count ? now - count : 0));
      } else if (const std::optional<uint64_t> t = session.Previous_Break(now)) {
        session.Go_Back(*t);
      }
      lk.lock();
    }
    next = Run_Session::Limits{};
    next.breakpoints = true;
    next.run_first_step = true;  // the step paused at runs, breakpoint or not
    timing_ = true;
    if (e_.resume_ == Resume::Step) next.max_steps = e_.step_count_;
    run_to_set_ = e_.resume_ == Resume::Run_To;
    e_.Apply_Breakpoints(session, run_to_set_);
    budget_ = next.max_steps;
    e_.resume_ = Resume::None;
    started_ = Clock::now();
    return true;
  }

  double Seconds() const {
    return seconds_ +
           (timing_ ? std::chrono::duration<double>(Clock::now() - started_).count() : 0.0);
  }

 private:
  Engine& e_;
  bool run_to_set_ = false;  // the run-to position is a breakpoint until the next pause
  uint64_t budget_ = Run_Session::No_Limit;
  Clock::time_point started_ = Clock::now();
  double seconds_ = 0;  // of the stretches before the last pause
  bool timing_ = true;  // false while paused
};

Run_Result Engine::Run_Controlled(double& seconds) {
  Controller controller(*this);
  const Run_Result r = Run_Program(m_, d_, Flag_Stop, *this, controller);
  seconds = controller.Seconds();
  return r;
}

void Engine::Apply_Breakpoints(Run_Session& session, bool with_run_to) {
  if (!data_breaks_.empty() && !session.Recording()) {
    recorded_ = true;
    Recorder::Options o;
    o.history = true;
    o.profile = profile_;
    recorder_.Reset(o);
    session.Set_Recorder(&recorder_);
  }
  if (session.Recording()) recorder_.Set_Breaks(data_breaks_);
  session.Clear_Breakpoints();
  for (uint32_t p : breakpoints_) session.Set_Breakpoint(p, true);
  if (with_run_to) session.Set_Breakpoint(run_to_, true);
}

void Engine::Run_Routine(Host_Routine routine) {
  if (routine == Host_Routine::Clear_Video) {
    frames_.Before_Clear();
    m_.Clear_Video();
  } else {
    {
      std::lock_guard lk(sink_mu_);
      if (sink_) sink_->Painted(m_.Ar.data() + m_.Zona_Start[Zona_Video]);
    }
    if (frames_.Paint()) Notify_Frame();
  }
}

void Engine::Set_Picture_Sink(Picture_Sink* sink) {
  std::lock_guard lk(sink_mu_);
  sink_ = sink;
}

void Engine::Notify_Frame() {
  {
    std::lock_guard lk(mu_);
    if (closed_) return;
  }
  window_.Frame_Ready();
}

void Engine::Hand_Over_Owed() {
  if (frames_.Flush()) Notify_Frame();
}

void Engine::Pause(uint32_t ms) {
  {
    std::lock_guard lk(sink_mu_);
    if (sink_) sink_->Paused(ms);  // the program's clock, however long the wait turns out
  }
  // The picture of the last "Y" stands for the whole pause: it goes to a window that wants it now,
  // and to one that asks during the pause.
  if (frames_.Wanted_And_Owed()) Hand_Over_Owed();
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  // A picture asked for or new breakpoints do not cut the wait short; a request that ends or
  // pauses the run does.
  constexpr Stop_Reasons Cut_Short = Run_Ending | Stop_Reason::Pause | Stop_Reason::Run_To;
  std::unique_lock lk(mu_);
  for (;;) {
    if (Flag_Stop.Take(Stop_Reason::Picture).Has(Stop_Reason::Picture)) {
      lk.unlock();
      Hand_Over_Owed();
      lk.lock();
      continue;
    }
    if (exit_ || Flag_Stop.Pending().Any(Cut_Short)) return;
    if (cv_.wait_until(lk, until) == std::cv_status::timeout) return;
  }
}

bool Engine::Take_Frame(uint32_t* pixels) {
  return frames_.Take(pixels);
}

void Engine::Frame_Shown() {
  if (!frames_.Want()) return;
  {
    std::lock_guard lk(mu_);
    if (idle_ || closed_) return;
    Flag_Stop.Raise(Stop_Reason::Picture);  // neither ends nor pauses the run
  }
  cv_.notify_all();  // a worker inside a "V"
}

bool Engine::Stop_Run() {
  bool withdrawn;
  {
    std::lock_guard lk(mu_);
    withdrawn = idle_ && Flag_Run.load();
    Flag_Run.store(false);
    Flag_Stop.Raise(Stop_Reason::Stop);  // also ends a pause
  }
  cv_.notify_all();  // wakes a pause
  return withdrawn;
}

void Engine::Wait_Idle() {
  std::unique_lock lk(mu_);
  cv_.wait(lk, [&] { return idle_ || closed_; });
}

void Engine::Request_Run(bool paused) {
  {
    std::lock_guard lk(mu_);
    if (closed_) return;
    start_paused_ = paused;
    resume_ = Resume::None;
    Flag_Stop.Clear();
    Flag_Run.store(true);
  }
  cv_.notify_all();
}

void Engine::Request_Pause() {
  {
    std::lock_guard lk(mu_);
    if (paused_ || !Flag_Run.load()) return;
    if (idle_) {  // requested, not yet taken: it starts paused
      start_paused_ = true;
      return;
    }
    // Leaves the step loop before the next step, and cuts a "V" short.
    Flag_Stop.Withdraw(Stop_Reason::Run_To);
    Flag_Stop.Raise(Stop_Reason::Pause);
  }
  cv_.notify_all();
}

void Engine::Request_Continue() {
  {
    std::lock_guard lk(mu_);
    if (!paused_ || !Flag_Run.load()) return;  // a stop already asked for stands
    resume_ = Resume::Continue;
    paused_ = false;  // running from now on, for every reader of State
  }
  cv_.notify_all();
}

void Engine::Request_Step(uint64_t count) {
  {
    std::lock_guard lk(mu_);
    if (!paused_ || !Flag_Run.load() || count == 0) return;
    resume_ = Resume::Step;
    step_count_ = count;
    paused_ = false;
  }
  cv_.notify_all();
}

void Engine::Request_Run_To(uint32_t position) {
  {
    std::lock_guard lk(mu_);
    if (idle_ || !Flag_Run.load()) return;
    run_to_ = position;
    if (paused_) {
      resume_ = Resume::Run_To;
      paused_ = false;
    } else {  // running: it takes the position before its next step
      Flag_Stop.Withdraw(Stop_Reason::Pause);
      Flag_Stop.Raise(Stop_Reason::Run_To);
    }
  }
  cv_.notify_all();
}

void Engine::Set_Data_Breaks(std::vector<Data_Break> breaks) {
  {
    std::lock_guard lk(mu_);
    data_breaks_ = std::move(breaks);
    if (!idle_ && !paused_ && Flag_Run.load()) Flag_Stop.Raise(Stop_Reason::Breakpoints);
  }
  cv_.notify_all();
}

void Engine::Set_Record_History(bool on) {
  std::lock_guard lk(mu_);
  record_history_ = on;
}

void Engine::Set_Profile(bool on) {
  std::lock_guard lk(mu_);
  profile_ = on;
}

void Engine::Request_Step_Back(uint64_t count) {
  {
    std::lock_guard lk(mu_);
    if (!paused_ || !Flag_Run.load() || count == 0 || !recorder_.Has_History()) return;
    resume_ = Resume::Back;
    step_count_ = count;
    paused_ = false;
  }
  cv_.notify_all();
}

void Engine::Request_Reverse_Continue() {
  {
    std::lock_guard lk(mu_);
    if (!paused_ || !Flag_Run.load() || !recorder_.Has_History()) return;
    resume_ = Resume::Reverse;
    paused_ = false;
  }
  cv_.notify_all();
}

std::optional<std::pair<uint64_t, uint64_t>> Engine::History_Reach() const {
  std::lock_guard lk(mu_);
  if (!Readable_Record() || !recorder_.Has_History()) return std::nullopt;
  return std::pair<uint64_t, uint64_t>{recorder_.Reach_From(), recorder_.Frontier()};
}

std::optional<std::vector<Write_Record>> Engine::Writes_Of(uint32_t cell, size_t limit) const {
  std::lock_guard lk(mu_);
  if (!Readable_Record() || !recorder_.Has_History()) return std::nullopt;
  return recorder_.Writes_Of(cell, limit);
}

std::optional<Write_Hit> Engine::Data_Break_Hit() const {
  std::lock_guard lk(mu_);
  if (!Readable_Record()) return std::nullopt;
  return recorder_.Hit();
}

std::optional<std::vector<uint64_t>> Engine::Position_Counts() const {
  std::lock_guard lk(mu_);
  if (!Readable_Record() || !recorder_.Settings().profile) return std::nullopt;
  return recorder_.Position_Counts();
}

std::optional<std::vector<uint64_t>> Engine::Pixel_Counts() const {
  std::lock_guard lk(mu_);
  if (!Readable_Record() || !recorder_.Settings().profile) return std::nullopt;
  return recorder_.Pixel_Counts();
}

void Engine::Set_Breakpoints(std::vector<uint32_t> positions) {
  {
    std::lock_guard lk(mu_);
    breakpoints_ = std::move(positions);
    // A running program takes them at once: it leaves the loop and comes back with them.
    if (!idle_ && !paused_ && Flag_Run.load()) Flag_Stop.Raise(Stop_Reason::Breakpoints);
  }
  cv_.notify_all();
}

Run_Snapshot Engine::Snapshot_Locked() const {
  Run_Snapshot s;
  s.state = idle_ ? Worker_State::Idle : paused_ ? Worker_State::Paused : Worker_State::Running;
  s.runs_finished = runs_;
  s.last = last_;
  s.last_seconds = last_seconds_;
  s.last_at = last_at_;
  s.paused_at = paused_at_;
  s.paused_steps = paused_steps_;
  s.run_requested = Flag_Run.load();
  return s;
}

Run_Snapshot Engine::Snapshot() const {
  std::lock_guard lk(mu_);
  return Snapshot_Locked();
}

Engine::Worker_State Engine::State() const {
  std::lock_guard lk(mu_);
  if (idle_) return Worker_State::Idle;
  return paused_ ? Worker_State::Paused : Worker_State::Running;
}

uint32_t Engine::Paused_At() const {
  std::lock_guard lk(mu_);
  return paused_at_;
}

uint64_t Engine::Paused_Steps() const {
  std::lock_guard lk(mu_);
  return paused_steps_;
}

double Engine::Last_Seconds() const {
  std::lock_guard lk(mu_);
  return last_seconds_;
}

void Engine::Shutdown() {
  {
    std::lock_guard lk(mu_);
    Flag_Run.store(false);
    Flag_Stop.Raise(Stop_Reason::Stop);
    exit_ = true;
    closed_ = true;
  }
  cv_.notify_all();
  Worker.Join();
}

bool Engine::Idle() const {
  std::lock_guard lk(mu_);
  return idle_;
}

uint64_t Engine::Runs_Finished() const {
  std::lock_guard lk(mu_);
  return runs_;
}

Run_Result Engine::Last_Result() const {
  std::lock_guard lk(mu_);
  return last_;
}

}  // namespace kvelta
