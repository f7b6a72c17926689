// The explorer's rules without a window: index texts, read-outs of one cell, the step buttons'
// wrap in every zone.
#include "window_model/explorer_model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "program_text/run_prep.h"

namespace {

using vorlek::Explorer_Model;
using vorlek::Invalid_Integer;

// Only ASCII digits count: an empty text, a blank on either side, a sign or a hex prefix fails the
// whole text, and so does a digit of another script, here two UTF-8 bytes.
TEST(Explorer_Text, DecimalText) {
  struct Case {
    std::string text;
    bool decimal;
  } cases[] = {{"", false},    {"0", true},        {"0123456789", true}, {" 12", false},
               {"12 ", false}, {"+5", false},      {"-1", false},        {"0x10", false},
               {"12a", false}, {"\xD9\xA1", false} /* Arabic-Indic one */};
  for (const Case& c : cases) EXPECT_EQ(vorlek::Is_Decimal_Text(c.text), c.decimal) << c.text;
}

// The default 7 differs from the value of each row that converts, so a fallback cannot pass for a
// conversion.
TEST(Explorer_Text, StrToIntDefConvertsOrGivesDefault) {
  struct Case {
    std::string text;
    int32_t value;
  } cases[] = {{"", 7},
               {"0", 0},
               {"42", 42},
               {"0000042", 42},
               {"2147483647", 2147483647},
               {"12a", 7},
               {"-1", 7},
               {" 1", 7},
               {"+1", 7},
               {std::string(254, '0') + "9", 9}};  // 255 digits still convert
  for (const Case& c : cases) EXPECT_EQ(vorlek::Str_To_Int_Def(c.text, 7), c.value) << c.text;
}

// Digits that are too big raise an error instead of giving the default. 4294967296 is 2^32 and
// would wrap to 0 in 32 bits, which is the default passed here, so only the throw tells the two
// apart.
TEST(Explorer_Text, StrToIntDefRejectsWhatDoesNotFit) {
  const std::vector<std::string> texts = {
      "2147483648", "4294967296", "99999999999999999999999999999",
      std::string(255, '0') + "1",  // 256 digits, though the value is small
      std::string(300, '9')};
  for (const std::string& text : texts) {
    try {
      vorlek::Str_To_Int_Def(text, 0);
      ADD_FAILURE() << "no error for " << text;
    } catch (const Invalid_Integer& e) {
      EXPECT_EQ(std::string(e.what()), "\"" + text + "\" is an invalid integer");
    }
  }
}

TEST(Explorer_Text, AsciiTextShowsPrintableBytesAndEscapesTheRest) {
  struct Case {
    // An int rather than a byte type, so that a failure prints the number and not a raw character.
    int byte;
    std::string text;
  } cases[] = {{0, "\\x00"}, {9, "\\x09"},   {31, "\\x1F"},  {32, " "},      {65, "A"},
               {126, "~"},   {127, "\\x7F"}, {128, "\\x80"}, {200, "\\xC8"}, {255, "\\xFF"}};
  for (const Case& c : cases)
    EXPECT_EQ(vorlek::Ascii_Text(static_cast<uint8_t>(c.byte)), c.text) << c.byte;
}

class Explorer : public ::testing::Test {
 protected:
  // The machine is declared before the model because members are constructed in this order and the
  // model is built from it. Each test gets a fresh fixture, so no loaded program or index carries
  // over.
  kvelta::Machine m;
  Explorer_Model x{m};

