// kvelta run --gif and --webp: the files decoded back hold the run's paints (as --frames writes
// them), identical neighbours merged, each lasting the program's own pauses; the same program
// gives the same bytes however it runs; a run cut short leaves a valid file; a file that cannot
// be written is refused before the run or ends it, and leaves nothing behind.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>

#include "kvelta_process.h"
#include "tests/support/animation_decode.h"

using namespace kvelta_test;
using kvelta::test::Decode_Gif;
using kvelta::test::Decode_Webp;
using kvelta::test::Shown_Frame;

namespace {

std::string Example(const std::string& name) {
  return std::string(KVELTA_EXAMPLES) + "/" + name;
}

std::vector<Shown_Frame> Gif_Frames(const std::string& path) {
  std::vector<Shown_Frame> frames;
  std::string error;
  EXPECT_TRUE(Decode_Gif(Read_File(path), frames, error)) << path << ": " << error;
  return frames;
}

std::vector<Shown_Frame> Webp_Frames(const std::string& path) {
  std::vector<Shown_Frame> frames;
  std::string error;
  EXPECT_TRUE(Decode_Webp(Read_File(path), frames, error)) << path << ": " << error;
  return frames;
}

// The example animation: 32 pictures 40 ms apart, the last one also the end-of-run paint.
TEST(Animation_Run, ExampleFramesAreItsPaintsWithItsPauses) {
  Temp_Dir dir;
  const Process_Result r =
      Run_Kvelta({"run", "--no-pause", "--gif", dir / "a.gif", "--webp", dir / "a.webp", "--frames",
                  dir / "frames", Example("animation.kv")});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const std::vector<Shown_Frame> gif = Gif_Frames(dir / "a.gif");
  const std::vector<Shown_Frame> webp = Webp_Frames(dir / "a.webp");
  ASSERT_EQ(gif.size(), 32u);
  ASSERT_EQ(webp.size(), 32u);
  // The paints as --frames wrote them, 33 with the end-of-run paint, the same as the last "Y".
  std::vector<std::vector<uint32_t>> paints;
  for (int k = 1; k <= 33; ++k) {
    char name[32];
    std::snprintf(name, sizeof name, "frames/frame-%06d.png", k);
    paints.push_back(Read_Png(dir / name));
    ASSERT_EQ(paints.back().size(), 640u * 480u) << name;
  }
  EXPECT_EQ(paints[31], paints[32]);
  for (size_t i = 0; i < 32; ++i) {
    SCOPED_TRACE("frame " + std::to_string(i));
    EXPECT_TRUE(gif[i].pixels == paints[i]);
    EXPECT_TRUE(webp[i].pixels == paints[i]);
    // 40 ms each; the last also has the end-of-run paint's least delay of 20 ms.
    EXPECT_EQ(webp[i].delay, i < 31 ? 40u : 60u);
    EXPECT_EQ(gif[i].delay, i < 31 ? 4u : 6u);
  }
}

// The program's clock, not the machine's: real pauses and none give the same bytes.
TEST(Animation_Run, SameBytesWithAndWithoutWaiting) {
  Temp_Dir dir;
  for (const char* pause : {"--no-pause", ""}) {
    const std::string tag = *pause ? "fast" : "slow";
    std::vector<std::string> args = {"run",
                                     "--gif",
                                     dir / (tag + ".gif"),
                                     "--webp",
                                     dir / (tag + ".webp"),
                                     Example("animation.kv")};
    if (*pause) args.insert(args.begin() + 1, pause);
    const Process_Result r = Run_Kvelta(args);
    ASSERT_EQ(r.exit_code, 0) << r.err;
  }
  EXPECT_EQ(Read_File(dir / "fast.gif"), Read_File(dir / "slow.gif"));
  EXPECT_EQ(Read_File(dir / "fast.webp"), Read_File(dir / "slow.webp"));
}

// A cycle of `count` passes (hex), each raising the first pixel by one and painting it.
std::string Counting_Paints(const std::string& count) {
  return "Z1 1x 0x 0x 0x " + count + "x Z2 s i Y S";
}

// Ctrl+C ends the run where it stands; the animation up to there is a complete file.
TEST(Animation_Run, InterruptedRunLeavesAValidFile) {
  Temp_Dir dir;
  const std::string program = dir.Write("p.kv", Counting_Paints("FFFFFF"));
  Process_Result r;
  std::vector<Shown_Frame> gif;
  // A child signalled before its run began dies of it; one signalled before its second paint
  // (a slow sanitizer build) shows too little: both are tried again, later.
  for (int after_ms : {300, 1200, 4800, 12000}) {
    r = Run_Kvelta({"run", "--no-pause", "--gif", dir / "a.gif", "--webp", dir / "a.webp", program},
                   "", {{after_ms, SIGINT}});
    if (r.signal == SIGINT && r.out.empty()) continue;
    if (r.exit_code != 130) break;
    gif = Gif_Frames(dir / "a.gif");
    if (gif.size() >= 2) break;
  }
  ASSERT_EQ(r.exit_code, 130) << r.err << " signal " << r.signal;
  EXPECT_EQ(Json_Value(Parse_Json_Line(r.out), "end"), "\"interrupted\"");
  const std::vector<Shown_Frame> webp = Webp_Frames(dir / "a.webp");
  ASSERT_GE(gif.size(), 2u);
  ASSERT_EQ(gif.size(), webp.size());
  for (size_t i = 0; i < gif.size(); ++i) {
    // Paint k holds k in the first pixel, read BBGGRR: all different.
    const uint32_t k = static_cast<uint32_t>(i + 1);
    EXPECT_EQ(gif[i].pixels[0], ((k & 0xFF) << 16) | (k & 0xFF00) | ((k >> 16) & 0xFF));
    EXPECT_TRUE(gif[i].pixels == webp[i].pixels);
  }
  EXPECT_EQ(dir.Listing(), (std::vector<std::string>{"a.gif", "a.webp", "p.kv"}));
}

struct Bad_Target {
  const char* name;
  std::vector<std::string> options;  // {DIR} stands for the test's folder
  const char* message;
};

const Bad_Target Bad_Targets[] = {
    {"missing_folder", {"--gif", "{DIR}/no/such/a.gif"}, "a.gif"},
    {"folder", {"--webp", "{DIR}"}, "directory"},
    {"same_path", {"--gif", "{DIR}/x", "--webp", "{DIR}/x"}, "same path"},
    {"on_the_program", {"--gif", "{DIR}/p.kv"}, "program file"},
    {"empty_name", {"--gif", ""}, "empty"},
    {"standard_output", {"--webp", "-"}, "not supported"},
    {"no_value", {"--gif"}, "needs a value"},
    {"twice", {"--gif", "{DIR}/a.gif", "--gif", "{DIR}/b.gif"}, "given twice"},
};

class Animation_Targets : public ::testing::TestWithParam<Bad_Target> {};

TEST_P(Animation_Targets, RefusedBeforeTheRunLeavingNothing) {
  Temp_Dir dir;
  const std::string program = dir.Write("p.kv", "Z2 FFx Y");
  std::vector<std::string> args = {"run", "--no-pause", program};
  for (std::string o : GetParam().options) {
    if (o.rfind("{DIR}", 0) == 0) o = dir.Path() + o.substr(5);
    args.push_back(o);
  }
  const Process_Result r = Run_Kvelta(args);
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find(GetParam().message), std::string::npos) << r.err;
  EXPECT_EQ(dir.Listing(), std::vector<std::string>{"p.kv"});
}

