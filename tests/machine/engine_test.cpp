// The worker engine: the run and stop requests, the pictures the worker captures and hands over
// through the mailbox to the window thread (here the test's own thread, which takes them),
// pauses cut short, run control and shutdown. Every wait is bounded.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "machine/engine.h"
#include "test_support.h"
#include "tests/support/bounded.h"
#include "tests/support/filtered.h"

namespace kvelta::test {
namespace {

using namespace std::chrono_literals;
constexpr auto Limit = 30s;

// The window's side: takes every picture the worker hands over and at once asks for the next, and
// notes the thread that told it.
class Test_Window : public Front_End {
 public:
  void Run_Ended(const Run_Snapshot& ended) override {
    std::lock_guard lk(mu_);
    notices_.push_back(ended);
  }
  void Run_Paused(const Run_Snapshot& paused) override {
    std::lock_guard lk(mu_);
    notices_.push_back(paused);
  }
  std::vector<Run_Snapshot> Notices() const {
    std::lock_guard lk(mu_);
    return notices_;
  }
  void Frame_Ready() override {
    std::lock_guard lk(mu_);
    ++ready_;
    worker_ = std::this_thread::get_id();
    if (stack_size_ == 0) {
      pthread_attr_t attr;
      if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        pthread_attr_getstacksize(&attr, &stack_size_);
        pthread_attr_destroy(&attr);
      }
      sched_param sp{};
      pthread_getschedparam(pthread_self(), &policy_, &sp);
    }
  }

  // Takes the waiting picture, if any, notes its first two pixels and wants the next.
  bool Take(Engine& e) {
    if (!e.Take_Frame(pixels_.data())) return false;
    {
      std::lock_guard lk(mu_);
      taken_.push_back({pixels_[0], pixels_[1]});
    }
    e.Frame_Shown();
    return true;
  }

  int Ready() const {
    std::lock_guard lk(mu_);
    return ready_;
  }
  int Paints() const {  // pictures taken
    std::lock_guard lk(mu_);
    return static_cast<int>(taken_.size());
  }
  // Pixel 0 (or 1) of every picture taken, without its opaque top byte.
  std::vector<uint32_t> Pixels(int which) const {
    std::lock_guard lk(mu_);
    std::vector<uint32_t> out;
    for (const auto& p : taken_) out.push_back(p[which] & 0xFFFFFFu);
    return out;
  }
  size_t Stack_Size() const {
    std::lock_guard lk(mu_);
    return stack_size_;
  }
  int Policy() const {
    std::lock_guard lk(mu_);
    return policy_;
  }
  bool Told_On_Another_Thread() const {
    std::lock_guard lk(mu_);
    return ready_ > 0 && worker_ != std::this_thread::get_id();
  }

 private:
  mutable std::mutex mu_;
  int ready_ = 0;
  std::vector<std::array<uint32_t, 2>> taken_;
  std::vector<uint32_t> pixels_ = std::vector<uint32_t>(Video_Cells);
  std::thread::id worker_;
  size_t stack_size_ = 0;
  int policy_ = -1;
  std::vector<Run_Snapshot> notices_;
};

// Takes the pictures on this thread until `done` holds or the limit passes.
bool Serve_Until(Engine& e, Test_Window& w, const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + Limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    if (!w.Take(e)) std::this_thread::sleep_for(1ms);
  }
  w.Take(e);  // the end-of-run picture, handed over before the worker went idle
  return true;
}

