// kvelta run --frames: every paint becomes a file with the bytes Encode_Png gives its picture, in
// paint order, whichever thread encodes it; a frame that cannot be written stops the run.

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <map>

#include "cli/picture.h"
#include "kvelta_process.h"

using namespace kvelta_test;

namespace {

// The video cells that are not 0, by index.
using Cells = std::map<uint32_t, uint32_t>;

// The PNG bytes of a picture, encoded on this thread as the frame of a paint would be.
std::string Png_Of(const Cells& cells) {
  std::vector<uint32_t> pixels(640 * 480, 0xFF000000u);  // as Copy_Video leaves them
  for (const auto& [index, cell] : cells) pixels[index] = cell | 0xFF000000u;
  std::string png;
  EXPECT_TRUE(kvelta::cli::Encode_Png(pixels.data(), png));
  return png;
}

std::string Frame_Name(uint64_t k) {
  char name[32];
  std::snprintf(name, sizeof name, "frame-%06llu.png", static_cast<unsigned long long>(k));
  return name;
}

// A cycle of `count` passes (hex), each raising the first pixel by one and painting it: frame k
// holds k in that pixel. FFFFFF passes do not end in a test's time.
std::string Counting_Paints(const std::string& count) {
  return "Z1 1x 0x 0x 0x " + count + "x Z2 s i Y S";
}
const std::string Endless_Paints = Counting_Paints("FFFFFF");

class Frames : public ::testing::Test {
 protected:
  Process_Result Run(const std::string& program, std::vector<std::string> options = {},
                     const std::vector<Signal_At>& to_send = {}) {
    options.insert(options.begin(), {"run", "--no-pause", "--frames", frames});
    options.push_back(dir.Write("program.kv", program));
    return Run_Kvelta(options, "", to_send);
  }

  // The listing of `dir` with the program and frames 1 to `count`, and `more`.
  std::vector<std::string> Listing_With(uint64_t count, std::vector<std::string> more = {}) {
    more.insert(more.end(), {"frames", "program.kv"});
    for (uint64_t k = 1; k <= count; ++k) more.push_back("frames/" + Frame_Name(k));
    std::sort(more.begin(), more.end());
    return more;
  }

  // Frames 1 to `count` of a counting program hold k in their first pixel, `last` at most.
  void Expect_Counting_Frames(uint64_t count, uint64_t last) {
    for (uint64_t k = 1; k <= count; ++k) {
      SCOPED_TRACE(Frame_Name(k));
      const uint32_t cell = static_cast<uint32_t>(std::min(k, last));
      ASSERT_TRUE(Read_File(frames + "/" + Frame_Name(k)) == Png_Of({{0, cell}}));
    }
  }

  Temp_Dir dir;
  const std::string frames = dir / "frames";
};

TEST_F(Frames, EachPaintIsItsPictureEncodedAsBefore) {
  // Red, green and blue pixels one after another, a clear, and the end-of-run paint.
  Process_Result r = Run("Z2 0000FF Y 00FF00 Y FF0000 Y y Y");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(Json_Value(Parse_Json_Line(r.out), "paints"), "5");
  const std::vector<Cells> expected = {
      {{0, 0x0000FF}},
      {{0, 0x0000FF}, {1, 0x00FF00}},
      {{0, 0x0000FF}, {1, 0x00FF00}, {2, 0xFF0000}},
      {},
      {},
  };
  ASSERT_EQ(dir.Listing(), Listing_With(expected.size()));
  for (size_t k = 0; k < expected.size(); ++k) {
    SCOPED_TRACE(Frame_Name(k + 1));
    EXPECT_TRUE(Read_File(frames + "/" + Frame_Name(k + 1)) == Png_Of(expected[k]));
  }
}

// Hundreds of paints, each a few steps after the last: far more frames than are encoded at once,
// and the run keeps changing the pixel while earlier frames are still being encoded.
TEST_F(Frames, ManyQuickPaintsAllWrittenInOrder) {
  Process_Result r = Run(Counting_Paints("12C"));  // 300 passes
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(Json_Value(Parse_Json_Line(r.out), "paints"), "301");
  ASSERT_EQ(dir.Listing(), Listing_With(301));  // and no temporary file
  Expect_Counting_Frames(301, 300);             // the end-of-run paint repeats the last
}

// Frames wait in a few slots, not in memory as fast as the run paints: 600 frames held at once
// would take 700 MB.
TEST_F(Frames, MemoryStaysBoundedWhilePaintsOutrunTheEncoders) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer keeps freed memory in quarantine, so peak memory says nothing";
#endif
  const std::string program = Counting_Paints("258");  // 600 passes
  Process_Result plain = Run_Kvelta({"run", "--no-pause", dir.Write("plain.kv", program)});
  ASSERT_EQ(plain.exit_code, 0) << plain.err;
  Process_Result r = Run(program);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(Json_Value(Parse_Json_Line(r.out), "paints"), "601");
  ASSERT_GT(plain.max_rss_kb, 0);
  EXPECT_LT(r.max_rss_kb - plain.max_rss_kb, 100 * 1024) << "without frames " << plain.max_rss_kb;
  EXPECT_TRUE(Exists(frames + "/" + Frame_Name(601)));
}

