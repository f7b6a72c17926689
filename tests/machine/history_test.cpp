// A recorded run: stepping back and forward against the reference interpreter, who wrote a cell
// against single steps, the profile against a trace, data breakpoints, and the history's bound.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

#include "machine/recorder.h"
#include "machine/run_session.h"
#include "random_programs.h"
#include "test_support.h"
#include "tests/support/filtered.h"
#include "tests/support/reference.h"

namespace kvelta::test {
namespace {

using Leave = Run_Session::Leave;

constexpr uint32_t Video_Start = Fixed_Layout.Start[Zona_Video];
constexpr uint32_t System_Start = Fixed_Layout.Start[Zona_System];

std::vector<uint32_t> Code_Of(std::string_view text) {
  return Filtered(text, Comment_Char(Standard_Table()));
}

// The mouse the run's live steps read: from each key's step on, its value.
using Mouse_Schedule = std::map<uint64_t, std::pair<int32_t, int32_t>>;

// The machine after `steps` steps of a straight run of the reference interpreter, the mouse as
// scheduled, compared with `m` field by field and cell by cell.
void Expect_As_Reference(Reference& ref, const std::vector<uint32_t>& code, uint64_t steps,
                         const Mouse_Schedule& mouse, const Machine& m) {
  Recording_Host host([&ref] { ref.Clear_Video(); });
  ref.Reset_And_Load(code);
  ref.Mouse_At = [&mouse](uint64_t step) {
    auto it = mouse.upper_bound(step);
    return it == mouse.begin() ? std::pair<int32_t, int32_t>{0, 0} : std::prev(it)->second;
  };
  const Run_Result r = ref.Run(Standard_Table(), host, steps);
  ref.Mouse_At = nullptr;
  ASSERT_EQ(r.steps, steps) << "the reference ended before";
  EXPECT_EQ(m.pointer_RAM, ref.pointer_RAM);
  EXPECT_EQ(m.pointer_old, ref.pointer_old);
  EXPECT_EQ(m.pointer_old2, ref.pointer_old2);
  EXPECT_EQ(m.Zona_Pointer, ref.Zona_Pointer);
  EXPECT_EQ(m.pointer_Code, ref.pointer_Code);
  EXPECT_EQ(m.Num_Text, ref.Num_Text);
  EXPECT_EQ(m.Num_Count, ref.Num_Count);
  EXPECT_EQ(m.Wait_Zona_Go, ref.Wait_Zona_Go);
  EXPECT_EQ(m.Wait_Zona_Addr, ref.Wait_Zona_Addr);
  EXPECT_EQ(m.Wait_Zona_Size, ref.Wait_Zona_Size);
  for (uint32_t k = 0; k < Cycle_Slots; ++k)
    EXPECT_EQ(m.Cycle_Init_Flag[k] != 0, ref.Cycle_Init_Flag[k]) << "cycle flag " << k;
  ASSERT_EQ(m.Ar.size(), ref.Ar.size());
  auto [a, b] = std::mismatch(m.Ar.data(), m.Ar.data() + m.Ar.size(), ref.Ar.data());
  if (a != m.Ar.data() + m.Ar.size())
    ADD_FAILURE() << "first differing cell " << (a - m.Ar.data()) << ": recorded " << *a
                  << ", reference " << *b;
}

class History : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    m_ = new Machine;
    ref_ = new Reference;
  }
  static void TearDownTestSuite() {
    delete m_;
    delete ref_;
  }
  static Machine* m_;
  static Reference* ref_;
};
Machine* History::m_ = nullptr;
Reference* History::ref_ = nullptr;