// Waits without taking the pictures the worker hands over.
bool Wait_For(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + Limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// Never ends: every return to the start rewrites the counter to 0 before the END counts it up.
const char* Endless = "Z1 1x 0x 0x 0x 5x Z0 S";
const char* Endless_Painting = "Z1 1x 0x 0x 0x 5x Z0 Y S";
// Pauses 4294967295 ms at position 14, then would add 1 to cell 0.
const char* Longest_Pause = "Z3 ggggggggg j Z0 V i";
constexpr uint32_t Pause_Position = 14;

class Engine_Test : public ::testing::Test {
 protected:
  void SetUp() override { e_->Start(); }
  void TearDown() override {
    Within("Shutdown", [&] { e_->Shutdown(); });
    e_.reset();
  }

  void Load(std::string_view text) { Filter_And_Load(m_, text, ';'); }
  bool Run_Ended() { return !e_->Run_Requested() && e_->Idle(); }
  // Run's handshake: stop, wait for an idle worker, reset and load, raise the run request.
  void Run(std::string_view text) {
    e_->Stop_Run();
    Within("Wait_Idle", [&] { e_->Wait_Idle(); });
    Load(text);
    e_->Request_Run();
    ASSERT_TRUE(Serve_Until(*e_, w_, [&] { return Run_Ended(); })) << text;
  }
  void Expect_Flags_Clear_And_Idle() {
    EXPECT_FALSE(e_->Run_Requested());
    EXPECT_FALSE(e_->Stop_Requested());
    EXPECT_TRUE(e_->Idle());
  }

  Machine m_;
  Test_Window w_;
  std::unique_ptr<Engine> e_ = std::make_unique<Engine>(m_, Standard_Dispatch(), w_);
};

TEST_F(Engine_Test, RunsAProgramPlacedInCodeAr) {
  m_.Code_Ar = {'x', 'n', 't', 'g'};
  e_->Request_Run();
  ASSERT_TRUE(Serve_Until(*e_, w_, [&] { return Run_Ended(); }));
  EXPECT_EQ(m_.pointer_RAM, 1u);
  EXPECT_EQ(m_.pointer_Code, 4u);
  EXPECT_EQ(m_.Code_Len, 4u);
  EXPECT_EQ(m_.Ar[Sys], 0u);      // the pointer when the last step began
  EXPECT_EQ(m_.Ar[Sys + 1], 3u);  // the last step's position
  EXPECT_EQ(w_.Paints(), 1);      // once, at the end
  EXPECT_TRUE(w_.Told_On_Another_Thread());
  EXPECT_EQ(e_->Runs_Finished(), 1u);
  EXPECT_EQ(e_->Last_Result().end, Run_End::Finished);
  EXPECT_EQ(e_->Last_Result().steps, 4u);
  Expect_Flags_Clear_And_Idle();
}

TEST_F(Engine_Test, EmptyProgramStillPaintsAtTheEnd) {
  e_->Request_Run();
  ASSERT_TRUE(Serve_Until(*e_, w_, [&] { return Run_Ended(); }));
  EXPECT_EQ(e_->Last_Result().end, Run_End::Finished);
  EXPECT_EQ(e_->Last_Result().steps, 0u);
  EXPECT_EQ(w_.Paints(), 1);
  Expect_Flags_Clear_And_Idle();
}

TEST_F(Engine_Test, PicturesAreTheVideoZoneAtAYOrAtTheEndInOrder) {
  Run("Z2 i Y i Y i");
  // Some pictures may have been replaced before they were taken, never the last one.
  const std::vector<uint32_t> seen = w_.Pixels(0);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(), 3u);
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end());
  EXPECT_GE(seen.front(), 1u);
  Expect_Flags_Clear_And_Idle();
}

// A picture sink hears every paint, whether or not the window took the picture, and every "V"
// with its length; once it is taken away, nothing more.
TEST_F(Engine_Test, PictureSinkHearsEveryPaintAndPause) {
  struct Sink final : Picture_Sink {
    void Painted(const uint32_t* video) override { firsts.push_back(video[0]); }
    void Paused(uint32_t ms) override { pauses.push_back(ms); }
    std::vector<uint32_t> firsts, pauses;
  } sink;
  e_->Set_Picture_Sink(&sink);
  // System variable 9 is the pause: 2 ms, then 3 ms.
  Run("Z3 ggggggggg 2x Z2 i Y V Y i Z3 ggggggggg 3x V Z2 Y");
  EXPECT_EQ(sink.firsts, (std::vector<uint32_t>{1, 1, 2, 2}));  // three "Y" and the end
  EXPECT_EQ(sink.pauses, (std::vector<uint32_t>{2, 3}));
  e_->Set_Picture_Sink(nullptr);
  Run("Z2 Y");
  EXPECT_EQ(sink.firsts.size(), 4u);
}

