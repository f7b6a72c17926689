// The worker that runs programs, the run and stop requests with their handshake, and the hand-over
// of picture routines to the window thread.
//
// The window thread asks for a run with Stop_Run, Wait_Idle, (reset and load), Request_Run. The
// worker hands Paint_Video and Clear_Video to the window thread and blocks until they have run;
// the window thread carries them out from its event loop (after Routine_Posted) and inside
// Wait_Idle, so the two never wait for each other. Shutdown ends the worker at once, whatever it
// is doing, and drops any routine handed over.
#pragma once

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "machine/dispatch.h"
#include "machine/machine.h"
#include "machine/step_loop.h"

namespace kvelta {

// The window's side of the hand-over.
class Window_Thread {
 public:
  virtual ~Window_Thread() = default;
  // Called on the worker after it handed over a routine: make the window thread call
  // Engine::Serve_Routine soon (a queued event). Must not block.
  virtual void Routine_Posted() = 0;
  // Carries out a routine; called on the window thread only, by Serve_Routine and Wait_Idle.
  virtual void Execute_Routine(Host_Routine routine) = 0;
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
  Engine(Machine& m, const Dispatch& d, Window_Thread& window);
  ~Engine();  // Shutdown
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  void Start();

  // Window thread.
  void Stop_Run();       // Flag_Run := false, then Flag_Stop := true; cuts a pause short
  void Wait_Idle();      // until the worker is idle, carrying out the routines it hands over
  void Request_Run();    // Flag_Stop := false, then Flag_Run := true
  bool Serve_Routine();  // carries out the routine handed over, if any
  void Shutdown();       // ends the worker now; a routine handed over is dropped, never run

  bool Idle() const;
  uint64_t Runs_Finished() const;  // completed runs, for tests and diagnostics
  Run_Result Last_Result() const;

  std::atomic<bool> Flag_Run{false};
  std::atomic<bool> Flag_Stop{false};

 private:
  friend class SecondThread;
  void Execute();
  bool Run_And_Wait(Host_Routine routine) override;
  void Pause(uint32_t ms) override;

  Machine& m_;
  const Dispatch& d_;
  Window_Thread& window_;
  SecondThread Worker{*this};

  mutable std::mutex mu_;
  std::condition_variable cv_;
  bool idle_ = true;
  bool exit_ = false;    // the worker must end
  bool closed_ = false;  // the window is gone: routines are dropped
  bool pending_ = false;
  Host_Routine routine_ = Host_Routine::Paint_Video;
  uint64_t runs_ = 0;
  Run_Result last_{};
};

}  // namespace kvelta
