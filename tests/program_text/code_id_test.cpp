#include "program_text/code_id.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <random>

using namespace kvelta;
using Lines = std::vector<std::string>;

namespace {

const std::string P1 = "__ID_POINTER_PLUS_1";
const std::string M1 = "__ID_POINTER_MINUS_1";
const std::string V1 = "__ID_VALUE_PLUS_1";

// Lines with their bytes escaped, for failure messages.
std::string Show(const Lines& lines) {
  std::string s = "{";
  for (const std::string& l : lines) {
    s += " \"";
    for (unsigned char c : l) {
      if (c >= 0x20 && c < 0x7f) {
        s += static_cast<char>(c);
      } else {
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\x%02x", c);
        s += buf;
      }
    }
    s += "\"";
  }
  return s + " }";
}

struct Case {
  Lines in;
  Lines out;
};

void Check(const std::vector<Case>& cases, Lines (*convert)(const Lines&, const Command_Table&),
           const Command_Table& table = Standard_Table()) {
  for (const Case& c : cases) {
    SCOPED_TRACE("input " + Show(c.in));
    Lines got = convert(c.in, table);
    EXPECT_EQ(got, c.out) << "got " << Show(got) << "\nwant " << Show(c.out);
  }
}

}  // namespace

TEST(Is_Empty_Source, OnlyNoLineOrOneEmptyLine) {
  const std::pair<Lines, bool> cases[] = {
      {{}, true},     {{""}, true},   {{"", ""}, false}, {{"", "", ""}, false},
      {{" "}, false}, {{"g"}, false}, {{";"}, false},    {{"", "g"}, false},
  };
  for (const auto& [lines, empty] : cases) EXPECT_EQ(Is_Empty_Source(lines), empty) << Show(lines);
}

TEST(Is_Id_Char, DigitsUpperCaseAndUnderscoreOnly) {
  std::string id_chars;
  for (int c = 0; c < 256; ++c)
    if (Is_Id_Char(static_cast<unsigned char>(c))) id_chars += static_cast<char>(c);
  EXPECT_EQ(id_chars, "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_");
}

TEST(Code_To_Code_Id, Lines) {
  Check(
      {
          {{"gi"}, {P1 + V1}},
          // the comment, its character included, is copied unchanged
          {{"gh;gh"}, {P1 + M1 + ";gh"}},
          {{";"}, {";"}},
          {{";g;h"}, {";g;h"}},
          {{"a"}, {"__ID_HEX_A"}},
          {{"0aF"}, {"__ID_HEX_0__ID_HEX_A__ID_HEX_F"}},
          {{"_-"}, {"__ID_NEWLINE__ID_EMPTY"}},
          // bytes without an entry stay as they are, at their place
          {{"G J M X n t x z"}, {"G J M X n t x z"}},
          {{"g g"}, {P1 + " " + P1}},
          {{"", ""}, {"", ""}},
          {{"g", "", "h"}, {P1, "", M1}},
          {{"g ; привет, мир"}, {P1 + " ; привет, мир"}},
          {{"gжg"}, {P1 + "ж" + P1}},
          {{std::string("g\0\xff", 3)}, {P1 + std::string("\0\xff", 2)}},
          {{}, {}},
      },
      Code_To_Code_Id);
}

TEST(Code_Id_To_Code, Lines) {
  Check(
      {
          {{P1 + M1 + ";gh"}, {"gh;gh"}},
          {{"__ID_HEX_A"}, {"A"}},
          {{"__ID_HEX_0__ID_HEX_A__ID_HEX_F"}, {"0AF"}},
          {{"__ID_COMMENT_ONE"}, {";"}},
          // blanks and line breaks between identifiers stay where they are
          {{P1 + " " + V1}, {"g i"}},
          {{P1 + "  ", " " + V1}, {"g  ", " i"}},
          // an identifier split by a blank or a line end still joins; its command is written
          // where its last character stood
          {{"__ID_POINTER _PLUS_1"}, {" g"}},
          {{"__ID_POINTER", "_PLUS_1"}, {"", "g"}},
          {{"__ID_POINT", "", "ER_PLUS_1" + V1}, {"", "", "gi"}},
          // a comment does not interrupt the identifier being read either
          {{"__ID_POINTER;x", "_PLUS_1"}, {";x", "g"}},
          {{"Ж" + P1 + "Ж"}, {"ЖgЖ"}},
          {{"", ""}, {"", ""}},
          {{}, {}},
      },
      Code_Id_To_Code);
}

