// Run's filter on typical and odd texts, and Run's load: the reset of the machine and the program
// in the code zone.
#include "program_text/run_prep.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include "machine/dispatch.h"
#include "machine/step_loop.h"
#include "tests/support/filtered.h"
#include "tests/support/hosts.h"
#include "tests/support/zones.h"

using namespace kvelta;

namespace {

std::string As_Text(const std::vector<uint32_t>& buf) {
  std::string s;
  for (uint32_t v : buf) {
    EXPECT_LT(v, 256u);
    s += static_cast<char>(v);
  }
  return s;
}

std::string Filtered(std::string_view text, int comment = ';') {
  return As_Text(kvelta::test::Filtered(text, comment));
}

}  // namespace

TEST(Run_Filter, CommentCharacterComesFromTheTable) {
  EXPECT_EQ(Comment_Char(Standard_Table()), ';');
  Command_Table own;
  own.Add_Symbol(true, "#", ids::COMMENT_ONE, "");
  EXPECT_EQ(Comment_Char(own), '#');
  EXPECT_EQ(Comment_Char(Command_Table{}), -1);
}

TEST(Run_Filter, Texts) {
  const std::pair<std::string, std::string> cases[] = {
      {"ab;cd", "ab"},
      {"a;b\nc", "ac"},
      {"ab\ncd", "abcd"},
      {"Z2 g g", "Z2gg"},
      {"ж g Ярус _-_ g", "gg"},
      {"a_b-c", "abc"},
      {"09azAZ!@#$%^&*()[]{}<>.,:'\"\\|/?~`+=", "09azAZ"},
      {"", ""},
      {"\n\n\n", ""},
      {"   \t \n  ", ""},
      {"; only a comment\n;gh", ""},
      {";\ng", "g"},
      {std::string("a\0b", 3), "ab"},
      {"\xff\xfeq\x80\xc0g", "qg"},
      {"ab\r\ncd\r\n", "abcd"},
      {"g\rh", "gh"},
      {"y z;w\n\n;q\n\xD0\x96"
       "1",
       "yz1"},  // each line cut at its own comment
  };
  for (const auto& [text, program] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(Filtered(text), program);
  }
}

TEST(Run_Filter, OtherOrNoCommentCharacter) {
  EXPECT_EQ(Filtered("a;b#c\nd", '#'), "abd");
  EXPECT_EQ(Filtered("a;b#c", -1), "abc");
  // a comment character that is itself alphanumeric is still a comment
  EXPECT_EQ(Filtered("abXcd\nXe\nf", 'X'), "abf");
}

TEST(Run_Filter, KeepsByteValues) {
  EXPECT_EQ(kvelta::test::Filtered("0 9 a z A Z"),
            (std::vector<uint32_t>{48, 57, 97, 122, 65, 90}));
}

TEST(Run_Filter, LineOfAMillionCharacters) {
  std::string line;
  for (int i = 0; i < 1000000; ++i) line += "g h-"[i % 4];
  line += ";tail";
  const std::string program = Filtered(line);
  ASSERT_EQ(program.size(), 500000u);
  EXPECT_EQ(std::count(program.begin(), program.end(), 'g'), 250000);
  EXPECT_EQ(program.substr(0, 4), "ghgh");
  EXPECT_EQ(program.back(), 'h');
}

// A comment that starts in a long text and runs on for tens of thousands of bytes must end exactly
// at its line's end, wherever in the text it starts.
TEST(Run_Filter, CommentsAndLinesAcrossLongTexts) {
  for (size_t at : {size_t{1}, size_t{65535}, size_t{65536}, size_t{65537}, size_t{200000}}) {
    std::string text(at, 'i');
    text += ";gg gg";                 // a comment that may start before an edge and end after it
    text += std::string(70000, 'h');  // still the comment
    text += "\nab";
    std::string expected = Filtered(std::string(at, 'i')) + "ab";
    EXPECT_EQ(Filtered(text), expected) << "comment at " << at;
    // Loaded twice into one machine, whose storage is reused: the same program.
    Machine m;
    Filter_And_Load(m, text, ';');
    Filter_And_Load(m, text, ';');
    EXPECT_EQ(As_Text(m.Code_Ar), expected) << "reused storage, comment at " << at;
  }
}

namespace {

using kvelta::test::Code;

bool All_Zero(const Machine& m, size_t from, size_t to) {
  return std::all_of(m.Ar.data() + from, m.Ar.data() + to, [](uint32_t v) { return v == 0; });
}

}  // namespace

