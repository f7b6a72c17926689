// The engine against the plain reference interpreter: hand-written programs that stress the
// cycle boundaries found once per run, then seeded random programs, with the standard table, with
// tables whose characters are shuffled, and with code bytes no filter would let through.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <random>

#include "machine/fast_loop.h"
#include "machine/recorder.h"
#include "machine/run_session.h"
#include "random_programs.h"
#include "test_support.h"
#include "tests/support/filtered.h"
#include "tests/support/reference.h"

namespace kvelta::test {
namespace {

struct Outcome {
  Run_Result result;
  std::vector<Host_Event> events;
};

class Differential : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    engine_ = new Machine;
    ref_ = new Reference;
  }
  static void TearDownTestSuite() {
    delete engine_;
    delete ref_;
  }

  // Runs the same code on both and compares every part of the state.
  // How the engine side runs: straight, unless a test says otherwise.
  using Engine_Run = std::function<Run_Result(Machine&, const Dispatch&, Host&, uint64_t cap)>;
  Engine_Run engine_run;

  // 250 random programs of the standard table, each with a random mouse and step cap.
  void Compare_Random_Programs(uint32_t seed);

  void Compare(const std::vector<uint32_t>& code, const Command_Table& table, const Dispatch& d,
               int32_t mouse_x, int32_t mouse_y, uint64_t max_steps, const std::string& label) {
    Machine& m = *engine_;
    Reference& ref = *ref_;
    Recording_Host engine_host(m);
    Recording_Host ref_host([&ref] { ref.Clear_Video(); });

    ref.Reset_And_Load(code);
    ref.MouseX = mouse_x;
    ref.MouseY = mouse_y;
    const Run_Result rr = ref.Run(table, ref_host, max_steps);

    // A run that ended within the cap is also one an unlimited run makes: every second such
    // program goes through the engine's loop without a step limit.
    const bool unlimited = rr.end != Run_End::Step_Limit && compared_ % 2 == 1;
    Reference_Load_Code(m, code);  // the load is not under test here, and code may hold any bytes
    m.MouseX = mouse_x;
    m.MouseY = mouse_y;
    Stop_Request stop;
    const Run_Result er =
        engine_run ? engine_run(m, d, engine_host, max_steps)
                   : Run_Steps(m, d, stop, engine_host, unlimited ? UINT64_MAX : max_steps);

    SCOPED_TRACE(label);
    EXPECT_STREQ(Run_End_Name(er.end), Run_End_Name(rr.end));
    EXPECT_EQ(er.steps, rr.steps);
    EXPECT_EQ(m.pointer_RAM, ref.pointer_RAM);
    EXPECT_EQ(m.pointer_old, ref.pointer_old);
    EXPECT_EQ(m.pointer_old2, ref.pointer_old2);
    EXPECT_EQ(m.Zona_Pointer, ref.Zona_Pointer);
    EXPECT_EQ(m.pointer_Code, ref.pointer_Code);
    EXPECT_EQ(m.Code_Len, ref.Code_Len);
    EXPECT_EQ(m.Num_Text, ref.Num_Text);
    EXPECT_EQ(m.Num_Count, ref.Num_Count);
    EXPECT_EQ(m.Num_Max, ref.Num_Max);
    EXPECT_EQ(m.Wait_Zona_Go, ref.Wait_Zona_Go);
    EXPECT_EQ(m.Wait_Zona_Addr, ref.Wait_Zona_Addr);
    EXPECT_EQ(m.Wait_Zona_Size, ref.Wait_Zona_Size);
    for (uint32_t k = 0; k < Cycle_Slots; ++k)
      EXPECT_EQ(m.Cycle_Init_Flag[k] != 0, ref.Cycle_Init_Flag[k]) << "cycle flag " << k;
    EXPECT_EQ(m.Code_Ar, ref.Code_Ar);
    EXPECT_EQ(m.Zona_Size[Zona_Code], ref.Zona_Size[4]);
    EXPECT_EQ(Describe(engine_host.events), Describe(ref_host.events));
    ASSERT_EQ(m.Ar.size(), ref.Ar.size());
    auto [a, b] = std::mismatch(m.Ar.data(), m.Ar.data() + m.Ar.size(), ref.Ar.data());
    if (a != m.Ar.data() + m.Ar.size())
      ADD_FAILURE() << "first differing cell " << (a - m.Ar.data()) << ": engine " << *a
                    << ", reference " << *b;
    ++compared_;
  }