// Identifier characters that can never complete an identifier are written out unchanged, and
// the identifiers after them still convert.
TEST(Code_Id_To_Code, StrayIdentifierCharactersAreKept) {
  Check(
      {
          {{P1 + "X" + M1}, {"gXh"}},
          {{"G" + P1 + "J" + M1 + "M"}, {"GgJhM"}},
          {{"XX", P1}, {"XX", "g"}},
          {{"__ID_NOPE" + P1}, {"__ID_NOPEg"}},
          {{"__ID_POINTER_PLUS_X__ID_HEX_1"}, {"__ID_POINTER_PLUS_X1"}},
          {{"___ID_HEX_1"}, {"_1"}},
          {{"__ID_X", P1}, {"__ID_X", "g"}},
          // an identifier in lower case: its letters pass at once, its underscores and digit
          // wait while they could still begin an identifier, then come out, and nothing is lost
          {{"__id_pointer_plus_1" + V1}, {"id_pointer_plus___1i"}},
          {{"__ID_value_plus_1", P1}, {"value__IDplus___1", "g"}},
      },
      Code_Id_To_Code);
}

// What is still pending at the end goes back, whole, to where the pending characters began: the
// place in that line's result before the bytes and the comment written after them.
TEST(Code_Id_To_Code, UnfinishedIdentifierGoesBackWhereItBegan) {
  Check(
      {
          {{"__ID_HE", "; note"}, {"__ID_HE", "; note"}},
          {{"x __ID_PO y"}, {"x __ID_PO y"}},
          // at the very start of the text
          {{"__ID_PO x", " y"}, {"__ID_PO x", " y"}},
          {{"_"}, {"_"}},
          // in the middle of a line, after a command, before other bytes and a comment
          {{P1 + " __ID_VA, жж ; c"}, {"g __ID_VA, жж ; c"}},
          // followed by more lines with comments
          {{V1 + " __ID_POINTER_PL ; one", "; two", "  ; three"},
           {"i __ID_POINTER_PL ; one", "; two", "  ; three"}},
          {{"__ID_VALUE_PLUS", ";note"}, {"__ID_VALUE_PLUS", ";note"}},
          // a last line that is empty stays empty
          {{"__ID_VAL", ""}, {"__ID_VAL", ""}},
          {{P1, "__ID_VAL"}, {"g", "__ID_VAL"}},
          // the place is where the buffer last began, not where an earlier identifier did
          {{"__ID_POINTER _PLUS_1 __ID_HE", "; c"}, {" g __ID_HE", "; c"}},
          // pieces read on several lines come back together where the first one stood
          {{"x __ID_", "HE ; c", "y"}, {"x __ID_HE", " ; c", "y"}},
          // CRLF text: Split_Lines drops the "\r"; a "\r" left in a line is a byte like others
          {Split_Lines("x __ID_PO\r\n; c\r\n"), {"x __ID_PO", "; c"}},
          {{"__ID_HE\r", "; c"}, {"__ID_HE\r", "; c"}},
      },
      Code_Id_To_Code);
}

TEST(Code_Id_To_Code, TextWithoutUnderscoreComesBackUnchanged) {
  // No identifier can begin without "_", so nothing may be changed, moved or lost.
  std::mt19937 rng(7);
  for (int round = 0; round < 200; ++round) {
    Lines lines(1 + rng() % 4);
    for (std::string& l : lines) {
      l.resize(rng() % 60);
      for (char& c : l) {
        do c = static_cast<char>(rng() % 256);
        while (c == '_');
      }
    }
    EXPECT_EQ(Code_Id_To_Code(lines), lines) << Show(lines);
  }
}

