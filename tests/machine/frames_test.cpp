// The pictures on their way to the window: an owed picture rebuilt exactly from the zone and the
// logged old values, the one-frame mailbox, and the step loop reporting every write into the video
// zone while a picture is owed.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "machine/frames.h"
#include "machine/run_session.h"
#include "machine/video.h"
#include "program_text/run_prep.h"
#include "test_support.h"
#include "tests/support/hosts.h"
#include "tests/support/zones.h"

namespace kvelta::test {
namespace {

using Picture = std::vector<uint32_t>;

Picture Opaque(const std::vector<uint32_t>& zone) {
  Picture p(Video_Cells);
  Copy_Video(zone.data(), p.data());
  return p;
}

// A video zone of its own, written the way the step loop writes it: the old value reported first
// while the zone is watched.
struct Zone_Rig {
  std::vector<uint32_t> zone = std::vector<uint32_t>(Video_Cells);
  Frames frames;
  Zone_Rig() { frames.Run_Starts(zone.data()); }

  void Write(uint32_t cell, uint32_t value) {
    if (cell < frames.Report_Bound()) frames.Before_Write(cell, zone[cell]);
    zone[cell] = value;
  }
  void Clear() {
    frames.Before_Clear();
    std::fill(zone.begin(), zone.end(), 0);
  }
  Picture Take() {
    Picture p(Video_Cells);
    if (!frames.Take(p.data())) p.clear();
    return p;
  }
};

TEST(Frames, TheFirstPaintIsCapturedAtOnceAndTheNextOnesOwedUntilWanted) {
  Zone_Rig r;
  r.Write(5, 0x123456);
  EXPECT_TRUE(r.frames.Paint());  // into the empty mailbox: the window is told
  EXPECT_EQ(r.frames.Report_Bound(), 0u);
  r.Write(5, 7);
  EXPECT_FALSE(r.frames.Paint());  // the window has not shown the first yet: owed
  EXPECT_EQ(r.frames.Report_Bound(), Video_Cells);
  const Picture owed = Opaque(r.zone);
  EXPECT_EQ(r.Take()[5], 0xFF123456u);
  EXPECT_TRUE(r.Take().empty());  // taken once
  EXPECT_TRUE(r.frames.Want());   // and the one owed is to be handed over
  r.Write(5, 8);
  EXPECT_TRUE(r.frames.Flush());
  EXPECT_EQ(r.Take(), owed);
  EXPECT_FALSE(r.frames.Flush());  // nothing owed any more
}

TEST(Frames, AWantedPaintIsCapturedAndTheNewestReplacesAnUnshownOne) {
  Zone_Rig r;
  r.Write(0, 1);
  EXPECT_TRUE(r.frames.Paint());
  EXPECT_FALSE(r.frames.Want());  // wanted, nothing owed
  r.Write(0, 2);
  EXPECT_FALSE(r.frames.Paint());  // captured, but the first waits untaken: no second notice
  EXPECT_EQ(r.Take()[0], 0xFF000002u);
  EXPECT_TRUE(r.Take().empty());
}

// Whatever is written after an owed "Y" (the same cell again and again, a clear, more writes than
// the log holds), the picture handed over is the zone as it was at that "Y".
TEST(Frames, TheOwedPictureIsTheZoneAtTheYWhateverFollows) {
  struct Case {
    const char* name;
    uint32_t writes;  // random writes after the "Y"
    bool clear;       // a clear among them
  };
  const Case cases[] = {{"no write", 0, false},
                        {"a few writes", 50, false},
                        {"cells written many times", 5000, false},
                        {"a clear", 20, true},
                        {"more than the log holds", Frames::Log_Limit * 2 + 3, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Zone_Rig r;
    std::mt19937 rng(7);
    ASSERT_TRUE(r.frames.Paint());  // the window's first picture, not taken yet
    for (uint32_t i = 0; i < 1000; ++i) r.Write(rng() % Video_Cells, rng());
    ASSERT_FALSE(r.frames.Paint());
    const Picture at_y = Opaque(r.zone);
    for (uint32_t i = 0; i < c.writes; ++i) {
      // A hot corner written over and over, and cells anywhere.
      r.Write(i % 3 ? rng() % 64 : rng() % Video_Cells, rng());
      if (c.clear && i == c.writes / 2) r.Clear();
    }
    ASSERT_FALSE(r.Take().empty());  // the first picture
    EXPECT_TRUE(r.frames.Want());
    EXPECT_TRUE(r.frames.Flush());
    EXPECT_EQ(r.Take(), at_y);
  }
}

TEST(Frames, DroppedOwedPictureIsNeverHandedOver) {
  Zone_Rig r;
  ASSERT_TRUE(r.frames.Paint());
  r.Write(1, 9);
  ASSERT_FALSE(r.frames.Paint());
  r.frames.Drop_Owed();
  EXPECT_EQ(r.frames.Report_Bound(), 0u);
  EXPECT_FALSE(r.frames.Flush());
  r.Take();
  EXPECT_FALSE(r.frames.Want());
}

// The step loop and a host that keeps pictures as the engine does: random paint-heavy programs,
// and a window that takes and wants pictures at random moments. Every picture it gets is the
// zone at one of the program's paints, later than the one before, and the last is the zone at the
// end.
class Picture_Host final : public Host {
 public:
  explicit Picture_Host(Machine& m, uint32_t seed) : m_(m), rng_(seed) {
    frames_.Run_Starts(Zone());
  }
  void Run_Routine(Host_Routine routine) override {
    if (routine == Host_Routine::Clear_Video) {
      frames_.Before_Clear();
      m_.Clear_Video();
      return;
    }
    at_paints.push_back(Hash(Opaque_Zone()));
    frames_.Paint();
    Maybe_Window();
  }
  void Pause(uint32_t) override {}
  uint32_t Video_Report_Bound() override { return frames_.Report_Bound(); }
  void Video_Write(uint32_t cell, uint32_t old) override {
    ASSERT_EQ(old, Zone()[cell]);
    ++reported;
    frames_.Before_Write(cell, old);
    Maybe_Window();
  }
  // The run's end: the owed picture is handed over, and the window takes it.
  void End() {
    frames_.Flush();
    Take();
  }

  std::vector<size_t> at_paints;  // the zone at every paint, hashed
  std::vector<size_t> shown;      // which paint each picture taken was
  bool foreign = false;           // a picture taken that no paint had
  uint64_t reported = 0;

 private:
  const uint32_t* Zone() const { return m_.Ar.data() + m_.Zona_Start[Zona_Video]; }
  static size_t Hash(const Picture& p) {
    return std::hash<std::string_view>()(
        std::string_view(reinterpret_cast<const char*>(p.data()), p.size() * sizeof(uint32_t)));
  }
  Picture Opaque_Zone() const {
    Picture p(Video_Cells);
    Copy_Video(Zone(), p.data());
    return p;
  }
  // The window at a random moment: takes the picture waiting, and wants the next; the worker
  // hands an owed one over before its next step, as the engine's request does.
  void Maybe_Window() {
    if (rng_() % 4) return;
    Take();
    if (frames_.Want()) frames_.Flush();
  }
  void Take() {
    Picture p(Video_Cells);
    if (!frames_.Take(p.data())) return;
    for (size_t i = shown.empty() ? 0 : shown.back(); i < at_paints.size(); ++i)
      if (at_paints[i] == Hash(p)) {
        shown.push_back(i);
        return;
      }
    foreign = true;
  }

  Machine& m_;
  Frames frames_;
  std::mt19937 rng_;
};

TEST(Frames, StepLoopReportsEveryVideoWriteWhileAPictureIsOwed) {
  // Digits, value and pointer commands, zone writes, clears and paints in the video zone's first
  // rows, in and out of cycle 0.
  const std::string alphabet = "ijjiighuvY0F9x yZ2rUZ0Z2kl";
  std::mt19937 rng(20261216);
  uint64_t reported = 0, taken = 0;
  for (int n = 0; n < 24; ++n) {
    std::string text = "Z1 1x 0x 0x 0x 20x Z2 s";
    for (int i = 0; i < 60; ++i) text += alphabet[rng() % alphabet.size()];
    text += (n % 5 ? "Y S Y" : "Y S");
    Machine m;
    Filter_And_Load(m, text, ';');
    Picture_Host host(m, n);
    Stop_Request stop;
    const Run_Result r = Run_Program(m, Standard_Dispatch(), stop, host, 200000);
    host.End();
    SCOPED_TRACE(text);
    ASSERT_NE(r.end, Run_End::Out_Of_Memory);
    EXPECT_FALSE(host.foreign) << "a picture taken that was no paint's";
    ASSERT_FALSE(host.shown.empty());
    // Equal pictures may come from several paints; the last taken must be the end's.
    EXPECT_EQ(host.at_paints[host.shown.back()], host.at_paints.back())
        << "the end's picture was not last";
    reported += host.reported;
    taken += host.shown.size();
  }
  // The programs did write the zone while pictures were owed, and many pictures came through.
  EXPECT_GT(reported, 200u);
  EXPECT_GT(taken, 30u);
}

// A "Y" that makes a picture owed moves the run into the loop that watches the video zone, in the
// middle of a call: the step budget, the breakpoints and the step count go on as if nothing
// happened.
// Watches the whole video zone from the first "Y" on, and counts the writes it hears of.
struct Watch_After_Paint final : Host {
  void Run_Routine(Host_Routine) override { bound = Video_Cells; }
  void Pause(uint32_t) override {}
  uint32_t Video_Report_Bound() override { return bound; }
  void Video_Write(uint32_t, uint32_t) override { ++writes; }
  uint32_t bound = 0;
  int writes = 0;
};

TEST(Frames, ARunMovingIntoTheWatchedLoopKeepsItsBudgetAndBreakpoints) {
  const char* text = "Z2 i Y i Y i i g i Y i";  // 12 steps, "Y" at 3, 5 and 10
  Machine straight;
  Filter_And_Load(straight, text, ';');
  {
    Null_Host host;
    Stop_Request stop;
    ASSERT_EQ(Run_Program(straight, Standard_Dispatch(), stop, host, 1000).steps, 12u);
  }
  Machine m;
  Filter_And_Load(m, text, ';');
  Watch_After_Paint host;
  Stop_Request stop;
  Run_Session s(m, Standard_Dispatch(), stop, host);
  ASSERT_TRUE(s.Start());
  s.Set_Breakpoint(6, true);  // right after the second "Y"
  Run_Session::Limits l;
  l.breakpoints = true;
  l.max_steps = 5;  // stops after the first "Y" and the "i" after it
  Run_Session::Advanced a = s.Advance(l);
  EXPECT_EQ(a.leave, Run_Session::Leave::Step_Budget);
  EXPECT_EQ(a.steps, 5u);
  EXPECT_EQ(m.pointer_Code, 5u);
  EXPECT_EQ(host.writes, 1);  // the "i" after the "Y", not the one before
  l.max_steps = Run_Session::No_Limit;
  a = s.Advance(l);
  EXPECT_EQ(a.leave, Run_Session::Leave::Breakpoint);
  EXPECT_EQ(m.pointer_Code, 6u);
  EXPECT_EQ(s.Steps(), 6u);
  l.run_first_step = true;
  a = s.Advance(l);
  EXPECT_EQ(a.leave, Run_Session::Leave::Ended);
  EXPECT_EQ(s.Steps(), 12u);
  EXPECT_EQ(m.pointer_Code, m.Code_Len);
  EXPECT_EQ(host.writes, 5);
  for (uint32_t i = 0; i < Fixed_Cells; ++i) ASSERT_EQ(m.Ar[i], straight.Ar[i]) << "cell " << i;
}

TEST(Frames, APictureOwedAtTheLastStepEndsTheRunThere) {
  // The "Y" that makes the picture owed is the program's last step: the run has ended, whatever
  // form it would have gone on in.
  const struct {
    uint64_t max_steps;
    Run_End end;
    uint64_t steps;
  } cases[] = {
      {UINT64_MAX, Run_End::Finished, 4},
      {4, Run_End::Finished, 4},
      {3, Run_End::Step_Limit, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.max_steps);
    Machine m;
    Filter_And_Load(m, "Z2 i Y", ';');
    Watch_After_Paint host;
    Stop_Request stop;
    const Run_Result r = Run_Steps(m, Standard_Dispatch(), stop, host, c.max_steps);
    EXPECT_EQ(r.end, c.end);
    EXPECT_EQ(r.steps, c.steps);
    EXPECT_EQ(m.pointer_Code, c.steps);
    EXPECT_EQ(m.Ar[Video], 1u);
    EXPECT_EQ(host.writes, 0);
    EXPECT_FALSE(stop.Raised());
  }
}

}  // namespace
}  // namespace kvelta::test
