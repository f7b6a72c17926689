// Animations recorded from runs and read back with the libraries that wrote them: the frames are
// the pictures the run painted, consecutive identical ones merged, and each lasts the run's own
// "V" pauses until the next paint, or the least delay when none ran.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include "capture/encoders.h"
#include "capture/recorder.h"
#include "machine/dispatch.h"
#include "machine/run_session.h"
#include "machine/video.h"
#include "program_text/run_prep.h"
#include "tests/support/animation_decode.h"

namespace kvelta::test {
namespace {

using capture::Animation_Format;
using capture::Recorder;

// A paint as the run made it, and the pauses run after it until the next paint.
struct Painted {
  std::vector<uint32_t> pixels;  // 0xRRGGBB
  uint64_t paused_after = 0;
};

// Keeps every picture and pause of a run and hands them to the recorders too.
class Trace_Host final : public Host {
 public:
  Trace_Host(Machine& m, std::vector<Picture_Sink*> sinks) : m_(m), sinks_(std::move(sinks)) {}
  void Run_Routine(Host_Routine routine) override {
    if (routine == Host_Routine::Clear_Video) {
      m_.Clear_Video();
      return;
    }
    const uint32_t* video = m_.Ar.data() + m_.Zona_Start[Zona_Video];
    Painted p;
    p.pixels.resize(Video_Cells);
    for (uint32_t i = 0; i < Video_Cells; ++i) {
      const uint32_t c = video[i];  // BBGGRR
      p.pixels[i] = ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
    }
    paints.push_back(std::move(p));
    for (Picture_Sink* s : sinks_) s->Painted(video);
  }
  void Pause(uint32_t ms) override {
    if (!paints.empty()) paints.back().paused_after += ms;
    for (Picture_Sink* s : sinks_) s->Paused(ms);
  }
  std::vector<Painted> paints;