TEST_F(Engine_Test, ClearVideoClearsTheZoneOnTheWorker) {
  Run("Z2 i y Z2 g i");
  EXPECT_EQ(m_.Ar[Video], 0u);
  EXPECT_EQ(m_.Ar[Video + 1], 1u);
  EXPECT_EQ(w_.Pixels(0).back(), 0u);
  EXPECT_EQ(w_.Pixels(1).back(), 1u);
}

TEST_F(Engine_Test, StopDuringAnEndlessPaintingRunShowsTheZoneAsItEnded) {
  Load("Z1 1x 0x 0x 0x 5x Z2 i Y S");  // endless: pixel 0 counts the passes, each pass paints
  e_->Request_Run();
  ASSERT_TRUE(Serve_Until(*e_, w_, [&] { return Load_Cell(m_.Ar[Video]) > 1000; }));
  e_->Stop_Run();
  ASSERT_TRUE(Serve_Until(*e_, w_, [&] { return Run_Ended(); }));
  EXPECT_EQ(e_->Last_Result().end, Run_End::Stopped);
  EXPECT_EQ(w_.Pixels(0).back(), m_.Ar[Video]);
  Expect_Flags_Clear_And_Idle();
}

TEST_F(Engine_Test, AWindowThatTakesNoPictureNeverHoldsTheWorker) {
  // 65536 passes that each paint, with nobody taking the pictures.
  Load("Z1 1x 0x 0x 0x 10000x Z2 s i Y S");
  e_->Request_Run();
  ASSERT_TRUE(Wait_For([&] { return Run_Ended(); }));
  EXPECT_EQ(e_->Last_Result().end, Run_End::Finished);
  EXPECT_EQ(w_.Ready(), 1);  // told once; the newest picture replaced the older ones
  ASSERT_TRUE(w_.Take(*e_));
  EXPECT_EQ(w_.Pixels(0).back(), 0x10000u);
  EXPECT_FALSE(w_.Take(*e_));
}

TEST_F(Engine_Test, RunRequestedDuringARunIsNeverLost) {
  Load(Endless);
  e_->Request_Run();
  ASSERT_TRUE(Wait_For([&] { return Load_Cell(m_.Ar[Cycles + 4]) == 5 && !e_->Idle(); }));
  Run("g i");
  EXPECT_EQ(e_->Runs_Finished(), 2u);
  EXPECT_EQ(e_->Last_Result().end, Run_End::Finished);
  EXPECT_EQ(e_->Last_Result().steps, 2u);
  EXPECT_EQ(m_.pointer_RAM, 1u);
  EXPECT_EQ(m_.Ar[1], 1u);
  EXPECT_EQ(m_.Ar[Cycles], 0u);  // the old run's cells are gone
  EXPECT_EQ(m_.Ar[Cycles + 4], 0u);
  EXPECT_EQ(w_.Pixels(0).back(), 0u);  // the new run's end
  Expect_Flags_Clear_And_Idle();
}

TEST_F(Engine_Test, RunPressedTwiceInQuickSuccession) {
  for (int i = 0; i < 8; ++i) {
    const uint64_t before = e_->Runs_Finished();
    Load(Endless);
    e_->Request_Run();
    Run("gg i");  // withdraws the first request or stops its run
    const uint64_t runs = e_->Runs_Finished() - before;
    EXPECT_GE(runs, 1u);
    EXPECT_LE(runs, 2u);
    EXPECT_EQ(e_->Last_Result().end, Run_End::Finished);
    EXPECT_EQ(m_.pointer_RAM, 2u);
    EXPECT_EQ(m_.Ar[2], 1u);
    EXPECT_EQ(m_.Ar[Cycles + 4], 0u);
    Expect_Flags_Clear_And_Idle();
  }
}

