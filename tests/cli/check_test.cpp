// kvelta check: programs with their expected pictures, run and compared pixel for pixel.

#include <gtest/gtest.h>

#include <QImage>
#include <filesystem>
#include <set>

#include "kvelta_process.h"

using namespace kvelta_test;

namespace {

// Three pixels in the first row: red, green, blue.
const std::string Three_Pixels = "Z2 FFx FF00x FF0000x";
const std::string One_Pixel = "Z2 FFFFFFx";
const std::string Endless = "Z1 1x 0x 0x 0x FFFFFFFFx s S";  // a cycle of 2^32 passes, empty

// The picture a program leaves, written by kvelta run --png.
void Write_Reference(const Temp_Dir& dir, const std::string& name) {
  // The name has no extension: program and picture share it, which is how check pairs them. It may
  // include a subfolder, as in "sub/b".
  const Process_Result r =
      Run_Kvelta({"run", "--no-pause", "--png", dir / (name + ".png"), dir / (name + ".kv")});
  // A fatal assertion returns only from this helper; the calling test goes on.
  ASSERT_EQ(r.exit_code, 0) << r.err;
}

// Needs 640 * 480 values, row by row, as Read_Png returns them. PNG is lossless, so check compares
// exactly the values given here.
void Write_Pixels(const std::string& path, const std::vector<uint32_t>& rgb) {
  QImage image(640, 480, QImage::Format_RGB32);
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) image.setPixel(x, y, 0xFF000000u | rgb[y * 640 + x]);
  ASSERT_TRUE(image.save(QString::fromStdString(path), "PNG"));
}

// Splits at each newline and drops it. Text after the last newline is not returned, so "a\nb\n"
// gives two lines and "a\nb" only one.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
    lines.push_back(text.substr(start, nl - start));
  return lines;
}

TEST(Check, PassingFolderWithSubfolders) {
  Temp_Dir dir;
  dir.Write("a.kv", Three_Pixels);
  Write_Reference(dir, "a");
  std::filesystem::create_directory(dir / "sub");
  dir.Write("sub/b.kv", One_Pixel);
  Write_Reference(dir, "sub/b");
  dir.Write("no_picture.kv", One_Pixel);  // no a reference: not a case in a folder
  const Process_Result r = Run_Kvelta({"check", dir.Path()});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  // The whole output is compared, so the order of the programs counts and a line for no_picture.kv
  // would fail the test. The / binds before the +, so each path is joined before its prefix is
  // added.
  EXPECT_EQ(Lines(r.out),
            (std::vector<std::string>{"ok   " + dir / "a.kv", "ok   " + dir / "sub/b.kv",
                                      "2 passed, 0 failed"}));
}

// The reference is altered instead of the program, so the picture the run really gives is known
// beforehand and can be compared with the .actual.png file.
TEST(Check, ChangedPictureGivesActualAndDiff) {
  Temp_Dir dir;
  dir.Write("a.kv", Three_Pixels);
  Write_Reference(dir, "a");
  std::vector<uint32_t> expected = Read_Png(dir / "a.png");
  ASSERT_EQ(expected.size(), 640u * 480u);
  const std::vector<uint32_t> actual = expected;
  // Index is y * 640 + x: 641 is (1, 1), 5000 is (520, 7) and 307199 is the last pixel, (639,
  // 479). None touches the three coloured pixels, so the run has black there, and the lowest is
  // the one the message must name.
  const std::set<uint32_t> changed = {641, 5000, 307199};
  for (uint32_t i : changed) expected[i] = 0x123456;
  Write_Pixels(dir / "a.png", expected);

  const Process_Result r = Run_Kvelta({"check", dir / "a.kv"});
  EXPECT_EQ(r.exit_code, 1);
  const std::vector<std::string> lines = Lines(r.out);
  ASSERT_EQ(lines.size(), 2u) << r.out;
  // rfind from position 0 tests that the line starts with this text.
  EXPECT_EQ(lines[0].rfind("FAIL " + dir / "a.kv" + ": 3 pixels differ, the first at (1, 1)", 0),
            0u)
      << lines[0];
  EXPECT_NE(lines[0].find("expected #123456, got #000000"), std::string::npos) << lines[0];
  EXPECT_EQ(lines[1], "0 passed, 1 failed");
  EXPECT_TRUE(Read_Png(dir / "a.actual.png") == actual);
  const std::vector<uint32_t> diff = Read_Png(dir / "a.diff.png");
  ASSERT_EQ(diff.size(), 640u * 480u);
  // Comparing sets catches both a missed pixel and an extra one. The program's own red pixel,
  // index 0, did not change, so the diff must not show it as pure red.
  std::set<uint32_t> red;
  for (uint32_t i = 0; i < diff.size(); ++i)
    if (diff[i] == 0xFF0000) red.insert(i);
  EXPECT_EQ(red, changed);

  // Fixed: the check passes and the two files are gone.
  Write_Pixels(dir / "a.png", actual);
  const Process_Result again = Run_Kvelta({"check", dir / "a.kv"});
  EXPECT_EQ(again.exit_code, 0) << again.out;
  EXPECT_FALSE(Exists(dir / "a.actual.png"));
  EXPECT_FALSE(Exists(dir / "a.diff.png"));
}

