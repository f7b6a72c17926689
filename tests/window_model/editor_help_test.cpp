// The editor's help read against the machine: the classes characters are coloured by, the cycle
// partners and marks (checked against what the reference interpreter does at each cycle
// character), the numbers digits belong to and the caret's line.
#include "window_model/editor_help.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "machine/command_table.h"
#include "machine/machine.h"
#include "program_text/filter.h"
#include "tests/support/hosts.h"
#include "tests/support/reference.h"

namespace vorlek {
namespace {

const Code_Reader& Reader() {
  static const Code_Reader reader(kvelta::Standard_Table());
  return reader;
}

// One letter per class, so that a row reads like its program: . thrown away, ; comment,
// - passed over, p pointer, v value, z zone, a zone parameter, d digit, s screen, 0-4 cycle.
char Letter(Char_Class c) {
  switch (c.kind) {
    case Char_Kind::Thrown_Away:
      return '.';
    case Char_Kind::Comment:
      return ';';
    case Char_Kind::Passed_Over:
      return '-';
    case Char_Kind::Pointer:
      return 'p';
    case Char_Kind::Value:
      return 'v';
    case Char_Kind::Zone:
      return 'z';
    case Char_Kind::Zone_Parameter:
      return 'a';
    case Char_Kind::Digit:
      return 'd';
    case Char_Kind::Screen:
      return 's';
    case Char_Kind::Cycle:
      return static_cast<char>('0' + c.cycle);
  }
  return '?';
}

// The letters of each line of `lines`, the zone waits carried from line to line.
std::vector<std::string> Classes(const std::vector<std::u16string>& lines) {
  std::vector<std::string> out;
  Zone_Waits waits = 0;
  for (const std::u16string& line : lines) {
    std::vector<Char_Class> cls(line.size());
    waits = Reader().Classify_Line(line, waits, cls.data());
    std::string s;
    for (Char_Class c : cls) s += Letter(c);
    out.push_back(s);
  }
  return out;
}

TEST(EditorClasses, EachCharacterAsRunAndTheMachineReadIt) {
  struct Row {
    std::vector<std::u16string> lines;
    std::vector<std::string> classes;
  };
  const std::vector<Row> rows = {
      {{u"ghklopmuv"}, {"ppppppppp"}},
      {{u"ij"}, {"vv"}},
      {{u"Z2r3U4"}, {"zazaza"}},
      {{u"0123456789ABCDEFabcdef"}, {"dddddddddddddddddddddd"}},
      {{u"sSwWKLOPqR"}, {"0011223344"}},
      {{u"yYV"}, {"sss"}},
      {{u"xHINQTGz"}, {"--------"}},
      {{u"g;h Z i"}, {"p;;;;;;"}},
      {{u" -_,.\t"}, {"......"}},
      {{u"gпривет😀i"}, {"p........v"}},
      // A waiting zone command takes the next letter or digit, whatever it is otherwise.
      {{u"ZS Zs Z0 Zr ZZ"}, {"za.za.za.za.za"}},
      // "Z" comes first in the chain: it completes before a waiting "r", which takes the next.
      {{u"rZ23"}, {"zzaa"}},
      {{u"UrZ123"}, {"zzzaaa"}},
      // "r" takes "U" as its parameter, so "U" never waits.
      {{u"rU4"}, {"zad"}},
      // Run joins the lines: a zone command at a line's end takes the next line's first letter;
      // a comment does not carry.
      {{u"iZ", u"2g", u";x", u"U", u" ;Z", u"4"}, {"vz", "ap", ";;", "z", ".;;", "a"}},
  };
  for (const Row& row : rows) EXPECT_EQ(Classes(row.lines), row.classes);
}

// The classes come from the command table through the dispatch, not from fixed letters: a table
// that gives "x" to the zone command and "Z" to a pointer move is read that way.
TEST(EditorClasses, FollowTheCommandTable) {
  kvelta::Command_Table table;
  table.Add_Symbol(true, "x", kvelta::ids::ZONA_GO, "");
  table.Add_Symbol(true, "Z", kvelta::ids::POINTER_PLUS_1, "");
  table.Add_Symbol(true, "#", kvelta::ids::COMMENT_ONE, "");
  const Code_Reader reader(table);
  const std::u16string line = u"Zx gZ;s#Z";
  std::vector<Char_Class> cls(line.size());
  reader.Classify_Line(line, 0, cls.data());
  std::string letters;
  for (Char_Class c : cls) letters += Letter(c);
  EXPECT_EQ(letters, "pz.ap.-;;");  // "s" is no cycle in this table, ";" no comment
}

// The program positions of `text`'s characters, as the analysis reads them.
struct Program {
  std::string text;
  std::vector<uint32_t> code;
  std::vector<size_t> bytes;  // per position
};

Program Read(const std::string& text) {
  Program p{text, {}, {}};
  p.code.resize(text.size() + kvelta::Filter_Slack);
  p.code.resize(kvelta::Filter_Into(text, ';', p.code.data()));
  const Code_Analysis a(text, Reader());
  for (size_t b = 0; b < text.size(); ++b)
    if (a.Position_At(b)) p.bytes.push_back(b);
  EXPECT_EQ(p.bytes.size(), p.code.size());
  return p;
}

// Where the reference interpreter stands after `steps` steps of `code`, the cells of `cycle` set
// first, and whether a cycle stopped the run.
struct Ran {
  uint32_t pointer_Code = 0;
  bool stopped = false;
};
Ran Run_Reference(const std::vector<uint32_t>& code, uint64_t steps, int cycle,
                  uint32_t step_value) {
  kvelta::test::Reference r;
  r.Reset_And_Load(code);
  if (cycle >= 0) {
    const uint32_t at = r.Zona_Start[kvelta::Zona_Cycles] + 5 * static_cast<uint32_t>(cycle);
    r.Ar[at] = step_value;
    r.Ar[at + 4] = 2;  // the count: the first END jumps back
  }
  kvelta::test::Null_Host host;
  const kvelta::Run_Result result = r.Run(kvelta::Standard_Table(), host, steps);
  return {r.pointer_Code, result.end == kvelta::Run_End::Stopped};
}

// For every cycle character of the program, what the machine does there against what the editor
// shows: a BEGIN reached with step 0 skips to the END the editor pairs it with, or ends the run
// where the editor marks an error; an END that acts jumps back to the BEGIN the editor pairs it
// with, or to the start where the editor warns. The characters before the one tried are made
// harmless (no command), except the BEGINs an END searches for.
TEST(EditorCycles, PartnersAndMarksAreWhatARunDoes) {
  const std::vector<std::string> programs = {
      "s i S",   "swSW",        "s w W S", "s s S S", "s",         "S",
      "S s",     "s ZS S",      "s;S\nS",  "sЖS",     "KqRL OPwW", "q R R q",
      "Ss sS s", "i\ns\n\nS i", "wqsWRS",  "L K L",   "s w",
  };
  const auto& d = Reader().Dispatch();
  for (const std::string& text : programs) {
    SCOPED_TRACE(text);
    const Program p = Read(text);
    const Code_Analysis a(text, Reader());
    size_t marks_seen = 0;
    for (uint32_t at = 0; at < p.code.size(); ++at) {
      const uint8_t c = static_cast<uint8_t>(p.code[at]);
      const bool begin = d.op[c] == kvelta::Op::Cycle_Begin;
      if (!begin && d.op[c] != kvelta::Op::Cycle_End) continue;
      const int k = d.cycle[c];
      std::vector<uint32_t> code = p.code;
      for (uint32_t q = 0; q < at; ++q)
        if (begin || d.begin_of[static_cast<uint8_t>(code[q])] != k) code[q] = 'x';
      const auto r = Run_Reference(code, at + 1, begin ? -1 : k, 1);
      const std::optional<size_t> partner = a.Partner_Of(p.bytes[at]);
      const auto mark = std::find_if(a.Marks().begin(), a.Marks().end(),
                                     [&](const Cycle_Mark& m) { return m.byte == p.bytes[at]; });
      if (begin && r.stopped) {  // no END after it: the run ends at the BEGIN
        EXPECT_EQ(r.pointer_Code, at);
        EXPECT_FALSE(partner);
        ASSERT_NE(mark, a.Marks().end());
        EXPECT_TRUE(mark->error);
        EXPECT_EQ(mark->message, "cycle " + std::to_string(k) + ": '" +
                                     std::string(1, static_cast<char>(d.cycle_begin[k])) +
                                     "' has no '" +
                                     std::string(1, static_cast<char>(d.cycle_end[k])) +
                                     "' after it; a skip here ends the run");
        ++marks_seen;
      } else if (begin) {  // the skip lands on the END and the engine steps past it
        ASSERT_TRUE(partner);
        EXPECT_EQ(*partner, p.bytes[r.pointer_Code - 1]);
        EXPECT_EQ(mark, a.Marks().end());
      } else if (r.pointer_Code == 0 && static_cast<int>(d.begin_of[p.code[0] & 0xFF]) != k) {
        EXPECT_FALSE(partner);  // no BEGIN before it: back to the program's start
        ASSERT_NE(mark, a.Marks().end());
        EXPECT_FALSE(mark->error);
        EXPECT_NE(mark->message.find("jumps back to the start of the program"), std::string::npos);
        ++marks_seen;
      } else {
        ASSERT_TRUE(partner);
        EXPECT_EQ(*partner, p.bytes[r.pointer_Code]);
        EXPECT_EQ(mark, a.Marks().end());
      }
    }
    EXPECT_EQ(marks_seen, a.Marks().size());
  }
}

TEST(EditorCycles, NoPartnerOffTheCycleCharacters) {
  const Code_Analysis a("s i ;S\nS", Reader());
  EXPECT_FALSE(a.Partner_Of(2));  // "i"
  EXPECT_FALSE(a.Partner_Of(1));  // a blank
  EXPECT_FALSE(a.Partner_Of(5));  // the "S" in the comment
  EXPECT_EQ(a.Partner_Of(0), std::optional<size_t>(7));
  EXPECT_EQ(a.Partner_Of(7), std::optional<size_t>(0));
  EXPECT_FALSE(a.Partner_Of(100));
}

TEST(EditorNumbers, DigitsGroupSixToANumberAsNumberEntryDoes) {
  struct Row {
    std::string text;
    size_t byte;
    std::string digits;
    uint32_t value;
    bool complete;
  };
  const std::vector<Row> rows = {
      {"12g", 0, "12", 0x12, true},
      {"12", 1, "12", 0x12, false},  // the program ends first: never written
      {"1234567g", 6, "7", 7, true},
      {"1234567g", 2, "123456", 0x123456, true},
      {"FFFFFF", 5, "FFFFFF", 0xFFFFFF, true},
      {"aB x", 1, "aB", 171, true},
      {"12\n34;5\n6x", 3, "12346", 0x12346, true},  // lines join, the comment does not count
      {"Z10x", 2, "0", 0, true},                    // "1" is the zone's parameter
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    const auto n = Code_Analysis(row.text, Reader()).Number_At(row.byte);
    ASSERT_TRUE(n);
    EXPECT_EQ(n->digits, row.digits);
    EXPECT_EQ(n->value, row.value);
    EXPECT_EQ(n->complete, row.complete);
  }
  EXPECT_FALSE(Code_Analysis("Z1", Reader()).Number_At(1));  // a parameter, not a digit
  EXPECT_FALSE(Code_Analysis("g1", Reader()).Number_At(0));
}

TEST(EditorCaretHelp, ALineForEveryClass) {
  struct Row {
    char16_t unit;
    Char_Class cls;
    std::optional<Number_Info> number;
    std::string text;
  };
  const std::vector<Row> rows = {
      {u'g',
       {Char_Kind::Pointer},
       {},
       "'g'  __ID_POINTER_PLUS_1  moves the pointer to the next cell of its zone (from the last "
       "to the first)"},
      {u'j', {Char_Kind::Value}, {}, "'j'  __ID_VALUE_MINUS_1  subtracts 1 from the current cell"},
      {u'Z',
       {Char_Kind::Zone},
       {},
       "'Z'  __ID_ZONA_GO  selects the zone its parameter names and puts the pointer on the "
       "zone's first cell"},
      {u'c',
       {Char_Kind::Zone_Parameter},
       {},
       "'c'  __ID_HEX_C  parameter of the zone command before it: zone 2 (Zona_Video)"},
      {u'7',
       {Char_Kind::Zone_Parameter},
       {},
       "'7'  __ID_HEX_7  parameter of the zone command before it: zone 0 (Zona_User)"},
      {u'a',
       {Char_Kind::Digit},
       Number_Info{"1a", 26, true},
       "'a'  __ID_HEX_A  hexadecimal digit of the number 1a = 26, written into the current cell"},
      {u'2',
       {Char_Kind::Digit},
       Number_Info{"12", 18, false},
       "'2'  __ID_HEX_2  hexadecimal digit of the number 12 = 18, never written: the program "
       "ends before it is complete"},
      {u'Y',
       {Char_Kind::Screen},
       {},
       "'Y'  __ID_SCREEN_PAINT  paints the video zone on the Video page"},
      {u'V',
       {Char_Kind::Screen},
       {},
       "'V'  __ID_PAUSE_DO  pauses for as many milliseconds as system cell 9 holds"},
      {u's',
       {Char_Kind::Cycle, 0},
       {},
       "'s'  __ID_CYCLE0_BEGIN  begins cycle 0: with step 0 the run skips to the next 'S', "
       "otherwise the body runs"},
      {u'R',
       {Char_Kind::Cycle, 4},
       {},
       "'R'  __ID_CYCLE4_END  ends cycle 4: counts a pass and jumps back to the nearest 'q' until "
       "the count is reached"},
      {u'H', {Char_Kind::Passed_Over}, {}, "'H'  __ID_NUM_HEX  no command: a run passes over it"},
      {u'x', {Char_Kind::Passed_Over}, {}, "'x'  no command: a run passes over it"},
      {u';',
       {Char_Kind::Comment},
       {},
       "';'  __ID_COMMENT_ONE  comment: Run ignores the rest of the line"},
      {u'g', {Char_Kind::Comment}, {}, "'g'  in a comment: Run ignores it"},
      {u'-',
       {Char_Kind::Thrown_Away},
       {},
       "'-'  __ID_EMPTY  dropped by Run: only letters and digits run"},
      {u' ', {Char_Kind::Thrown_Away}, {}, "' '  dropped by Run: only letters and digits run"},
      {u'Ж', {Char_Kind::Thrown_Away}, {}, "'Ж'  dropped by Run: only letters and digits run"},
      {u'\t',
       {Char_Kind::Thrown_Away},
       {},
       "'U+0009'  dropped by Run: only letters and digits run"},
  };
  for (const Row& row : rows)
    EXPECT_EQ(Caret_Help(Reader(), row.unit, row.cls, row.number), row.text);
}

}  // namespace
}  // namespace vorlek