// Folders named like frames make those frames unwritable. The first of them in paint order is
// the one reported; the frames before it are written, none after it, and the run stops (an
// endless one too) with nothing but the error.
struct Blocked_Case {
  const char* name;
  std::string program;
  std::vector<uint64_t> blocked;
  uint64_t reported;
};

class Blocked_Frames : public Frames, public ::testing::WithParamInterface<Blocked_Case> {};

TEST_P(Blocked_Frames, FirstUnwritableFrameStopsTheRun) {
  const Blocked_Case& c = GetParam();
  std::vector<std::string> folders;
  for (uint64_t k : c.blocked) {
    folders.push_back("frames/" + Frame_Name(k));
    std::filesystem::create_directories(frames + "/" + Frame_Name(k));
  }
  Process_Result r = Run(c.program, {"--png", dir / "out.png", "--dump", dir / "out.dump"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "kvelta run: cannot write \"" + frames + "/" + Frame_Name(c.reported) +
                       "\": it is a directory\n");
  EXPECT_EQ(dir.Listing(), Listing_With(c.reported - 1, folders));
  Expect_Counting_Frames(c.reported - 1, c.reported - 1);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, Blocked_Frames,
    ::testing::Values(Blocked_Case{"First", Endless_Paints, {1}, 1},
                      Blocked_Case{"Third", Endless_Paints, {3}, 3},
                      Blocked_Case{"EarlierOfTwo", Endless_Paints, {40, 9}, 9},
                      Blocked_Case{"AfterManyFrames", Endless_Paints, {150}, 150},
                      // Two passes and the end-of-run paint.
                      Blocked_Case{"EndOfRunPaint", Counting_Paints("2"), {3}, 3}),
    [](const ::testing::TestParamInfo<Blocked_Case>& info) { return info.param.name; });

// Ctrl+C ends the run; every paint it made is a frame on disk before the JSON line is written.
TEST_F(Frames, InterruptedRunFinishesEveryFrame) {
  Process_Result r;
  for (int after_ms : {300, 1200, 4800}) {  // a child signalled before its run began dies of it
    r = Run(Endless_Paints, {}, {{after_ms, SIGINT}});
    if (!(r.signal == SIGINT && r.out.empty())) break;
    std::filesystem::remove_all(frames);
  }
  ASSERT_EQ(r.exit_code, 130) << r.err << " signal " << r.signal;
  EXPECT_EQ(r.err, "");
  const Json_Members j = Parse_Json_Line(r.out);
  EXPECT_EQ(Json_Value(j, "end"), "\"interrupted\"");
  const uint64_t paints = std::stoull(Json_Value(j, "paints"));
  ASSERT_GT(paints, 1u);
  ASSERT_EQ(dir.Listing(), Listing_With(paints));
  // The pass in progress may have raised the pixel before Ctrl+C came, so the end-of-run paint
  // holds paints - 1 or paints; the others are exact.
  Expect_Counting_Frames(paints - 1, paints - 1);
  const std::string last = Read_File(frames + "/" + Frame_Name(paints));
  EXPECT_TRUE(last == Png_Of({{0, static_cast<uint32_t>(paints - 1)}}) ||
              last == Png_Of({{0, static_cast<uint32_t>(paints)}}));
}

}  // namespace