// Random programs driven by random interleavings of forward stretches (the mouse changed before
// each), steps back, reverse continues and continues to breakpoints; after every action the
// whole machine equals a straight reference run of as many steps.
TEST_F(History, SteppingBackAndForthReproducesTheRun) {
  std::mt19937 rng(2026);
  const Alphabet a(Standard_Table());
  Machine& m = *m_;
  static const uint64_t forward[] = {1, 3, 17, 200, 5000, 70000};
  static const uint64_t back[] = {1, 2, 100, 4000, 66000};
  for (int n = 0; n < 10; ++n) {
    const std::string text = Long_Program(rng, a);
    SCOPED_TRACE("program " + std::to_string(n) + ": " + text);
    const std::vector<uint32_t> code = Code_Of(text);
    Reference_Load_Code(m, code);
    Recording_Host host(m);
    Stop_Request stop;
    Run_Session s(m, Standard_Dispatch(), stop, host);
    ASSERT_TRUE(s.Start());
    if (m.Code_Len == 0) continue;
    Recorder::Options o;
    o.history = true;
    Recorder rec(o);
    s.Set_Recorder(&rec);
    for (int b = 0; b < 2; ++b) s.Set_Breakpoint(static_cast<uint32_t>(rng() % m.Code_Len), true);
    Mouse_Schedule mouse;
    bool ended = false;
    for (int step = 0; step < 14 && !HasFailure(); ++step) {
      const uint64_t before = s.Steps();
      const int action = static_cast<int>(rng() % 4);
      std::string what;
      if ((action == 0 || action == 3) && !ended) {
        const int32_t x = static_cast<int32_t>(rng() % 640) - 5,
                      y = static_cast<int32_t>(rng() % 3);
        m.MouseX = x;
        m.MouseY = y;
        mouse[rec.Frontier() + 1] = {x, y};
        Run_Session::Limits l;
        l.max_steps = action == 0 ? forward[rng() % std::size(forward)] : 100000;
        l.breakpoints = action == 3;
        l.run_first_step = true;
        const Run_Session::Advanced r = s.Advance(l);
        if (r.leave == Leave::Ended || r.leave == Leave::Stop_Request) ended = true;
        what = (action == 0 ? "forward " : "continue ") + std::to_string(r.steps);
      } else if (action == 1) {
        const uint64_t k = back[rng() % std::size(back)];
        const uint64_t target = std::max(rec.Reach_From(), before > k ? before - k : 0);
        ASSERT_TRUE(s.Go_Back(target)) << "back to " << target << " from " << before;
        ended = false;
        what = "back to " + std::to_string(target);
      } else {
        const std::optional<uint64_t> t = s.Previous_Break(before);
        if (!t) continue;
        ASSERT_LT(*t, before);
        ASSERT_TRUE(s.Go_Back(*t));
        ended = false;
        what = "reverse continue to " + std::to_string(*t);
        // Nothing stops the run between there and where it was.
        if (*t + 1 < before) {
          Run_Session::Limits l;
          l.max_steps = before - *t - 1;
          l.breakpoints = true;
          l.run_first_step = true;
          EXPECT_EQ(static_cast<int>(s.Advance(l).leave), static_cast<int>(Leave::Step_Budget))
              << what << " passed a breakpoint before " << before;
          ASSERT_TRUE(s.Go_Back(*t));
        }
      }
      SCOPED_TRACE(what + " (from " + std::to_string(before) + ")");
      ASSERT_EQ(m.Code_Len, code.size());
      Expect_As_Reference(*ref_, code, s.Steps(), mouse, m);
    }
  }
}