namespace {

// What a Code text becomes after a trip to Code Id and back: "a".."f" before the first ";" of a
// line turn upper case, nothing else changes.
Lines Round_Trip_Expected(const Lines& lines) {
  Lines out = lines;
  for (std::string& l : out)
    for (char& c : l) {
      if (c == ';') break;
      if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    }
  return out;
}

Lines Random_Code(std::mt19937& rng) {
  std::vector<std::string> pieces;
  const Command_Table& t = Standard_Table();
  for (uint32_t i = 0; i < t.Symbol_Count; ++i) pieces.push_back(t.Entry(i).Symbol);
  for (const char* s : {"G", "J", "M", "X", "n", "t", "x", "z", " ", ";", "_", "-", "ж", "Я",
                        "привет", "__ID_", "\t"})
    pieces.push_back(s);
  Lines lines(rng() % 6);
  for (std::string& l : lines) {
    const int n = static_cast<int>(rng() % 50);
    for (int k = 0; k < n; ++k) {
      if (rng() % 8 == 0)
        l += static_cast<char>(rng() % 256);  // any byte: NUL, invalid UTF-8, ...
      else
        l += pieces[rng() % pieces.size()];
    }
  }
  return lines;
}

}  // namespace

TEST(Code_Id, RoundTripKeepsTheTextButHexLetterCase) {
  std::mt19937 rng(20240611);
  for (int round = 0; round < 2000; ++round) {
    const Lines code = Random_Code(rng);
    const Lines id = Code_To_Code_Id(code);
    ASSERT_EQ(id.size(), code.size());
    const Lines back = Code_Id_To_Code(id);
    ASSERT_EQ(back, Round_Trip_Expected(code)) << "code " << Show(code) << "\nid " << Show(id);
  }
}

TEST(Code_Id, RoundTripOfTheDescribedLines) {
  const std::pair<Lines, Lines> cases[] = {
      {{"gh;gh"}, {"gh;gh"}},
      {{"a"}, {"A"}},
      {{"gXh"}, {"gXh"}},
      {{"", ""}, {"", ""}},
      {{"Z2 g g ; привет"}, {"Z2 g g ; привет"}},
      {{"abcdef;abcdef"}, {"ABCDEF;abcdef"}},
      {{"ёж g"}, {"ёж g"}},
  };
  for (const auto& [code, back] : cases)
    EXPECT_EQ(Code_Id_To_Code(Code_To_Code_Id(code)), back) << Show(code);
}

namespace {
const std::string Long_Id = "LONGER_THAN_ANY_IDENTIFIER_OF_THE_WORKBENCH";

// A small table of its own: "#" comments, "*" is "AB", "+" is "XABY" (which contains "AB"), "~"
// is "Q-R", which holds a byte that is no identifier character, "!" a long identifier.
Command_Table Own_Table() {
  Command_Table t;
  t.Add_Symbol(true, "#", "__ID_COMMENT_ONE", "");
  t.Add_Symbol(true, "*", "AB", "");
  t.Add_Symbol(true, "+", "XABY", "");
  t.Add_Symbol(true, "%", "XABY", "");  // a second entry: the first one wins
  t.Add_Symbol(true, "~", "Q-R", "");
  t.Add_Symbol(true, "!", Long_Id, "");
  return t;
}
}  // namespace

TEST(Code_Id, FollowsTheTable) {
  const Command_Table t = Own_Table();
  Check(
      {
          {{"*+%;#*"}, {"ABXABYXABY;#*"}},
          {{"~"}, {"Q-R"}},
          {{"!*!#!"}, {Long_Id + "AB" + Long_Id + "#!"}},
      },
      Code_To_Code_Id, t);
  Check(
      {
          {{"ABXABY#AB"}, {"*+#AB"}},
          // a failed "XAB..." gives up its "X" and the "AB" read again is a whole identifier
          {{"XABZ"}, {"X*Z"}},
          {{"A", "B"}, {"", "*"}},
          {{";AB"}, {";*"}},
          // an identifier that holds bytes that are no identifier characters is never read back
          {{"Q-R"}, {"Q-R"}},
          {{"QAB"}, {"Q*"}},
          {{Long_Id + " " + Long_Id + "AB"}, {"! !*"}},
      },
      Code_Id_To_Code, t);
}