  void Compare_Text(std::string_view text, uint64_t max_steps = 5000, int32_t mx = 0,
                    int32_t my = 0) {
    const std::vector<uint32_t> code = Reference_Filter(text, Standard_Table());
    ASSERT_EQ(Filtered(text, Comment_Char(Standard_Table())), code) << text;
    Compare(code, Standard_Table(), Standard_Dispatch(), mx, my, max_steps, std::string(text));
  }

  static Machine* engine_;
  static Reference* ref_;
  int compared_ = 0;
};
Machine* Differential::engine_ = nullptr;
Reference* Differential::ref_ = nullptr;

// Cycle cells of cycles 0 and 1, written through the cycle zone, then back to the user zone.
const std::string Preset = "Z1 1x 0x 0x 0x 3x 2x 5x 0x 1x 2x Z0 ";

TEST_F(Differential, UnmatchedNestedAndRepeatedBoundaries) {
  const char* bodies[] = {
      "S",        "s",
      "SSS",      "sss",
      "s S S",    "sS sS",
      "Ss",       "i S",
      "i s i",    "s i S S",
      "s s i S",  "sw i WS",
      "sw i SW",  "ws i SW",
      "W s i S",  "s i W S",
      "SsSsS",    "i W i S i",
      "s Zs i S", "s i ZS S",
      "Zs s i S", "q i R",
      "K i L",    "O P",
      "sKiLS",    "s i S w i W s i S",
      "wWwWi",
  };
  for (const char* body : bodies) {
    Compare_Text(body, 5000);           // every cycle cell 0: BEGINs skip, ENDs pass
    Compare_Text(Preset + body, 5000);  // cycles 0 and 1 running
    Compare_Text("Z1 j" + std::string(" ") + Preset.substr(3) + body, 5000);
  }
  EXPECT_GT(compared_, 0);
}

TEST_F(Differential, CycleCellsChangedByTheBody) {
  const char* programs[] = {
      // The body sets its own step to 0 in pass 2, so the END stops acting; later re-entry.
      "Z1 1x 0x 0x 0x 3x Z1 h s 0x S h 1x Z0 s i S",
      // The body lowers the count below the counter: never completes.
      "Z1 1x 0x 0x 0x 5x hh s 0x S",
      // The body sets the count equal to the counter.
      "Z1 1x 0x 0x 1x 5x hh s 1x S",
      // The body raises the count.
      "Z1 1x 0x 0x 0x 2x hh s 9x S",
      // The body writes the counter and the current value in every pass.
      "Z1 2x 0x 0x Ax 6x Z0 s Z1 g 1x 1x Z0 i S",
      // The body changes the step of the cycle it runs in, then of the next cycle.
      "Z1 1x 0x 0x 0x 4x 1x 0x 0x 0x 2x Z1 s 3x w i W S",
      // A step of 0 written with j on a step of 1 inside the body.
      "Z1 1x 0x 0x 0x 9x Z1 s j i S",
      // A skip whose END has become a zone parameter.
      "s i ZS i S i",
      // An END that sends execution back to the start while numbers are pending.
      "Z1 1x g g g 3x Z0 12 S",
  };
  for (const char* p : programs) Compare_Text(p, 3000);
}

// --- Random programs ---

struct Mouse {
  int32_t x, y;
};
const Mouse Mice[] = {{0, 0}, {10, 2}, {-1, -1}, {INT32_MAX, 1}, {639, 479}, {-300, 7}};
const uint64_t Caps[] = {40, 300, 2000};

void Differential::Compare_Random_Programs(uint32_t seed) {
  std::mt19937 rng(seed);
  const Alphabet a(Standard_Table());
  for (int n = 0; n < 250; ++n) {
    const std::string text = Random_Program(rng, a);
    const Mouse mouse = Mice[rng() % std::size(Mice)];
    const uint64_t cap = Caps[rng() % std::size(Caps)];
    const std::vector<uint32_t> code = Filtered(text, Comment_Char(Standard_Table()));
    Compare(code, Standard_Table(), Standard_Dispatch(), mouse.x, mouse.y, cap,
            "program " + std::to_string(n) + ": " + text);
    if (HasFailure()) break;
  }
}

TEST_F(Differential, RandomProgramsStandardTable) {
  Compare_Random_Programs(20240601);
}

