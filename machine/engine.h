// The worker that runs programs, the run and stop requests with their handshake, and the hand-over
// of pictures to the window thread.
//
// The window thread asks for a run with Stop_Run, Wait_Idle, (reset and load), Request_Run. The
// worker never waits for the window: it clears the video zone itself and hands pictures over
// through a mailbox (Frames) that the window reads at its own pace, after Frame_Ready, asking for
// the next picture with Frame_Shown once it has shown one. Shutdown ends the worker at once,
// whatever it is doing.
//
// The engine knows the window only through Front_End, so tests drive it with a thread of their own.
#pragma once

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "machine/dispatch.h"
#include "machine/frames.h"
#include "machine/host.h"
#include "machine/machine.h"
#include "machine/picture_sink.h"
#include "machine/recorder.h"
#include "machine/run_session.h"
#include "machine/step_loop.h"
#include "machine/stop_request.h"

namespace kvelta {

enum class Worker_State { Idle, Running, Paused };

// The worker's state read once under the engine's lock, so that what a reader shows is one
// consistent moment: a notice carries the one taken when it was sent, and Engine::Snapshot
// takes one on demand.
struct Run_Snapshot {
  Worker_State state = Worker_State::Idle;
  uint64_t runs_finished = 0;  // completed runs; the number of the last one
  Run_Result last{};           // how the last completed run ended, and its steps
  double last_seconds = 0;     // how long it ran, its pauses not counted
  uint32_t last_at = 0;        // pointer_Code when it ended: where a cycle or a stop left it
  uint32_t paused_at = 0;      // while paused: the position of the step about to run
  uint64_t paused_steps = 0;   // while paused: the steps the run has made so far
  bool run_requested = false;  // a run is asked for or under way (Flag_Run)
};

// The interface the window implements for the engine: the notices of the worker.
class Front_End {
 public:
  virtual ~Front_End() = default;
  // Called on the worker when a picture waits in the mailbox: make the window thread call
  // Engine::Take_Frame soon (a queued event). Not called again until the window has taken it.
  // Must not block.
  virtual void Frame_Ready() = 0;
  // Called on the worker once a run has ended and the worker is idle again. `ended` is the state
  // as it ended: its runs_finished is this run's number, so a notice read after a newer run has
  // ended too is stale. Must not block.
  virtual void Run_Ended(const Run_Snapshot& /*ended*/) {}
  // Called on the worker once it has paused; the machine holds the state before the step at
  // `paused.paused_at`. Must not block.
  virtual void Run_Paused(const Run_Snapshot& /*paused*/) {}
};

class Engine;

// The worker thread: a 4 MiB stack, normal priority, body Execute.
class SecondThread {
 public:
  static constexpr size_t Stack_Size = 4u << 20;
  explicit SecondThread(Engine& engine) : engine_(engine) {}
  void Start();
  void Join();

 private:
  void Execute();
  static void* Entry(void* self);
  Engine& engine_;
  pthread_t thread_{};
  bool started_ = false;
};

class Engine : private Host {
 public:
  Engine(Machine& m, const Dispatch& d, Front_End& window);
  ~Engine();  // Shutdown
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  void Start();

  // Window thread.
  // Withdraws the run request, then raises the stop request to end the run; ends a debugger's
  // pause and cuts a "V" short. True when it withdrew a run request the worker had not taken
  // yet: no notice of a run's end will follow.
  bool Stop_Run();
  void Wait_Idle();  // until the worker is idle
  // Lowers the stop request, dropping every reason, then raises the run request. With paused,
  // the run pauses before its first step.
  void Request_Run(bool paused = false);
  void Shutdown();  // ends the worker now

  // Pictures. The waiting one into `pixels` (640 x 480, bytes R, G, B, FF); false if none. The
  // mailbox holds at most one, the newest; the end-of-run picture always comes through it.
  bool Take_Frame(uint32_t* pixels);
  // The window has shown the picture it took and can show another: the next "Y" is captured,
  // and a picture owed since an earlier "Y" is handed over at once.
  void Frame_Shown();

  // Run control, from the window thread; each takes effect before the next step (a pause, a
  // stop and a run-to cut a "V" wait short). A request that does not fit the worker's state is
  // ignored; of a pause and a run-to asked while running, the later one counts.
  void Request_Pause();                    // running: pause before the next step
  void Request_Continue();                 // paused: run on
  void Request_Step(uint64_t count = 1);   // paused: run `count` steps, then pause again
  void Request_Run_To(uint32_t position);  // paused or running: pause before that position
  // The breakpoints (program positions); the worker pauses before running one. Kept across runs;
  // a running program takes them before its next step, but a "V" wait goes on.
  void Set_Breakpoints(std::vector<uint32_t> positions);
  // Data breakpoints: the worker pauses after a step that changes one of their cells. Taken as
  // the breakpoints are; a run that was not recorded is recorded from then on.
  void Set_Data_Breaks(std::vector<Data_Break> breaks);

