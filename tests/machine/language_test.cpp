// The Kvelta language, case by case: each program is filtered, loaded and run as Run does, and the
// whole memory is checked afterwards (every cell not listed must still be 0).
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <map>
#include <optional>
#include <set>

#include "test_support.h"
#include "tests/support/filtered.h"

namespace kvelta::test {
namespace {

using Cells = std::vector<std::pair<uint32_t, uint32_t>>;

// A case states a program and the state it must leave. Plain members are checked in every case, so
// leaving out cells, num, waits or pauses asserts that there are none. The std::optional members
// are checked only when set, so leaving one out asserts nothing about it.
struct Lang_Case {
  // Becomes the last part of the GoogleTest name, so it must be unique in the table and hold only
  // letters, digits and underscores.
  const char* name;
  std::string program;
  Cells cells = {};  // every cell of zones 0..3 expected non-zero (system cells 0..3 aside)
  // Unset means unchecked, not zero: a case that cares about the pointer ending on cell 0 has to
  // say .pointer = 0.
  std::optional<uint32_t> pointer = std::nullopt;
  int32_t zona = 0;
  // A number is committed by its sixth hex digit or by the next character that is not a digit.
  // "1234567" therefore stores 0x123456 = 1193046 in cell 0, moves to cell 1 and leaves "7" here.
  std::string num = "";    // digits left pending
  std::string waits = "";  // zone commands left waiting: any of "Z", "r", "U"
  // The reason the run must end for. Step_Limit cases also set max_steps, while the Stopped case
  // has a BEGIN with step 0 and no END after it.
  Run_End end = Run_End::Finished;
  std::optional<uint64_t> steps = std::nullopt;
  // "m" adds mouse_x + 640 * mouse_y to the pointer as a signed 32-bit sum and wraps the result
  // inside the current zone. With both at -1 in the video zone the offset is -641, which wraps to
  // 307200 - 641 = 306559, and Video + 306559 is the expected 6205109.
  int32_t mouse_x = 0;
  int32_t mouse_y = 0;
  int paints = 0;
  int clears = 0;
  // The durations handed to the host, in order. "V" takes its duration from cell Sys + 9, so 3E8
  // written there gives 1000; a zero there gives no entry at all.
  std::vector<uint32_t> pauses = {};
  // The program's copy in memory can be overwritten, but the run reads Code_Ar. In "Z4h6Axg" the
  // 6A lands on the copy of the final "g", and that "g" still moves the pointer to Code + 1.
  Cells code = {};  // cells of the code zone the program overwrote
  // The pointer saved by "k" and restored by "l"; old2 is the separate one of "o" and "p". Both
  // start a run at 0, so "l" with no "k" before it goes to cell 0.
  std::optional<uint32_t> old = std::nullopt;
  std::optional<uint32_t> old2 = std::nullopt;
  // Needed only for runs that end early, because a finished run is already required to stop just
  // past its last character.
  std::optional<uint32_t> pc = std::nullopt;
  // Keeps a cycle that never completes from hanging the suite: the run then ends with Step_Limit
  // and the case fails on its end reason.
  uint64_t max_steps = 100000;
  std::string fresh_cleared = "";  // cycles whose Cycle_Init_Flag ends clear, e.g. "0"
};

// GoogleTest prints the parameter of a failing case through this operator, so the report shows the
// program text instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Lang_Case& c) {
  return os << c.program;
}

// The value of -1 in a 32-bit cell: "j" on a zero cell gives it, and as a cycle step it counts
// down by one.
constexpr uint32_t Max = 4294967295u;

// Moves wrap inside the current zone. "u" and "v" add and subtract 640, so in the 310 cells of the
// cycle zone they act as +20 (640 - 2 * 310) and +290 (3 * 310 - 640). A cycle owns five cells
// from Cycles + 5 * k: step, current value, counter, initial value and count. "Z1 2x 0x 0x Ax 3x"
// thus gives cycle 0 step 2, initial value 10 and count 3, and its body runs three times. A BEGIN
// whose step is 0 jumps past the nearest END, whatever the count.
const Lang_Case Cases[] = {
    // Pointer moves and their wraps, zone by zone.
    {.name = "g", .program = "g", .pointer = 1},
    {.name = "h_FirstUserCellToLast", .program = "h", .pointer = User_Last},
    {.name = "g_LastUserCellToFirst", .program = "hg", .pointer = 0},
    {.name = "u_User", .program = "u", .pointer = 640},
    {.name = "v_User", .program = "v", .pointer = User_Last + 1 - 640},
    {.name = "u_CyclesIsPlus20", .program = "Z1u", .pointer = Cycles + 20, .zona = 1},
    {.name = "v_CyclesIsPlus290", .program = "Z1v", .pointer = Cycles + 290, .zona = 1},
    {.name = "h_CyclesFirstToLast", .program = "Z1h", .pointer = Cycles + 309, .zona = 1},
    {.name = "u_VideoOneRowDown", .program = "Z2gu", .pointer = Video + 641, .zona = 2},
    {.name = "v_VideoFirstRowToLastRow",
     .program = "Z2gv",
     .pointer = Video + 479 * 640 + 1,
     .zona = 2},
    {.name = "u_VideoLastRowToFirstRow", .program = "Z2vu", .pointer = Video, .zona = 2},
    {.name = "h_VideoFirstToLast", .program = "Z2h", .pointer = Video_Last, .zona = 2},
    {.name = "g_VideoLastToFirst", .program = "Z2hg", .pointer = Video, .zona = 2},
    {.name = "v_SystemIsPlus60", .program = "Z3gggggv", .pointer = 6205815, .zona = 3},
    {.name = "u_SystemIsPlus40", .program = "Z3u", .pointer = Sys + 40, .zona = 3},
    {.name = "h_SystemFirstToLast", .program = "Z3h", .pointer = Sys + 99, .zona = 3},
    {.name = "h_CodeFirstToLast", .program = "Z4h", .pointer = Code + 2, .zona = 4},
    {.name = "u_CodeWrapsByProgramLength", .program = "Z4u", .pointer = Code + 1, .zona = 4},
    {.name = "g_VideoFromUserPointer",
     .program = "Z3 64x k Z2 l g",
     .cells = {{Sys, 100}},
     .pointer = 6144101,
     .zona = 2,
     .old = 100},
    // Values.
    {.name = "i", .program = "i", .cells = {{0, 1}}, .pointer = 0},
    {.name = "j_ZeroToMax", .program = "j", .cells = {{0, Max}}},
    {.name = "i_MaxToZero", .program = "ji", .cells = {}},
    {.name = "jj", .program = "jj", .cells = {{0, Max - 1}}},
    // Saved pointers.
    {.name = "l_AfterRunGivesZero", .program = "gggl", .pointer = 0, .old = 0},
    {.name = "p_AfterRunGivesZero", .program = "gggp", .pointer = 0, .old2 = 0},
    {.name = "k_o_Independent", .program = "kgol", .pointer = 0, .old = 0, .old2 = 1},
    {.name = "l_RestoresPointerOfAnotherZone",
     .program = "Z2g k Z1 l",
     .pointer = Video + 1,
     .zona = 1,
     .old = Video + 1},
    {.name = "l_ThenMoveLandsInZone", .program = "Z2g k Z1 l g", .pointer = Cycles + 2, .zona = 1},
    {.name = "p_RestoresPointerOfAnotherZone",
     .program = "Z3gg o Z0 p",
     .pointer = Sys + 2,
     .zona = 0,
     .old2 = Sys + 2},
    // The mouse.
    {.name = "m_VideoFirstCellToPixel",
     .program = "Z2m",
     .pointer = 5899840,
     .zona = 2,
     .mouse_x = 10,
     .mouse_y = 2},
    {.name = "m_MouseNeverMoved", .program = "gm", .pointer = 1},
    {.name = "m_NegativeColumnInVideo",
     .program = "Z2m",
     .pointer = Video_Last,
     .zona = 2,
     .mouse_x = -1},
    {.name = "m_NegativeColumnInUser", .program = "m", .pointer = User_Last, .mouse_x = -1},
    {.name = "m_NegativeRowAndColumn",
     .program = "Z2m",
     .pointer = 6205109,
     .zona = 2,
     .mouse_x = -1,
     .mouse_y = -1},
    {.name = "m_Negative", .program = "m", .pointer = 5897595, .mouse_x = -5, .mouse_y = -1},
    {.name = "m_SumWrapsAs32Bit",
     .program = "m",
     .pointer = 5374591,
     .mouse_x = INT32_MAX,
     .mouse_y = 1},
    {.name = "m_ProductWrapsAs32Bit", .program = "m", .pointer = 5374464, .mouse_y = 3355444},
    // Screen.
    {.name = "y_ClearsOnlyTheVideoZone",
     .program = "i Z1 i Z2 i h i Z3 gggggggggg i y",
     .cells = {{0, 1}, {Cycles, 1}, {Sys + 10, 1}},
     .pointer = Sys + 10,
     .zona = 3,
     .clears = 1},
    {.name = "Y_Paints", .program = "YgY", .pointer = 1, .paints = 2},
    {.name = "Y_LeavesTheDrawing",
     .program = "Z2 iY",
     .cells = {{Video, 1}},
     .pointer = Video,
     .zona = 2,
     .paints = 1},
    // Pause.
    {.name = "V_ZeroDoesNotPause", .program = "Vi", .cells = {{0, 1}}},
    {.name = "V_PausesThenNextCharacterRuns",
     .program = "Z3 ggggggggg 3E8x Z0 V i",
     .cells = {{Sys + 9, 1000}, {0, 1}},
     .pointer = 0,
     .pauses = {1000}},
    {.name = "V_Longest",
     .program = "Z3 ggggggggg j Z0 VV",
     .cells = {{Sys + 9, Max}},
     .pauses = {Max, Max}},
    // Number entry.
    {.name = "TwoDigitsStayPending", .program = "12", .pointer = 0, .num = "12"},
    {.name = "SevenDigits",
     .program = "1234567",
     .cells = {{0, 1193046}},
     .pointer = 1,
     .num = "7"},
    {.name = "TwelveDigitsTwoCells",
     .program = "123456789ABC",
     .cells = {{0, 0x123456}, {1, 0x789ABC}},
     .pointer = 2},
    {.name = "LeadingZeros", .program = "000001", .cells = {{0, 1}}, .pointer = 1},
    {.name = "CaseDoesNotMatter",
     .program = "aBx Abx ABx",
     .cells = {{0, 171}, {1, 171}, {2, 171}},
     .pointer = 3},
    {.name = "CommitBeforeCommand", .program = "5g", .cells = {{0, 5}}, .pointer = 2},
    {.name = "CommitBeforeValueCommand", .program = "5i", .cells = {{0, 5}, {1, 1}}, .pointer = 1},
    {.name = "CommitOnLastUserCellWraps",
     .program = "h5x",
     .cells = {{User_Last, 5}},
     .pointer = 0},
    {.name = "CommitOnLastVideoCellWraps",
     .program = "Z2h5x",
     .cells = {{Video_Last, 5}},
     .pointer = Video,
     .zona = 2},
    {.name = "SystemVariable0BecomesPointer",
     .program = "Z3Ax",
     .cells = {{Sys, 10}},
     .pointer = 10,
     .zona = 3},
    {.name = "SystemVariable0ModuloMemory",
     .program = "Z3FFFFFFxxxxxxxxxxxx",
     .cells = {{Sys, 4365475}},
     .pointer = 4365475,
     .zona = 3},
    {.name = "SystemVariable0ThenMove",
     .program = "Z3FFFFFFxxxxxxxxxxxg",
     .cells = {{Sys, 4365475}},
     .pointer = 6205776,
     .zona = 3},
    {.name = "SystemVariable0FromAnotherZone",
     .program = "Z3k Z0l 7x",
     .cells = {{Sys, 7}},
     .pointer = 7,
     .zona = 0,
     .old = Sys},
    {.name = "SystemCellsRefreshedOrKept",
     .program = "Z3g 5x5x5x5x5x5x5x5x5x5x x",
     .cells = {{Sys, Sys + 11}, {Sys + 1, 23}, {Sys + 9, 5}, {Sys + 10, 5}},
     .pointer = Sys + 11,
     .zona = 3,
     .mouse_x = 7,
     .mouse_y = 8},
    {.name = "MouseMinusOneStoredUnsigned",
     .program = "g",
     .pointer = 1,
     .mouse_x = -1,
     .mouse_y = -2},
    // Zone commands.
    {.name = "Z2", .program = "Z2", .pointer = Video, .zona = 2},
    {.name = "Zc", .program = "Zc", .pointer = Video, .zona = 2},
    {.name = "ZC", .program = "ZC", .pointer = Video, .zona = 2},
    {.name = "Z5_IsUser", .program = "Z2Z5", .pointer = 0},
    {.name = "Zf_IsUser", .program = "Z2Zf", .pointer = 0},
    {.name = "ZZ_IsUser", .program = "Z2ZZ", .pointer = 0},
    {.name = "Zz_IsUser", .program = "Z2Zz", .pointer = 0},
    {.name = "Ze_IsCode", .program = "ZeZE", .pointer = Code, .zona = 4},
    {.name = "r3", .program = "gr3", .cells = {{1, Sys}}, .pointer = 1},
    {.name = "U4_ProgramLength", .program = "U4", .cells = {{0, 2}}},
    {.name = "U1U2_SecondOverFirst", .program = "U1U2", .cells = {{0, 307200}}, .pointer = 0},
    {.name = "rZ23", .program = "rZ23", .cells = {{Video, Sys}}, .pointer = Video, .zona = 2},
    {.name = "Ur12", .program = "Ur12", .cells = {{0, 307200}}, .pointer = 0},
    {.name = "rU_UIsTheParameter", .program = "irU", .cells = {}, .pointer = 0},
    {.name = "Z10_ZoneThenDigit", .program = "Z10", .pointer = Cycles, .zona = 1, .num = "0"},
    {.name = "ZrU_RIsTheParameter", .program = "ZrU", .pointer = 0, .waits = "U"},
    {.name = "ProgramEndsAfterZ", .program = "gZ", .pointer = 1, .waits = "Z"},
    {.name = "ProgramEndsAfterR", .program = "gr", .pointer = 1, .waits = "r"},
    {.name = "ProgramEndsAfterZr", .program = "rZ", .pointer = 0, .waits = "Zr"},
    {.name = "ProgramEndsAfterZrU", .program = "UrZ", .pointer = 0, .waits = "ZrU"},
    {.name = "NumberCommittedBeforeZ",
     .program = "12Z",
     .cells = {{0, 0x12}},
     .pointer = 1,
     .waits = "Z"},
    {.name = "NumberCommittedBeforeR",
     .program = "12r3",
     .cells = {{0, 0x12}, {1, Sys}},
     .pointer = 1},
    {.name = "CodeZoneCellsChangeNotTheProgram",
     .program = "Z4h6Axg",
     .pointer = Code + 1,
     .zona = 4,
     .code = {{Code + 6, 0x6A}}},
    {.name = "CycleCharacterAsZoneParameter", .program = "Zs i S", .cells = {{0, 1}}},
    {.name = "CycleEndAsZoneParameter", .program = "Z1 1x Z0 ZS i", .cells = {{Cycles, 1}, {0, 1}}},
    // Cycles.
    {.name = "WorkedExample",
     .program = "Z1 2x 0x 0x Ax 3x Z0 s i S",
     .cells = {{0, 3}, {Cycles, 2}, {Cycles + 1, 10}, {Cycles + 3, 10}, {Cycles + 4, 3}}},
    {.name = "ReEntry",
     .program = "Z1 2x 0x 0x Ax 3x Z0 s i S s i S",
     .cells = {{0, 6}, {Cycles, 2}, {Cycles + 1, 10}, {Cycles + 3, 10}, {Cycles + 4, 3}}},
    {.name = "Count0RunsOnce",
     .program = "Z1 1x 0x 0x 0x 0x Z0 s i S",
     .cells = {{0, 1}, {Cycles, 1}}},
    {.name = "Count1RunsOnce",
     .program = "Z1 1x 0x 0x 0x 1x Z0 s i S",
     .cells = {{0, 1}, {Cycles, 1}, {Cycles + 4, 1}}},
    {.name = "Count3RunsThrice",
     .program = "Z1 1x 0x 0x 0x 3x Z0 s i S",
     .cells = {{0, 3}, {Cycles, 1}, {Cycles + 4, 3}}},
    {.name = "Step0SkipsBody", .program = "s i S i", .cells = {{0, 1}}, .steps = 2},
    {.name = "Step0SkipsWhateverTheCount",
     .program = "Z1 0x 0x 0x 0x 5x Z0 s i S i",
     .cells = {{0, 1}, {Cycles + 4, 5}}},
    {.name = "Step0WithoutEndStops",
     .program = "i s i",
     .cells = {{0, 1}},
     .end = Run_End::Stopped,
     .steps = 2,
     .pc = 1},
    {.name = "NegativeStep",
     .program = "Z1 j g 5x 0x Ax 3x Z0 s i S",
     .cells = {{0, 3}, {Cycles, Max}, {Cycles + 1, 10}, {Cycles + 3, 10}, {Cycles + 4, 3}}},
    {.name = "NestedDifferentCycles",
     .program = "Z1 1x 0x 0x 0x 2x 1x 0x 0x 0x 3x Z0 s w i W S",
     .cells = {{0, 6}, {Cycles, 1}, {Cycles + 4, 2}, {Cycles + 5, 1}, {Cycles + 9, 3}}},
    {.name = "AllFiveCyclesNested",
     .program =
         "Z1 1x0x0x0x2x 1x0x0x0x2x 1x0x0x0x2x 1x0x0x0x2x 1x0x0x0x2x Z0 s w K O q i R P L W S",
     .cells = {{0, 32},
               {Cycles, 1},
               {Cycles + 4, 2},
               {Cycles + 5, 1},
               {Cycles + 9, 2},
               {Cycles + 10, 1},
               {Cycles + 14, 2},
               {Cycles + 15, 1},
               {Cycles + 19, 2},
               {Cycles + 20, 1},
               {Cycles + 24, 2}}},
    {.name = "SameCycleSkipStopsAtFirstEnd", .program = "s s i S i S i", .cells = {{0, 2}}},
    {.name = "SameCycleJumpsToNearestBegin",
     .program = "Z1 1x 0x 0x 0x 2x Z0 i s i s i S",
     .cells = {{0, 4}, {Cycles, 1}, {Cycles + 4, 2}}},
    {.name = "EndWithoutBeginReturnsToStart",
     .program = "Z1 1x g g g 3x Z0 i S",
     .cells = {{0, 3}, {Cycles, 1}, {Cycles + 4, 3}}},
    {.name = "SkipFindsEndUsedAsZoneParameter",
     .program = "s Z S i S i",
     .cells = {{0, 2}},
     .steps = 4},
    {.name = "JumpFindsBeginUsedAsZoneParameter",
     .program = "Z1 1x 0x 0x 0x 2x Z0 s i Z s S",
     .cells = {{0, 1}, {Cycles, 1}, {Cycles + 4, 2}}},
    {.name = "CountBelowCounterNeverCompletes",
     .program = "Z1 1x 0x 0x 0x 5x hh s 0x S",
     .cells = {{Cycles, 1}, {Cycles + 1, 1}, {Cycles + 2, 1}},
     .zona = 1,
     .end = Run_End::Step_Limit,
     .steps = 402,  // the prefix and 97 whole passes
     .max_steps = 402,
     .fresh_cleared = "0"},
    {.name = "CountSetToCounterCompletesAtNextEnd",
     .program = "Z1 1x 0x 0x 1x 5x hh s 1x S",
     .cells = {{Cycles, 1}, {Cycles + 1, 1}, {Cycles + 3, 1}, {Cycles + 4, 1}},
     .pointer = Cycles + 5,
     .zona = 1},
    {.name = "BodySetsStepToZeroThenCountingGoesOn",
     .program = "Z1 1x 0x 0x 0x 3x Z1 h s 0x S h 1x Z0 s i S",
     .cells = {{0, 2}, {Cycles, 1}, {Cycles + 4, 3}}},
    {.name = "BodySetsStepToZeroLeavesCycleRunning",
     .program = "Z1 1x 0x 0x 0x 3x Z1 h s 0x S",
     .cells = {{Cycles + 1, 1}, {Cycles + 2, 1}, {Cycles + 4, 3}},
     .pointer = Cycles + 1,
     .zona = 1,
     .fresh_cleared = "0"},
    // Letters that no handler takes.
    {.name = "LettersWithoutHandler", .program = "xnHItNQTg", .pointer = 1, .steps = 9, .pc = 9},
    {.name = "LettersWithoutHandlerEndANumber", .program = "7Q", .cells = {{0, 7}}, .pointer = 1},
};

using Language = Machine_Cases<Lang_Case>;

// Runs one case and compares the machine with it in layers: the loaded code, the end reason and
// pointers, the pending input, the cycle flags, the host calls, and last the whole memory. Nearly
// all checks are EXPECT, so one run reports every layer that differs.
TEST_P(Language, Runs) {
  const Lang_Case& c = GetParam();
  Machine& m = *m_;
  Recording_Host host(m);
  // The braces fill the options by position: mouse_x, mouse_y, then the step limit. Swapping the
  // first two would still compile and would upset only the mouse cases.
  const Run_Result r = Run_Text(m, c.program, host, {c.mouse_x, c.mouse_y, c.max_steps});

  const std::vector<uint32_t> code = Filtered(c.program);
  // Code_Ar must equal the filtered text even after a program has written into the code zone,
  // which shows that such writes reach only the copy in Ar.
  EXPECT_EQ(m.Code_Ar, code);
  EXPECT_EQ(m.Code_Len, code.size());
  // This one is an ASSERT because the loops below index Ar up to Code + code.size() - 1; with a
  // shorter Ar they would read out of bounds.
  ASSERT_EQ(m.Ar.size(), Code + code.size());

  // Compared by name so that a failure prints words instead of enum numbers.
  EXPECT_STREQ(Run_End_Name(r.end), Run_End_Name(c.end));
  if (c.steps) {
    EXPECT_EQ(r.steps, *c.steps);
  }
  if (c.pc) {
    EXPECT_EQ(m.pointer_Code, *c.pc);
  }
  // A finished run leaves the code pointer one past the last character, so for an n-character
  // program it equals n.
  if (c.end == Run_End::Finished) {
    EXPECT_EQ(m.pointer_Code, code.size());
  }
  if (c.pointer) {
    EXPECT_EQ(m.pointer_RAM, *c.pointer);
  }
  if (c.old) {
    EXPECT_EQ(m.pointer_old, *c.old);
  }
  if (c.old2) {
    EXPECT_EQ(m.pointer_old2, *c.old2);
  }
  EXPECT_EQ(m.Zona_Pointer, c.zona);
  EXPECT_EQ(m.Num_Text, c.num);
  // Num_Count repeats the length of Num_Text, and the two must agree after every run.
  EXPECT_EQ(m.Num_Count, c.num.size());
  // Each letter stands for one independent flag, so several can be up at once: "UrZ" leaves all
  // three waiting. In "ZrU" the "r" is taken as the parameter of "Z", which leaves only "U".
  EXPECT_EQ(m.Wait_Zona_Go, c.waits.find('Z') != std::string::npos);
  EXPECT_EQ(m.Wait_Zona_Addr, c.waits.find('r') != std::string::npos);
  EXPECT_EQ(m.Wait_Zona_Size, c.waits.find('U') != std::string::npos);
  for (uint32_t k = 0; k < Cycle_Slots; ++k) {
    // The flag is 1 for a cycle ready for a new start and 0 for one left in mid-count.
    // fresh_cleared names cycles by a single digit, so the k < 10 test keeps higher slots from
    // being looked up as the characters after '9'.
    const bool cleared = k < 10 && c.fresh_cleared.find(char('0' + k)) != std::string::npos;
    EXPECT_EQ(m.Cycle_Init_Flag[k], cleared ? 0 : 1) << "cycle " << k;
  }
  EXPECT_EQ(host.Count(Host_Event::Paint), c.paints) << Describe(host.events);
  EXPECT_EQ(host.Count(Host_Event::Clear), c.clears) << Describe(host.events);
  EXPECT_EQ(host.Pauses(), c.pauses) << Describe(host.events);

  // The listed cells, then every other cell of zones 0..3 must be 0.
  std::map<uint32_t, uint32_t> expected(c.cells.begin(), c.cells.end());
  // Listed cells are compared exactly, including system cells 0..3 when a case names them, such as
  // {Sys, 100}. The scan further down skips those four, so this is the only place where a listed
  // value for them counts.
  for (const auto& [i, v] : expected) EXPECT_EQ(m.Ar[i], v) << "cell " << i;
  // The mouse cells are filled in as steps run, so they are checked only if at least one step ran.
  // Negative positions are stored as unsigned: -1 reads back as 4294967295.
  if (r.steps > 0) {
    EXPECT_EQ(m.Ar[Sys + 2], static_cast<uint32_t>(c.mouse_x));
    EXPECT_EQ(m.Ar[Sys + 3], static_cast<uint32_t>(c.mouse_y));
  }
  // Stops after five reports. The zones before Code hold over six million cells, and a run gone
  // wrong could otherwise flood the log.
  int stray = 0;
  for (uint32_t i = 0; i < Code && stray < 5; ++i) {
    // The zero test comes first because nearly all cells are 0, which spares a map lookup for
    // each. System cells 0..3 change with every step and are exempt, but Sys + 4 onwards is not:
    // SystemCellsRefreshedOrKept writes 5 to Sys + 1 through Sys + 10 and expects Sys + 4 through
    // Sys + 8 to be 0 again.
    if (m.Ar[i] == 0 || expected.count(i) || (i >= Sys && i < Sys + 4)) continue;
    ADD_FAILURE() << "cell " << i << " holds " << m.Ar[i];
    ++stray;
  }
  // The code zone is compared cell by cell with the filtered program, except where the case lists
  // an overwritten cell.
  std::map<uint32_t, uint32_t> code_changes(c.code.begin(), c.code.end());
  for (uint32_t i = 0; i < code.size(); ++i) {
    auto it = code_changes.find(Code + i);
    EXPECT_EQ(m.Ar[Code + i], it == code_changes.end() ? code[i] : it->second) << "code cell " << i;
  }
}

// The name generator replaces GoogleTest's running index with the case name, so a single case can
// be picked with --gtest_filter and keeps its name when the table grows.
INSTANTIATE_TEST_SUITE_P(Cases, Language, ::testing::ValuesIn(Cases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Looking at the memory while a paint holds the run ---

struct Snapshot {
  // user0 counts the passes in programs that run "i" on cell 0; current and counter are the second
  // and third cells of cycle 0.
  uint32_t user0, current, counter;
  bool operator==(const Snapshot&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Snapshot& s) {
  return os << "{" << s.user0 << ", " << s.current << ", " << s.counter << "}";
}

// The table above sees only the memory left at the end. These tests look inside a run: the paint
// callback reads cells while "Y" is being handled, before the END that follows changes the cycle.
class Language_Snapshots : public ::testing::Test {
 protected:
  // Runs the program and records cell 0 with the current value and counter of cycle 0 at each "Y".
  std::vector<Snapshot> Passes(std::string_view program) {
    Recording_Host host(m_);
    std::vector<Snapshot> seen;
    // The callback holds seen by reference, which is sound because host and seen both end with
    // this function.
    host.on_paint = [&] {
      seen.push_back(
          {Load_Cell(m_.Ar[0]), Load_Cell(m_.Ar[Cycles + 1]), Load_Cell(m_.Ar[Cycles + 2])});
    };
    // Run_Text adds no closing paint of its own, so there is exactly one snapshot for each "Y"
    // that ran.
    Run_Text(m_, program, host);
    return seen;
  }
  Machine m_;
};

TEST_F(Language_Snapshots, WorkedExampleCurrentValues) {
  // The first pass shows the stored current value 0. Each END that goes on sets current to initial
  // + step * counter: 10 + 2 * 1 = 12, then 10 + 2 * 2 = 14. The third END completes the cycle and
  // puts back current 10 and counter 0, which is why the second entry starts from 10 and not from
  // 0.
  const std::vector<Snapshot> expected = {{1, 0, 0},  {2, 12, 1}, {3, 14, 2},
                                          {4, 10, 0}, {5, 12, 1}, {6, 14, 2}};
  EXPECT_EQ(Passes("Z1 2x 0x 0x Ax 3x Z0 s iY S s iY S"), expected);
  EXPECT_EQ(m_.Ar[Cycles + 1], 10u);
  EXPECT_EQ(m_.Ar[Cycles + 2], 0u);
  // Back to 1, so the next BEGIN would start the cycle afresh.
  EXPECT_EQ(m_.Cycle_Init_Flag[0], 1);
}

TEST_F(Language_Snapshots, FirstPassSeesTheStoredCurrentValue) {
  // The stored 7 shows during the first pass only. The initial value 10 comes in at the first END,
  // as 10 + 2 = 12, and the 7 plays no further part.
  const std::vector<Snapshot> expected = {{1, 7, 0}, {2, 12, 1}, {3, 14, 2}};
  EXPECT_EQ(Passes("Z1 2x 7x 0x Ax 3x Z0 s iY S"), expected);
}

TEST_F(Language_Snapshots, NegativeStepCountsDown) {
  // "j" turns the step cell from 0 into 4294967295, and adding that to 10 in 32 bits gives 9, then
  // 8. The 5 is just the stored current value, seen on the first pass.
  const std::vector<Snapshot> expected = {{1, 5, 0}, {2, 9, 1}, {3, 8, 2}};
  EXPECT_EQ(Passes("Z1 j g 5x 0x Ax 3x Z0 s iY S"), expected);
  EXPECT_EQ(m_.Ar[Cycles], 4294967295u);
  EXPECT_EQ(m_.Ar[Cycles + 1], 10u);
}

TEST_F(Language_Snapshots, CountBelowCounterRepeatsWithCellsUnchanged) {
  // Built by hand instead of through Passes, because this run needs a step limit and its result is
  // checked as well.
  Recording_Host host(m_);
  std::vector<Snapshot> seen;
  host.on_paint = [&] {
    seen.push_back(
        {Load_Cell(m_.Ar[0]), Load_Cell(m_.Ar[Cycles + 1]), Load_Cell(m_.Ar[Cycles + 2])});
  };
  // Pass 2 sets the count to 0 (counter 1), so the END never completes the cycle.
  const Run_Result r = Run_Text(m_, "Z1 1x 0x 0x 0x 5x hh s 0x Y S", host, {.max_steps = 300});
  EXPECT_EQ(r.end, Run_End::Step_Limit);
  // An ASSERT, since seen[0] is read next and the loop would prove nothing on a short list. The
  // prefix takes 14 steps and a pass 5, so 300 steps leave room for 57 whole passes.
  ASSERT_GE(seen.size(), 10u);
  EXPECT_EQ(seen[0], (Snapshot{0, 0, 0}));
  for (size_t i = 1; i < seen.size(); ++i)
    EXPECT_EQ(seen[i], (Snapshot{0, 1, 1})) << "pass " << i + 1;
}

TEST_F(Language_Snapshots, SystemVariablesShowTheStepInProgress) {
  Recording_Host host(m_);
  std::vector<uint32_t> seen;
  host.on_paint = [&] {
    // The four cells are the data pointer, the index of the running character and the mouse
    // position. The first "Y" is character 2 with the pointer on 2; the second is character 4 with
    // the pointer on 3. The index is that of the "Y" itself, not of the character after it.
    for (uint32_t k = 0; k < 4; ++k) seen.push_back(Load_Cell(m_.Ar[Sys + k]));
  };
  Run_Text(m_, "ggY gY", host, {.mouse_x = -1, .mouse_y = 5});
  EXPECT_EQ(seen, (std::vector<uint32_t>{2, 2, 4294967295u, 5, 3, 4, 4294967295u, 5}));
}

// --- The step loop's ends ---

TEST(Step_Loop, StepLimitEndsOnlyWhenAnotherStepWouldRun) {
  Machine m;
  Recording_Host host(m);
  // Three characters with a limit of 3 count as finished: the limit matters only while a character
  // is left to run.
  Run_Result r = Run_Text(m, "ggg", host, {.max_steps = 3});
  EXPECT_EQ(r.end, Run_End::Finished);
  EXPECT_EQ(r.steps, 3u);
  r = Run_Text(m, "ggg", host, {.max_steps = 2});
  EXPECT_EQ(r.end, Run_End::Step_Limit);
  EXPECT_EQ(r.steps, 2u);
  EXPECT_EQ(m.pointer_RAM, 2u);
  EXPECT_EQ(m.pointer_Code, 2u);
  // The same machine still has its pointer on 2 from the run before. Ending on 0 shows that the
  // state is reset even when no step is allowed.
  r = Run_Text(m, "ggg", host, {.max_steps = 0});
  EXPECT_EQ(r.end, Run_End::Step_Limit);
  EXPECT_EQ(r.steps, 0u);
  EXPECT_EQ(m.pointer_RAM, 0u);
}

TEST(Step_Loop, StopRaisedBeforeTheFirstStep) {
  Machine m;
  Recording_Host host(m);
  Filter_And_Load(m, "g", ';');
  std::atomic<bool> stop{true};  // a caller's bare flag
  // Run_Steps takes a plain atomic flag as well as a Stop_Request. Either is looked at before the
  // first character, so the "g" never moves the pointer.
  const Run_Result r = Run_Steps(m, Standard_Dispatch(), stop, host);
  EXPECT_EQ(r.end, Run_End::Stopped);
  EXPECT_EQ(r.steps, 0u);
  EXPECT_EQ(m.pointer_RAM, 0u);
}

TEST(Step_Loop, AStopRequestForAnyReasonIsSeenBeforeTheFirstStep) {
  // Without a controller to say otherwise, every reason ends the run, and the one that ends runs
  // by itself stays raised.
  for (Stop_Reason why :
       {Stop_Reason::Stop, Stop_Reason::Pause, Stop_Reason::Run_To, Stop_Reason::Breakpoints,
        Stop_Reason::Picture, Stop_Reason::Interrupt, Stop_Reason::Output_Failed}) {
    SCOPED_TRACE(static_cast<uint32_t>(why));
    // The machine and the request are new for each reason, so a reason left raised by one round
    // cannot end the next.
    Machine m;
    Recording_Host host(m);
    Filter_And_Load(m, "g", ';');
    Stop_Request stop;
    stop.Raise(why);
    const Run_Result r = Run_Steps(m, Standard_Dispatch(), stop, host);
    EXPECT_EQ(r.end, Run_End::Stopped);
    EXPECT_EQ(r.steps, 0u);
    EXPECT_EQ(m.pointer_RAM, 0u);
    // Raised() afterwards must match membership in Run_Ending: true for a reason in that set,
    // false for the others in the list.
    EXPECT_EQ(stop.Raised(), Run_Ending.Any(why));
  }
}

TEST(Step_Loop, ACycleWithoutEndRaisesTheStopRequestForThatReason) {
  // "i", then a BEGIN of step 0 whose END is missing: the run ends before the second "i".
  Machine m;
  Recording_Host host(m);
  Filter_And_Load(m, "i s i", ';');
  Stop_Request stop;
  Run_Result r = Run_Steps(m, Standard_Dispatch(), stop, host);
  EXPECT_EQ(r.end, Run_End::Stopped);
  // The BEGIN counts as a step although the code pointer stays on it, so "i" and "s" make 2.
  EXPECT_EQ(r.steps, 2u);
  EXPECT_EQ(m.Ar[0], 1u);
  EXPECT_EQ(m.pointer_Code, 1u);  // on the BEGIN
  // Equality, not mere presence: no other reason may be pending beside this one.
  EXPECT_EQ(stop.Pending(), Stop_Reasons(Stop_Reason::Cycle_Without_End));
  // A caller's bare flag is raised the same way.
  Filter_And_Load(m, "i s i", ';');
  std::atomic<bool> flag{false};
  r = Run_Steps(m, Standard_Dispatch(), flag, host);
  EXPECT_EQ(r.end, Run_End::Stopped);
  EXPECT_EQ(r.steps, 2u);
  EXPECT_TRUE(flag.load());
}

TEST(Step_Loop, EmptyProgramFinishesWithoutSteps) {
  Machine m;
  Recording_Host host(m);
  Filter_And_Load(m, "", ';');
  Stop_Request stop;
  const Run_Result r = Run_Steps(m, Standard_Dispatch(), stop, host);
  // With no characters there is nothing to stop or limit, so an empty program counts as finished,
  // with zero steps.
  EXPECT_EQ(r.end, Run_End::Finished);
  EXPECT_EQ(r.steps, 0u);
  EXPECT_EQ(m.Code_Len, 0u);
}

TEST(Step_Loop, PendingStateCarriesIntoARunWithoutReset) {
  // Only Run clears pending digits and waiting zone commands; a run started without it goes on.
  Machine m;
  Recording_Host host(m);
  Stop_Request stop;
  Filter_And_Load(m, "12", ';');
  Run_Steps(m, Standard_Dispatch(), stop, host);
  EXPECT_EQ(m.Num_Text, "12");
  // Assigning Code_Ar directly swaps the program without loading, so memory and pending input stay
  // as they were. The digits 3456 complete the pending 12 to six, which commits 0x123456 to cell
  // 0; the "Z" is then left waiting for its zone.
  m.Code_Ar = {'3', '4', '5', '6', 'Z'};
  Run_Steps(m, Standard_Dispatch(), stop, host);
  EXPECT_EQ(m.Ar[0], 0x123456u);
  EXPECT_EQ(m.Num_Text, "");
  EXPECT_TRUE(m.Wait_Zona_Go);
  // The "2" is taken by the waiting "Z" as its zone and not as a digit. The pointer goes to Video,
  // and "g" moves it on by one.
  m.Code_Ar = {'2', 'g'};
  Run_Steps(m, Standard_Dispatch(), stop, host);
  EXPECT_EQ(m.Zona_Pointer, 2);
  EXPECT_EQ(m.pointer_RAM, Video + 1);
}

// A whole run ends with one paint of the picture, whatever ended it.
TEST(Run_Program, PaintsOnceAtTheEndOfEveryKindOfRun) {
  // The expected events are the full list in order. In the first row one paint belongs to "Y" and
  // one to the end of the run; the other two rows have no "Y", so their single paint is the
  // closing one.
  const struct {
    const char* program;
    uint64_t max_steps;
    Run_End end;
    const char* events;
  } cases[] = {
      {"gY g", UINT64_MAX, Run_End::Finished, "paint paint"},
      {"g g g", 1, Run_End::Step_Limit, "paint"},
      {"s g", UINT64_MAX, Run_End::Stopped, "paint"},  // a skipped BEGIN without END stops
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.program);
    Machine m;
    Recording_Host host(m);
    Filter_And_Load(m, c.program, ';');
    Stop_Request stop;
    const Run_Result r = Run_Program(m, Standard_Dispatch(), stop, host, c.max_steps);
    EXPECT_EQ(r.end, c.end);
    EXPECT_EQ(Describe(host.events), c.events);
  }
}

// A host written against Run_Routine's former name, as some still are, hears every routine.
TEST(Run_Program, AHostOverridingTheFormerRoutineCallHearsEveryRoutine) {
  struct Former_Host final : Host {
    // Only the old name is overridden here, so the calls must reach it through the Host base
    // class. The override keyword turns removal of that virtual function into a build error.
    bool Run_And_Wait(Host_Routine routine) override {
      heard += routine == Host_Routine::Paint_Video ? "paint " : "clear ";
      return true;
    }
    void Pause(uint32_t) override {}
    std::string heard;
  };
  Machine m;
  Filter_And_Load(m, "Y y g", ';');
  Former_Host host;
  Stop_Request stop;
  const Run_Result r = Run_Program(m, Standard_Dispatch(), stop, host);
  // The three steps and the three words heard do not pair up: "g" is a step without a routine, and
  // the closing paint is a routine without a step.
  EXPECT_EQ(r.steps, 3u);
  EXPECT_EQ(host.heard, "paint clear paint ");  // the last is the end-of-run paint
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// Loads a long program, limits the address space to what the process uses plus 64 MB, far less
// than the program's 256 MB cycle table, and runs it. Exits 0 when the run reported the missing
// memory, ran no step and still painted.
[[noreturn]] void Run_Without_Memory_For_The_Cycle_Table() {
  Machine m;
  // Must come before the limit is lowered, because loading needs two blocks of 64 Mi cells at 4
  // bytes each. Only the cycle table is left to be allocated under the limit.
  Filter_And_Load(m, std::string(64u << 20, 'g'), ';');  // 256 MB in Code_Ar and in Ar
  rlimit now{};
  getrlimit(RLIMIT_AS, &now);
  // What the process uses now, plus 64 MB: far less than the 256 MB table.
  size_t used = 0;
  // The first number in statm is the total size of the address space in pages, hence the
  // multiplication by the page size below. A failed read leaves used at 0, which is treated as a
  // setup failure.
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%zu", &used) != 1) used = 0;
    std::fclose(f);
  }
  const rlim_t limit = used * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (64u << 20);
  // Only the soft limit is lowered; the hard limit is passed back as it was.
  rlimit low{limit, now.rlim_max};
  // Status 3 tells a failed setup from status 1, a run that behaved wrongly. The parent accepts
  // only 0, so both fail the test.
  if (used == 0 || setrlimit(RLIMIT_AS, &low) != 0) std::_Exit(3);
  Recording_Host host(m);
  Stop_Request stop;
  const Run_Result r = Run_Program(m, Standard_Dispatch(), stop, host);
  const bool ok = r.end == Run_End::Out_Of_Memory && r.steps == 0 && m.pointer_RAM == 0 &&
                  Describe(host.events) == "paint";
  // _Exit ends the child at once, with no destructors or atexit handlers run under the tight
  // limit.
  std::_Exit(ok ? 0 : 1);
}
#endif

// A program whose cycle table cannot be had runs no step, reports it, and still paints. The
// address space of a child process is limited so that the table's allocation fails for real.
TEST(Run_Program, WithoutMemoryForTheCycleTableRunsNoStepAndStillPaints) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers reserve address space of their own";
#else
  // EXPECT_EXIT runs the function in a child process, so the lowered limit never touches the other
  // tests. The empty pattern accepts any error output; only the exit status decides.
  EXPECT_EXIT(Run_Without_Memory_For_The_Cycle_Table(), ::testing::ExitedWithCode(0), "");
#endif
}
}  // namespace
}  // namespace kvelta::test
