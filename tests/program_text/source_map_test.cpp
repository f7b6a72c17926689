// The source map against the filter, and places in texts with comments, Cyrillic, tabs and CRLF.
#include "program_text/source_map.h"

#include <gtest/gtest.h>

#include <random>

#include "tests/support/filtered.h"

using namespace kvelta;

TEST(Source_Map, PlacesOfEveryPosition) {
  const struct {
    const char* name;
    std::string text;
    std::vector<Source_Place> places;  // one per program position
  } cases[] = {
      {"plain", "Z2\nFF", {{1, 1}, {1, 2}, {2, 1}, {2, 2}}},
      {"comment", "g ; h i\ni", {{1, 1}, {2, 1}}},
      {"Cyrillic before code",
       "\xD0\x96 g;\xD0\x96 x\n\xD0\xBA\xD0\xBE\xD0\xB4 i",
       {{1, 3}, {2, 5}}},
      {"tabs", "\tg\t\ti", {{1, 2}, {1, 5}}},
      {"CRLF", "g\r\ni\r\n\r\nZ", {{1, 1}, {2, 1}, {4, 1}}},
      {"invalid bytes count one each", "\xff\xc3 g", {{1, 4}}},
      {"empty lines and no code", "\n\n; only\n", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Source_Map map(c.text, ';');
    ASSERT_EQ(map.Size(), c.places.size());
    for (uint32_t p = 0; p < map.Size(); ++p) {
      EXPECT_EQ(map.Place_Of(p), c.places[p]) << "position " << p;
      EXPECT_EQ(map.Position_At(c.places[p]), p) << "position " << p;
    }
  }
}

TEST(Source_Map, PlacesWithoutACommandCharacterHaveNoPosition) {
  const Source_Map map("g ; h\n  i", ';');
  for (Source_Place place :
       {Source_Place{1, 2}, Source_Place{1, 5}, Source_Place{2, 1}, Source_Place{3, 1},
        Source_Place{0, 1}, Source_Place{1, 0}, Source_Place{1, 99}})
    EXPECT_FALSE(map.Position_At(place)) << place.line << ":" << place.column;
  EXPECT_EQ(map.Position_At({2, 3}), 1u);
  EXPECT_EQ(map.Position_At_Or_After(0), 0u);
  EXPECT_EQ(map.Position_At_Or_After(1), 1u);  // the caret after "g" stands before "i"
  EXPECT_EQ(map.Position_At_Or_After(9), 2u);  // past the last: the program's length
}

// Every position's byte holds exactly the character the filter kept there, on random texts.
TEST(Source_Map, AgreesWithTheFilter) {
  std::mt19937 rng(5);
  const std::string bytes = "gZ09az;;\n\n\r \t\xd0\x96\xff#";
  for (int round = 0; round < 2000; ++round) {
    std::string text(rng() % 200, ' ');
    for (char& ch : text) ch = bytes[rng() % bytes.size()];
    for (int comment : {int{';'}, int{'#'}, -1}) {
      const Source_Map map(text, comment);
      const std::vector<uint32_t> program = kvelta::test::Filtered(text, comment);
      ASSERT_EQ(map.Size(), program.size()) << text;
      for (uint32_t p = 0; p < map.Size(); ++p) {
        ASSERT_EQ(static_cast<uint8_t>(text[map.Byte_Of(p)]), program[p]);
        ASSERT_EQ(map.Position_At(map.Place_Of(p)), p);
      }
    }
  }
}

// Places, made in one pass, agree with Place_Of, on random texts of
// the bytes that matter: comments, line ends, tabs, UTF-8 and bytes that start no character.
TEST(Source_Map, PlacesInOnePassAgreeWithPlaceOf) {
  std::mt19937 rng(11);
  const std::string bytes = "gZ09;\n\r \t\xD0\x96\xE2\x82\xAC\xF0\x9F\x98\x80\xff\xc3\x80";
  for (int round = 0; round < 2000; ++round) {
    std::string text(rng() % 120, ' ');
    for (char& ch : text) ch = bytes[rng() % bytes.size()];
    const kvelta::Source_Map map(text, ';');
    const std::vector<kvelta::Source_Place> places = map.Places();
    ASSERT_EQ(places.size(), map.Size());
    for (uint32_t p = 0; p < map.Size(); ++p) ASSERT_EQ(places[p], map.Place_Of(p)) << text;
  }
}