// Recovery writes the first pending characters at the current place; the rest that stays pending
// then follows them, so the identifier characters keep their order even across lines.
TEST(Code_Id_To_Code, LeftoverAfterRecoveryFollowsWhatWasWritten) {
  Check(
      {
          {{"__ID__"}, {"__ID__"}},
          {{"__ID___"}, {"__ID___"}},
          {{"x __ID_", "_ y ; c"}, {"x ", "__ID__ y ; c"}},
          {{"__", "_", ";c"}, {"", "___", ";c"}},
      },
      Code_Id_To_Code);
  // "XAB" fails at the second "X": the first is written, "AB" is a command, the second "X" stays
  Check({{{"XA", "BX #c"}, {"", "X*X #c"}}}, Code_Id_To_Code, Own_Table());
}

namespace {

// The workbench's identifiers, each once, with command bytes 0x80 and up that no generated text
// holds outside its comments, and ";" for the comment: every byte of a result tells whether it
// is a command, so the identifier characters a result stands for can be read off it.
struct Marked_Table {
  Command_Table table;
  std::array<std::string, 256> id_of;  // the identifier of each command byte
};

const Marked_Table& Marked() {
  static const Marked_Table marked = [] {
    Marked_Table m;
    const Command_Table& standard = Standard_Table();
    unsigned char next = 0x80;
    for (uint32_t i = 0; i < standard.Symbol_Count; ++i) {
      const std::string& id = standard.Entry(i).Id;
      if (!m.table.Char_Of_Id(id).empty()) continue;
      const unsigned char b = id == ids::COMMENT_ONE ? ';' : next++;
      m.table.Add_Symbol(true, std::string(1, static_cast<char>(b)), id, "");
      m.id_of[b] = id;
    }
    return m;
  }();
  return marked;
}

// Code Id-like text: identifiers whole and in pieces (mostly their beginnings), stray
// identifier characters, other bytes (none from 0x80 to 0xBF) and comments, over a few lines.
Lines Random_Code_Id(std::mt19937& rng) {
  const Command_Table& t = Standard_Table();
  const auto id = [&] { return t.Entry(rng() % t.Symbol_Count).Id; };
  static const char* const strays[] = {"_", "__", "__ID_", "X", "G", "0", "Z", "ID"};
  static const char* const others[] = {" ", "  ", "\t", ".", "x", "g", "\r", "\xff", "\xd0"};
  Lines lines(1 + rng() % 5);
  for (std::string& l : lines) {
    for (int k = static_cast<int>(rng() % 10); k > 0; --k) {
      const std::string whole = id();
      switch (rng() % 5) {
        case 0:
          l += whole;
          break;
        case 1:
          l += whole.substr(0, 1 + rng() % whole.size());
          break;
        case 2: {
          const size_t from = rng() % whole.size();
          l += whole.substr(from, 1 + rng() % (whole.size() - from));
          break;
        }
        case 3:
          l += strays[rng() % std::size(strays)];
          break;
        default:
          l += others[rng() % std::size(others)];
      }
    }
    if (rng() % 3 == 0) l += ";" + id().substr(0, rng() % 8) + " ;\x85";
  }
  return lines;
}

}  // namespace

// Whatever the identifier characters form or leave over, each line keeps its comment as it was
// and its other bytes in their order, and the identifier characters of the whole text (those
// that commands stand for included) come out complete and in their order: no byte is lost,
// duplicated or moved into another line's comment.
TEST(Code_Id_To_Code, RandomTextsKeepEveryByteInOrder) {
  const Marked_Table& m = Marked();
  std::mt19937 rng(2718);
  for (int round = 0; round < 5000; ++round) {
    const Lines in = Random_Code_Id(rng);
    const Lines out = Code_Id_To_Code(in, m.table);
    ASSERT_EQ(out.size(), in.size()) << Show(in);
    std::string id_chars_in, id_chars_out;
    for (size_t i = 0; i < in.size(); ++i) {
      const size_t code_end = std::min(in[i].find(';'), in[i].size());
      const std::string comment = in[i].substr(code_end);
      ASSERT_TRUE(out[i].ends_with(comment))
          << "line " << i << " of " << Show(in) << "\ngot " << Show(out);
      std::string other_in, other_out;
      for (unsigned char c : in[i].substr(0, code_end))
        (Is_Id_Char(c) ? id_chars_in : other_in) += static_cast<char>(c);
      for (unsigned char c : out[i].substr(0, out[i].size() - comment.size())) {
        if (!m.id_of[c].empty())
          id_chars_out += m.id_of[c];
        else
          (Is_Id_Char(c) ? id_chars_out : other_out) += static_cast<char>(c);
      }
      ASSERT_EQ(other_out, other_in) << "line " << i << " of " << Show(in) << "\ngot " << Show(out);
    }
    ASSERT_EQ(id_chars_out, id_chars_in) << Show(in) << "\ngot " << Show(out);
  }
}

