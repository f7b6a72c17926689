// The engine under many Run presses at random moments, Run and Shutdown during endless work, and a
// reader of cells beside a running program, with a thread standing in for the window thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "machine/engine.h"
#include "machine/video.h"
#include "program_text/run_prep.h"
#include "tests/stress/window_stand_in.h"
#include "window_model/explorer_model.h"

namespace {

using namespace kvelta;
using namespace std::chrono_literals;
using stress::Window_Stand_In;

enum Kind { Endless_Cycle, Pause_Loop, Paint_Loop, Raster_Stream, Kind_Count };

// Every program first writes its press number into a cell of its own, 16 + kind, so a leftover of
// an earlier run stands out in any later one.
constexpr uint32_t Marker_Base = 16;
constexpr uint32_t Cycle0 = Zona_User_Size;  // the first cell of the cycle zone
constexpr uint32_t Pixel0 = Fixed_Cells - Zona_System_Size - Video_Cells;

std::string Marker(int kind, uint32_t id) {
  char hex[8];
  std::snprintf(hex, sizeof hex, "%06X", id & 0xFFFFFF);
  return "Z0 " + std::string(Marker_Base + kind, 'g') + hex + " x\n";
}

// Cycle 0 with step 1; from its second pass on the body sets the counter above the count, so the
// cycle never completes: the loop is endless.
const char* const Endless_Tail = " Z1 gg 000005 g 000002 Z0 ";

const std::string& Raster_Body() {
  static const std::string body = [] {
    std::string t = "Z2 ; a whole picture\n";
    std::mt19937 rng(3);
    const char* hex = "0123456789ABCDEF";
    for (uint32_t y = 0; y < VideoH; ++y) {
      for (uint32_t x = 0; x < VideoW * 6; ++x) t += hex[rng() % 16];
      t += '\n';
    }
    return t + "Y\n";
  }();
  return body;
}

std::string Program(int kind, uint32_t id) {
  std::string t = Marker(kind, id);
  switch (kind) {
    case Endless_Cycle:
      return t + "Z1 000001 x Z0 s" + Endless_Tail + "i S\n";
    case Pause_Loop:  // one millisecond per pass
      return t + "Z3 ggggggggg 000001 x Z1 000001 x Z0 s V" + Endless_Tail + "i S\n";
    case Paint_Loop:  // pixel 0 counts the passes, each pass paints
      return t + "Z2 FF00FF x Z1 000001 x Z0 s Z2 i Y" + Endless_Tail + "S\n";
    default:
      return t + Raster_Body();
  }
}

// A pause of 4294967295 ms: system variable 9 decremented from 0.
const char* const Longest_Pause = "Z3 ggggggggg j V ; pause for 49.7 days\n";
// A short program that finishes: it marks cell 40 with 7.
constexpr uint32_t Short_Cell = 40;
const std::string Short_Program = "Z0 " + std::string(Short_Cell, 'g') + " 000007 x\n";

void Load(Machine& m, const std::string& text) {
  Filter_And_Load(m, text, Comment_Char(Standard_Table()));
}

// A machine, an engine and the stand-in window, torn down in the window's order.
struct Rig {
  Machine m;
  Window_Stand_In w;
  Engine e{m, Standard_Dispatch(), w};

  Rig() {
    w.Start(e);
    e.Start();
  }
  ~Rig() {
    w.Call([&] { e.Shutdown(); }, "Shutdown at the end of the test");
    w.Stop();
  }

  // Run's press sequence, on the stand-in window thread.
  void Press(const std::string& text) {
    e.Stop_Run();
    e.Wait_Idle();
    Load(m, text);
    runs_before_press = e.Runs_Finished();
    e.Request_Run();
  }
  uint64_t runs_before_press = 0;  // written on the window thread, read after its Call returned

  // Waits, bounded, until the worker has taken the request of the last press: it is running, or
  // has already run it to its end.
  void Wait_Taken(const char* what) {
    const uint64_t before = runs_before_press;
    auto until = std::chrono::steady_clock::now() + 20s;
    while (e.Idle() && e.Runs_Finished() == before) {
      if (std::chrono::steady_clock::now() > until) {
        std::fprintf(stderr, "DEADLOCK: the worker never took the run request (%s)\n", what);
        std::abort();
      }
      std::this_thread::sleep_for(20us);
    }
  }