INSTANTIATE_TEST_SUITE_P(Cases, Animation_Targets, ::testing::ValuesIn(Bad_Targets),
                         [](const auto& info) { return std::string(info.param.name); });

// A device that takes no bytes: the recording fails while the run goes on, which then ends with
// the message, and the other outputs are not written.
TEST(Animation_Run, WriteFailureEndsTheRun) {
  for (const char* option : {"--gif", "--webp"}) {
    SCOPED_TRACE(option);
    Temp_Dir dir;
    const Process_Result r =
        Run_Kvelta({"run", "--no-pause", option, "/dev/full", "--png", dir / "end.png",
                    dir.Write("p.kv", Counting_Paints("FF"))});
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_NE(r.err.find("/dev/full"), std::string::npos) << r.err;
    EXPECT_EQ(dir.Listing(), std::vector<std::string>{"p.kv"});
  }
}

// The memory a recording holds does not grow with its length: four times the pictures, the same
// memory give or take a few pictures' worth.
TEST(Animation_Run, MemoryDoesNotGrowWithLength) {
  Temp_Dir dir;
  long rss[2] = {};
  const char* counts[2] = {"1F4", "7D0"};  // 500 and 2000 different pictures
  for (int i = 0; i < 2; ++i) {
    const Process_Result r = Run_Kvelta({"run", "--no-pause", "--gif", dir / "a.gif",
                                         dir.Write("p.kv", Counting_Paints(counts[i]))});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    ASSERT_GT(r.max_rss_kb, 0);
    rss[i] = r.max_rss_kb;
  }
  EXPECT_EQ(Gif_Frames(dir / "a.gif").size(), 2000u);
  EXPECT_LT(rss[1] - rss[0], 4 * 1200) << "kB: " << rss[0] << " then " << rss[1];
}

}  // namespace