TEST_F(Engine_Test, WaitIdleDuringAnEndlessPaintingRunNeedsNoWindow) {
  Load(Endless_Painting);
  e_->Request_Run();
  ASSERT_TRUE(Wait_For([&] { return w_.Ready() >= 1; }));
  e_->Stop_Run();
  Within("Wait_Idle", [&] { e_->Wait_Idle(); });
  EXPECT_EQ(e_->Last_Result().end, Run_End::Stopped);
  Expect_Flags_Clear_And_Idle();
  Run("i");
  EXPECT_EQ(m_.Ar[0], 1u);
}

TEST_F(Engine_Test, CycleWithoutEndStopsTheRunAndTheNextRunWorks) {
  Run("i s i");
  EXPECT_EQ(e_->Last_Result().end, Run_End::Stopped);
  EXPECT_EQ(e_->Last_Result().steps, 2u);
  EXPECT_EQ(m_.Ar[0], 1u);
  EXPECT_EQ(w_.Paints(), 1);
  Expect_Flags_Clear_And_Idle();
  Run("g");
  EXPECT_EQ(e_->Last_Result().end, Run_End::Finished);
  EXPECT_EQ(m_.pointer_RAM, 1u);
}

TEST_F(Engine_Test, LongestPauseIsCutShortByAStopRequest) {
  Load(Longest_Pause);
  e_->Request_Run();
  ASSERT_TRUE(Wait_For([&] { return Load_Cell(m_.Ar[Sys + 1]) == Pause_Position; }));
  EXPECT_EQ(Load_Cell(m_.Ar[Sys + 9]), 4294967295u);
  std::this_thread::sleep_for(20ms);  // most likely inside the pause by now; either way it must end
  e_->Stop_Run();
  ASSERT_TRUE(Serve_Until(*e_, w_, [&] { return Run_Ended(); }));
  EXPECT_EQ(e_->Last_Result().end, Run_End::Stopped);
  EXPECT_EQ(m_.pointer_Code, Pause_Position + 1);
  EXPECT_EQ(m_.Ar[0], 0u);  // the character after the pause never ran
  EXPECT_EQ(w_.Paints(), 1);
  Expect_Flags_Clear_And_Idle();
}

TEST_F(Engine_Test, LongestPauseIsCutShortByShutdown) {
  Load(Longest_Pause);
  e_->Request_Run();
  ASSERT_TRUE(Wait_For([&] { return Load_Cell(m_.Ar[Sys + 1]) == Pause_Position; }));
  std::this_thread::sleep_for(20ms);
  Within("Shutdown", [&] { e_->Shutdown(); });
  EXPECT_EQ(e_->Last_Result().end, Run_End::Stopped);
  EXPECT_EQ(m_.Ar[0], 0u);
  EXPECT_EQ(w_.Ready(), 0);  // a window that is gone hears nothing more
}

TEST_F(Engine_Test, ShutdownDuringAnEndlessPaintingRunTellsTheWindowNothingMore) {
  Load(Endless_Painting);
  e_->Request_Run();
  ASSERT_TRUE(Wait_For([&] { return w_.Ready() >= 1; }));
  Within("Shutdown", [&] { e_->Shutdown(); });
  const int told = w_.Ready();
  e_->Frame_Shown();  // a late wish of the window
  Within("Wait_Idle", [&] { e_->Wait_Idle(); });
  EXPECT_EQ(w_.Ready(), told);
  EXPECT_EQ(e_->Last_Result().end, Run_End::Stopped);
}

TEST_F(Engine_Test, ShutdownDuringAnEndlessCycleReturnsAndLaterRequestsAreIgnored) {
  Load(Endless);
  e_->Request_Run();
  ASSERT_TRUE(Wait_For([&] { return Load_Cell(m_.Ar[Cycles + 4]) == 5 && !e_->Idle(); }));
  Within("Shutdown", [&] { e_->Shutdown(); });
  EXPECT_EQ(e_->Runs_Finished(), 1u);
  EXPECT_EQ(w_.Ready(), 0);
  e_->Request_Run();
  EXPECT_FALSE(e_->Run_Requested());
  Within("Wait_Idle", [&] { e_->Wait_Idle(); });
  EXPECT_EQ(e_->Runs_Finished(), 1u);
}