  uint32_t Cell(uint32_t i) const { return Load_Cell(m.Ar.data()[i]); }

  // Polls a cell (whole 32-bit reads) until pred holds; false after the limit.
  template <typename Pred>
  bool Wait_Cell(uint32_t i, Pred pred, std::chrono::milliseconds limit = 20s) {
    auto until = std::chrono::steady_clock::now() + limit;
    while (!pred(Cell(i))) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(100us);
    }
    return true;
  }
};

// What memory must hold whenever a picture arrives, given the program loaded last: the worker may
// be running it, so every cell is read whole.
struct Paint_Check {
  int kind = -1;
  uint32_t id = 0;
  uint64_t violations = 0;
  std::string first;

  void Fail(const std::string& what) {
    if (violations++ == 0) first = what;
  }

  void operator()(const Machine& m) {
    if (kind < 0) return;
    for (int k = 0; k < Kind_Count; ++k) {
      uint32_t v = Load_Cell(m.Ar.data()[Marker_Base + k]);
      if (k == kind ? (v != 0 && v != id) : v != 0)
        Fail("press " + std::to_string(id) + ": marker cell of program " + std::to_string(k) +
             " holds " + std::to_string(v));
    }
    for (uint32_t i = Cycle0 + 5; i < Cycle0 + Zona_Cycles_Size; ++i)
      if (Load_Cell(m.Ar.data()[i]) != 0)
        Fail("press " + std::to_string(id) + ": unused cycle cell not zero");
    if (kind == Endless_Cycle || kind == Pause_Loop || kind == Paint_Loop) {
      // Only the paint loop draws, and only pixel 0.
      uint32_t from = kind == Paint_Loop ? 1 : 0;
      for (uint32_t i = from; i < Video_Cells; ++i)
        if (Load_Cell(m.Ar.data()[Pixel0 + i]) != 0) {
          Fail("press " + std::to_string(id) + ": leftover pixel " + std::to_string(i));
          break;
        }
    }
    if (m.Ar.size() != Fixed_Cells + m.Code_Ar.size())
      Fail("press " + std::to_string(id) + ": memory length");
  }
};

TEST(Engine_Stress, ThousandRunPressesAtRandomMoments) {
  constexpr uint32_t Presses = 1000;
  Rig rig;
  Paint_Check check;
  rig.w.on_paint = [&] { check(rig.m); };
  std::mt19937 rng(20261215);

  for (uint32_t id = 1; id <= Presses; ++id) {
    int kind = static_cast<int>(rng() % Kind_Count);
    std::string text = Program(kind, id);
    std::this_thread::sleep_for(std::chrono::microseconds(rng() % 2000));
    rig.w.Call(
        [&] {
          rig.Press(text);
          check.kind = kind;
          check.id = id;
        },
        "press " + std::to_string(id));
    // Every press's run must be taken; the next press then stops it at a random moment.
    rig.Wait_Taken("random presses");
  }
  std::this_thread::sleep_for(5ms);
  rig.w.Call(
      [&] {
        rig.e.Stop_Run();
        rig.e.Wait_Idle();
        check.kind = -1;  // a picture still on its way checks nothing more
      },
      "the last stop");

  uint64_t runs = rig.w.Call([&] { return rig.e.Runs_Finished(); }, "count");
  EXPECT_EQ(runs, Presses) << "a run was lost or ran twice";
  EXPECT_EQ(check.violations, 0u) << check.first;
  // A picture that was not taken before a newer one came is replaced, so there may be fewer
  // pictures than runs. They are counted on the loop thread, where one may still arrive.
  const uint64_t paints = rig.w.Call([&] { return rig.w.paints; }, "count the pictures");
  EXPECT_GE(paints, 1u);
  RecordProperty("runs", std::to_string(runs));
  RecordProperty("paints", std::to_string(paints));
}