// Naming a program makes its picture obligatory, unlike in a folder, where a program without one
// is passed over. It counts as a failed check, exit 1, not as a usage error, exit 2.
TEST(Check, MissingReferenceOfANamedProgramFails) {
  Temp_Dir dir;
  dir.Write("a.kv", One_Pixel);
  const Process_Result r = Run_Kvelta({"check", dir / "a.kv"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.out.find("FAIL " + dir / "a.kv" + ": no expected picture"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("0 passed, 1 failed"), std::string::npos);
}

// One program with its settings file. The name becomes part of the test's name, so it must be
// unique and hold only letters, digits and underscores.
struct Settings_Case {
  const char* name;
  std::string program;
  std::string json;
  bool passes;
  const char* says;  // in the program's line
};

// The reference matches the run in each case, so a failure comes from the settings or from how the
// run ended. The two endless cases differ only in "end": reaching the step limit fails unless the
// settings expect it.
const Settings_Case Settings_Cases[] = {
    {"not_json", One_Pixel, "mouse=1,2", false, "bad settings"},
    {"unknown_key", One_Pixel, "{\"mouse\": [1, 2], \"speed\": 3}", false, "unknown setting"},
    {"mouse_not_a_pair", One_Pixel, "{\"mouse\": [1]}", false, "\"mouse\" needs [X, Y]"},
    {"negative_steps", One_Pixel, "{\"max_steps\": -1}", false, "\"max_steps\" needs"},
    {"unknown_end", One_Pixel, "{\"end\": \"done\"}", false, "\"end\" needs"},
    {"trailing_text", One_Pixel, "{} {}", false, "after the closing"},
    {"empty_object", One_Pixel, " {} ", true, "ok"},
    {"endless", Endless, "{\"max_steps\": 1000}", false, "did not end within 1000 steps"},
    {"endless_expected", Endless, "{\"max_steps\": 1000, \"end\": \"step-limit\"}", true, "ok"},
    {"wrong_end", One_Pixel, "{\"end\": \"stopped\"}", false,
     "ended \"finished\", not \"stopped\""},
};

class Check_Settings : public ::testing::TestWithParam<Settings_Case> {};

TEST_P(Check_Settings, EachProgramItsOwnLine) {
  const Settings_Case& c = GetParam();
  Temp_Dir dir;
  dir.Write("a.kv", c.program);
  // The reference: the picture of the run as it stands after 1000 steps at most.
  const Process_Result ref = Run_Kvelta(
      {"run", "--no-pause", "--max-steps", "1000", "--png", dir / "a.png", dir / "a.kv"});
  // A run cut off by --max-steps also exits with 0, so the endless program gets a reference too.
  ASSERT_EQ(ref.exit_code, 0) << ref.err;
  dir.Write("a.json", c.json);
  const Process_Result r = Run_Kvelta({"check", dir.Path()});
  // Bad settings fail their own program with exit 1; they do not end the command with 2 as bad
  // arguments do.
  EXPECT_EQ(r.exit_code, c.passes ? 0 : 1) << r.out;
  EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
}

INSTANTIATE_TEST_SUITE_P(Cases, Check_Settings, ::testing::ValuesIn(Settings_Cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Check, MouseFromTheSettings) {
  Temp_Dir dir;
  dir.Write("a.kv", "Z2 m FFx");  // the pixel under the mouse turns red
  const Process_Result ref =
      Run_Kvelta({"run", "--no-pause", "--mouse", "7,3", "--png", dir / "a.png", dir / "a.kv"});
  ASSERT_EQ(ref.exit_code, 0) << ref.err;
  // Without settings the check must fail first. Otherwise the later pass would not show that the
  // mouse position was read from the file.
  EXPECT_EQ(Run_Kvelta({"check", dir.Path()}).exit_code, 1);
  dir.Write("a.json", "{\"mouse\": [7, 3]}");
  const Process_Result r = Run_Kvelta({"check", dir.Path()});
  EXPECT_EQ(r.exit_code, 0) << r.out;
}

TEST(Check, UpdateRewritesReferences) {
  Temp_Dir dir;
  dir.Write("a.kv", Three_Pixels);
  // An all-green picture the program cannot give, so only a real rewrite lets the later check
  // pass. new.kv starts with no picture, which covers creating one.
  Write_Pixels(dir / "a.png", std::vector<uint32_t>(640 * 480, 0x00FF00));
  dir.Write("new.kv", One_Pixel);
  const Process_Result r = Run_Kvelta({"check", "--update", dir / "a.kv", dir / "new.kv"});
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_EQ(Lines(r.out),
            (std::vector<std::string>{"updated " + dir / "a.kv", "updated " + dir / "new.kv",
                                      "2 passed, 0 failed"}));
  // Checked as a folder, where a program without a picture is not counted: "2 passed" also shows
  // that new.png was written.
  const Process_Result again = Run_Kvelta({"check", dir.Path()});
  EXPECT_EQ(again.exit_code, 0) << again.out;
  EXPECT_NE(again.out.find("2 passed, 0 failed"), std::string::npos);
  const std::vector<uint32_t> one = Read_Png(dir / "new.png");
  ASSERT_EQ(one.size(), 640u * 480u);
  // Check only compares the program with a picture it made itself, so one pixel is compared with a
  // value known from the program text.
  EXPECT_EQ(one[0], 0xFFFFFFu);
}

struct Usage_Case {
  const char* name;
  std::vector<std::string> args;  // {DIR} stands for an empty folder
  const char* says;
};

const Usage_Case Usage_Cases[] = {
    {"unknown_option", {"--fast"}, "unknown option --fast"},
    {"missing_path", {"{DIR}/nothing"}, "no such file or folder"},
    {"not_a_program", {"{DIR}/x.txt"}, "NAME.kv file or a folder"},
    {"nothing_found", {"{DIR}"}, "no program NAME.kv with its picture"},
};

class Check_Usage : public ::testing::TestWithParam<Usage_Case> {};

// A command that cannot start checking exits with 2 and reports on the error stream only, so its
// output stays empty.
TEST_P(Check_Usage, ExitTwoWithAClearLine) {
  Temp_Dir dir;
  // Gives not_a_program an existing file to name, and leaves nothing_found a folder without any
  // program.
  dir.Write("x.txt", "");
  std::vector<std::string> args = {"check"};
  for (std::string a : GetParam().args) {
    // Only a leading {DIR} is replaced; its five characters are cut off, so "{DIR}/x.txt" becomes
    // the folder's path plus "/x.txt".
    if (a.rfind("{DIR}", 0) == 0) a = dir.Path() + a.substr(5);
    args.push_back(a);
  }
  const Process_Result r = Run_Kvelta(args);
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find(GetParam().says), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(Cases, Check_Usage, ::testing::ValuesIn(Usage_Cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
