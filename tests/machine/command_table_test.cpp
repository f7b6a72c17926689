// The command table: registration, lookups with their defaults, the documentation line builders,
// and the engine's map derived from a table.
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "test_support.h"

namespace kvelta::test {
namespace {

// What Not_Implemented_Mark must return byte for byte, leading space and brackets included.
// Identifiers that are implemented or unknown get an empty string instead.
const std::string Mark = " (НЕ реализована)";

// One expected row. The rows of Registered are filled by position, so the order of the fields here
// must stay in step with them.
struct Entry {
  const char* symbol;
  const char* id;
  // The flag as registered, not what the engine does: V is false here and is still mapped to
  // Op::Pause_Do in the StandardMap test.
  bool implemented;
  const char* description;
};

// The registration sequence, entry by entry.
const Entry Registered[] = {
    {"0", "__ID_HEX_0", true, ""},
    {"1", "__ID_HEX_1", true, ""},
    {"2", "__ID_HEX_2", true, ""},
    {"3", "__ID_HEX_3", true, ""},
    {"4", "__ID_HEX_4", true, ""},
    {"5", "__ID_HEX_5", true, ""},
    {"6", "__ID_HEX_6", true, ""},
    {"7", "__ID_HEX_7", true, ""},
    {"8", "__ID_HEX_8", true, ""},
    {"9", "__ID_HEX_9", true, ""},
    {"A", "__ID_HEX_A", true, ""},
    {"B", "__ID_HEX_B", true, ""},
    {"C", "__ID_HEX_C", true, ""},
    {"D", "__ID_HEX_D", true, ""},
    {"E", "__ID_HEX_E", true, ""},
    {"F", "__ID_HEX_F", true, ""},
    {"a", "__ID_HEX_A", true, ""},
    {"b", "__ID_HEX_B", true, ""},
    {"c", "__ID_HEX_C", true, ""},
    {"d", "__ID_HEX_D", true, ""},
    {"e", "__ID_HEX_E", true, ""},
    {"f", "__ID_HEX_F", true, ""},
    {";", "__ID_COMMENT_ONE", true, ""},
    {"_", "__ID_NEWLINE", true, ""},
    {"-", "__ID_EMPTY", true, "минус, типа перечеркнуто, для патча программы"},
    {"g", "__ID_POINTER_PLUS_1", true, ""},
    {"h", "__ID_POINTER_MINUS_1", true, ""},
    {"i", "__ID_VALUE_PLUS_1", true, ""},
    {"j", "__ID_VALUE_MINUS_1", true, ""},
    {"k", "__ID_POINTER_TEMP_OLD_TEK", true, ""},
    {"l", "__ID_POINTER_TEMP_TEK_OLD", true, ""},
    {"o", "__ID_POINTER2_TEMP_OLD_TEK", true, ""},
    {"p", "__ID_POINTER2_TEMP_TEK_OLD", true, ""},
    {"m", "__ID_POINTER_PLUS_MOUSE_XY", true, ""},
    {"u", "__ID_POINTER_PLUS_VIDEOW", true, ""},
    {"v", "__ID_POINTER_MINUS_VIDEOW", true, ""},
    {"Z", "__ID_ZONA_GO", true, ""},
    {"r", "__ID_ZONA_ADDR", true, ""},
    {"U", "__ID_ZONA_SIZE", true, ""},
    {"V", "__ID_PAUSE_DO", false, ""},
    {"Q", "__ID_ARRAY_COPY", false, ""},
    {"T", "__ID_TABLE_GO", false, ""},
    {"s", "__ID_CYCLE0_BEGIN", true, ""},
    {"S", "__ID_CYCLE0_END", true, ""},
    {"w", "__ID_CYCLE1_BEGIN", true, ""},
    {"W", "__ID_CYCLE1_END", true, ""},
    {"K", "__ID_CYCLE2_BEGIN", true, ""},
    {"L", "__ID_CYCLE2_END", true, ""},
    {"O", "__ID_CYCLE3_BEGIN", true, ""},
    {"P", "__ID_CYCLE3_END", true, ""},
    {"q", "__ID_CYCLE4_BEGIN", true, ""},
    {"R", "__ID_CYCLE4_END", true, ""},
    {"H", "__ID_NUM_HEX", true, "система счисления Hexadecimal"},
    {"I", "__ID_NUM_DEC", false, "система счисления decImal"},
    {"N", "__ID_NUM_BIN", false, "система счисления biNary"},
    {"y", "__ID_SCREEN_CLEAR", true, ""},
    {"Y", "__ID_SCREEN_PAINT", true, ""},
};

// Order is part of the contract, because lookups return the first match. A new command therefore
// needs its row at the same position in Registered, and both counts and the loop bound changed
// with it.
TEST(Command_Table, RegistrationSequence) {
  const Command_Table& t = Standard_Table();
  ASSERT_EQ(t.Symbol_Count, 57u);
  // Not the number of true flags. 52 of the 57 rows are marked implemented, and the difference of
  // 22 equals the rows for the digits 0-9, A-F and a-f. Add_Symbol by itself counts every true
  // flag it is given.
  EXPECT_EQ(t.Implemented_Count, 30u);
  for (uint32_t i = 0; i < 57; ++i) {
    const TSymbol& e = t.Entry(i);
    EXPECT_EQ(e.Symbol, Registered[i].symbol) << "entry " << i + 1;
    EXPECT_EQ(e.Id, Registered[i].id) << "entry " << i + 1;
    EXPECT_EQ(e.Implemented, Registered[i].implemented) << "entry " << i + 1;
    EXPECT_EQ(e.Description, Registered[i].description) << "entry " << i + 1;
  }
}

// A second registration must replace the first, not append to it: appending would give 114
// entries. The implemented count has to start over as well, which Clear_Symbols alone does not do.
TEST(Command_Table, RegisteringTwiceGivesTheSameTable) {
  Command_Table t;
  Register_Commands(t);
  Register_Commands(t);
  EXPECT_EQ(t.Symbol_Count, 57u);
  EXPECT_EQ(t.Implemented_Count, 30u);
  // Index 56 is the last of the 57 entries, so this also shows that the order survived the second
  // pass.
  EXPECT_EQ(t.Entry(56).Id, "__ID_SCREEN_PAINT");
}

TEST(Command_Table, SymbolsUniqueAndIdentifiersCutApart) {
  const Command_Table& t = Standard_Table();
  std::set<std::string> symbols, distinct_ids;
  for (uint32_t i = 0; i < t.Symbol_Count; ++i) {
    const TSymbol& e = t.Entry(i);
    EXPECT_EQ(e.Symbol.size(), 1u);
    // insert reports false in second when the symbol is already there, so a character registered
    // for two commands fails here and is named in the message.
    EXPECT_TRUE(symbols.insert(e.Symbol).second) << e.Symbol;
    // rfind with position 0 can match only at the start, so 0 means the identifier begins with the
    // prefix and npos that it does not.
    ASSERT_EQ(e.Id.rfind("__ID_", 0), 0u) << e.Id;
    for (char ch : e.Id)
      EXPECT_TRUE((ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_') << e.Id;
    distinct_ids.insert(e.Id);
  }
  EXPECT_EQ(distinct_ids.size(), 51u);  // A..F registered twice
  for (const std::string& a : distinct_ids)
    for (const std::string& b : distinct_ids)
      if (a != b) {
        // No identifier may begin with another one. With a pair such as __ID_X and __ID_X_1, text
        // with identifiers written back to back could be cut in two ways; without such pairs each
        // identifier ends at one place only.
        EXPECT_NE(b.rfind(a, 0), 0u) << a << " is a prefix of " << b;
      }
}

// An unregistered character comes back as a string holding just itself, so the result is never
// empty and a caller cannot tell an unknown character by testing for that.
TEST(Command_Table, IdOfChar) {
  const Command_Table& t = Standard_Table();
  EXPECT_EQ(t.Id_Of_Char('a'), "__ID_HEX_A");
  EXPECT_EQ(t.Id_Of_Char('A'), "__ID_HEX_A");
  EXPECT_EQ(t.Id_Of_Char('g'), "__ID_POINTER_PLUS_1");
  EXPECT_EQ(t.Id_Of_Char(';'), "__ID_COMMENT_ONE");
  EXPECT_EQ(t.Id_Of_Char('Y'), "__ID_SCREEN_PAINT");
  // The last two are the bytes of one UTF-8 letter. Each is looked up alone and must come back
  // unchanged, also where char is signed and they are negative.
  for (char c : std::string(" GJMXntxz\xD0\x96"))
    EXPECT_EQ(t.Id_Of_Char(c), std::string(1, c)) << int(c);
  // Tested apart from the loop, since a string built from a literal stops at the first zero byte.
  // The result must have length 1, which an empty string would not match.
  EXPECT_EQ(t.Id_Of_Char('\0'), std::string(1, '\0'));
}

TEST(Command_Table, CharOfIdAndDefaults) {
  const Command_Table& t = Standard_Table();
  EXPECT_EQ(t.Char_Of_Id("__ID_HEX_A"), "A");  // the upper-case entry comes first
  EXPECT_EQ(t.Char_Of_Id("__ID_HEX_F"), "F");
  EXPECT_EQ(t.Char_Of_Id("__ID_COMMENT_ONE"), ";");
  EXPECT_EQ(t.Char_Of_Id("__ID_CYCLE2_BEGIN"), "K");
  // Near misses: an unknown name, wrong case, a mere prefix, the empty string and a trailing
  // space. Identifiers match only as a whole and with exact case.
  for (std::string_view id :
       {"__ID_NOPE", "__id_pointer_plus_1", "__ID_POINTER_PLUS", "", "__ID_POINTER_PLUS_1 "}) {
    EXPECT_EQ(t.Char_Of_Id(id), "") << id;
    EXPECT_EQ(t.Description_Of_Id(id), "") << id;
    EXPECT_EQ(t.Not_Implemented_Mark(id), "") << id;
    // -1 lies outside the values a byte can take, so a missing identifier cannot be confused with
    // a registered character.
    EXPECT_EQ(t.Byte_Of_Id(id), -1) << id;
  }
  EXPECT_EQ(t.Byte_Of_Id("__ID_POINTER_PLUS_1"), 'g');
}

TEST(Command_Table, DescriptionsAndMarks) {
  const Command_Table& t = Standard_Table();
  EXPECT_EQ(t.Description_Of_Id("__ID_EMPTY"), "минус, типа перечеркнуто, для патча программы");
  EXPECT_EQ(t.Description_Of_Id("__ID_NUM_DEC"), "система счисления decImal");
  // A registered command without a description reads the same as an unknown identifier, so an
  // empty result does not prove that the identifier is missing.
  EXPECT_EQ(t.Description_Of_Id("__ID_POINTER_PLUS_1"), "");
  for (std::string_view id :
       {"__ID_PAUSE_DO", "__ID_ARRAY_COPY", "__ID_TABLE_GO", "__ID_NUM_DEC", "__ID_NUM_BIN"})
    EXPECT_EQ(t.Not_Implemented_Mark(id), Mark) << id;
  for (std::string_view id : {"__ID_NUM_HEX", "__ID_HEX_0", "__ID_CYCLE4_END", "__ID_SCREEN_PAINT"})
    EXPECT_EQ(t.Not_Implemented_Mark(id), "") << id;
}

// The line is the character, two spaces and the identifier. Passing false adds a comma and a space
// for an item that others follow; passing true leaves the end bare.
TEST(Command_Table, CommandLines) {
  const Command_Table& t = Standard_Table();
  EXPECT_EQ(t.Command_Line("__ID_HEX_0", true), "0  __ID_HEX_0");
  EXPECT_EQ(t.Command_Line("__ID_HEX_0", false), "0  __ID_HEX_0, ");
  // An unknown identifier has an empty character, but the two separating spaces stay, so the line
  // starts with them.
  EXPECT_EQ(t.Command_Line("__ID_NOPE", true), "  __ID_NOPE");
  EXPECT_EQ(t.Command_Line("__ID_NOPE", false), "  __ID_NOPE, ");
  // The description follows a comma and three spaces, and these are written even when it is empty.
  EXPECT_EQ(t.Command_Line_With_Description("__ID_POINTER_PLUS_1"), "g  __ID_POINTER_PLUS_1,   ");
  EXPECT_EQ(t.Command_Line_With_Description("__ID_EMPTY"),
            "-  __ID_EMPTY,   минус, типа перечеркнуто, для патча программы");
  EXPECT_EQ(t.Command_Line_With_Description("__ID_NOPE"), "  __ID_NOPE,   ");
}

TEST(Command_Table, EmptyTableGivesDefaults) {
  Command_Table t;
  EXPECT_EQ(t.Symbol_Count, 0u);
  EXPECT_EQ(t.Implemented_Count, 0u);
  EXPECT_EQ(t.Id_Of_Char('g'), "g");
  EXPECT_EQ(t.Char_Of_Id("__ID_POINTER_PLUS_1"), "");
  EXPECT_EQ(t.Description_Of_Id("__ID_EMPTY"), "");
  EXPECT_EQ(t.Not_Implemented_Mark("__ID_PAUSE_DO"), "");
  EXPECT_EQ(t.Command_Line("__ID_HEX_0", true), "  __ID_HEX_0");
}

// Clearing drops the entries from every lookup but leaves Implemented_Count at 30, so after it the
// two counts no longer describe the same set of entries.
TEST(Command_Table, ClearSymbolsKeepsImplementedCount) {
  Command_Table t;
  Register_Commands(t);
  t.Clear_Symbols();
  EXPECT_EQ(t.Symbol_Count, 0u);
  EXPECT_EQ(t.Implemented_Count, 30u);
  EXPECT_EQ(t.Char_Of_Id("__ID_POINTER_PLUS_1"), "");
  EXPECT_EQ(t.Id_Of_Char('g'), "g");
}

TEST(Command_Table, AddSymbolCopiesAndCountsImplemented) {
  Command_Table t;
  {
    std::string sym = "x", id = "__ID_X", desc = "d";
    t.Add_Symbol(true, sym, id, desc);
    // Overwriting the sources, which then go out of scope, would show up in the lookups below if
    // the entry held views or pointers instead of copies.
    sym = "?", id = "__ID_Y", desc = "e";  // the entry owns its strings
  }
  t.Add_Symbol(false, "y", "__ID_Y", "");
  EXPECT_EQ(t.Symbol_Count, 2u);
  EXPECT_EQ(t.Implemented_Count, 1u);
  EXPECT_EQ(t.Char_Of_Id("__ID_X"), "x");
  EXPECT_EQ(t.Description_Of_Id("__ID_X"), "d");
  EXPECT_EQ(t.Not_Implemented_Mark("__ID_Y"), Mark);
}

// Duplicates are accepted and both directions of lookup scan from the first entry. The later rows
// for "a" and "__ID_ONE" stay hidden behind it, except where another key reaches them, as 'b'
// does.
TEST(Command_Table, FirstMatchWins) {
  Command_Table t;
  t.Add_Symbol(true, "a", "__ID_ONE", "first");
  t.Add_Symbol(false, "a", "__ID_TWO", "");
  t.Add_Symbol(false, "b", "__ID_ONE", "second");
  EXPECT_EQ(t.Id_Of_Char('a'), "__ID_ONE");
  EXPECT_EQ(t.Char_Of_Id("__ID_ONE"), "a");
  EXPECT_EQ(t.Description_Of_Id("__ID_ONE"), "first");
  // The third row registers the same identifier as not implemented, but the first row, marked
  // implemented, decides, so there is no mark.
  EXPECT_EQ(t.Not_Implemented_Mark("__ID_ONE"), "");
  EXPECT_EQ(t.Id_Of_Char('b'), "__ID_ONE");
}

TEST(Command_Table, AddSymbolRefusesBeyondCapacityWithoutWriting) {
  Command_Table t;
  // The table holds 301 entries, indexes 0 to 300. The symbol "x" is repeated throughout, as
  // Add_Symbol does not ask for unique ones.
  for (uint32_t i = 0; i < 301; ++i)
    ASSERT_TRUE(t.Add_Symbol(i % 2 == 0, "x", "__ID_" + std::to_string(i), "")) << i;
  ASSERT_EQ(t.Symbol_Count, 301u);
  const uint32_t implemented = t.Implemented_Count;
  // The even values of i from 0 to 300 were added as implemented: 151 of them.
  EXPECT_EQ(implemented, 151u);
  // A refusal is reported only by the return value. Neither count may move and the last entry must
  // stay intact, which the checks below confirm.
  EXPECT_FALSE(t.Add_Symbol(true, "z", "__ID_EXTRA", "extra"));
  EXPECT_EQ(t.Symbol_Count, 301u);
  EXPECT_EQ(t.Implemented_Count, implemented);
  EXPECT_EQ(t.Char_Of_Id("__ID_EXTRA"), "");
  EXPECT_EQ(t.Entry(300).Id, "__ID_300");
  EXPECT_EQ(t.Id_Of_Char('z'), "z");
}

TEST(Command_Table, CycleIdentifiers) {
  EXPECT_EQ(ids::Cycle_Begin(0), "__ID_CYCLE0_BEGIN");
  EXPECT_EQ(ids::Cycle_End(4), "__ID_CYCLE4_END");
  const Command_Table& t = Standard_Table();
  // Position k in both strings belongs to cycle k: cycle 2 is K..L, cycle 4 is q..R.
  const char* begins = "swKOq";
  const char* ends = "SWLPR";
  for (uint32_t k = 0; k < 5; ++k) {
    EXPECT_EQ(t.Char_Of_Id(ids::Cycle_Begin(k)), std::string(1, begins[k]));
    EXPECT_EQ(t.Char_Of_Id(ids::Cycle_End(k)), std::string(1, ends[k]));
  }
}

// --- The engine's map follows whatever table it is derived from ---

TEST(Dispatch, StandardMap) {
  const Dispatch& d = Standard_Dispatch();
  // The map is indexed by byte. The cast matters because a signed char above 127 would otherwise
  // become a negative index.
  EXPECT_EQ(d.op[uint8_t('g')], Op::Pointer_Plus_1);
  EXPECT_EQ(d.op[uint8_t('V')], Op::Pause_Do);  // carried out though registered as not implemented
  EXPECT_EQ(d.op[uint8_t('Z')], Op::Zona_Go);
  EXPECT_EQ(d.op[uint8_t('a')], Op::Digit);
  EXPECT_EQ(d.op[uint8_t('F')], Op::Digit);
  EXPECT_EQ(d.op[uint8_t('L')], Op::Cycle_End);
  EXPECT_EQ(d.cycle[uint8_t('L')], 2);
  // Being registered is not enough to have an operation: H, I, N, Q, T and the characters ; _ -
  // are in the table and still map to None, like the unregistered ones.
  for (char c : std::string("HINQTxnt;_-G ")) EXPECT_EQ(d.op[uint8_t(c)], Op::None) << c;
}

TEST(Dispatch, TheTableDecidesWhichCharacterMeansWhat) {
  const Command_Table t = Table_With({{ids::POINTER_PLUS_1, "x"}});
  const Dispatch d(t);
  Machine m;
  Recording_Host host(m);
  Run_Text(m, "xxx", host, {}, t, d);
  EXPECT_EQ(m.pointer_RAM, 3u);
  Run_Text(m, "ggg", host, {}, t, d);
  // The pointer stood at 3 after the run before, so 0 shows both that g does nothing now and that
  // a run starts from a fresh pointer.
  EXPECT_EQ(m.pointer_RAM, 0u);
  // Characters without an operation are still stepped over one by one.
  EXPECT_EQ(m.pointer_Code, 3u);
}

TEST(Dispatch, ZoneCycleAndCommentCharactersComeFromTheTable) {
  const Command_Table t = Table_With({{ids::ZONA_GO, "z"},
                                      {"__ID_CYCLE0_BEGIN", "G"},
                                      {"__ID_CYCLE0_END", "J"},
                                      {ids::COMMENT_ONE, "#"}});
  const Dispatch d(t);
  Machine m;
  Recording_Host host(m);
  // z2 selects the video zone; "Z" is no command any more and "#" starts the comment.
  Run_Text(m, "z2 Z g # g g g", host, {}, t, d);
  // Spaces are dropped and everything from "#" on is cut, while Z stays in the program although it
  // has no operation.
  EXPECT_EQ(m.Code_Ar, (std::vector<uint32_t>{'z', '2', 'Z', 'g'}));
  EXPECT_EQ(m.Zona_Pointer, 2);
  // The digit after z picks the zone and is not entered as a number; the single g left before the
  // comment then adds the 1.
  EXPECT_EQ(m.pointer_RAM, Video + 1);
  EXPECT_FALSE(m.Wait_Zona_Go);
  // Cycle 0 (step 0) is now G..J: the first body is skipped, "s" and "S" are plain letters.
  Run_Text(m, "G i J i s i S", host, {}, t, d);
  // Only the two i outside G..J count. Were G a plain letter the cell would be 3; were s still the
  // start of cycle 0, its body would be skipped too and leave 1.
  EXPECT_EQ(m.Ar[0], 2u);
}

TEST(Dispatch, DigitsWinOverACommandOnAHexLetter) {
  // A table may hand a hex letter to a command; number entry comes first in the chain.
  const Command_Table t = Table_With({{ids::VALUE_PLUS_1, "b"}});
  const Dispatch d(t);
  Machine m;
  Recording_Host host(m);
  Run_Text(m, "bx", host, {}, t, d);
  // As a command, b would have added one and left 1 in the cell.
  EXPECT_EQ(m.Ar[0], 0xBu);
  // x has no command here, so the step to the next cell comes from entering the number.
  EXPECT_EQ(m.pointer_RAM, 1u);
}

// The targets against their definitions, searched afresh for every character: unmatched, nested
// and repeated BEGINs and ENDs, programs with ENDs only, and programs without cycles at all.
TEST(Dispatch, CycleTargetsMatchTheSearchesTheyReplace) {
  const Dispatch& d = Standard_Dispatch();
  // Chosen so that one mix has all the cycles, others only ENDs, no cycles at all, or a few
  // characters that repeat and nest densely. Rounds take them in turn, and the fixed seed makes a
  // failure repeatable.
  const std::string alphabets[] = {"sSwWKLOPqR gi", "SWLPR g", "g h 1", "sSsS", "KKKLLL"};
  std::mt19937 rng(5);
  // Fills the block beforehand, so that a write at a character that is no cycle boundary can be
  // seen.
  constexpr uint32_t Untouched = 0xABCDABCD;
  for (int round = 0; round < 600; ++round) {
    const std::string& alphabet = alphabets[round % std::size(alphabets)];
    // Lengths run from 0 to 79, so Build_Cycle_Targets must also accept an empty program.
    std::vector<uint32_t> code(rng() % 80);
    for (uint32_t& c : code) c = static_cast<uint8_t>(alphabet[rng() % alphabet.size()]);
    const uint32_t len = static_cast<uint32_t>(code.size());
    std::vector<uint32_t> jump(len, Untouched);
    Build_Cycle_Targets(d, code.data(), len, jump.data());
    for (uint32_t i = 0; i < len; ++i) {
      const uint8_t c = static_cast<uint8_t>(code[i]);
      SCOPED_TRACE(testing::Message() << "round " << round << ", character " << i);
      if (d.op[c] == Op::Cycle_Begin) {
        // A BEGIN goes to the nearest END of its own cycle to the right, without counting nesting.
        // In "ssSS" both s at 0 and 1 get 2. With no such END the target stays No_Target.
        uint32_t want = No_Target;
        for (uint32_t j = i; j < len && want == No_Target; ++j)
          if (d.end_of[static_cast<uint8_t>(code[j])] == d.cycle[c]) want = j;
        EXPECT_EQ(jump[i], want);
      } else if (d.op[c] == Op::Cycle_End) {
        // An END without a BEGIN gets 0, the same value as one whose BEGIN is the first character.
        uint32_t want = 0;
        // The test comes before the decrement, so the body sees j from i down to 0 and the
        // unsigned index never wraps inside it. In "ssSS" both S, at 2 and 3, find the nearest s
        // at 1.
        for (uint32_t j = i + 1; j-- > 0;)
          if (d.begin_of[static_cast<uint8_t>(code[j])] == d.cycle[c]) {
            want = j;
            break;
          }
        EXPECT_EQ(jump[i], want);
      } else {
        EXPECT_EQ(jump[i], Untouched);  // the block is only ever read at cycle characters
      }
    }
  }
}

}  // namespace
}  // namespace kvelta::test