TEST_F(Engine_Test, WorkerHasA4MiBStackAndNormalPriority) {
  Run("Y");
  ASSERT_GE(w_.Ready(), 1);
  EXPECT_EQ(w_.Stack_Size(), 4194304u);
  EXPECT_EQ(w_.Policy(), SCHED_OTHER);
}

TEST(Engine_Lifetime, StopSaysWhetherItWithdrewARequestNotYetTaken) {
  Machine m;
  Test_Window w;
  Engine e(m, Standard_Dispatch(), w);  // never started: no request is ever taken
  EXPECT_FALSE(e.Stop_Run());
  e.Request_Run();
  EXPECT_TRUE(e.Stop_Run());
  EXPECT_FALSE(e.Run_Requested());
  EXPECT_FALSE(e.Stop_Run());
}

TEST_F(Engine_Test, StopAfterARunEndedWithdrawsNothing) {
  Run("g");
  EXPECT_FALSE(e_->Stop_Run());  // the run's own end notice was sent
}

TEST(Engine_Lifetime, AnEngineNeverStartedShutsDown) {
  Machine m;
  Test_Window w;
  auto e = std::make_unique<Engine>(m, Standard_Dispatch(), w);
  EXPECT_TRUE(e->Idle());
  Within("destruction", [&] { e.reset(); });
}

// ---- Run control: pause, step, run to a position, breakpoints ----

class Run_Control_Test : public Engine_Test {
 protected:
  bool Paused() { return e_->State() == Engine::Worker_State::Paused; }
  // Takes the worker's pictures until it pauses or the run ends; true when paused.
  bool Until_Paused_Or_Ended() {
    EXPECT_TRUE(Serve_Until(*e_, w_, [&] { return Paused() || Run_Ended(); }));
    return Paused();
  }
  void Expect_Paused_At(uint32_t position) {
    ASSERT_TRUE(Until_Paused_Or_Ended()) << "the run ended instead of pausing at " << position;
    EXPECT_EQ(e_->Paused_At(), position);
    // The machine holds the state before that step, its system variables refreshed.
    EXPECT_EQ(m_.pointer_Code, position);
    EXPECT_EQ(Load_Cell(m_.Ar[Sys + Sys_pointer_Code]), position);
    EXPECT_EQ(Load_Cell(m_.Ar[Sys + Sys_pointer_RAM]), m_.pointer_RAM);
  }
};

TEST_F(Run_Control_Test, StepRunToBreakpointsAndContinueOnALinearProgram) {
  Load(std::string(10000, 'g'));  // every step moves the pointer one cell on
  e_->Request_Run(true);
  Expect_Paused_At(0);
  e_->Request_Step();
  Expect_Paused_At(1);
  EXPECT_EQ(m_.pointer_RAM, 1u);
  e_->Request_Step(100);
  Expect_Paused_At(101);
  EXPECT_EQ(m_.pointer_RAM, 101u);
  EXPECT_EQ(e_->Paused_Steps(), 101u);
  e_->Request_Run_To(5000);
  Expect_Paused_At(5000);
  e_->Set_Breakpoints({7000, 8000});
  e_->Request_Continue();
  Expect_Paused_At(7000);
  // A step from a breakpoint runs it; a step onto one stops there.
  e_->Request_Step(1000);
  Expect_Paused_At(8000);
  e_->Request_Continue();
  ASSERT_FALSE(Until_Paused_Or_Ended());
  EXPECT_EQ(e_->Last_Result().end, Run_End::Finished);
  EXPECT_EQ(e_->Last_Result().steps, 10000u);
  EXPECT_EQ(m_.pointer_RAM, 10000u);
  EXPECT_EQ(w_.Paints(), 1);
  // Requests that do not fit an idle worker change nothing.
  e_->Request_Continue();
  e_->Request_Step();
  e_->Request_Pause();
  EXPECT_EQ(e_->State(), Engine::Worker_State::Idle);
  e_->Set_Breakpoints({});
}

