// kvelta run: the JSON line, the step limit, the mouse, and the dump, PNG and frame outputs.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>

#include "kvelta_process.h"
#include "tests/support/zones.h"

using namespace kvelta_test;

namespace {

constexpr uint32_t Fixed_Cells = kvelta::test::Code;  // zones 0 to 3
constexpr uint32_t Video_Start = kvelta::test::Video;
constexpr uint32_t System_Start = kvelta::test::Sys;

class Run : public ::testing::Test {
 protected:
  // Runs `program` from a file with the options; expects exit 0 and returns the JSON.
  Json_Members Run_Ok(const std::string& program, std::vector<std::string> options = {}) {
    options.push_back(dir.Write("program.kv", program));
    Process_Result r = Run_Kvelta(options);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    return Parse_Json_Line(r.out);
  }

  std::vector<uint32_t> Dump_Cells(const std::string& program,
                                   std::vector<std::string> options = {}) {
    std::string dump = dir / "memory.dump";
    options.insert(options.begin(), {"run", "--dump", dump});
    Run_Ok(program, options);
    std::string bytes = Read_File(dump);
    EXPECT_EQ(bytes.size() % 4, 0u);
    std::vector<uint32_t> cells(bytes.size() / 4);
    std::memcpy(cells.data(), bytes.data(), cells.size() * 4);
    return cells;
  }