 private:
  Machine& m_;
  std::vector<Picture_Sink*> sinks_;
};

struct Recorded {
  std::vector<Painted> paints;
  std::string gif, webp;
};

Recorded Record(const std::string& program) {
  Recorded r;
  auto to = [](std::string& out) {
    return [&out](const void* data, size_t size) {
      out.append(static_cast<const char*>(data), size);
      return true;
    };
  };
  Recorder gif(capture::Make_Gif_Encoder(to(r.gif)));
  Recorder webp(capture::Make_Webp_Encoder(to(r.webp)));
  Machine m;
  Filter_And_Load(m, program, Comment_Char(Standard_Table()));
  Trace_Host host(m, {&gif, &webp});
  Stop_Request stop;
  const Run_Result result = Run_Program(m, Standard_Dispatch(), stop, host, 100'000'000);
  EXPECT_EQ(result.end, Run_End::Finished);
  EXPECT_EQ(gif.Finish(), "");
  EXPECT_EQ(webp.Finish(), "");
  r.paints = std::move(host.paints);
  return r;
}

// The frames the paints should give, worked out from the trace: delays in milliseconds.
std::vector<Painted> Expected_Frames(const std::vector<Painted>& paints) {
  std::vector<Painted> frames;
  for (const Painted& p : paints) {
    const uint64_t delay = p.paused_after > 0 ? p.paused_after : 20;
    if (!frames.empty() && frames.back().pixels == p.pixels)
      frames.back().paused_after += delay;
    else
      frames.push_back(Painted{p.pixels, delay});
  }
  return frames;
}

std::vector<uint32_t> Gif_Delays(const std::vector<Painted>& frames) {
  std::vector<uint32_t> cs;
  uint64_t total = 0, shown = 0;
  for (const Painted& f : frames) {
    total += f.paused_after;
    const uint64_t end = (total + 5) / 10;
    cs.push_back(static_cast<uint32_t>(end - shown));
    shown = end;
  }
  return cs;
}

size_t Colours(const std::vector<uint32_t>& pixels) {
  return std::set<uint32_t>(pixels.begin(), pixels.end()).size();
}

std::string Example(const std::string& name) {
  std::ifstream in(std::string(KVELTA_EXAMPLES) + "/" + name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Program_Case {
  const char* name;
  std::string text;
  std::vector<uint64_t> delays_ms;  // of the expected frames, as worked out by hand
};

// Z3 ggggggggg N x: system variable 9, the pause of "V", becomes N (hex). Z2 puts the pointer on
// the first pixel; a number ending in x is written there and the pointer moves one pixel on.
const Program_Case Programs[] = {
    // Three different pictures and the end-of-run paint, the same as the last: no pause at all.
    {"no_pause", "Z2 FFx Y FF00x Y FF0000x Y", {20, 20, 40}},
    // 123 ms pauses between the paints: GIF hundredths must not drift (246, 143 -> 25, 14).
    {"pauses_between", "Z3 ggggggggg 7Bx Z2 FFx Y V V FF00x Y V", {246, 143}},
    // A picture painted three times, with and without a pause between, is one frame.
    {"identical_pictures", "Z2 FFx Y Y Z3 ggggggggg 32x V Z2 Y FF00x Y", {90, 40}},
    // The gradient example has far more than 256 colours.
    {"many_colours", Example("gradient.kv"), {}},
};

class Animation_Frames : public ::testing::TestWithParam<Program_Case> {};

TEST_P(Animation_Frames, DecodedFramesAreThePaintedPicturesWithTheirPauses) {
  const Program_Case& c = GetParam();
  const Recorded r = Record(c.text);
  const std::vector<Painted> expected = Expected_Frames(r.paints);
  if (!c.delays_ms.empty()) {
    std::vector<uint64_t> delays;
    for (const Painted& f : expected) delays.push_back(f.paused_after);
    ASSERT_EQ(delays, c.delays_ms) << "the trace itself";
  }

  std::vector<Shown_Frame> webp, gif;
  std::string error;
  ASSERT_TRUE(Decode_Webp(r.webp, webp, error)) << error;
  ASSERT_TRUE(Decode_Gif(r.gif, gif, error)) << error;
  ASSERT_EQ(webp.size(), expected.size());
  ASSERT_EQ(gif.size(), expected.size());
  const std::vector<uint32_t> cs = Gif_Delays(expected);
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE("frame " + std::to_string(i));
    // libwebp keeps a one-picture animation as a still image, without a duration.
    if (expected.size() > 1) {
      EXPECT_EQ(webp[i].delay, expected[i].paused_after);
    }
    EXPECT_TRUE(webp[i].pixels == expected[i].pixels) << "WebP is lossless";
    EXPECT_EQ(gif[i].delay, cs[i]);
    if (Colours(expected[i].pixels) <= 256) {
      EXPECT_TRUE(gif[i].pixels == expected[i].pixels) << "at most 256 colours are kept exactly";
    } else {
      // Reduced to 256 colours, each pixel near its own.
      EXPECT_LE(Colours(gif[i].pixels), 256u);
      uint64_t error_sum = 0;
      for (size_t k = 0; k < gif[i].pixels.size(); ++k)
        for (int shift : {0, 8, 16})
          error_sum += std::abs(int((gif[i].pixels[k] >> shift) & 0xFF) -
                                int((expected[i].pixels[k] >> shift) & 0xFF));
      EXPECT_LT(error_sum / (3.0 * gif[i].pixels.size()), 8.0) << "mean error per channel";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, Animation_Frames, ::testing::ValuesIn(Programs),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Animation_Frames, ManyColoursReallyHasMoreThan256) {
  const Recorded r = Record(Example("gradient.kv"));
  ASSERT_FALSE(r.paints.empty());
  EXPECT_GT(Colours(r.paints.back().pixels), 256u);
}

TEST(Animation_Frames, SameProgramSameBytes) {
  const Recorded a = Record(Example("animation.kv"));
  const Recorded b = Record(Example("animation.kv"));
  EXPECT_FALSE(a.gif.empty());
  EXPECT_EQ(a.gif, b.gif);
  EXPECT_EQ(a.webp, b.webp);
}

// A GIF delay has 16 bits of hundredths: a longer picture goes on in frames that change nothing.
TEST(Gif_Encoder, LongDelayIsSplitAndTotalKept) {
  std::string out;
  auto enc = capture::Make_Gif_Encoder([&](const void* d, size_t n) {
    out.append(static_cast<const char*>(d), n);
    return true;
  });
  std::vector<uint32_t> a(Video_Cells, 0xFF0000FFu), b(Video_Cells, 0xFF00FF00u);
  std::string error;
  ASSERT_TRUE(enc->Add(a.data(), 1'500'000, error)) << error;  // 150000 hundredths
  ASSERT_TRUE(enc->Add(b.data(), 20, error)) << error;
  ASSERT_TRUE(enc->Finish(error)) << error;
  std::vector<Shown_Frame> frames;
  ASSERT_TRUE(Decode_Gif(out, frames, error)) << error;
  ASSERT_EQ(frames.size(), 4u);
  EXPECT_EQ(frames[0].delay, 65535u);
  EXPECT_EQ(frames[1].delay, 65535u);
  EXPECT_EQ(frames[2].delay, 150000u - 2 * 65535u);
  EXPECT_EQ(frames[3].delay, 2u);
  for (int i = 0; i < 3; ++i)
    EXPECT_TRUE(frames[i].pixels == std::vector<uint32_t>(Video_Cells, 0xFF0000));
}

// A WebP recording becomes the GIF that recording the run straight to GIF gives, byte for byte.
TEST(Transcode, WebpToGifEqualsDirectGif) {
  for (const char* example : {"animation.kv", "gradient.kv", "colour_bars.kv"}) {
    SCOPED_TRACE(example);
    const Recorded r = Record(Example(example));
    std::string gif;
    auto enc = capture::Make_Gif_Encoder([&](const void* d, size_t n) {
      gif.append(static_cast<const char*>(d), n);
      return true;
    });
    std::string error;
    uint64_t total = 0;
    for (const Painted& f : Expected_Frames(r.paints)) total += f.paused_after;
    ASSERT_TRUE(capture::Transcode_Webp(r.webp, total, *enc, error)) << error;
    EXPECT_EQ(gif, r.gif);
  }
}

TEST(Transcode, NotAnAnimationIsRefused) {
  auto enc = capture::Make_Gif_Encoder([](const void*, size_t) { return true; });
  std::string error;
  EXPECT_FALSE(capture::Transcode_Webp("GIF89a nonsense", 20, *enc, error));
  EXPECT_NE(error.find("WebP"), std::string::npos) << error;
}

// A file that stops taking bytes fails the recording once, with the encoder's message; later
// pictures are dropped and the run is told.
TEST(Recorder, SinkFailureIsReportedOnce) {
  for (Animation_Format format : {Animation_Format::Gif, Animation_Format::Webp}) {
    size_t taken = 0;
    std::atomic<int> told{0};
    Recorder rec(capture::Make_Encoder(format,
                                       [&](const void*, size_t n) {
                                         if (taken + n > 100) return false;
                                         taken += n;
                                         return true;
                                       }),
                 [&] { ++told; });
    std::vector<uint32_t> video(Video_Cells);
    for (uint32_t i = 0; i < 50; ++i) {
      video[i * 100] = 0xABCDEF + i;
      rec.Painted(video.data());
    }
    EXPECT_NE(rec.Finish(), "");
    EXPECT_TRUE(rec.Failed());
    EXPECT_LE(told.load(), 1);
  }
}

TEST(Recorder, FormatFollowsTheExtension) {
  Animation_Format f;
  ASSERT_TRUE(capture::Format_Of_Name("a/b.GIF", f));
  EXPECT_EQ(f, Animation_Format::Gif);
  ASSERT_TRUE(capture::Format_Of_Name("x.webp", f));
  EXPECT_EQ(f, Animation_Format::Webp);
  for (const char* bad : {"x.png", "gif", "x.gif.txt", ""})
    EXPECT_FALSE(capture::Format_Of_Name(bad, f)) << bad;
}

// An encoder that holds its first picture until the recorder's queue is full: the run's thread
// must then wait, and the queue never holds more than its limit.
class Gated_Encoder final : public capture::Animation_Encoder {
 public:
  explicit Gated_Encoder(std::atomic<bool>& open) : open_(open) {}
  bool Add(const uint32_t*, uint64_t, std::string&) override {
    while (!open_.load()) std::this_thread::yield();
    ++added;
    return true;
  }
  bool Finish(std::string&) override { return true; }
  std::atomic<uint64_t> added{0};

 private:
  std::atomic<bool>& open_;
};

TEST(Recorder, QueueStaysWithinItsBoundOverALongRun) {
  std::atomic<bool> open{false};
  auto owned = std::make_unique<Gated_Encoder>(open);
  Gated_Encoder& encoder = *owned;
  Recorder rec(std::move(owned));
  std::vector<uint32_t> video(Video_Cells);
  constexpr uint32_t Pictures = 3000;
  std::thread run([&] {
    for (uint32_t i = 0; i < Pictures; ++i) {
      video[i % Video_Cells] = i + 1;  // every picture differs from the one before
      rec.Painted(video.data());
    }
  });
  // The run fills the queue and then waits: its paints stop short of the end.
  while (rec.Most_Queued() < Recorder::Queue_Limit) std::this_thread::yield();
  EXPECT_LT(rec.Pictures(), Pictures);
  open = true;
  run.join();
  EXPECT_EQ(rec.Finish(), "");
  EXPECT_EQ(encoder.added.load(), Pictures);
  EXPECT_EQ(rec.Most_Queued(), Recorder::Queue_Limit);
  EXPECT_EQ(rec.Recorded_Ms(), Pictures * Recorder::Least_Delay_Ms);
}

}  // namespace
}  // namespace kvelta::test
