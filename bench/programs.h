// The programs the step-loop benchmarks run.
#pragma once

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>

#include "machine/dispatch.h"
#include "machine/step_loop.h"
#include "tests/support/hosts.h"

namespace vorlek_bench {

// The standard table's dispatch with the fast loop turned off: plain runs in the general loop,
// which took them before the fast one.
inline const kvelta::Dispatch& General_Dispatch() {
  static const kvelta::Dispatch d = [] {
    kvelta::Dispatch copy = kvelta::Standard_Dispatch();
    copy.fast_loop = false;
    return copy;
  }();
  return d;
}

using kvelta::test::Null_Host;

// Cycle k's five cells (step, current, counter, initial, count) as six-digit numbers.
inline std::string Cycle_Cells(uint32_t step, uint32_t count) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%06X %06X %06X %06X %06X\n", step, 0u, 0u, 0u, count);
  return buf;
}

// (a) Two nested cycles around "i": 4096 x 4096 passes of the inner body, about 50 million steps.
inline std::string Nested_Cycles() {
  return "Z1 ; cycles 0 and 1\n" + Cycle_Cells(1, 0x1000) + Cycle_Cells(1, 0x1000) +
         "Z0 s w i W S\n";
}

// (b) A raster of 307200 six-digit colours streamed into the video zone.
inline std::string Raster_Stream() {
  std::string t = "Z2 ; the picture, BBGGRR per pixel\n";
  std::mt19937 rng(7);
  const char* hex = "0123456789ABCDEFabcdef";
  for (uint32_t y = 0; y < 480; ++y) {
    for (uint32_t x = 0; x < 640 * 6; ++x) t += hex[rng() % 22];
    t += '\n';
  }
  return t;
}

// (c) A pointer walk mixing g, h, u, v, k, l, o, p, i, j inside a cycle of 1572864 passes.
inline std::string Pointer_Walk() {
  return "Z1\n" + Cycle_Cells(1, 0x180000) + "Z0 s gikuiovjlhpgiuvj S\n";
}

// (d) Zone commands and cycles with short bodies: an outer cycle of 1048575 passes around zone
// selections, "r" and "U", an inner cycle of three passes and a skipped cycle.
inline std::string Zones_And_Cycles() {
  return "Z1\n" + Cycle_Cells(1, 0xFFFFF) + Cycle_Cells(1, 3) +
         "Z0 s Z2 r3 U1 g w gi W q i R Z0 i S\n";
}

// The paint loop: cycle 0 of 100000 passes (hex 186A0) around "i Y" on the first pixel, so every
// fourth step paints. Without the paint the same loop is "s i S".
inline std::string Paint_Loop(bool paint) {
  return std::string("Z1 1x ggg 186A0x Z2\n") + (paint ? "s i Y S\n" : "s i S\n");
}

// A clear, sixteen pixels drawn and a paint, 100000 passes: the cost of "y" against what was
// drawn. Without the paint the same loop clears and draws.
inline std::string Clear_Loop(bool paint) {
  return std::string("Z1 1x ggg 186A0x Z2\n") + "s y igigigigigigigigigigigigigigigig" +
         (paint ? " Y S\n" : " S\n");
}

// An animation: one pixel after another across the whole video zone, each written as a colour
// and then painted, 307200 passes (hex 4B000) of nine steps. Without the paint, eight steps.
inline std::string One_Pixel_Walk(bool paint) {
  return std::string("Z1 1x ggg 4B000x Z2\n") + (paint ? "s 00FF00 Y S\n" : "s 00FF00 S\n");
}

// A program that writes a handful of cells in a few pages: the middle of the user zone (the
// number on system variable 0 moves the pointer there), the first pixel, the first cycle cell and
// cell 0. The system zone is written at every step anyway.
inline const char* Few_Cells = "Z3 2D0000 1x Z2 1x Z1 1x Z0 1x";
constexpr uint32_t Few_Cells_Middle = 0x2D0000;  // the user cell it writes 1 into

}  // namespace vorlek_bench