// A table whose command characters are dealt out again among the letters (the comment, newline
// and empty characters stay), so hex letters may now name commands; with `drop`, some commands
// lose their character altogether.
Command_Table Shuffled_Table(std::mt19937& rng, bool drop) {
  Command_Table t = Standard_Table();
  std::string letters;
  for (char c = 'A'; c <= 'Z'; ++c) letters += c;
  for (char c = 'a'; c <= 'z'; ++c) letters += c;
  std::shuffle(letters.begin(), letters.end(), rng);
  size_t next = 0;
  for (uint32_t i = 25; i < t.Symbol_Count; ++i) {
    t.Symbols[i].Symbol = std::string(1, letters[next++]);
    if (drop && rng() % 8 == 0) t.Symbols[i].Symbol.clear();
  }
  return t;
}

TEST_F(Differential, RandomProgramsShuffledTables) {
  std::mt19937 rng(777);
  for (int table_no = 0; table_no < 10; ++table_no) {
    const Command_Table t = Shuffled_Table(rng, table_no % 3 == 2);
    const Dispatch d(t);
    const Alphabet a(t);
    ASSERT_NE(a.filler, 0);
    for (int n = 0; n < 15; ++n) {
      const std::string text = Random_Program(rng, a);
      const uint64_t cap = Caps[rng() % std::size(Caps)];
      const std::vector<uint32_t> code = Reference_Filter(text, t);
      ASSERT_EQ(Filtered(text, Comment_Char(t)), code);
      Compare(code, t, d, 10, 2, cap,
              "table " + std::to_string(table_no) + " program " + std::to_string(n) + ": " + text);
      if (HasFailure()) return;
    }
  }
}

// Code placed directly: of every hundred elements about `any` become any byte, which the filter
// never keeps, and `high` keep their character with high bits set.
std::vector<uint32_t> With_Raw_Bytes(const std::string& text, std::mt19937& rng, uint32_t any,
                                     uint32_t high) {
  std::vector<uint32_t> code(text.begin(), text.end());
  for (uint32_t& v : code) {
    const uint32_t r = rng() % 100;
    if (r < any)
      v = rng() % 256;
    else if (r < any + high)
      v |= (rng() % 255 + 1) << 8;
  }
  return code;
}

TEST_F(Differential, RandomCodeBytes) {
  std::mt19937 rng(4242);
  const Alphabet a(Standard_Table());
  for (int n = 0; n < 60; ++n) {
    const std::string text = Random_Program(rng, a);
    const std::vector<uint32_t> code = With_Raw_Bytes(text, rng, 8, 4);
    std::string label = "raw program " + std::to_string(n) + ":";
    for (uint32_t v : code) label += " " + std::to_string(v);
    Compare(code, Standard_Table(), Standard_Dispatch(), 3, 4, Caps[rng() % std::size(Caps)],
            label);
    if (HasFailure()) return;
  }
}

// A run left and taken up again at random moments (step budgets, breakpoints, pauses that
// refresh the system variables as the worker's do) ends exactly as the same run made straight.
Run_Result Chopped_Run(Machine& m, const Dispatch& d, Host& host, uint64_t cap, std::mt19937& rng) {
  Stop_Request stop;
  Run_Session s(m, d, stop, host);
  if (!s.Start()) return {Run_End::Out_Of_Memory, 0};
  if (m.Code_Len == 0) return {};
  for (uint32_t k = rng() % 4; k-- > 0;) s.Set_Breakpoint(rng() % m.Code_Len, true);
  uint64_t left = cap;
  bool on_breakpoint = false;
  for (;;) {
    if (left == 0) return {Run_End::Step_Limit, s.Steps()};
    Run_Session::Limits l;
    l.max_steps = std::min<uint64_t>(left, 1 + rng() % 40);
    l.breakpoints = rng() % 2 == 0;
    l.run_first_step = on_breakpoint;
    const Run_Session::Advanced a = s.Advance(l);
    left -= a.steps;
    if (a.leave == Run_Session::Leave::Ended) return {Run_End::Finished, s.Steps()};
    if (a.leave == Run_Session::Leave::Stop_Request) {
      // Nothing else raises it here.
      EXPECT_EQ(a.reasons, Stop_Reasons(Stop_Reason::Cycle_Without_End));
      return {Run_End::Stopped, s.Steps()};
    }
    on_breakpoint = a.leave == Run_Session::Leave::Breakpoint;
    if (on_breakpoint) {
      EXPECT_TRUE(s.Breakpoint_At(m.pointer_Code));
    }
    // A pause that is followed by a step (as Continue and Step are) may refresh the system
    // variables: that step refreshes them to the same values first.
    if (left > 0 && rng() % 2) s.Refresh_System_Vars();
  }
}