// The last step that changed each cell, as the history tells it, against single steps of the
// same program, for cells of every zone: the user zone, the cycles, pixels (cleared with "y"),
// the system variables past the refreshed ones, the program's own copy.
TEST_F(History, WhoWroteEachCellAgreesWithSingleSteps) {
  const char* programs[] = {
      "Z2 i g i g i y g i Z1 1x 0x 0x 0x 5x Z2 s i g S",
      "Z3 ggggggggg 5x i i j Z4 i g i g 12 Z0 i",
      "Z1 2x 0x 0x 0x 7x Z2 s i u i Y y i S Z3 gggggggggg 10 r2 U2",
  };
  Machine& m = *m_;
  for (const char* text : programs) {
    SCOPED_TRACE(text);
    const std::vector<uint32_t> code = Code_Of(text);
    // Single steps of a plain run: the step and position of each cell's last change.
    std::map<uint32_t, std::pair<uint64_t, uint32_t>> last;
    {
      Reference_Load_Code(m, code);
      std::vector<uint32_t> before(m.Ar.data(), m.Ar.data() + m.Ar.size());
      Recording_Host host(m);
      Stop_Request stop;
      Run_Session s(m, Standard_Dispatch(), stop, host);
      ASSERT_TRUE(s.Start());
      for (uint64_t step = 1;; ++step) {
        const uint32_t position = m.pointer_Code;
        Run_Session::Limits l;
        l.max_steps = 1;
        if (s.Advance(l).steps == 0) break;
        for (uint32_t c = 0; c < m.Ar.size(); ++c) {
          if (m.Ar.data()[c] == before[c]) continue;
          // System variables 0 to 8 are the machine's, refreshed before every step.
          if (c < System_Start || c >= System_Start + Sys_Pause_Dlit) last[c] = {step, position};
          before[c] = m.Ar.data()[c];
        }
      }
    }
    Reference_Load_Code(m, code);
    Recording_Host host(m);
    Stop_Request stop;
    Run_Session s(m, Standard_Dispatch(), stop, host);
    ASSERT_TRUE(s.Start());
    Recorder::Options o;
    o.history = true;
    Recorder rec(o);
    s.Set_Recorder(&rec);
    s.Advance({});
    ASSERT_FALSE(last.empty());
    for (const auto& [cell, w] : last) {
      const std::vector<Write_Record> writes = rec.Writes_Of(cell, 1);
      ASSERT_EQ(writes.size(), 1u) << "cell " << cell;
      EXPECT_EQ(writes[0].step, w.first) << "cell " << cell;
      EXPECT_EQ(writes[0].position, w.second) << "cell " << cell;
    }
    // A cell no step changed has no writer.
    EXPECT_TRUE(rec.Writes_Of(Video_Start + 5000, 1).empty());
  }
}

// How often each position ran, as a trace of the same program counts its rows, and how often
// each pixel was written, as a host that hears of every write into the video zone counts them.
TEST(Profile, CountsEqualTheTraceAndTheWatchedWrites) {
  struct Counter final : Step_Tracer {
    std::vector<uint64_t> counts;
    void Before_Step(const Step_View& v) override { ++counts[v.position]; }
  };
  struct Watching_Host final : Host {
    explicit Watching_Host(Machine& m) : m(m) {}
    Machine& m;
    std::vector<uint64_t> writes = std::vector<uint64_t>(Video_Cells, 0);
    void Run_Routine(Host_Routine r) override {
      if (r == Host_Routine::Clear_Video) m.Clear_Video();
    }
    void Pause(uint32_t) override {}
    uint32_t Video_Report_Bound() override { return Video_Cells; }
    void Video_Write(uint32_t cell, uint32_t) override { ++writes[cell]; }
  };
  const std::string text = "Z1 1x 0x 0x 0x 20x 1x 0x 0x 0x 3x Z2 s w i W g y i 0 S Z0 i";
  Machine m;
  const std::vector<uint32_t> code = Code_Of(text);
  Counter trace;
  trace.counts.assign(code.size(), 0);
  Watching_Host watching(m);
  {
    Reference_Load_Code(m, code);
    Stop_Request stop;
    Run_Session s(m, Standard_Dispatch(), stop, watching);
    ASSERT_TRUE(s.Start());
    Run_Session::Limits l;
    l.tracer = &trace;
    s.Advance(l);
  }
  Reference_Load_Code(m, code);
  Recording_Host host(m);
  Stop_Request stop;
  Run_Session s(m, Standard_Dispatch(), stop, host);
  ASSERT_TRUE(s.Start());
  Recorder::Options o;
  o.profile = true;
  Recorder rec(o);
  s.Set_Recorder(&rec);
  EXPECT_EQ(static_cast<int>(s.Advance({}).leave), static_cast<int>(Leave::Ended));
  EXPECT_EQ(rec.Position_Counts(), trace.counts);
  EXPECT_EQ(rec.Pixel_Counts(), watching.writes);
  EXPECT_EQ(rec.Pixel_Counts()[0], 3u);  // the inner cycle's three "i" of the first pass
}

