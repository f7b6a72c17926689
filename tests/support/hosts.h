// Hosts of a run for tests, benchmarks and fuzzers: one that ignores every routine, and one that
// carries them out at once and records them.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "machine/host.h"
#include "machine/machine.h"

namespace kvelta::test {

struct Null_Host final : Host {
  void Run_Routine(Host_Routine) override {}
  void Pause(uint32_t) override {}
};

struct Host_Event {
  enum Kind { Paint, Clear, Pause } kind = Paint;
  uint32_t ms = 0;
  bool operator==(const Host_Event&) const = default;
};

std::string Describe(const std::vector<Host_Event>& events);

// Carries out every routine at once and records the calls in order. Clearing the screen is
// delegated to `clear` (the machine's own Clear_Video); `on_paint` lets a test look at the memory
// while the run is held by a paint.
class Recording_Host : public Host {
 public:
  explicit Recording_Host(std::function<void()> clear) : clear_(std::move(clear)) {}
  explicit Recording_Host(Machine& m) : clear_([&m] { m.Clear_Video(); }) {}

  void Run_Routine(Host_Routine routine) override {
    if (routine == Host_Routine::Clear_Video) {
      events.push_back({Host_Event::Clear});
      clear_();
    } else {
      events.push_back({Host_Event::Paint});
      if (on_paint) on_paint();
    }
  }
  void Pause(uint32_t ms) override { events.push_back({Host_Event::Pause, ms}); }

  int Count(Host_Event::Kind kind) const {
    int n = 0;
    for (const Host_Event& e : events) n += e.kind == kind;
    return n;
  }
  std::vector<uint32_t> Pauses() const {
    std::vector<uint32_t> out;
    for (const Host_Event& e : events)
      if (e.kind == Host_Event::Pause) out.push_back(e.ms);
    return out;
  }

  std::vector<Host_Event> events;
  std::function<void()> on_paint;

 private:
  std::function<void()> clear_;
};

}  // namespace kvelta::test