TEST_F(Differential, PausedAndSteppedRunsEndAsStraightOnes) {
  std::mt19937 chop(34);
  engine_run = [&](Machine& m, const Dispatch& d, Host& host, uint64_t cap) {
    return Chopped_Run(m, d, host, cap, chop);
  };
  Compare_Random_Programs(1212);
}

// --- The fast loop against the general loop ---

// Every register and every cell of two machines, and where they first differ.
void Expect_Same_Machine(const Machine& fast, const Machine& general) {
  EXPECT_EQ(fast.pointer_RAM, general.pointer_RAM);
  EXPECT_EQ(fast.pointer_old, general.pointer_old);
  EXPECT_EQ(fast.pointer_old2, general.pointer_old2);
  EXPECT_EQ(fast.Zona_Pointer, general.Zona_Pointer);
  EXPECT_EQ(fast.pointer_Code, general.pointer_Code);
  EXPECT_EQ(fast.Num_Text, general.Num_Text);
  EXPECT_EQ(fast.Num_Count, general.Num_Count);
  EXPECT_EQ(fast.Wait_Zona_Go, general.Wait_Zona_Go);
  EXPECT_EQ(fast.Wait_Zona_Addr, general.Wait_Zona_Addr);
  EXPECT_EQ(fast.Wait_Zona_Size, general.Wait_Zona_Size);
  for (uint32_t k = 0; k < Cycle_Slots; ++k)
    EXPECT_EQ(fast.Cycle_Init_Flag[k], general.Cycle_Init_Flag[k]) << "cycle flag " << k;
  ASSERT_EQ(fast.Ar.size(), general.Ar.size());
  auto [a, b] = std::mismatch(fast.Ar.data(), fast.Ar.data() + fast.Ar.size(), general.Ar.data());
  if (a != fast.Ar.data() + fast.Ar.size())
    ADD_FAILURE() << "first differing cell " << (a - fast.Ar.data()) << ": fast " << *a
                  << ", general " << *b;
}

// A host that interrupts the run as a window does, the same way for both loops since it counts
// their calls: every third routine asks for a pause through the stop request, and every fifth owes
// a picture for the next few video writes (which it records), so the run leaves for the loop that
// watches them and comes back.
class Interrupting_Host final : public Recording_Host {
 public:
  Interrupting_Host(Machine& m, Stop_Request& stop) : Recording_Host(m), stop_(stop) {}
  void Run_Routine(Host_Routine routine) override {
    Recording_Host::Run_Routine(routine);
    Interrupt();
  }
  void Pause(uint32_t ms) override {
    Recording_Host::Pause(ms);
    Interrupt();
  }
  uint32_t Video_Report_Bound() override { return owed_writes_ ? Video_Cells : 0; }
  void Video_Write(uint32_t cell, uint32_t old) override {
    writes.push_back({cell, old});
    --owed_writes_;
  }
  std::vector<std::pair<uint32_t, uint32_t>> writes;

 private:
  void Interrupt() {
    ++calls_;
    if (calls_ % 3 == 0) stop_.Raise(Stop_Reason::Pause);
    if (calls_ % 5 == 0) owed_writes_ = 1 + calls_ % 7;
  }
  Stop_Request& stop_;
  uint64_t calls_ = 0;
  uint32_t owed_writes_ = 0;
};