// A data breakpoint stops the run after the step that changed the cell, on any change or only
// when the cell becomes the value; a run taken up again goes on to the next.
TEST(Data_Breakpoints, StopAfterTheWritingStep) {
  struct Case {
    const char* text;
    Data_Break b;
    std::vector<uint64_t> hits;  // the steps of the runs' stops, in order
  };
  const uint32_t p0 = Video_Start, p1 = Video_Start + 1;
  const Case cases[] = {
      // "Z" and its "2" are the first two steps.
      {"Z2 i i j g i", {p0, 1, std::nullopt}, {3, 4, 5}},
      {"Z2 i i j g i", {p0, 2, std::nullopt}, {3, 4, 5, 7}},
      {"Z2 i i j g i", {p0, 1, 2u}, {4}},
      {"Z2 i i j g i", {p1, 1, 1u}, {7}},
      {"Z2 i y", {p0, 1, 0u}, {4}},
      // "i" ends the number: 0 is stored on the pixel that holds 0 already, which is no change.
      {"Z2 g 0 i", {p1, 1, std::nullopt}, {}},
      {"Z2 g 0 i", {p1 + 1, 1, std::nullopt}, {5}},
  };
  Machine m;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " on " + std::to_string(c.b.first - Video_Start));
    Reference_Load_Code(m, Code_Of(c.text));
    Recording_Host host(m);
    Stop_Request stop;
    Run_Session s(m, Standard_Dispatch(), stop, host);
    ASSERT_TRUE(s.Start());
    Recorder::Options o;
    o.breaks = {c.b};
    Recorder rec(o);
    s.Set_Recorder(&rec);
    std::vector<uint64_t> hits;
    for (;;) {
      const Run_Session::Advanced r = s.Advance({});
      if (r.leave != Leave::Breakpoint) break;
      hits.push_back(s.Steps());
      ASSERT_TRUE(rec.Hit());
      EXPECT_EQ(rec.Hit()->step, s.Steps());
      EXPECT_EQ(rec.Hit()->to, m.Ar.data()[rec.Hit()->cell]);
      rec.Clear_Hit();
    }
    EXPECT_EQ(hits, c.hits);
  }
}

// An endless loop that clears and paints keeps its history within the bound, and the history
// still reaches back.
TEST_F(History, StaysWithinItsMemoryBound) {
  Machine& m = *m_;
  Reference_Load_Code(m, Code_Of("Z1 1x 0x 0x 0x FFFFFFx Z2 s y igigigigigigigig Y S"));
  Recording_Host host(m);
  Stop_Request stop;
  Run_Session s(m, Standard_Dispatch(), stop, host);
  ASSERT_TRUE(s.Start());
  Recorder::Options o;
  o.history = true;
  o.history_bytes = size_t(8) << 20;
  Recorder rec(o);
  s.Set_Recorder(&rec);
  size_t most = 0;
  for (int i = 0; i < 40; ++i) {
    Run_Session::Limits l;
    l.max_steps = 100000;
    s.Advance(l);
    most = std::max(most, rec.Bytes());
  }
  // The bound, a sixteenth more between two checkpoints, and one step's clear of every pixel.
  EXPECT_LE(most, o.history_bytes + o.history_bytes / 16 + Video_Cells * sizeof(Write_Record));
  EXPECT_GT(rec.Reach_From(), 0u);  // it dropped its oldest part
  EXPECT_LT(rec.Reach_From(), s.Steps());
  ASSERT_TRUE(s.Go_Back(rec.Reach_From()));
  EXPECT_FALSE(s.Go_Back(rec.Reach_From() - 1));
}

}  // namespace
}  // namespace kvelta::test
