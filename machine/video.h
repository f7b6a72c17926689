// The picture of the video zone as 32-bit pixels whose bytes in memory are R, G, B, X: a cell reads
// BBGGRR with the low byte red, which in little-endian memory is already that order. The top byte
// is forced to FF so that no consumer takes it for transparency.
#pragma once

#include <cstdint>

#include "machine/machine.h"

namespace kvelta {

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "pixels are copied as little-endian cells");

// Copies the 307200 cells of a video zone into `pixels` (640 x 480, rows top to bottom, 4 bytes
// each).
inline void Copy_Video(const uint32_t* video, uint32_t* pixels) {
  for (uint32_t i = 0; i < Video_Cells; ++i) pixels[i] = video[i] | 0xFF000000u;
}
inline void Copy_Video(const Machine& m, uint32_t* pixels) {
  Copy_Video(m.Ar.data() + m.Zona_Start[Zona_Video], pixels);
}

}  // namespace kvelta
