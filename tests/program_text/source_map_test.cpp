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

// A file's bytes count as the editor shows them, one column per byte it cannot hold; the editor's
// own text (valid UTF-8, stand-ins included) one column per character.
TEST(Source_Map, ColumnsOfFileBytesAndOfTheEditorsText) {
  const struct {
    const char* name;
    std::string text;
    uint32_t file_column, editor_column;  // of the "g" on line 1
  } cases[] = {
      {"overlong 3-byte form", "\xE0\x80\xAFg", 4, 4},
      {"overlong 2-byte form", "\xC0\xAFg", 3, 3},
      {"overlong 4-byte form", "\xF0\x8F\xBF\xBFg", 5, 5},
      {"surrogate", "\xED\xBF\xBFg", 4, 4},
      {"above U+10FFFF", "\xF4\x90\x80\x80g", 5, 5},
      {"F5 and above", "\xF5\x80\x80\x80g", 5, 5},
      {"byte order mark at the start", "\xEF\xBB\xBFg", 4, 2},
      {"line separator", "\xE2\x80\xA8g", 4, 2},
      {"object replacement character", "\xEF\xBF\xBCg", 4, 2},
      {"a stand-in", "\xEF\x9C\x80g", 4, 2},
      {"U+F6FF, below the stand-ins", "\xEF\x9B\xBFg", 2, 2},
      {"U+10FFFF", "\xF4\x8F\xBF\xBFg", 2, 2},
      {"Cyrillic", "\xD0\x96g", 2, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& [kind, column] : {std::pair{Text_Kind::File_Bytes, c.file_column},
                                      std::pair{Text_Kind::Editor_Text, c.editor_column}}) {
      const Source_Map map(c.text, ';', kind);
      ASSERT_EQ(map.Size(), 1u);
      EXPECT_EQ(map.Place_Of(0), (Source_Place{1, column}));
      EXPECT_EQ(map.Places(), std::vector<Source_Place>{(Source_Place{1, column})});
      EXPECT_EQ(map.Position_At({1, column}), 0u);
    }
  }
  // Only at the start of a file is U+FEFF a byte order mark.
  EXPECT_EQ(Source_Map("\n\xEF\xBB\xBFg", ';', Text_Kind::File_Bytes).Place_Of(0),
            (Source_Place{2, 2}));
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
  const std::string bytes =
      "gZ09;\n\r \t\xD0\x96\xE2\x82\xAC\xF0\x9F\x98\x80\xff\xc3\x80\xE0\xED\xA0\xF4\x90\xEF\xBB\xBF"
      "\xE2\x80\xA8";
  for (int round = 0; round < 2000; ++round) {
    std::string text(rng() % 120, ' ');
    for (char& ch : text) ch = bytes[rng() % bytes.size()];
    for (Text_Kind kind : {Text_Kind::Editor_Text, Text_Kind::File_Bytes}) {
      const kvelta::Source_Map map(text, ';', kind);
      const std::vector<kvelta::Source_Place> places = map.Places();
      ASSERT_EQ(places.size(), map.Size());
      for (uint32_t p = 0; p < map.Size(); ++p) {
        ASSERT_EQ(places[p], map.Place_Of(p)) << text;
        ASSERT_EQ(map.Position_At(places[p]), p) << text;
      }
    }
  }
}