  // The filter keeps each "x", so the code zone ends up with exactly `length` cells.
  void Load_Program(size_t length) { kvelta::Filter_And_Load(m, std::string(length, 'x'), ';'); }
  // The index as remembered for the selected zone, which may lie beyond the zone's last cell.
  uint32_t Index() const { return x.Index_Explore[x.Zona_Explore]; }
};

TEST_F(Explorer, StartsOnCell0OfTheUserZone) {
  x.Select_Zone(0);
  EXPECT_EQ(x.Count_Text(), "Count = 5898240");
  vorlek::Explorer_Readout r = x.Readout();
  EXPECT_EQ(r.index, "0");
  EXPECT_EQ(r.hex, "HEX: 00000000");
  EXPECT_EQ(r.dec, "DEC: 0");
  EXPECT_EQ(r.ascii, "ASCII: \\x00");
}

TEST_F(Explorer, CountsOfEveryZone) {
  const char* counts[] = {"Count = 5898240", "Count = 310", "Count = 307200", "Count = 100",
                          "Count = 0"};
  for (int z = 0; z < 5; ++z) {
    x.Select_Zone(z);
    EXPECT_EQ(x.Count_Text(), counts[z]);
    EXPECT_EQ(x.Explore_Start, static_cast<int32_t>(m.Zona_Start[z]));
  }
  // Before a load the code zone counts 0 cells; its size is the length of the loaded program.
  Load_Program(17);
  x.Select_Zone(4);
  EXPECT_EQ(x.Count_Text(), "Count = 17");
}

TEST_F(Explorer, RejectsAZoneBeyondTheTables) {
  EXPECT_THROW(x.Select_Zone(-1), std::out_of_range);
  EXPECT_THROW(x.Select_Zone(62), std::out_of_range);
  // A refused zone leaves the selection where it was.
  EXPECT_EQ(x.Zona_Explore, 0);
}

TEST_F(Explorer, ReadoutsOfOneCell) {
  struct Case {
    uint32_t value;
    const char *hex, *dec, *ascii;
  } cases[] = {{4294967295u, "HEX: FFFFFFFF", "DEC: 4294967295", "ASCII: \\xFF"},
               {65, "HEX: 00000041", "DEC: 65", "ASCII: A"},
               {0x12345641, "HEX: 12345641", "DEC: 305419841", "ASCII: A"},
               {0xABCDEF20, "HEX: ABCDEF20", "DEC: 2882400032", "ASCII:  "}};
  x.Select_Zone(3);
  // Zone 3 has 100 cells, so index 150 reads cell 150 % 100 = 50, the one written below, while the
  // index text still says 150.
  x.Index_Explore[3] = 150;  // a remembered index beyond the zone shows index % size
  // The ASCII text comes from the lowest byte alone: 0x12345641 shows 0x41, "A", and 0xABCDEF20
  // shows 0x20, the blank after the prefix.
  for (const Case& c : cases) {
    m.Ar[m.Zona_Start[3] + 50] = c.value;
    vorlek::Explorer_Readout r = x.Readout();
    EXPECT_EQ(r.index, "150");
    EXPECT_EQ(r.hex, c.hex);
    EXPECT_EQ(r.dec, c.dec);
    EXPECT_EQ(r.ascii, c.ascii);
  }
}

TEST_F(Explorer, EmptyCodeZoneShowsBarePrefixesAndStepsDoNothing) {
  // No program is loaded, so the zone has no cells and an index has no remainder to show.
  x.Select_Zone(4);
  x.Index_Explore[4] = 3;
  vorlek::Explorer_Readout r = x.Readout();
  EXPECT_EQ(r.index, "");
  EXPECT_EQ(r.hex, "HEX: ");
  EXPECT_EQ(r.dec, "DEC: ");
  EXPECT_EQ(r.ascii, "ASCII: ");
  // The field is not even read: a text that would fail converts nothing and raises nothing.
  EXPECT_FALSE(x.Change("2147483648", +1));
  EXPECT_EQ(Index(), 3u);
  // Show still stores a typed index for the empty zone.
  x.Get_Edit("9");
  EXPECT_EQ(Index(), 9u);
}

TEST_F(Explorer, GetEditTakesDecimalTextsOnly) {
  x.Select_Zone(0);
  x.Get_Edit("12");
  EXPECT_EQ(Index(), 12u);
  for (const char* ignored : {" 12", "+5", "-1", "0x10", "12a"}) {
    x.Get_Edit(ignored);
    EXPECT_EQ(Index(), 12u) << ignored;
  }
  x.Get_Edit("");  // counts as "0"
  EXPECT_EQ(Index(), 0u);
  // The index is stored as typed, far beyond the zone's 5898240 cells; the largest int32 is the
  // limit, not the zone.
  x.Get_Edit("2147483647");
  EXPECT_THROW(x.Get_Edit("2147483648"), Invalid_Integer);
  EXPECT_EQ(Index(), 2147483647u);  // the failed text changed nothing
}

TEST_F(Explorer, StepsWrapWithinTheZone) {
  // Gives zone 4 three cells; with none, Change would return false.
  Load_Program(3);
  struct Case {
    int zone;
    std::string field;
    int64_t step;
    uint32_t index;
  } cases[] = {
      {2, "0", -1, 307199},
      {0, "5898235", +10, 5},
      {0, "2147483647", +1, 524288},
      {4, "0", -10, 2},
      {4, "1", -10, 0},
      {3, "1000", +1, 1},
      {3, "150", +1, 51},
      {1, "309", +1, 0},
      {1, "0", -10, 300},
      {0, "", +1, 1},
      {0, "+5", +1, 1} /* ignored text: index 0 stays */,
  };
  // The field's number plus the step is taken modulo the zone's size and never comes out negative:
  // in zone 4, 0 - 10 = -10 becomes 2, since -10 + 12 = 2. The sum needs more than 32 signed bits:
  // 2147483647 + 1 less 364 * 5898240 leaves 524288.
  for (const Case& c : cases) {
    x.Select_Zone(c.zone);
    // Set back so that the row with the ignored text "+5" steps from 0 and not from the row
    // before.
    x.Index_Explore[c.zone] = 0;
    EXPECT_TRUE(x.Change(c.field, c.step));
    EXPECT_EQ(Index(), c.index) << "zone " << c.zone << " field " << c.field << " step " << c.step;
  }
}

TEST_F(Explorer, FailedStepLeavesTheIndex) {
  x.Select_Zone(0);
  x.Index_Explore[0] = 77;
  // The conversion fails before anything is stored, so the index stays 77.
  EXPECT_THROW(x.Change("2147483648", +1), Invalid_Integer);
  EXPECT_EQ(Index(), 77u);
}

TEST_F(Explorer, EachZoneRemembersItsIndex) {
  x.Select_Zone(3);
  x.Get_Edit("7");
  x.Select_Zone(0);
  EXPECT_EQ(x.Readout().index, "0");
  x.Select_Zone(3);
  EXPECT_EQ(x.Readout().index, "7");
}

}  // namespace