  Temp_Dir dir;
};

std::string Key(const Json_Members& j, const char* k) {
  return Json_Value(j, k);
}

TEST_F(Run, JsonHasEveryKeyInOrder) {
  Json_Members j = Run_Ok("g", {"run"});
  std::vector<std::string> keys;
  for (const auto& [k, v] : j) keys.push_back(k);
  EXPECT_EQ(keys,
            (std::vector<std::string>{"end", "steps", "pointer_RAM", "pointer_old", "pointer_old2",
                                      "Zona_Pointer", "pointer_Code", "Code_Len", "Num_Text",
                                      "Wait_Zona_Go", "Wait_Zona_Addr", "Wait_Zona_Size",
                                      "Cycle_Init_Flag", "paints", "seconds", "steps_per_second"}));
  EXPECT_EQ(Key(j, "end"), "\"finished\"");
  EXPECT_EQ(Key(j, "steps"), "1");
  EXPECT_EQ(Key(j, "pointer_RAM"), "1");
  EXPECT_EQ(Key(j, "Code_Len"), "1");
  EXPECT_EQ(Key(j, "pointer_Code"), "1");
  EXPECT_EQ(Key(j, "Num_Text"), "\"\"");
  EXPECT_EQ(Key(j, "Cycle_Init_Flag"), "[true,true,true,true,true]");
  EXPECT_EQ(Key(j, "paints"), "1");  // the end-of-run paint
  EXPECT_GE(std::stod(Key(j, "seconds")), 0.0);
  EXPECT_GE(std::stod(Key(j, "steps_per_second")), 0.0);
}

struct Json_Case {
  const char* name;
  const char* program;
  std::vector<std::pair<const char*, const char*>> expected;
  std::vector<std::string> options = {};
};

// Failures name the case instead of dumping its bytes.
void PrintTo(const Json_Case& c, std::ostream* os) {
  *os << c.name;
}

class Run_Json : public Run, public ::testing::WithParamInterface<Json_Case> {};

TEST_P(Run_Json, EndState) {
  const Json_Case& c = GetParam();
  std::vector<std::string> options{"run"};
  options.insert(options.end(), c.options.begin(), c.options.end());
  Json_Members j = Run_Ok(c.program, options);
  for (const auto& [key, value] : c.expected) EXPECT_EQ(Key(j, key), value) << key;
}

INSTANTIATE_TEST_SUITE_P(
    Programs, Run_Json,
    ::testing::Values(
        Json_Case{"CycleExample",
                  "; the cycle runs its body three times\nZ1 2x 0x 0x Ax 3x\nZ0 s i S\n",
                  {{"end", "\"finished\""},
                   {"steps", "23"},
                   {"pointer_Code", "17"},
                   {"Code_Len", "17"},
                   {"Cycle_Init_Flag", "[true,true,true,true,true]"}}},
        Json_Case{"PendingDigitsStay",
                  "1234567",
                  {{"Num_Text", "\"7\""}, {"pointer_RAM", "1"}, {"steps", "7"}}},
        Json_Case{"SavedPointers",
                  "gkgogl",
                  {{"pointer_RAM", "1"}, {"pointer_old", "1"}, {"pointer_old2", "2"}}},
        Json_Case{"VideoZone", "Z2g", {{"Zona_Pointer", "2"}, {"pointer_RAM", "5898551"}}},
        Json_Case{"AllZoneCommandsWaiting",
                  "UrZ",
                  {{"Wait_Zona_Go", "true"},
                   {"Wait_Zona_Addr", "true"},
                   {"Wait_Zona_Size", "true"},
                   {"Zona_Pointer", "0"}}},
        Json_Case{"SkippedCycleWithoutEndStops",
                  "gs",
                  {{"end", "\"stopped\""}, {"steps", "2"}, {"pointer_Code", "1"}, {"paints", "1"}}},
        // Fourteen setup steps, then s, i and the first S clears cycle 0's flag.
        Json_Case{"CycleLeftRunning",
                  "Z1 1x0x0x0x5x Z0 s i S",
                  {{"end", "\"step-limit\""},
                   {"steps", "17"},
                   {"Cycle_Init_Flag", "[false,true,true,true,true]"}},
                  {"--max-steps", "17"}},
        Json_Case{"EveryPaintCounted", "YyYY", {{"paints", "4"}, {"steps", "4"}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Run, StepLimitEndsOnlyWhenAnotherStepWouldRun) {
  struct Case {
    const char* max;
    const char* end;
    const char* steps;
    const char* pointer;
  };
  for (const Case& c :
       {Case{"3", "\"finished\"", "3", "3"}, Case{"4", "\"finished\"", "3", "3"},
        Case{"2", "\"step-limit\"", "2", "2"}, Case{"0", "\"step-limit\"", "0", "0"},
        Case{"18446744073709551615", "\"finished\"", "3", "3"}}) {
    SCOPED_TRACE(c.max);
    Json_Members j = Run_Ok("ggg", {"run", "--max-steps", c.max});
    EXPECT_EQ(Key(j, "end"), c.end);
    EXPECT_EQ(Key(j, "steps"), c.steps);
    EXPECT_EQ(Key(j, "pointer_RAM"), c.pointer);
    EXPECT_EQ(Key(j, "paints"), "1");  // the step limit has its end-of-run paint too
  }
}

TEST_F(Run, StepLimitAfterTheLastStepOfACycleProgramIsFinished) {
  const char* program = "Z1 2x 0x 0x Ax 3x Z0 s i S";  // 23 steps
  EXPECT_EQ(Key(Run_Ok(program, {"run", "--max-steps", "23"}), "end"), "\"finished\"");
  Json_Members j = Run_Ok(program, {"run", "--max-steps", "22"});
  EXPECT_EQ(Key(j, "end"), "\"step-limit\"");
  EXPECT_EQ(Key(j, "steps"), "22");
}

TEST_F(Run, StepLimitPaintsThePictureAsItStands) {
  // Two pixels written, the third cut off by the limit; all three would need 20 steps.
  std::string png = dir / "cut.png";
  Run_Ok("Z2 0000FF 00FF00 FF0000", {"run", "--max-steps", "14", "--png", png});
  std::vector<uint32_t> px = Read_Png(png);
  ASSERT_EQ(px.size(), 640u * 480u);
  EXPECT_EQ(px[0], 0xFF0000u);
  EXPECT_EQ(px[1], 0x00FF00u);
  EXPECT_EQ(px[2], 0u);
}

TEST_F(Run, MouseMovesThePointerAndFillsTheSystemVariables) {
  EXPECT_EQ(Key(Run_Ok("Z2m", {"run", "--mouse", "10,2"}), "pointer_RAM"), "5899840");
  EXPECT_EQ(Key(Run_Ok("Z2m", {"run", "--mouse", "-1,0"}), "pointer_RAM"), "6205749");
  EXPECT_EQ(Key(Run_Ok("Z2m", {"run"}), "pointer_RAM"), "5898550");  // default 0,0
  // Extremes of 32 bits are accepted; the step wraps as 32-bit arithmetic.
  Json_Members j = Run_Ok("Z2m", {"run", "--mouse", "2147483647,-2147483648"});
  EXPECT_EQ(Key(j, "end"), "\"finished\"");

  std::vector<uint32_t> cells = Dump_Cells("g", {"--mouse", "-1,5"});
  ASSERT_GT(cells.size(), System_Start + 3);
  EXPECT_EQ(cells[System_Start + 2], 4294967295u);
  EXPECT_EQ(cells[System_Start + 3], 5u);
}

TEST_F(Run, DumpHoldsEveryCell) {
  const std::string program = "Z1 2x 0x 0x Ax 3x Z0 s i S ; comment\nZ2 123456";
  const std::string kept = "Z12x0x0xAx3xZ0siSZ2123456";
  std::vector<uint32_t> cells = Dump_Cells(program);
  ASSERT_EQ(cells.size(), Fixed_Cells + kept.size());
  EXPECT_EQ(cells[0], 3u);                          // the cycle's body ran three times
  EXPECT_EQ(cells[5898240], 2u);                    // cycle 0: step
  EXPECT_EQ(cells[5898241], 10u);                   // current value back to the initial value
  EXPECT_EQ(cells[Video_Start], 0x123456u);         // the pixel written last
  EXPECT_EQ(cells[System_Start + 0], Video_Start);  // pointer_RAM as the last step began
  for (size_t i = 0; i < kept.size(); ++i)
    EXPECT_EQ(cells[Fixed_Cells + i], static_cast<uint8_t>(kept[i])) << i;
  size_t nonzero = 0;
  for (uint32_t i = 0; i < Fixed_Cells; ++i) nonzero += cells[i] != 0;
  // Cell 0, the five cycle cells but the zero counter, the pixel, system variables 0 and 1.
  EXPECT_EQ(nonzero, 1u + 4u + 1u + 2u);
}

TEST_F(Run, PngHasTheExactColoursOfTheVideoCells) {
  // Red, green, blue; a cell of FFFFFFFF (top byte set) paints white; pixel (1, 1) last.
  std::string png = dir / "picture.png";
  Run_Ok("Z2 0000FF 00FF00 FF0000 j Z2 u g 123456", {"run", "--png", png});
  std::vector<uint32_t> px = Read_Png(png);
  ASSERT_EQ(px.size(), 640u * 480u);
  EXPECT_EQ(px[0], 0xFF0000u);  // QImage's 0xRRGGBB: the cell 0000FF is red
  EXPECT_EQ(px[1], 0x00FF00u);
  EXPECT_EQ(px[2], 0x0000FFu);
  EXPECT_EQ(px[3], 0xFFFFFFu);
  EXPECT_EQ(px[641], 0x563412u);
  size_t lit = 0;
  for (uint32_t p : px) lit += p != 0;
  EXPECT_EQ(lit, 5u);
}

TEST_F(Run, PngMatchesTheDumpPixelForPixel) {
  // The gradient example holds 1024 different colours.
  std::string png = dir / "gradient.png", dump = dir / "gradient.dump";
  Process_Result r = Run_Kvelta(
      {"run", "--png", png, "--dump", dump, std::string(KVELTA_EXAMPLES) + "/gradient.kv"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::vector<uint32_t> px = Read_Png(png);
  std::string bytes = Read_File(dump);
  ASSERT_EQ(px.size(), 640u * 480u);
  ASSERT_GE(bytes.size(), (Video_Start + 640u * 480u) * 4);
  size_t mismatches = 0;
  for (uint32_t i = 0; i < 640u * 480u; ++i) {
    uint32_t cell;
    std::memcpy(&cell, bytes.data() + (Video_Start + i) * 4, 4);
    uint32_t rgb = ((cell & 0xFF) << 16) | (cell & 0xFF00) | ((cell >> 16) & 0xFF);
    mismatches += px[i] != rgb;
  }
  EXPECT_EQ(mismatches, 0u);
}

TEST_F(Run, FramesOnePngPerPaint) {
  std::string frames = dir / "frames";  // created by the run
  Process_Result r = Run_Kvelta(
      {"run", "--no-pause", "--frames", frames, std::string(KVELTA_EXAMPLES) + "/animation.kv"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  Json_Members j = Parse_Json_Line(r.out);
  EXPECT_EQ(Key(j, "paints"), "33");  // 32 frames and the end-of-run paint
  std::vector<std::string> names;
  for (const std::string& n : dir.Listing())
    if (n.rfind("frames/", 0) == 0) names.push_back(n);
  ASSERT_EQ(names.size(), 33u);
  EXPECT_EQ(names.front(), "frames/frame-000001.png");
  EXPECT_EQ(names.back(), "frames/frame-000033.png");
  // Frame 10 shows the square 9 x 16 pixels from the left edge, at row 220.
  std::vector<uint32_t> px = Read_Png(frames + "/frame-000010.png");
  ASSERT_EQ(px.size(), 640u * 480u);
  EXPECT_EQ(px[220 * 640 + 144], 0xFFFF00u);
  EXPECT_EQ(px[220 * 640 + 143], 0u);
  EXPECT_EQ(px[259 * 640 + 183], 0xFFFF00u);
  EXPECT_EQ(px[259 * 640 + 184], 0u);
}

TEST_F(Run, FramesShowEachPaintAsItWas) {
  std::string frames = dir / "f";
  // Paint a red pixel, clear, paint again; the end-of-run paint sees the cleared zone too.
  Run_Ok("Z2 0000FF Y y Y", {"run", "--frames", frames});
  std::vector<uint32_t> first = Read_Png(frames + "/frame-000001.png");
  std::vector<uint32_t> second = Read_Png(frames + "/frame-000002.png");
  ASSERT_EQ(first.size(), 640u * 480u);
  ASSERT_EQ(second.size(), 640u * 480u);
  EXPECT_EQ(first[0], 0xFF0000u);
  EXPECT_EQ(second[0], 0u);
  EXPECT_TRUE(Exists(frames + "/frame-000003.png"));
  EXPECT_FALSE(Exists(frames + "/frame-000004.png"));
}

TEST_F(Run, FramesIntoAnExistingDirectory) {
  std::string frames = dir / "existing";
  std::filesystem::create_directory(frames);
  Run_Ok("Y", {"run", "--frames", frames});
  EXPECT_TRUE(Exists(frames + "/frame-000002.png"));
}

TEST_F(Run, FramesCreateEveryMissingFolder) {
  for (const std::string& frames : {dir / "a/b/c", dir / "new/"}) {
    SCOPED_TRACE(frames);
    Run_Ok("Y", {"run", "--frames", frames});
    EXPECT_TRUE(Exists(frames + "/frame-000002.png"));
  }
  EXPECT_EQ(dir.Listing(),
            (std::vector<std::string>{"a", "a/b", "a/b/c", "a/b/c/frame-000001.png",
                                      "a/b/c/frame-000002.png", "new", "new/frame-000001.png",
                                      "new/frame-000002.png", "program.kv"}));
}

TEST_F(Run, OutputsReplaceOldFiles) {
  std::string png = dir.Write("old.png", "not a picture");
  std::string dump = dir.Write("old.dump", "old");
  Run_Ok("g", {"run", "--png", png, "--dump", dump});
  EXPECT_EQ(Read_Png(png).size(), 640u * 480u);
  EXPECT_EQ(Read_File(dump).size(), (Fixed_Cells + 1) * 4);
  // No temporary file is left beside them.
  EXPECT_EQ(dir.Listing(), (std::vector<std::string>{"old.dump", "old.png", "program.kv"}));
}

// A pipe is written in place: a file renamed over it would replace it (and, for a device such as
// /dev/null, replace the device for everyone when run as root).
TEST_F(Run, OutputIntoAPipeIsWrittenInPlace) {
  const std::string fifo = dir / "picture.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);  // the PNG fits in the pipe
  ASSERT_GE(reader, 0);
  Run_Ok("Z2 0000FF", {"run", "--png", fifo});
  std::string png;
  char buffer[4096];
  for (ssize_t n; (n = read(reader, buffer, sizeof buffer)) > 0;) png.append(buffer, n);
  close(reader);
  struct stat st {};
  ASSERT_EQ(stat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  const std::vector<uint32_t> px = Read_Png(dir.Write("copy.png", png));
  ASSERT_EQ(px.size(), 640u * 480u);
  EXPECT_EQ(px[0], 0xFF0000u);
  EXPECT_EQ(dir.Listing(), (std::vector<std::string>{"copy.png", "picture.fifo", "program.kv"}));
}

TEST_F(Run, OptionsMayFollowTheProgram) {
  std::string program = dir.Write("p.kv", "Z2m");
  Process_Result r = Run_Kvelta({"run", program, "--mouse", "3,0", "--max-steps", "5"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(Json_Value(Parse_Json_Line(r.out), "pointer_RAM"), "5898553");
}

// A program whose name starts with "-" is given after "--"; options may still come before it.
TEST_F(Run, DoubleDashEndsTheOptions) {
  dir.Write("-x.kv", "gg");
  dir.Write("--png", "ggg");
  const std::filesystem::path cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir.Path());  // the child starts here: the names stay relative
  Process_Result dash_name = Run_Kvelta({"run", "--max-steps", "1", "--", "-x.kv"});
  Process_Result option_name = Run_Kvelta({"run", "--", "--png"});
  Process_Result no_dash = Run_Kvelta({"run", "-x.kv"});
  std::filesystem::current_path(cwd);

  ASSERT_EQ(dash_name.exit_code, 0) << dash_name.err;
  Json_Members j = Parse_Json_Line(dash_name.out);
  EXPECT_EQ(Json_Value(j, "end"), "\"step-limit\"");
  EXPECT_EQ(Json_Value(j, "Code_Len"), "2");
  ASSERT_EQ(option_name.exit_code, 0) << option_name.err;
  EXPECT_EQ(Json_Value(Parse_Json_Line(option_name.out), "Code_Len"), "3");
  EXPECT_EQ(no_dash.exit_code, 2);
  EXPECT_NE(no_dash.err.find("unknown option -x.kv"), std::string::npos) << no_dash.err;
}

TEST_F(Run, ProgramFromStandardInput) {
  const std::string program = "gg ; two moves\r\ni\r\n";
  Process_Result from_stdin = Run_Kvelta({"run", "-"}, program);
  ASSERT_EQ(from_stdin.exit_code, 0) << from_stdin.err;
  Json_Members j = Parse_Json_Line(from_stdin.out);
  EXPECT_EQ(Json_Value(j, "steps"), "3");
  EXPECT_EQ(Json_Value(j, "pointer_RAM"), "2");
  EXPECT_EQ(Json_Value(j, "Code_Len"), "3");
  // The same text from a file gives the same state.
  Json_Members from_file = Run_Ok(program, {"run"});
  EXPECT_EQ(Json_Value(from_file, "pointer_Code"), Json_Value(j, "pointer_Code"));
  EXPECT_EQ(Json_Value(from_file, "Code_Len"), "3");
}

TEST_F(Run, PauseWaitsForRealUnlessNoPause) {
  // System variable 9 := 12C (300 ms), then "V".
  Json_Members j = Run_Ok("Z3 ggggggggg 12Cx V", {"run"});
  EXPECT_GE(std::stod(Json_Value(j, "seconds")), 0.3);
  // FFFFFF ms is over four hours: only --no-pause lets this end before the runner's time-out.
  j = Run_Ok("Z3 ggggggggg FFFFFF V", {"run", "--no-pause"});
  EXPECT_EQ(Json_Value(j, "end"), "\"finished\"");
}

TEST_F(Run, TerminatedRunLeavesNoTemporaryFiles) {
  // The outputs exist as temporary files while the program pauses for hours.
  std::string program = dir.Write("pause.kv", "Z3 ggggggggg FFFFFF V");
  Process_Result r = Run_Kvelta(
      {"run", "--dump", dir / "out.dump", "--png", dir / "out.png", program}, "", {{500, SIGTERM}});
  EXPECT_EQ(r.signal, SIGTERM);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(dir.Listing(), std::vector<std::string>{"pause.kv"});
}

}  // namespace
