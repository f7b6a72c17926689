// A thread standing in for the window thread: an event loop that carries out posted tasks (the
// presses of Run, shutdown) and the routines the worker hands over, as the Qt window does.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "machine/engine.h"
#include "tests/support/bounded.h"

namespace stress {

using kvelta::test::Must_Finish;

class Window_Stand_In : public kvelta::Front_End {
 public:
  explicit Window_Stand_In(kvelta::Machine& m) : m_(m) {}
  ~Window_Stand_In() override { Stop(); }

  void Start(kvelta::Engine& e) {
    engine_ = &e;
    thread_ = std::thread([this] { Loop(); });
  }

  void Stop() {
    {
      std::lock_guard lk(mu_);
      if (stopping_) return;
      stopping_ = true;
    }
    cv_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

  void Post(std::function<void()> task) {
    {
      std::lock_guard lk(mu_);
      if (stopping_) return;
      tasks_.push_back(std::move(task));
    }
    cv_.notify_all();
  }

  // Runs fn on the loop thread and waits for it, at most `limit`.
  template <typename Fn>
  auto Call(Fn fn, const std::string& what,
            std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    using R = decltype(fn());
    auto task = std::make_shared<std::packaged_task<R()>>(std::move(fn));
    std::future<R> f = task->get_future();
    Post([task] { (*task)(); });
    return Must_Finish(f, limit, what);
  }

  // The worker's hand-over: queue a call of Serve_Routine, as a queued window event would.
  void Routine_Posted() override {
    Post([this] { engine_->Serve_Routine(); });
  }

  void Execute_Routine(kvelta::Host_Routine r) override {
    if (r == kvelta::Host_Routine::Clear_Video) {
      m_.Clear_Video();
      ++clears;
      return;
    }
    ++paints;
    if (on_paint) on_paint();
  }

  // Touched on the loop thread only.
  uint64_t paints = 0;
  uint64_t clears = 0;
  std::function<void()> on_paint;

 private:
  void Loop() {
    for (;;) {
      std::function<void()> task;
      {
        std::unique_lock lk(mu_);
        cv_.wait(lk, [&] { return stopping_ || !tasks_.empty(); });
        if (tasks_.empty()) return;  // stopping, queue drained
        task = std::move(tasks_.front());
        tasks_.pop_front();
      }
      task();
    }
  }

  kvelta::Machine& m_;
  kvelta::Engine* engine_ = nullptr;
  std::thread thread_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> tasks_;
  bool stopping_ = false;
};

}  // namespace stress
