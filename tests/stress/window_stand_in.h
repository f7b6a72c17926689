// A thread standing in for the window thread: an event loop that carries out posted tasks (the
// presses of Run, shutdown) and takes the pictures the worker hands over, as the Qt window does.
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
#include <vector>

#include "machine/engine.h"
#include "tests/support/bounded.h"

namespace stress {

using kvelta::test::Must_Finish;

class Window_Stand_In : public kvelta::Front_End {
 public:
  Window_Stand_In() = default;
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

  // The worker's notice: take the picture on the loop thread, as a queued window event would,
  // and ask for the next.
  void Frame_Ready() override {
    Post([this] {
      if (!engine_->Take_Frame(picture.data())) return;
      ++paints;
      if (on_paint) on_paint();
      engine_->Frame_Shown();
    });
  }

  // Touched on the loop thread only.
  std::vector<uint32_t> picture = std::vector<uint32_t>(kvelta::Video_Cells);  // the last taken
  uint64_t paints = 0;                                                         // pictures taken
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

  kvelta::Engine* engine_ = nullptr;
  std::thread thread_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> tasks_;
  bool stopping_ = false;
};

}  // namespace stress
