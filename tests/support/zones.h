// First cells of the zones, written out as numbers so that a wrong zone table cannot hide behind
// itself in a test.
#pragma once

#include <cstdint>

namespace kvelta::test {

constexpr uint32_t User = 0;
constexpr uint32_t Cycles = 5898240;
constexpr uint32_t Video = 5898550;
constexpr uint32_t Sys = 6205750;
constexpr uint32_t Code = 6205850;  // also the count of cells in zones 0 to 3
constexpr uint32_t User_Last = Cycles - 1;
constexpr uint32_t Video_Last = Sys - 1;

}  // namespace kvelta::test
