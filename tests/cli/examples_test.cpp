// Every example runs to its end and paints exactly its expected picture.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "kvelta_process.h"

using namespace kvelta_test;

namespace {

struct Example {
  const char* name;  // examples/<name>.kv and examples/<name>.png
  // Extra arguments for this program's run. They go after the --png pair and before the program's
  // path, which stays last.
  std::vector<std::string> options;
};

// Failures name the case instead of dumping its bytes.
void PrintTo(const Example& c, std::ostream* os) {
  *os << c.name;
}

// The list is built on the first call. ValuesIn makes that call while the test suites are being
// registered, before main, so a namespace-scope vector in another file could still be unbuilt
// then.
const std::vector<Example>& Examples() {
  static const std::vector<Example> all{
      {"colour_bars", {}},
      {"gradient", {}},
      {"rectangle", {}},
      {"animation", {"--no-pause"}},
      {"follow_mouse", {"--no-pause", "--mouse", "200,150"}},
  };
  return all;
}

class Examples_Run : public ::testing::TestWithParam<Example> {};

TEST_P(Examples_Run, PaintsTheExpectedPicture) {
  const Example& e = GetParam();
  const std::string base = std::string(KVELTA_EXAMPLES) + "/" + e.name;
  Temp_Dir dir;
  std::vector<std::string> args{"run", "--png", dir / "picture.png"};
  // For follow_mouse the arguments become run --png <dir>/picture.png --no-pause --mouse 200,150
  // <base>.kv.
  args.insert(args.end(), e.options.begin(), e.options.end());
  args.push_back(base + ".kv");
  Process_Result r = Run_Kvelta(args);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(Json_Value(Parse_Json_Line(r.out), "end"), "\"finished\"");

  std::vector<uint32_t> expected = Read_Png(base + ".png");
  std::vector<uint32_t> actual = Read_Png(dir / "picture.png");
  // Read_Png gives an empty vector for a missing or wrongly sized file, so both sizes must be
  // settled before the loop indexes the two vectors together.
  ASSERT_EQ(expected.size(), 640u * 480u) << "expected picture missing";
  ASSERT_EQ(actual.size(), 640u * 480u);
  size_t differ = 0, first = 0;
  // The count goes up with each differing pixel, but only the first one's index is kept. Pixels
  // are stored row by row, so index 1290 is reported as (10, 2): 1290 % 640 and 1290 / 640.
  for (size_t i = 0; i < actual.size(); ++i)
    if (actual[i] != expected[i] && differ++ == 0) first = i;
  EXPECT_EQ(differ, 0u) << "first at (" << first % 640 << ", " << first / 640 << "): " << std::hex
                        << actual[first] << " instead of " << expected[first];
}

TEST_P(Examples_Run, StartsWithACommentHeader) {
  std::string text = Read_File(std::string(KVELTA_EXAMPLES) + "/" + GetParam().name + ".kv");
  // Read_File returns an empty string for a file it cannot open, so this also catches a missing
  // program.
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text[0], ';');
}

INSTANTIATE_TEST_SUITE_P(All, Examples_Run, ::testing::ValuesIn(Examples()),
                         [](const auto& info) { return std::string(info.param.name); });

// No example goes untested: the table names every program in examples/.
TEST(Examples_Table, CoversEveryExample) {
  // Comparing sets ignores directory order and fails both ways: for a program without a table
  // entry and for an entry without a program.
  std::set<std::string> files, table;
  for (const auto& entry : std::filesystem::directory_iterator(KVELTA_EXAMPLES))
    if (entry.path().extension() == ".kv") files.insert(entry.path().stem().string());
  for (const Example& e : Examples()) table.insert(e.name);
  EXPECT_EQ(files, table);
}

}  // namespace
