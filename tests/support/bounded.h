// Bounded waits for tests of threads. A wait that runs out means a deadlock, and a deadlocked test
// cannot be unwound, so the process ends with the reason instead of hanging the suite.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <string>
#include <thread>

namespace kvelta::test {

[[noreturn]] inline void Deadlock(const std::string& what, std::chrono::milliseconds limit) {
  std::fprintf(stderr, "DEADLOCK: %s did not finish within %lld ms\n", what.c_str(),
               static_cast<long long>(limit.count()));
  std::fflush(stderr);
  std::abort();
}

// The value of a future that must be ready within `limit`.
template <typename T>
T Must_Finish(std::future<T>& f, std::chrono::milliseconds limit, const std::string& what) {
  if (f.wait_for(limit) != std::future_status::ready) Deadlock(what, limit);
  return f.get();
}

// Runs fn on a helper thread and returns once it has returned, which must be within `limit`.
inline void Within(const std::string& what, const std::function<void()>& fn,
                   std::chrono::milliseconds limit = std::chrono::seconds(30)) {
  std::promise<void> done;
  std::future<void> f = done.get_future();
  std::thread t([&] {
    fn();
    done.set_value();
  });
  if (f.wait_for(limit) != std::future_status::ready) Deadlock(what, limit);
  t.join();
}

}  // namespace kvelta::test
