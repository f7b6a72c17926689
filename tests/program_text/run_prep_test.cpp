#include "program_text/run_prep.h"

#include <gtest/gtest.h>

#include <algorithm>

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
  std::vector<uint32_t> buf = {'x', 'y'};  // rebuilt from empty
  Filter_Text(text, comment, buf);
  return As_Text(buf);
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
  std::vector<uint32_t> buf;
  Filter_Text("0 9 a z A Z", ';', buf);
  EXPECT_EQ(buf, (std::vector<uint32_t>{48, 57, 97, 122, 65, 90}));
}

TEST(Run_Filter, LineAppendsToTheBuffer) {
  std::vector<uint32_t> buf = {'x'};
  Filter_Line("y z;w", ';', buf);
  Filter_Line("", ';', buf);
  Filter_Line(";q", ';', buf);
  Filter_Line("Ж1", ';', buf);
  EXPECT_EQ(As_Text(buf), "xyz1");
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

// Long texts are filtered in blocks; a comment or a line must not lose its place at a block's
// edge, wherever that edge falls.
TEST(Run_Filter, CommentsAndLinesAcrossLongTexts) {
  for (size_t at : {size_t{1}, size_t{65535}, size_t{65536}, size_t{65537}, size_t{200000}}) {
    std::string text(at, 'i');
    text += ";gg gg";                 // a comment that may start before an edge and end after it
    text += std::string(70000, 'h');  // still the comment
    text += "\nab";
    std::string expected = Filtered(std::string(at, 'i')) + "ab";
    EXPECT_EQ(Filtered(text), expected) << "comment at " << at;
    // A reused buffer gives the same program.
    std::vector<uint32_t> buf;
    Filter_Text(text, ';', buf);
    Filter_Text(text, ';', buf);
    EXPECT_EQ(As_Text(buf), expected) << "reused buffer, comment at " << at;
  }
}

namespace {

constexpr size_t Zones_0_3 = 6205850;

std::vector<uint32_t> Program(std::string_view text) {
  std::vector<uint32_t> buf;
  Filter_Text(text, ';', buf);
  return buf;
}

}  // namespace

// The road of Run: the text filtered, then loaded over the previous run's memory.
TEST(Reset_And_Load, FilteredTextBecomesTheCodeZone) {
  Machine m;
  Reset_And_Load(m, Program("0123456789abcdef0123"));
  for (uint32_t z = 0; z <= Zona_Code; ++z) m.Ar[m.Zona_Start[z] + m.Zona_Size[z] - 1] = 7;
  m.Num_Max = 3;

  Reset_And_Load(m, Program("g ; h\nZ1"));
  ASSERT_EQ(m.Ar.size(), Zones_0_3 + 3);
  EXPECT_EQ(m.Zona_Size[Zona_Code], 3u);
  EXPECT_EQ(m.Ar[Zones_0_3], 103u);
  EXPECT_EQ(m.Ar[Zones_0_3 + 1], uint32_t('Z'));
  EXPECT_EQ(m.Ar[Zones_0_3 + 2], uint32_t('1'));
  EXPECT_EQ(m.Code_Ar, (std::vector<uint32_t>{'g', 'Z', '1'}));
  const uint32_t* cells = m.Ar.data();
  EXPECT_TRUE(std::all_of(cells, cells + Zones_0_3, [](uint32_t v) { return v == 0; }));
  EXPECT_EQ(m.Num_Max, 6u);
}

TEST(Reset_And_Load, EmptyProgramLeavesNoCodeZone) {
  Machine m;
  Reset_And_Load(m, Program("hi"));
  Reset_And_Load(m, Program("; nothing"));
  EXPECT_EQ(m.Ar.size(), Zones_0_3);
  EXPECT_EQ(m.Zona_Size[Zona_Code], 0u);
  EXPECT_TRUE(m.Code_Ar.empty());
}