// The same code from the same state in both loops, cut into the same stretches (step budgets of
// any size, a batch's length and its neighbours among them, and with `interrupting`, the pauses and
// owed pictures of Interrupting_Host), compared at every stop: the steps, how each stretch left,
// the host's calls, and the whole machine, system variables included.
class Fast_Against_General : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    fast_ = new Machine;
    general_ = new Machine;
  }
  static void TearDownTestSuite() {
    delete fast_;
    delete general_;
  }

  void Compare(const std::vector<uint32_t>& code, const Dispatch& d, Mouse mouse,
               const std::vector<uint64_t>& budgets, const std::string& label,
               bool interrupting = false) {
    ASSERT_TRUE(d.fast_loop) << "the table must fit the fast loop";
    Dispatch general_d = d;
    general_d.fast_loop = false;
    SCOPED_TRACE(label);
    Machine& f = *fast_;
    Machine& g = *general_;
    Stop_Request fast_stop, general_stop;
    Interrupting_Host fast_host(f, fast_stop), general_host(g, general_stop);
    Recording_Host fast_plain(f), general_plain(g);
    Recording_Host& fh = interrupting ? fast_host : fast_plain;
    Recording_Host& gh = interrupting ? general_host : general_plain;
    Reference_Load_Code(f, code);
    Reference_Load_Code(g, code);
    f.MouseX = g.MouseX = mouse.x;
    f.MouseY = g.MouseY = mouse.y;
    Run_Session fs(f, d, fast_stop, fh), gs(g, general_d, general_stop, gh);
    ASSERT_TRUE(fs.Start());
    ASSERT_TRUE(gs.Start());
    if (f.Code_Len == 0) return;
    // A run paused every few routines is compared at its first pauses: each compare reads the
    // whole memory twice, which under a sanitizer is most of the suite's time.
    for (size_t i = 0, stops = 0; i < budgets.size() && stops < 24;) {
      Run_Session::Limits l;
      l.max_steps = budgets[i];
      const Run_Session::Advanced fa = fs.Advance(l), ga = gs.Advance(l);
      SCOPED_TRACE("stretch " + std::to_string(i) + " of " + std::to_string(budgets[i]));
      EXPECT_EQ(fa.steps, ga.steps);
      EXPECT_EQ(static_cast<int>(fa.leave), static_cast<int>(ga.leave));
      EXPECT_EQ(fa.reasons, ga.reasons);
      if (fh.events != gh.events)  // described only when they differ: the lists grow long
        ADD_FAILURE() << "host calls: fast " << Describe(fh.events) << "\ngeneral "
                      << Describe(gh.events);
      EXPECT_EQ(fast_host.writes, general_host.writes);
      Expect_Same_Machine(f, g);
      if (HasFailure()) return;
      if (fa.leave == Run_Session::Leave::Stop_Request &&
          fa.reasons == Stop_Reasons(Stop_Reason::Pause)) {
        ++stops;  // paused: the same stretch goes on
        continue;
      }
      if (fa.leave != Run_Session::Leave::Step_Budget) return;
      ++i;
    }
  }

  static Machine* fast_;
  static Machine* general_;
};
Machine* Fast_Against_General::fast_ = nullptr;
Machine* Fast_Against_General::general_ = nullptr;

// Stretches for one run: short ones, a batch's length and its neighbours, and long ones.
// Ends with a long one: a program that has not ended by then is compared where it stands.
std::vector<uint64_t> Random_Budgets(std::mt19937& rng) {
  static const uint64_t sizes[] = {
      1, 2, 7, 40, Fast_Batch - 1, Fast_Batch, Fast_Batch + 1, 3 * Fast_Batch + 5, 100000};
  std::vector<uint64_t> out;
  for (uint32_t n = 1 + rng() % 6; n-- > 0;) out.push_back(sizes[rng() % std::size(sizes)]);
  out.push_back(60000);  // then the rest, or enough to cross a few batches more
  return out;
}

// Hand-written cases for what the fast loop does differently: the pointer on or next to system
// variables 0 to 8 (read with "i"/"j", written with numbers and zone commands), a number on
// variable 0, the program's last step an END, a BEGIN skipping to the last END, digits at the end,
// zone commands waiting for parameters, "V" with and without a length, the mouse pointer move.
const char* Near_System_Programs[] = {
    "Z3 i i j i",
    "Z3 g i g i g j g i",
    "Z3 gg i ggg i ggggg i gggggggg i",
    "Z3 gg 12 i 34 j",
    "Z3 1000 i",
    "Z3 ggggggggg 5x V i h i h j",
    "Z3 h i g i",
    "Z1 1x 0x 0x 0x 3x Z3 s i g i h S",
    "Z1 1x 0x 0x 0x 3x Z0 s i S",
    "s i S",
    "Z1 1x 0x 0x 0x 300x Z3 s i Z3 g i r1 U2 S",
    "Z0 i 12",
    "Z0 123456",
    "Z2 i 1 Z",
    "Z3 ggggggggg 1x Z0 V i V",
    "Z0 x i x j x",
    "Z3 K g L i Z3 k i",
    "Z2 hhhhh 1 Z3 gg 2 i",
    "Z1 1x 0x 0x 0x 300x Z0 s i g Y y S",
    "Z1 1x 0x 0x 0x 900x 1x 0x 0x 0x 3x Z3 s w i g Z3 W h S",
    // Runs of six digits and more, whole numbers taken in one go where no stop falls among them.
    "Z2 FF00FF00FF00AABBCC112233445566778",
    "Z3 123456789ABCDEF0 i",
    "Z3 h 654321 i g 0000000000001",
    "Z1 1x 0x 0x 0x 3000x Z2 s 00FF00 ABCDEF 123 S",
    "Z1 1x 0x 0x 0x 3000x Z2 s 00FF00ABCDEF1 S 123456",
};

