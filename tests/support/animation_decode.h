// Animations read back with the libraries that wrote them: giflib's DGifSlurp and libwebp's
// WebPAnimDecoder. Each frame is the whole 640 x 480 canvas as shown, pixels 0xRRGGBB.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kvelta::test {

struct Shown_Frame {
  std::vector<uint32_t> pixels;  // 0xRRGGBB, rows top to bottom
  uint32_t delay = 0;            // GIF: hundredths of a second; WebP: milliseconds
};

// False with a message when the bytes are no animation of 640 x 480.
bool Decode_Gif(const std::string& bytes, std::vector<Shown_Frame>& frames, std::string& error);
bool Decode_Webp(const std::string& bytes, std::vector<Shown_Frame>& frames, std::string& error);

}  // namespace kvelta::test