namespace {

TEST(Explorer_Model, IndexNoteSaysWhyTheFieldIsNotTheCellShown) {
  kvelta::Machine m;
  vorlek::Explorer_Model e(m);
  e.Select_Zone(kvelta::Zona_Video);
  // The video zone has 307200 cells, so 307199 is the last index without a note, and 614405 - 2 *
  // 307200 = 5. An empty field gets no note because it counts as 0.
  const struct {
    std::string field;
    std::optional<std::string> note;
  } cases[] = {
      {"", {}},
      {"0", {}},
      {"307199", {}},
      {"307200", "past the end: cell 0"},
      {"614405", "past the end: cell 5"},
      {"abc", "not a decimal number"},
      {"-1", "not a decimal number"},
      {"99999999999", "too big for an index"},
  };
  for (const auto& c : cases) EXPECT_EQ(e.Index_Note(c.field), c.note) << c.field;
  // The note tells what Show then does: the index is kept as typed, the cell is its remainder.
  e.Get_Edit("614405");
  EXPECT_EQ(e.Readout().index, "614405");
  // The code zone before any Run has no cells at all.
  e.Select_Zone(kvelta::Zona_Code);
  // "3" would be a good index elsewhere; here the empty zone decides the note.
  EXPECT_EQ(e.Index_Note("3"), std::optional<std::string>("the zone is empty"));
}

}  // namespace