TEST_F(Fast_Against_General, HandWrittenPrograms) {
  std::mt19937 rng(99);
  for (const char* text : Near_System_Programs)
    for (const Mouse mouse : Mice) {
      Compare(Filtered(text, Comment_Char(Standard_Table())), Standard_Dispatch(), mouse,
              Random_Budgets(rng), text);
      if (HasFailure()) return;
    }
}

TEST_F(Fast_Against_General, RandomPrograms) {
  std::mt19937 rng(5150);
  const Alphabet a(Standard_Table());
  for (int n = 0; n < 400; ++n) {
    const std::string text = n % 2 ? Long_Program(rng, a) : Random_Program(rng, a);
    const Mouse mouse = Mice[rng() % std::size(Mice)];
    Compare(Filtered(text, Comment_Char(Standard_Table())), Standard_Dispatch(), mouse,
            Random_Budgets(rng), "program " + std::to_string(n) + ": " + text);
    if (HasFailure()) return;
  }
}

// Straight stretches taken as blocks where their moves stay in the zone, and a step at a time
// where they leave it or the batch ends within them.
TEST_F(Fast_Against_General, StraightStretchesInCycles) {
  std::mt19937 rng(1618);
  const Alphabet a(Standard_Table());
  for (int n = 0; n < 300; ++n) {
    const std::string text = Straight_Program(rng, a);
    Compare(Filtered(text, Comment_Char(Standard_Table())), Standard_Dispatch(),
            Mice[rng() % std::size(Mice)], Random_Budgets(rng),
            "program " + std::to_string(n) + ": " + text, n % 4 == 0);
    if (HasFailure()) return;
  }
}

TEST_F(Fast_Against_General, RunsInterruptedByPausesAndOwedPictures) {
  std::mt19937 rng(2718);
  const Alphabet a(Standard_Table());
  for (const char* text : Near_System_Programs) {
    Compare(Filtered(text, Comment_Char(Standard_Table())), Standard_Dispatch(), Mice[0],
            Random_Budgets(rng), text, true);
    if (HasFailure()) return;
  }
  for (int n = 0; n < 200; ++n) {
    const std::string text = n % 2 ? Long_Program(rng, a) : Random_Program(rng, a);
    Compare(Filtered(text, Comment_Char(Standard_Table())), Standard_Dispatch(),
            Mice[rng() % std::size(Mice)], Random_Budgets(rng),
            "program " + std::to_string(n) + ": " + text, true);
    if (HasFailure()) return;
  }
}

TEST_F(Fast_Against_General, RandomCodeBytesAndShuffledTables) {
  std::mt19937 rng(31337);
  const Alphabet a(Standard_Table());
  for (int n = 0; n < 200; ++n) {
    const std::string text = Long_Program(rng, a);
    const std::vector<uint32_t> code = With_Raw_Bytes(text, rng, 6, 3);
    Compare(code, Standard_Dispatch(), Mice[rng() % std::size(Mice)], Random_Budgets(rng),
            "raw program " + std::to_string(n));
    if (HasFailure()) return;
  }
  // Tables whose hex letters keep their meaning take the fast loop too.
  int fitting = 0;
  for (int table_no = 0; table_no < 40 && fitting < 6; ++table_no) {
    const Command_Table t = Shuffled_Table(rng, false);
    const Dispatch d(t);
    if (!d.fast_loop) continue;
    ++fitting;
    const Alphabet ta(t);
    for (int n = 0; n < 20; ++n) {
      const std::string text = Random_Program(rng, ta);
      Compare(Reference_Filter(text, t), d, Mice[rng() % std::size(Mice)], Random_Budgets(rng),
              "table " + std::to_string(table_no) + " program " + std::to_string(n));
      if (HasFailure()) return;
    }
  }
}

