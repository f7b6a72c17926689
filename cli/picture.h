// The picture as a PNG file: 640 x 480, every pixel's 24-bit colour exactly as painted.
#pragma once

#include <cstdint>
#include <string>

namespace kvelta::cli {

// Encodes 640 x 480 pixels in the byte order of Copy_Video (R, G, B, X). False if encoding failed.
// Safe on several threads at once, each with its own pixels.
bool Encode_Png(const uint32_t* pixels, std::string& png);

}  // namespace kvelta::cli