// Texts made only of whole identifiers, other bytes and comments leave nothing over: every
// identifier becomes its command in its place, everything else stays, line for line.
TEST(Code_Id_To_Code, WholeIdentifiersConvertInPlace) {
  const Command_Table& t = Standard_Table();
  static const char* const others[] = {" ", "\t", ".", "x", "g", "-", "ж", "\r", "\xff"};
  std::mt19937 rng(31415);
  for (int round = 0; round < 2000; ++round) {
    Lines in(1 + rng() % 5), want(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
      for (int k = static_cast<int>(rng() % 10); k > 0; --k) {
        if (rng() % 2) {
          const std::string& id = t.Entry(rng() % t.Symbol_Count).Id;
          in[i] += id;
          want[i] += t.Char_Of_Id(id);
        } else {
          const char* other = others[rng() % std::size(others)];
          in[i] += other;
          want[i] += other;
        }
      }
      if (rng() % 3 == 0) {
        const std::string comment = "; __ID_HE " + t.Entry(rng() % t.Symbol_Count).Id;
        in[i] += comment;
        want[i] += comment;
      }
    }
    ASSERT_EQ(Code_Id_To_Code(in), want) << Show(in);
  }
}

TEST(Code_Id, TableWithoutCommentCharacter) {
  Command_Table t;
  t.Add_Symbol(true, "g", "__ID_POINTER_PLUS_1", "");
  EXPECT_EQ(Code_To_Code_Id({"g;g"}, t), Lines{P1 + ";" + P1});
  EXPECT_EQ(Code_Id_To_Code({P1 + ";" + P1}, t), Lines{"g;g"});
  // an empty table leaves every text as it is
  const Command_Table empty;
  const Lines text = {"g;__ID_HEX_1", "_x"};
  EXPECT_EQ(Code_To_Code_Id(text, empty), text);
  EXPECT_EQ(Code_Id_To_Code(text, empty), text);
}

TEST(Split_Lines, Cases) {
  const std::pair<std::string, Lines> cases[] = {
      {"", {}},
      {"\n", {""}},
      {"\n\n", {"", ""}},
      {"a", {"a"}},
      {"a\n", {"a"}},
      {"a\n\n", {"a", ""}},
      {"a\nb", {"a", "b"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"\r\n", {""}},
      {"a\r", {"a"}},
      {"a\rb", {"a\rb"}},
      {"a\r\r\n", {"a\r"}},
      {std::string("a\0b\n", 4), {std::string("a\0b", 3)}},
  };
  for (const auto& [text, lines] : cases) {
    SCOPED_TRACE(Show({text}));
    EXPECT_EQ(Split_Lines(text), lines);
  }
}

TEST(Join_Lines, SeparatesLinesAndSurvivesSplitWithAFinalNewline) {
  const std::pair<Lines, std::string> cases[] = {
      {{}, ""},     {{""}, ""},           {{"", ""}, "\n"},
      {{"a"}, "a"}, {{"a", "b"}, "a\nb"}, {{"a", ""}, "a\n"},
  };
  for (const auto& [lines, text] : cases) {
    SCOPED_TRACE(Show(lines));
    EXPECT_EQ(Join_Lines(lines), text);
    if (!lines.empty()) {
      EXPECT_EQ(Split_Lines(Join_Lines(lines) + "\n"), lines);
    }
  }
}
