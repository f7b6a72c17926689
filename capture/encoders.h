// Animated picture files from a run's pictures: GIF through giflib and lossless animated WebP
// through libwebp. Qt-free, so the kvelta tool, the window and the tests share them.
//
// An encoder takes 640 x 480 pictures in order, each with how long it stays, in milliseconds,
// and hands the file's bytes to a sink as they are ready. Pixels are 32-bit with the bytes R, G,
// B, X in memory (the order Copy_Video gives); the fourth byte is ignored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace kvelta::capture {

constexpr uint32_t Picture_Width = 640;
constexpr uint32_t Picture_Height = 480;
constexpr uint32_t Picture_Pixels = Picture_Width * Picture_Height;

// Takes bytes of the file in order; false when they could not be written.
using Byte_Sink = std::function<bool(const void* data, size_t size)>;

enum class Animation_Format { Gif, Webp };

// The format a file name asks for by its extension (.gif, .webp, any case); false when neither.
bool Format_Of_Name(std::string_view name, Animation_Format& format);

class Animation_Encoder {
 public:
  virtual ~Animation_Encoder() = default;
  // The next picture and how long it stays (at least 1 ms). False with a message on failure;
  // nothing more is then written.
  virtual bool Add(const uint32_t* pixels, uint64_t delay_ms, std::string& error) = 0;
  // Ends the file. False with a message on failure.
  virtual bool Finish(std::string& error) = 0;
};

// GIF, looping for ever. A picture with at most 256 colours keeps them exactly (its own palette);
// one with more is reduced to 256 by giflib's median-cut quantiser (GifQuantizeBuffer). Only the
// rectangle that changed since the picture before is stored. GIF counts delays in hundredths of
// a second: each frame ends at the hundredth nearest to the exact sum of the delays so far, so
// rounding never adds up over a long animation. A frame longer than a GIF delay can say (655.35
// s) is continued by one-pixel frames that change nothing. The file is streamed to the sink.
std::unique_ptr<Animation_Encoder> Make_Gif_Encoder(Byte_Sink sink);

// Lossless animated WebP (libwebpmux's WebPAnimEncoder), looping for ever, single-threaded so that
// the same pictures always give the same bytes. The encoder keeps the compressed frames until
// Finish, which hands the whole file to the sink. A single picture becomes a still WebP image,
// which keeps no duration. Times beyond 2^31 - 1 ms (24.8 days) from
// the start are cut to that.
std::unique_ptr<Animation_Encoder> Make_Webp_Encoder(Byte_Sink sink);

std::unique_ptr<Animation_Encoder> Make_Encoder(Animation_Format format, Byte_Sink sink);

// Reads a lossless animation written by Make_Webp_Encoder back, one picture at a time, and hands
// each distinct picture with its delay to `encoder` (consecutive identical pictures are one), then
// finishes it. So a recording kept as WebP becomes the GIF a direct recording would have given.
// `total_ms` is the recording's whole length: libwebp stores a one-picture animation as a still
// image without its duration, so the last picture lasts until then.
bool Transcode_Webp(std::string_view webp, uint64_t total_ms, Animation_Encoder& encoder,
                    std::string& error);

}  // namespace kvelta::capture
