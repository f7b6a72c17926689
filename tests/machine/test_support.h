// Shared pieces of the machine tests: zone addresses, a host that records what a run asks of the
// window, and a helper that runs program text the way Run does.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "machine/command_table.h"
#include "machine/dispatch.h"
#include "machine/machine.h"
#include "machine/step_loop.h"
#include "program_text/run_prep.h"

namespace kvelta::test {

// First cells of the zones, written out so that a wrong zone table cannot hide behind itself.
constexpr uint32_t User = 0;
constexpr uint32_t Cycles = 5898240;
constexpr uint32_t Video = 5898550;
constexpr uint32_t Sys = 6205750;
constexpr uint32_t Code = 6205850;
constexpr uint32_t User_Last = Cycles - 1;
constexpr uint32_t Video_Last = Sys - 1;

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

  bool Run_And_Wait(Host_Routine routine) override {
    if (routine == Host_Routine::Clear_Video) {
      events.push_back({Host_Event::Clear});
      clear_();
    } else {
      events.push_back({Host_Event::Paint});
      if (on_paint) on_paint();
    }
    return true;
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

struct Run_Setup {
  int32_t mouse_x = 0;
  int32_t mouse_y = 0;
  uint64_t max_steps = 1'000'000;
};

// Run's filter and reset, then the step loop (no end-of-run paint).
inline Run_Result Run_Text(Machine& m, std::string_view text, Host& host, const Run_Setup& s = {},
                           const Command_Table& table = Standard_Table(),
                           const Dispatch& d = Standard_Dispatch()) {
  std::vector<uint32_t> buf;
  Filter_Text(text, Comment_Char(table), buf);
  Reset_And_Load(m, std::move(buf));
  m.MouseX = s.mouse_x;
  m.MouseY = s.mouse_y;
  std::atomic<bool> stop{false};
  return Run_Steps(m, d, stop, host, s.max_steps);
}

// A parameterised suite whose cases share one machine; every case resets it as Run does.
template <typename Case>
class Machine_Cases : public ::testing::TestWithParam<Case> {
 protected:
  static void SetUpTestSuite() { m_ = new Machine; }
  static void TearDownTestSuite() {
    delete m_;
    m_ = nullptr;
  }
  static inline Machine* m_ = nullptr;
};

// The standard table with the characters of some identifiers replaced.
Command_Table Table_With(
    std::initializer_list<std::pair<std::string_view, std::string_view>> changes);


}  // namespace kvelta::test