TEST_F(Run_Control_Test, NoticesCarryTheStateAsItWasWhenSent) {
  // Each notice's snapshot is the moment it was sent, whatever the engine's state is by the time
  // a reader looks: the pause's place and steps, then the end's number, result and seconds.
  Load(std::string(50, 'g'));
  e_->Request_Run(true);
  Expect_Paused_At(0);
  e_->Request_Step(7);
  Expect_Paused_At(7);
  e_->Request_Continue();
  ASSERT_FALSE(Until_Paused_Or_Ended());
  ASSERT_TRUE(Wait_For([&] { return w_.Notices().size() == 3; }));
  const std::vector<Run_Snapshot> n = w_.Notices();
  EXPECT_EQ(n[0].state, Worker_State::Paused);
  EXPECT_EQ(n[0].paused_at, 0u);
  EXPECT_EQ(n[0].paused_steps, 0u);
  EXPECT_EQ(n[1].state, Worker_State::Paused);
  EXPECT_EQ(n[1].paused_at, 7u);
  EXPECT_EQ(n[1].paused_steps, 7u);
  EXPECT_EQ(n[1].runs_finished, 0u);
  EXPECT_TRUE(n[1].run_requested);
  EXPECT_EQ(n[2].state, Worker_State::Idle);
  EXPECT_EQ(n[2].runs_finished, 1u);
  EXPECT_EQ(n[2].last.end, Run_End::Finished);
  EXPECT_EQ(n[2].last.steps, 50u);
  EXPECT_FALSE(n[2].run_requested);
  EXPECT_GE(n[2].last_seconds, 0.0);
  const Run_Snapshot now = e_->Snapshot();
  EXPECT_EQ(now.runs_finished, 1u);
  EXPECT_EQ(now.last.steps, 50u);
}

TEST_F(Run_Control_Test, BreakpointsInNestedCyclesAndAfterAZoneWait) {
  // Cycle 0 three passes around cycle 1 of two: the body "i" runs six times.
  const std::string nested = "Z1 1x 0x 0x 0x 3x 1x 0x 0x 0x 2x Z0 s w i W S";
  const std::vector<uint32_t> code = Filtered(nested);
  const uint32_t body =
      static_cast<uint32_t>(std::find(code.begin(), code.end(), 'i') - code.begin());
  Load(nested);
  e_->Set_Breakpoints({body});
  e_->Request_Run();
  int hits = 0;
  while (Until_Paused_Or_Ended()) {
    EXPECT_EQ(e_->Paused_At(), body);
    EXPECT_EQ(m_.Ar[0], static_cast<uint32_t>(hits));  // the body has run once per earlier hit
    ++hits;
    e_->Request_Continue();
  }
  EXPECT_EQ(hits, 6);
  EXPECT_EQ(m_.Ar[0], 6u);

  // "Z" waits for its zone; paused before the zone's character, the wait is kept.
  Load("Z 2 g");
  e_->Set_Breakpoints({1});
  e_->Request_Run();
  Expect_Paused_At(1);
  EXPECT_TRUE(m_.Wait_Zona_Go);
  e_->Request_Continue();
  ASSERT_FALSE(Until_Paused_Or_Ended());
  EXPECT_FALSE(m_.Wait_Zona_Go);
  EXPECT_EQ(m_.Zona_Pointer, 2);
  EXPECT_EQ(m_.pointer_RAM, Video + 1);
  e_->Set_Breakpoints({});
}

TEST_F(Run_Control_Test, PauseTakesEffectInsideTheLongestPause) {
  // Paused inside the wait, the wait ends; Continue goes on after the "V".
  Load(Longest_Pause);
  e_->Request_Run();
  ASSERT_TRUE(Wait_For([&] { return Load_Cell(m_.Ar[Sys + 1]) == Pause_Position; }));
  std::this_thread::sleep_for(20ms);
  e_->Request_Pause();
  Expect_Paused_At(Pause_Position + 1);
  EXPECT_EQ(m_.Ar[0], 0u);
  e_->Request_Continue();
  ASSERT_FALSE(Until_Paused_Or_Ended());
  EXPECT_EQ(e_->Last_Result().end, Run_End::Finished);
  EXPECT_EQ(m_.Ar[0], 1u);
}