// Run's load over the previous run's memory and variables.
TEST(Run_Load, ResetsVariablesZeroesZonesAndLoadsCode) {
  Machine m;
  std::fill(m.Ar.data(), m.Ar.data() + m.Ar.size(), 9u);
  m.pointer_RAM = 11;
  m.pointer_old = 12;
  m.pointer_old2 = 13;
  m.pointer_Code = 14;
  m.Zona_Pointer = 3;
  m.Num_Text = "AB";
  m.Num_Count = 2;
  m.Num_Max = 3;
  m.Wait_Zona_Go = m.Wait_Zona_Addr = m.Wait_Zona_Size = true;
  m.MouseX = 33;
  m.MouseY = 44;
  std::fill(std::begin(m.Cycle_Init_Flag), std::end(m.Cycle_Init_Flag), 0);

  EXPECT_EQ(Filter_And_Load(m, "g ; h\nZ7", ';'), 3u);
  EXPECT_EQ(m.pointer_RAM, 0u);
  EXPECT_EQ(m.pointer_old, 0u);
  EXPECT_EQ(m.pointer_old2, 0u);
  EXPECT_EQ(m.pointer_Code, 0u);
  EXPECT_EQ(m.Zona_Pointer, 0);
  EXPECT_EQ(m.Num_Text, "");
  EXPECT_EQ(m.Num_Count, 0u);
  EXPECT_EQ(m.Num_Max, 6u);
  EXPECT_FALSE(m.Wait_Zona_Go);
  EXPECT_FALSE(m.Wait_Zona_Addr);
  EXPECT_FALSE(m.Wait_Zona_Size);
  for (uint32_t k = 0; k < Cycle_Slots; ++k) EXPECT_EQ(m.Cycle_Init_Flag[k], 1) << "slot " << k;
  // The mouse is left as it was last set.
  EXPECT_EQ(m.MouseX.load(), 33);
  EXPECT_EQ(m.MouseY.load(), 44);

  ASSERT_EQ(m.Ar.size(), Code + 3u);
  EXPECT_TRUE(All_Zero(m, 0, Code));
  EXPECT_EQ(m.Ar[Code], 103u);
  EXPECT_EQ(m.Ar[Code + 1], uint32_t('Z'));
  EXPECT_EQ(m.Ar[Code + 2], uint32_t('7'));
  EXPECT_EQ(m.Zona_Size[Zona_Code], 3u);
  EXPECT_EQ(m.Zona_Start[Zona_Code], Code);
  EXPECT_EQ(m.Code_Ar, (std::vector<uint32_t>{'g', 'Z', '7'}));
}

TEST(Run_Load, ShorterProgramCutsTheOldCodeZone) {
  Machine m;
  Filter_And_Load(m, std::string(100, 'i'), ';');
  ASSERT_EQ(m.Ar.size(), Code + 100u);
  m.Ar[Code + 99] = 5;
  m.Ar[17] = 5;
  Filter_And_Load(m, "g", ';');
  ASSERT_EQ(m.Ar.size(), Code + 1u);
  EXPECT_EQ(m.Ar[Code], uint32_t('g'));
  EXPECT_EQ(m.Ar[17], 0u);
  EXPECT_EQ(m.Zona_Size[Zona_Code], 1u);
  Filter_And_Load(m, std::string(50, 'h'), ';');
  ASSERT_EQ(m.Ar.size(), Code + 50u);
  for (uint32_t i = 0; i < 50; ++i) ASSERT_EQ(m.Ar[Code + i], uint32_t('h')) << i;
}

TEST(Run_Load, EmptyProgramLeavesNoCodeZone) {
  Machine m;
  Filter_And_Load(m, "hi", ';');
  EXPECT_EQ(Filter_And_Load(m, "; nothing", ';'), 0u);
  EXPECT_EQ(m.Ar.size(), Code);
  EXPECT_EQ(m.Zona_Size[Zona_Code], 0u);
  EXPECT_TRUE(m.Code_Ar.empty());
}

namespace {

Run_Result Run_Loaded(Machine& m) {
  Stop_Request stop;
  kvelta::test::Null_Host host;
  return Run_Steps(m, Standard_Dispatch(), stop, host);
}

}  // namespace

// Real programs one after another on one machine, each writing somewhere else and some writing a
// whole zone, with programs longer and shorter than the one before: every Run starts on zeroed
// zones with its own program in the code zone.
TEST(Run_Load, EachRunStartsOnZeroedZonesWhateverTheLastOneWrote) {
  using namespace kvelta::test;
  const struct {
    const char* program;
    std::vector<std::pair<uint32_t, uint32_t>> written;  // cells the run is known to leave
  } runs[] = {
      {"i Z1 i Z2 i h i Z3 gggggggggg i",
       {{0, 1}, {Cycles, 1}, {Video, 1}, {Video_Last, 1}, {Sys + 10, 1}}},
      {"Z1 1x ggg 4B000x Z2 s i g S", {{Video, 1}, {Video + 1000, 1}, {Video_Last, 1}}},
      {"Z1 1x ggg 5A0000x Z0 s i g S ; every cell of the user zone, a longer program",
       {{User, 1}, {3000000, 1}, {User_Last, 1}}},
      {"h FFx", {{User_Last, 255}}},
      {"Z2 h 123456x", {{Video_Last, 0x123456}}},
      {"i", {{0, 1}}},
  };
  Machine m;
  for (const auto& run : runs) {
    SCOPED_TRACE(run.program);
    const size_t n = Filter_And_Load(m, run.program, ';');
    ASSERT_EQ(m.Ar.size(), Code + n);
    ASSERT_TRUE(All_Zero(m, 0, Code));
    EXPECT_TRUE(std::equal(m.Code_Ar.begin(), m.Code_Ar.end(), m.Ar.data() + Code));
    EXPECT_EQ(m.Ar[Code], static_cast<uint32_t>(run.program[0]));
    EXPECT_EQ(Run_Loaded(m).end, Run_End::Finished);
    for (const auto& [cell, value] : run.written) EXPECT_EQ(m.Ar[cell], value) << "cell " << cell;
  }
}