// A recorded run in the fast loop against the same run recorded in the general loop, both with a
// watched cell and a data breakpoint, most with a history, every other one with a profile; the
// mouse moves between stretches. At every stop the whole machine and the breakpoint met are the
// same; at the end the undo logs, the profiles and the watched writes, and after a step back to the
// same step, the machine again, then once more after running on (over the replayed steps and past
// them).
class Recorded_Fast_Against_General : public Fast_Against_General {
 protected:
  // Breakpoints and the watched cell on `near` and the cells after it when given, else on cells
  // of every zone.
  void Compare_Recorded(const std::vector<uint32_t>& code, std::mt19937& rng, bool profile,
                        const std::string& label, std::optional<uint32_t> near = std::nullopt) {
    Dispatch general_d = Standard_Dispatch();
    general_d.fast_loop = false;
    SCOPED_TRACE(label);
    Machine& f = *fast_;
    Machine& g = *general_;
    Stop_Request fast_stop, general_stop;
    Recording_Host fh(f), gh(g);
    Reference_Load_Code(f, code);
    Reference_Load_Code(g, code);
    Run_Session fs(f, Standard_Dispatch(), fast_stop, fh), gs(g, general_d, general_stop, gh);
    ASSERT_TRUE(fs.Start());
    ASSERT_TRUE(gs.Start());
    if (f.Code_Len == 0) return;
    // A breakpoint on a few cells of a zone the programs write, on any change or on a value.
    const uint32_t firsts[] = {0,
                               3,
                               Fixed_Layout.Start[Zona_Cycles],
                               Fixed_Layout.Start[Zona_Cycles] + 6,
                               Fixed_Layout.Start[Zona_Video],
                               Fixed_Layout.Start[Zona_System] + Sys_Pause_Dlit};
    Recorder::Options o;
    o.history = rng() % 3 != 0;
    o.profile = profile;
    o.history_steps = 50000 + rng() % 100000;
    Data_Break b;
    b.first = near ? *near + rng() % 16 : firsts[rng() % std::size(firsts)];
    b.count = 1 + rng() % 8;
    if (rng() % 3 == 0) b.value = rng() % 4;
    o.breaks = {b};
    o.watch_cell = near ? *near + rng() % 16 : firsts[rng() % std::size(firsts)] + rng() % 3;
    Recorder fr(o), gr(o);
    fs.Set_Recorder(&fr);
    gs.Set_Recorder(&gr);
    auto both = [&](uint64_t budget, const std::string& what) {
      const Mouse mouse = Mice[rng() % std::size(Mice)];
      f.MouseX = g.MouseX = mouse.x;
      f.MouseY = g.MouseY = mouse.y;
      Run_Session::Limits l;
      l.max_steps = budget;
      const Run_Session::Advanced fa = fs.Advance(l), ga = gs.Advance(l);
      SCOPED_TRACE(what);
      EXPECT_EQ(fa.steps, ga.steps);
      EXPECT_EQ(static_cast<int>(fa.leave), static_cast<int>(ga.leave));
      EXPECT_EQ(fr.Hit().has_value(), gr.Hit().has_value());
      if (fr.Hit() && gr.Hit()) {
        EXPECT_EQ(fr.Hit()->step, gr.Hit()->step);
        EXPECT_EQ(fr.Hit()->position, gr.Hit()->position);
        EXPECT_EQ(fr.Hit()->cell, gr.Hit()->cell);
        EXPECT_EQ(fr.Hit()->to, gr.Hit()->to);
      }
      fr.Clear_Hit();
      gr.Clear_Hit();
      Expect_Same_Machine(f, g);
      return fa.leave;
    };
    const std::vector<uint64_t> budgets = Random_Budgets(rng);
    for (size_t i = 0; i < budgets.size() && !HasFailure(); ++i) {
      const Run_Session::Leave left = both(budgets[i], "stretch " + std::to_string(i));
      if (left == Run_Session::Leave::Ended || left == Run_Session::Leave::Stop_Request) break;
    }
    if (HasFailure()) return;
    // The two keep checkpoints at other steps, so their histories reach back to other steps:
    // the changes both still hold are compared.
    const std::vector<Write_Record> fl = fr.Changes(), gl = gr.Changes();
    const uint64_t reach = std::max(fr.Reach_From(), gr.Reach_From());
    size_t fi = 0, gi = 0;
    while (fi < fl.size() && fl[fi].step <= reach) ++fi;
    while (gi < gl.size() && gl[gi].step <= reach) ++gi;
    ASSERT_EQ(fl.size() - fi, gl.size() - gi);
    compared_changes_ += fl.size() - fi;
    for (; fi < fl.size(); ++fi, ++gi) {
      const Write_Record &x = fl[fi], &y = gl[gi];
      ASSERT_TRUE(x.step == y.step && x.cell == y.cell && x.old == y.old &&
                  x.position == y.position)
          << "change " << fi << ": fast step " << x.step << " cell " << x.cell << ", general step "
          << y.step << " cell " << y.cell;
    }
    EXPECT_EQ(fr.Position_Counts(), gr.Position_Counts());
    EXPECT_EQ(fr.Pixel_Counts(), gr.Pixel_Counts());
    const std::vector<Write_Record> fw = fr.Watched_Writes(fs.Steps()),
                                    gw = gr.Watched_Writes(gs.Steps());
    ASSERT_EQ(fw.size(), gw.size());
    for (size_t i = 0; i < fw.size(); ++i) EXPECT_EQ(fw[i].step, gw[i].step);
    // Back, then on past where the run was.
    if (fs.Steps() == 0 || !o.history) return;
    const uint64_t target =
        std::max(fr.Reach_From(), fs.Steps() - std::min<uint64_t>(fs.Steps(), 1 + rng() % 70000));
    ASSERT_TRUE(fs.Go_Back(target));
    ASSERT_TRUE(gs.Go_Back(target));
    Expect_Same_Machine(f, g);
    both(fs.Steps() - target + 1 + rng() % (2 * Fast_Batch), "on after going back");
  }
  size_t compared_changes_ = 0;
};

