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
    const Run_Result r = Run_Program(m_, d_, Flag_Stop, *this);
    bool closed;
    {
      std::lock_guard lk(mu_);
      Flag_Stop.store(false);
      Flag_Run.store(false);
      last_ = r;
      ++runs_;
      idle_ = true;
      closed = closed_;
    }
    cv_.notify_all();
    if (!closed) window_.Run_Ended();
  }
}

bool Engine::Run_And_Wait(Host_Routine routine) {
  {
    std::unique_lock lk(mu_);
    if (closed_) return false;
    routine_ = routine;
    pending_ = true;
  }
  cv_.notify_all();  // a window thread inside Wait_Idle
  window_.Routine_Posted();
  std::unique_lock lk(mu_);
  cv_.wait(lk, [&] { return !pending_ || closed_; });
  return !closed_;
}

void Engine::Pause(uint32_t ms) {
  std::unique_lock lk(mu_);
  cv_.wait_for(lk, std::chrono::milliseconds(ms), [&] { return exit_ || Flag_Stop.load(); });
}

bool Engine::Serve_Routine() {
  Host_Routine routine;
  {
    std::lock_guard lk(mu_);
    if (!pending_ || closed_) return false;
    routine = routine_;
  }
  // The worker is blocked until pending_ clears, so the routine sees a still machine. It is
  // released even when the routine fails, so a failed paint never leaves it waiting for ever.
  struct Release {
    Engine& e;
    ~Release() {
      {
        std::lock_guard lk(e.mu_);
        e.pending_ = false;
      }
      e.cv_.notify_all();
    }
  } release{*this};
  window_.Execute_Routine(routine);
  return true;
}

void Engine::Stop_Run() {
  {
    std::lock_guard lk(mu_);
    Flag_Run.store(false);
    Flag_Stop.store(true);
  }
  cv_.notify_all();  // wakes a pause
}

void Engine::Wait_Idle() {
  std::unique_lock lk(mu_);
  for (;;) {
    if (idle_ || closed_) return;
    if (pending_) {
      lk.unlock();
      Serve_Routine();
      lk.lock();
      continue;
    }
    cv_.wait(lk);
  }
}

void Engine::Request_Run() {
  {
    std::lock_guard lk(mu_);
    if (closed_) return;
    Flag_Stop.store(false);
    Flag_Run.store(true);
  }
  cv_.notify_all();
}

void Engine::Shutdown() {
  {
    std::lock_guard lk(mu_);
    Flag_Run.store(false);
    Flag_Stop.store(true);
    exit_ = true;
    closed_ = true;
    pending_ = false;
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