  // History. A run is recorded when History is on, when it starts paused (Step, Run to Cursor),
  // or when breakpoints or data breakpoints are set as it starts. The history reaches at least
  // 10 million steps back, within 256 MB.
  void Set_Record_History(bool on);
  void Set_Profile(bool on);  // the next runs count steps by position and writes by pixel
  // Paused: back `count` steps (as far as the history reaches), or back to the latest state
  // before this one at which the run stops at a breakpoint, or else to the history's start. The
  // worker pauses again there and tells the window as after a step.
  void Request_Step_Back(uint64_t count = 1);
  void Request_Reverse_Continue();
  // While paused or idle, from the last run's record (nothing while it runs or without one):
  // the steps the history reaches (from, to); the last changes of a cell, latest first; the
  // hit of the data breakpoint that paused the run; the profile's counts.
  std::optional<std::pair<uint64_t, uint64_t>> History_Reach() const;
  std::optional<std::vector<Write_Record>> Writes_Of(uint32_t cell, size_t limit) const;
  std::optional<Write_Hit> Data_Break_Hit() const;
  std::optional<std::vector<uint64_t>> Position_Counts() const;
  std::optional<std::vector<uint64_t>> Pixel_Counts() const;
  // Every paint and "V" from now on also goes to `sink`, on the worker (nullptr: to none). Once it
  // returns, the worker no longer uses the sink set before.
  void Set_Picture_Sink(Picture_Sink* sink);

  using Worker_State = kvelta::Worker_State;
  Run_Snapshot Snapshot() const;  // one consistent read of the state below
  Worker_State State() const;
  uint32_t Paused_At() const;     // the position of the step about to run, while paused
  uint64_t Paused_Steps() const;  // the steps the run has made so far, while paused

  bool Idle() const;
  uint64_t Runs_Finished() const;  // completed runs; the number of the last one
  Run_Result Last_Result() const;
  double Last_Seconds() const;  // how long the last run ran, its pauses not counted
  bool Run_Requested() const { return Flag_Run.load(); }      // Flag_Run
  bool Stop_Requested() const { return Flag_Stop.Raised(); }  // Flag_Stop, for any reason

 private:
  friend class SecondThread;
  void Execute();
  class Controller;
  Run_Result Run_Controlled(double& seconds);
  // Sets the session's breakpoints to the window's, plus the run-to position when with_run_to.
  void Apply_Breakpoints(Run_Session& session, bool with_run_to);
  void Run_Routine(Host_Routine routine) override;
  void Pause(uint32_t ms) override;
  uint32_t Video_Report_Bound() override { return frames_.Report_Bound(); }
  void Video_Write(uint32_t cell, uint32_t old) override { frames_.Before_Write(cell, old); }
  void Hand_Over_Owed();  // worker: the owed picture into the mailbox, the window told
  void Notify_Frame();    // worker: Frame_Ready, unless the window is gone
  Run_Snapshot Snapshot_Locked() const;  // under mu_

  // The run request, and the stop request with the reasons it was raised for. Written under mu_
  // (so a waiting worker cannot miss a change), read without it: the step loop tests Flag_Stop
  // before every step, and the worker takes its reasons when the loop has left.
  std::atomic<bool> Flag_Run{false};
  Stop_Request Flag_Stop;

  Machine& m_;
  const Dispatch& d_;
  Front_End& window_;
  SecondThread Worker{*this};
  Frames frames_;

  mutable std::mutex mu_;
  std::condition_variable cv_;
  // Watched by mu_.
  bool idle_ = true;
  bool exit_ = false;    // the worker must end
  bool closed_ = false;  // the window is gone: no more notices
  uint64_t runs_ = 0;
  Run_Result last_{};
  double last_seconds_ = 0;
  uint32_t last_at_ = 0;
  // Run control. What a running program is asked comes through Flag_Stop's reasons; what a
  // paused one is asked, through resume_.
  enum class Resume { None, Continue, Step, Run_To, Back, Reverse };
  Resume resume_ = Resume::None;
  uint64_t step_count_ = 0;
  uint32_t run_to_ = 0;
  bool paused_ = false;
  uint32_t paused_at_ = 0;
  uint64_t paused_steps_ = 0;
  bool start_paused_ = false;
  std::vector<uint32_t> breakpoints_;
  std::vector<Data_Break> data_breaks_;
  bool record_history_ = false;
  bool profile_ = false;
  // The run's record, touched by the worker only while a run goes on and not paused, and read
  // by the window under mu_ otherwise. `recorded_` says whether the last run had one.
  Recorder recorder_{Recorder::Options{}};
  bool recorded_ = false;
  bool Readable_Record() const { return recorded_ && (idle_ || paused_); }  // under mu_
  // Held by the worker while it hands the sink a paint or a pause.
  std::mutex sink_mu_;
  Picture_Sink* sink_ = nullptr;
};

}  // namespace kvelta
