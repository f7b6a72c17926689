// kvelta run's recorded options: who changed a cell (--who-wrote, --history), the profile
// (--profile) against the trace, data breakpoints (--break-write), and their bad values.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "kvelta_process.h"
#include "tests/support/zones.h"

using namespace kvelta_test;

namespace {

constexpr uint32_t Video_Start = kvelta::test::Video;

class Record : public ::testing::Test {
 protected:
  Json_Members Run_Ok(const std::string& text, std::vector<std::string> options) {
    options.insert(options.begin(), "run");
    options.push_back(dir.Write("program.kv", text));
    const Process_Result r = Run_Kvelta(options);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return Parse_Json_Line(r.out);
  }
  Temp_Dir dir;
};

std::string Cell(uint32_t offset) {
  return std::to_string(Video_Start + offset);
}

// Positions 0 to 5: "Z", "2", "i" (pixel 0), "g", "i" (pixel 1), and "i" (pixel 1) on line 2.
const char* const Two_Lines = "Z2 i g i\ni\n";

TEST_F(Record, WhoWroteNamesTheLastStepThatChangedTheCell) {
  struct Case {
    std::vector<std::string> options;
    std::string expected;
  };
  const Case cases[] = {
      {{"--who-wrote", Cell(0)},
       "{\"cell\":" + Cell(0) + ",\"step\":3,\"position\":2,\"line\":1,\"column\":4}"},
      {{"--who-wrote", Cell(1)},
       "{\"cell\":" + Cell(1) + ",\"step\":6,\"position\":5,\"line\":2,\"column\":1}"},
      {{"--who-wrote", Cell(2)}, "null"},
      // The history reaches back over steps 6 to 3 only, then step 6 alone.
      {{"--who-wrote", Cell(0), "--history", "4"},
       "{\"cell\":" + Cell(0) + ",\"step\":3,\"position\":2,\"line\":1,\"column\":4}"},
      {{"--who-wrote", Cell(0), "--history", "3"}, "null"},
      // The run stops at step 4: the write of step 5 has not happened.
      {{"--who-wrote", Cell(1), "--max-steps", "4"}, "null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options[1] + (c.options.size() > 2 ? " " + c.options[2] : ""));
    const Json_Members j = Run_Ok(Two_Lines, c.options);
    EXPECT_EQ(Json_Value(j, "who_wrote"), c.expected);
  }
}

// The profile's counts by position equal how often each position starts a row of the trace of
// the same run; lines and commands add them up, and the pixels are those the program wrote.
TEST_F(Record, ProfileCountsEqualTheTrace) {
  const std::string text = "Z1 1x 0x 0x 0x 5x\nZ2 s i g S\nZ0 i\n";
  const std::string profile = dir / "profile.json", trace = dir / "trace.tsv";
  const Json_Members j = Run_Ok(text, {"--profile", profile, "--trace", trace});
  std::map<std::string, uint64_t> rows;
  std::istringstream in(Read_File(trace));
  std::string line;
  std::getline(in, line);  // the header
  uint64_t steps = 0;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string step, position;
    std::getline(fields, step, '\t');
    std::getline(fields, position, '\t');
    ++rows[position];
    ++steps;
  }
  EXPECT_EQ(std::to_string(steps), Json_Value(j, "steps"));
  const Json_Members p = Parse_Json_Line(Read_File(profile));
  std::string positions = Json_Value(p, "positions");
  ASSERT_GE(positions.size(), 2u);
  std::istringstream counts(positions.substr(1, positions.size() - 2));
  std::string n;
  for (uint32_t position = 0; std::getline(counts, n, ','); ++position)
    EXPECT_EQ(n, std::to_string(rows[std::to_string(position)])) << "position " << position;
  // Line 1: its 12 letters and digits once; line 2: "Z2" once, then "s i g S" five times (the
  // END goes back to its BEGIN); line 3: three. The "x" after each number is a step too.
  EXPECT_EQ(Json_Value(p, "lines"), "[12,22,3]");
  EXPECT_EQ(Json_Value(p, "commands"),
            "{\"0\":4,\"1\":2,\"2\":1,\"5\":1,\"S\":5,\"Z\":3,\"g\":5,\"i\":6,\"s\":5,"
            "\"x\":5}");
  EXPECT_EQ(Json_Value(p, "pixels"), "[[0,0,1],[1,0,1],[2,0,1],[3,0,1],[4,0,1]]");
  EXPECT_EQ(Json_Value(p, "steps"), Json_Value(j, "steps"));
  EXPECT_EQ(Json_Value(p, "pixel_writes"), "5");
}

TEST_F(Record, BreakWriteEndsTheRunAfterTheWritingStep) {
  struct Case {
    std::string value;
    std::string steps, write_break;
  };
  const std::string p0 = Cell(0), p1 = Cell(1);
  const Case cases[] = {
      {p0, "3",
       "{\"cell\":" + p0 +
           ",\"from\":0,\"to\":1,\"step\":3,\"position\":2,"
           "\"line\":1,\"column\":4}"},
      {p1, "5",
       "{\"cell\":" + p1 +
           ",\"from\":0,\"to\":1,\"step\":5,\"position\":4,"
           "\"line\":1,\"column\":8}"},
      {p1 + "=2", "6",
       "{\"cell\":" + p1 +
           ",\"from\":1,\"to\":2,\"step\":6,\"position\":5,"
           "\"line\":2,\"column\":1}"},
      {p0 + ":2=2", "6",
       "{\"cell\":" + p1 +
           ",\"from\":1,\"to\":2,\"step\":6,\"position\":5,"
           "\"line\":2,\"column\":1}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const Json_Members j = Run_Ok(Two_Lines, {"--break-write", c.value});
    EXPECT_EQ(Json_Value(j, "end"), "\"breakpoint\"");
    EXPECT_EQ(Json_Value(j, "steps"), c.steps);
    EXPECT_EQ(Json_Value(j, "write_break"), c.write_break);
  }
  // A value no write makes: the run finishes, and the JSON has no write_break.
  const Json_Members j = Run_Ok(Two_Lines, {"--break-write", p1 + "=7"});
  EXPECT_EQ(Json_Value(j, "end"), "\"finished\"");
  for (const auto& [k, v] : j) EXPECT_NE(k, "write_break");
}

TEST_F(Record, BadValuesExitTwoNamingTheValueAndWriteNothing) {
  const std::string last = std::to_string(kvelta::test::Code + 6);  // one past "Z2igii"
  const std::vector<std::vector<std::string>> cases = {
      {"--who-wrote", "x1"},
      {"--who-wrote", last},
      {"--who-wrote", "-1"},
      {"--history", "0"},
      {"--history", "many"},
      {"--break-write", "12:0"},
      {"--break-write", "12=abc"},
      {"--break-write", last},
      {"--break-write", Cell(0) + ":99999999"},
      {"--break-write", ""},
  };
  const std::string program = dir.Write("program.kv", Two_Lines);
  const std::string profile = dir / "profile.json";
  for (const auto& c : cases) {
    SCOPED_TRACE(c[0] + " " + c[1]);
    const Process_Result r = Run_Kvelta({"run", "--profile", profile, c[0], c[1], program});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.err.find("\"" + c[1] + "\""), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(Exists(profile));
  }
}

}  // namespace