TEST_F(Recorded_Fast_Against_General, RandomPrograms) {
  std::mt19937 rng(4242);
  const Alphabet a(Standard_Table());
  for (const char* text : Near_System_Programs) {
    Compare_Recorded(Filtered(text, Comment_Char(Standard_Table())), rng, rng() % 2, text);
    if (HasFailure()) return;
  }
  for (int n = 0; n < 150; ++n) {
    const std::string text = n % 5 == 4 ? Straight_Program(rng, a)
                             : n % 3    ? Long_Program(rng, a)
                                        : Random_Program(rng, a);
    Compare_Recorded(Filtered(text, Comment_Char(Standard_Table())), rng, n % 2,
                     "program " + std::to_string(n) + ": " + text);
    if (HasFailure()) return;
  }
  EXPECT_GT(compared_changes_, 100000u);  // the runs did change cells
}

// Straight stretches, which the fast loop takes as blocks, with their writes recorded in order,
// and a step at a time where a write could meet a watched cell or a data breakpoint: every other
// program starts well inside the user zone, with the breakpoints where it writes.
TEST_F(Recorded_Fast_Against_General, StraightStretchesInCycles) {
  std::mt19937 rng(2236);
  const Alphabet a(Standard_Table());
  constexpr uint32_t Start = 2000;
  for (int n = 0; n < 150; ++n) {
    const bool inside = n % 2;
    const std::string text = Straight_Program(rng, a, inside ? Start : 0);
    Compare_Recorded(Filtered(text, Comment_Char(Standard_Table())), rng, n % 4 < 2,
                     "program " + std::to_string(n) + ": " + text,
                     inside ? std::optional<uint32_t>(Start - 8) : std::nullopt);
    if (HasFailure()) return;
  }
}

// A table that gives a hex digit another meaning (zone commands take their character before the
// digits do) never takes the fast loop.
TEST(Fast_Loop, TablesThatDoNotFit) {
  EXPECT_TRUE(Standard_Dispatch().fast_loop);
  Command_Table t = Standard_Table();
  bool changed = false;
  for (uint32_t i = 25; i < t.Symbol_Count; ++i)
    if (t.Symbols[i].Symbol == "Z") t.Symbols[i].Symbol = "a", changed = true;
  ASSERT_TRUE(changed);
  EXPECT_FALSE(Dispatch(t).fast_loop);
}

}  // namespace
}  // namespace kvelta::test
