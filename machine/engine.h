// The worker that runs programs, the run and stop requests with their handshake, and the hand-over
// of picture routines to the window thread.
//
// The window thread asks for a run with Stop_Run, Wait_Idle, (reset and load), Request_Run. The
// worker hands Paint_Video and Clear_Video to the window thread and blocks until they have run;
// the window thread carries them out from its event loop (after Routine_Posted) and inside
// Wait_Idle, so the two never wait for each other. Shutdown ends the worker at once, whatever it
// is doing, and drops any routine handed over.
//
// The engine knows the window only through Front_End, so tests drive it with a thread of their own.
#pragma once

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "machine/dispatch.h"
#include "machine/host.h"
#include "machine/machine.h"
#include "machine/run_session.h"
#include "machine/step_loop.h"

namespace kvelta {

// The interface the window implements for the engine: its side of the hand-over of routines.
class Front_End {
 public:
  virtual ~Front_End() = default;
  // Called on the worker after it handed over a routine: make the window thread call
  // Engine::Serve_Routine soon (a queued event). Must not block.
  virtual void Routine_Posted() = 0;
  // Carries out a routine; called on the window thread only, by Serve_Routine and Wait_Idle.
  virtual void Execute_Routine(Host_Routine routine) = 0;
  // Called on the worker once a run has ended and the worker is idle again (Last_Result holds how
  // it ended). Must not block.
  virtual void Run_Ended() {}
  // Called on the worker once it has paused (State is Paused; the machine holds the state before
  // the step at Paused_At). Must not block.
  virtual void Run_Paused() {}
};

class Engine;

// The worker thread: a 4 MiB stack, normal priority, body Execute.
class SecondThread {
 public:
  static constexpr size_t Stack_Size = 4u << 20;
  explicit SecondThread(Engine& engine) : engine_(engine) {}
  void Start();
  void Join();
  bool Started() const { return started_; }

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
  void Stop_Run();   // Flag_Run := false, then Flag_Stop := true; cuts a pause short
  void Wait_Idle();  // until the worker is idle, carrying out the routines it hands over
  // Flag_Stop := false, then Flag_Run := true. With paused, the run pauses before its first step.
  void Request_Run(bool paused = false);
  bool Serve_Routine();  // carries out the routine handed over, if any
  void Shutdown();       // ends the worker now; a routine handed over is dropped, never run

  // Run control, from the window thread; each takes effect before the next step (a "V" wait is
  // cut short). A request that does not fit the worker's state is ignored.
  void Request_Pause();                    // running: pause before the next step
  void Request_Continue();                 // paused: run on
  void Request_Step(uint64_t count = 1);   // paused: run `count` steps, then pause again
  void Request_Run_To(uint32_t position);  // paused or running: pause before that position
  // The breakpoints (program positions); the worker pauses before running one. Kept across runs.
  void Set_Breakpoints(std::vector<uint32_t> positions);

  enum class Worker_State { Idle, Running, Paused };
  Worker_State State() const;
  uint32_t Paused_At() const;     // the position of the step about to run, while paused
  uint64_t Paused_Steps() const;  // the steps the run has made so far, while paused

  bool Idle() const;
  uint64_t Runs_Finished() const;  // completed runs, for tests and diagnostics
  Run_Result Last_Result() const;
  double Last_Seconds() const;  // how long the last run ran, its pauses not counted
  bool Run_Requested() const { return Flag_Run.load(); }    // Flag_Run
  bool Stop_Requested() const { return Flag_Stop.load(); }  // Flag_Stop

 private:
  friend class SecondThread;
  void Execute();
  class Controller;
  Run_Result Run_Controlled(double& seconds);
  // The session's breakpoints := the window's, and the run-to position when with_run_to.
  void Apply_Breakpoints(Run_Session& session, bool with_run_to);
  bool Run_And_Wait(Host_Routine routine) override;
  void Pause(uint32_t ms) override;

  // The run request and the stop request. Written under mu_ (so a waiting worker cannot miss a
  // change), read without it: the step loop tests Flag_Stop before every step.
  std::atomic<bool> Flag_Run{false};
  std::atomic<bool> Flag_Stop{false};

  Machine& m_;
  const Dispatch& d_;
  Front_End& window_;
  SecondThread Worker{*this};

  mutable std::mutex mu_;
  std::condition_variable cv_;
  // Guarded by mu_.
  bool idle_ = true;
  bool exit_ = false;     // the worker must end
  bool closed_ = false;   // the window is gone: routines are dropped
  bool pending_ = false;  // a routine was handed over and has not run yet
  Host_Routine routine_ = Host_Routine::Paint_Video;
  uint64_t runs_ = 0;
  Run_Result last_{};
  double last_seconds_ = 0;
  // Run control.
  enum class Command { None, Stop, Pause, Continue, Step, Run_To };
  Command command_ = Command::None;
  uint64_t step_count_ = 0;
  uint32_t run_to_ = 0;
  bool paused_ = false;
  uint32_t paused_at_ = 0;
  uint64_t paused_steps_ = 0;
  bool start_paused_ = false;
  std::vector<uint32_t> breakpoints_;
  bool breakpoints_changed_ = false;
};

}  // namespace kvelta