TEST(Engine_Stress, PressesInQuickSuccessionEndWithTheLastProgram) {
  constexpr uint32_t Pairs = 200;
  Rig rig;
  Paint_Check check;
  rig.w.on_paint = [&] { check(rig.m); };
  std::mt19937 rng(5);
  uint32_t id = 0;
  for (uint32_t pair = 0; pair < Pairs; ++pair) {
    int first = static_cast<int>(rng() % Kind_Count), second = static_cast<int>(rng() % 3);
    std::string a = Program(first, id + 1), b = Program(second, id + 2);
    rig.w.Call(
        [&] {
          rig.Press(a);
          check.kind = first;
          check.id = id + 1;
          rig.Press(b);  // at once: stops the first run, or withdraws its request
          check.kind = second;
          check.id = id + 2;
        },
        "two presses");
    id += 2;
    rig.Wait_Taken("second of two presses");
  }
  rig.w.Call(
      [&] {
        rig.Press(Short_Program);
        check.kind = -1;
      },
      "last press");
  rig.Wait_Taken("last press");
  rig.w.Call([&] { rig.e.Wait_Idle(); }, "the short program's end");

  EXPECT_EQ(check.violations, 0u) << check.first;
  uint64_t runs = rig.w.Call([&] { return rig.e.Runs_Finished(); }, "count");
  EXPECT_GE(runs, Pairs + 1);
  EXPECT_LE(runs, 2 * Pairs + 1);
  RecordProperty("runs", std::to_string(runs));
  RecordProperty("paints", std::to_string(rig.w.Call([&] { return rig.w.paints; }, "count")));
  EXPECT_EQ(rig.Cell(Short_Cell), 7u) << "the last program did not run to its end";
  EXPECT_EQ(rig.e.Last_Result().end, Run_End::Finished);
}

// Long work the window must be able to interrupt at once.
struct Long_Work {
  const char* name;
  std::string text;
  // Until this holds the work has not yet reached its long part.
  bool (*started)(const Rig&);
};

uint32_t Index_Of(const Machine& m, char c) {
  auto it = std::find(m.Code_Ar.begin(), m.Code_Ar.end(), static_cast<uint32_t>(c));
  return static_cast<uint32_t>(it - m.Code_Ar.begin());
}

std::vector<Long_Work> Long_Works() {
  return {
      {"pause_of_4294967295_ms", Longest_Pause,
       [](const Rig& r) {
         // The step in progress is the pause itself.
         return r.Cell(Fixed_Cells - Zona_System_Size + Sys_Pause_Dlit) == 0xFFFFFFFFu &&
                r.Cell(Fixed_Cells - Zona_System_Size + Sys_pointer_Code) == Index_Of(r.m, 'V');
       }},
      {"endless_cycle", Program(Endless_Cycle, 1), [](const Rig& r) { return r.Cell(0) > 1000; }},
      {"paint_loop", Program(Paint_Loop, 1),
       [](const Rig& r) { return r.Cell(Pixel0) > 0xFF00FF + 50; }},
  };
}

void PrintTo(const Long_Work& w, std::ostream* os) {
  *os << w.name;
}

class Interrupt : public ::testing::TestWithParam<Long_Work> {
 protected:
  void Start_Long_Work(Rig& rig) {
    rig.w.Call([&] { rig.Press(GetParam().text); }, "the first press");
    auto until = std::chrono::steady_clock::now() + 20s;
    while (!GetParam().started(rig)) {
      ASSERT_LT(std::chrono::steady_clock::now(), until) << "the long work never started";
      std::this_thread::sleep_for(200us);
    }
  }
};

TEST_P(Interrupt, RunPressReturnsAndTheNewProgramRuns) {
  Rig rig;
  ASSERT_NO_FATAL_FAILURE(Start_Long_Work(rig));
  rig.w.Call([&] { rig.Press(Short_Program); }, "Run during " + std::string(GetParam().name), 10s);
  rig.Wait_Taken("the short program");
  rig.w.Call([&] { rig.e.Wait_Idle(); }, "the short program", 10s);
  EXPECT_EQ(rig.Cell(Short_Cell), 7u);
  EXPECT_EQ(rig.e.Runs_Finished(), 2u);
  EXPECT_EQ(rig.e.Last_Result().end, Run_End::Finished);
}