TEST_F(Run_Control_Test, NewBreakpointsLeaveAVWaitAloneAndTakeEffectAfterIt) {
  // Breakpoints set during the longest pause neither end the wait nor pause the run in it; a
  // pause request does cut it short, and the breakpoint set then holds the run after the "V".
  Load(Longest_Pause);
  e_->Request_Run();
  ASSERT_TRUE(Wait_For([&] { return Load_Cell(m_.Ar[Sys + 1]) == Pause_Position; }));
  std::this_thread::sleep_for(20ms);
  e_->Set_Breakpoints({Pause_Position + 1});
  std::this_thread::sleep_for(100ms);  // a wait cut short would have paused by now
  EXPECT_EQ(e_->State(), Engine::Worker_State::Running);
  EXPECT_EQ(Load_Cell(m_.Ar[0]), 0u);
  e_->Request_Pause();
  Expect_Paused_At(Pause_Position + 1);
  e_->Request_Continue();  // runs the step it paused at, breakpoint or not
  ASSERT_FALSE(Until_Paused_Or_Ended());
  EXPECT_EQ(e_->Last_Result().end, Run_End::Finished);
  EXPECT_EQ(m_.Ar[0], 1u);
  e_->Set_Breakpoints({});
}

TEST_F(Run_Control_Test, BreakpointsSetRightAfterContinueDoNotHoldTheRunWhereItPaused) {
  // The window sets the breakpoints again as the user toggles one: arriving before the worker
  // has taken up the run again, they make it leave the loop before its first step, which then
  // still runs although it has a breakpoint.
  Load(std::string(200, 'g'));
  std::vector<uint32_t> breaks;
  for (uint32_t p = 10; p < 200; p += 10) breaks.push_back(p);
  e_->Set_Breakpoints(breaks);
  e_->Request_Run();
  for (uint32_t p : breaks) {
    Expect_Paused_At(p);
    e_->Request_Continue();
    e_->Set_Breakpoints(breaks);
  }
  ASSERT_FALSE(Until_Paused_Or_Ended());
  EXPECT_EQ(e_->Last_Result().end, Run_End::Finished);
  EXPECT_EQ(e_->Last_Result().steps, 200u);
  e_->Set_Breakpoints({});
}

TEST_F(Run_Control_Test, StopOrShutdownWhilePausedEndTheRun) {
  Load(Endless);
  e_->Request_Run();
  e_->Request_Pause();
  ASSERT_TRUE(Until_Paused_Or_Ended());
  // A Continue or Step pressed right after Stop does not take the stop back.
  e_->Stop_Run();
  e_->Request_Continue();
  e_->Request_Step(5);
  Within("Wait_Idle", [&] { e_->Wait_Idle(); });
  EXPECT_EQ(e_->Last_Result().end, Run_End::Stopped);
  Expect_Flags_Clear_And_Idle();
  // Run after a stop starts the new program at once.
  Run("g g g");
  EXPECT_EQ(m_.pointer_RAM, 3u);

  // The time of a run leaves its pauses out: paused before its first step, then stopped.
  Load(Endless);
  e_->Request_Run(true);
  ASSERT_TRUE(Until_Paused_Or_Ended());
  std::this_thread::sleep_for(300ms);
  e_->Stop_Run();
  Within("Wait_Idle", [&] { e_->Wait_Idle(); });
  EXPECT_LT(e_->Last_Seconds(), 0.25);

  Load(Endless_Painting);
  e_->Request_Run();
  e_->Request_Pause();
  ASSERT_TRUE(Until_Paused_Or_Ended());
  Within("Shutdown", [&] { e_->Shutdown(); });
  EXPECT_EQ(e_->Last_Result().end, Run_End::Stopped);
}

}  // namespace
}  // namespace kvelta::test