TEST_P(Interrupt, ShutdownReturns) {
  Rig rig;
  ASSERT_NO_FATAL_FAILURE(Start_Long_Work(rig));
  rig.w.Call([&] { rig.e.Shutdown(); }, "Shutdown during " + std::string(GetParam().name), 10s);
  // A request after shutdown is refused rather than left waiting for a worker that is gone.
  rig.w.Call([&] { rig.e.Request_Run(); }, "Run after shutdown", 10s);
  EXPECT_FALSE(rig.e.Run_Requested());
}

INSTANTIATE_TEST_SUITE_P(Engine_Stress, Interrupt, ::testing::ValuesIn(Long_Works()),
                         [](const auto& info) { return std::string(info.param.name); });

// Runs `read` over and over on a thread of its own while a paint loop counts its passes in pixel
// 0, until the loop has made 200 passes and `read` has run `turns` times; then stops the run.
template <typename Read>
void Read_Beside_Paint_Loop(Rig& rig, uint64_t turns, Read read) {
  rig.w.Call([&] { rig.Press(Program(Paint_Loop, 1)); }, "press");
  rig.Wait_Taken("paint loop");
  std::atomic<bool> done{false};
  std::atomic<uint64_t> n{0};
  std::thread reader([&] {
    while (!done.load()) {
      read();
      ++n;
    }
  });
  bool both = rig.Wait_Cell(Pixel0, [&](uint32_t v) { return v > 0xFF00FF + 200 && n >= turns; });
  done = true;
  reader.join();
  EXPECT_TRUE(both) << "the paint loop or the reader never had its turn";
  // The pictures keep coming while the loop runs: the window takes one, asks for the next.
  const auto until = std::chrono::steady_clock::now() + 20s;
  while (rig.w.Call([&] { return rig.w.paints; }, "count the pictures") < 3 &&
         std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(1ms);
  EXPECT_TRUE(rig.w.Call([&] { return !rig.e.Idle(); }, "still running"));
  rig.w.Call(
      [&] {
        rig.e.Stop_Run();
        rig.e.Wait_Idle();
      },
      "stop");
  EXPECT_GE(rig.w.Call([&] { return rig.w.paints; }, "count the pictures"), 3u);
}

TEST(Engine_Stress, ReaderSeesWholeCellsWhileAPaintLoopRuns) {
  Rig rig;
  const uint32_t sys = Fixed_Cells - Zona_System_Size;

  // The explorer's access pattern: whole-cell reads of any cell while the worker writes.
  uint64_t went_back = 0, bad_pointer = 0;
  uint32_t last = 0;
  std::mt19937 rng(9);
  Read_Beside_Paint_Loop(rig, 10000, [&] {
    uint32_t v = rig.Cell(Pixel0);
    if (v < last) ++went_back;
    last = v;
    if (rig.Cell(sys + Sys_pointer_RAM) >= rig.m.Ar.size()) ++bad_pointer;
    volatile uint32_t any = rig.Cell(static_cast<uint32_t>(rng() % rig.m.Ar.size()));
    (void)any;
  });
  EXPECT_EQ(went_back, 0u) << "a counter read went backwards";
  EXPECT_EQ(bad_pointer, 0u) << "system variable 0 held a pointer outside the memory";
}

TEST(Engine_Stress, ExplorerReadsWhileAPaintLoopRuns) {
  Rig rig;
  // The explorer's Show on the video zone's first cell, over and over, while the worker counts
  // passes in that cell: each read-out is one whole value, and the count never goes back.
  vorlek::Explorer_Model model(rig.m);
  model.Select_Zone(Zona_Video);
  uint64_t went_back = 0, torn = 0, last = 0;
  Read_Beside_Paint_Loop(rig, 1000, [&] {
    vorlek::Explorer_Readout r = model.Readout();
    uint64_t dec = std::stoull(r.dec.substr(5));
    uint64_t hex = std::stoull(r.hex.substr(5), nullptr, 16);
    if (dec != hex) ++torn;
    if (dec < last) ++went_back;
    last = dec;
  });
  EXPECT_EQ(torn, 0u) << "the read-outs of one Show disagree";
  EXPECT_EQ(went_back, 0u) << "a later Show saw an earlier count";
}

}  // namespace
