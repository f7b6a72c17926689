// Seeded random programs for the differential tests: cycles preset in their cells, numbers,
// zone commands with and without parameters, and every basic command.
#pragma once

#include <cctype>
#include <random>
#include <string>

#include "machine/command_table.h"

namespace kvelta::test {

// The characters a generator needs, looked up in the table it writes for.
struct Alphabet {
  explicit Alphabet(const Command_Table& t) {
    auto ch = [&](std::string_view id) {
      const std::string s = t.Char_Of_Id(id);
      return s.empty() ? char(0) : s[0];
    };
    zona_go = ch(ids::ZONA_GO);
    minus_1 = ch(ids::POINTER_MINUS_1);
    value_minus_1 = ch(ids::VALUE_MINUS_1);
    plus_1 = ch(ids::POINTER_PLUS_1);
    for (uint32_t k = 0; k < 5; ++k) {
      cycles += ch(ids::Cycle_Begin(k));
      cycles += ch(ids::Cycle_End(k));
    }
    for (std::string_view id :
         {ids::POINTER_PLUS_1, ids::POINTER_MINUS_1, ids::VALUE_PLUS_1, ids::VALUE_MINUS_1,
          ids::POINTER_TEMP_OLD_TEK, ids::POINTER_TEMP_TEK_OLD, ids::POINTER2_TEMP_OLD_TEK,
          ids::POINTER2_TEMP_TEK_OLD, ids::POINTER_PLUS_VIDEOW, ids::POINTER_MINUS_VIDEOW,
          ids::POINTER_PLUS_MOUSE_XY, ids::SCREEN_CLEAR, ids::SCREEN_PAINT, ids::PAUSE_DO})
      basic += ch(id);
    for (std::string_view id :
         {ids::POINTER_PLUS_1, ids::POINTER_MINUS_1, ids::VALUE_PLUS_1, ids::VALUE_MINUS_1,
          ids::POINTER_TEMP_OLD_TEK, ids::POINTER_TEMP_TEK_OLD, ids::POINTER2_TEMP_OLD_TEK,
          ids::POINTER2_TEMP_TEK_OLD, ids::POINTER_PLUS_VIDEOW, ids::POINTER_MINUS_VIDEOW})
      straight += ch(id);
    zone = {ch(ids::ZONA_GO), ch(ids::ZONA_ADDR), ch(ids::ZONA_SIZE)};
    for (char c = 'A'; c <= 'z'; ++c) {
      if (!std::isalpha(static_cast<unsigned char>(c))) continue;
      const std::string id = t.Id_Of_Char(c);
      const bool hex = (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
      if (hex) continue;
      if (id.size() == 1 || id == ids::NUM_HEX || id == ids::NUM_DEC || id == ids::NUM_BIN ||
          id == ids::ARRAY_COPY || id == ids::TABLE_GO)
        idle += c;
      if (id.size() == 1 && filler == 0) filler = c;
    }
  }
  char zona_go, minus_1, value_minus_1, plus_1, filler = 0;
  std::string cycles, basic, straight, zone, idle;
};

inline std::string Number(std::mt19937& rng, uint32_t value, char filler) {
  static const char* digits[2] = {"0123456789ABCDEF", "0123456789abcdef"};
  const char* d = digits[rng() % 2];
  std::string s;
  do {
    s.insert(s.begin(), d[value % 16]);
    value /= 16;
  } while (value);
  return s + filler;
}

inline std::string Random_Program(std::mt19937& rng, const Alphabet& a) {
  auto pick = [&](const std::string& s) { return s[rng() % s.size()]; };
  std::string p;
  // Preset the cells of the first cycles, sometimes with a step of minus one.
  if (rng() % 4 != 0) {
    p += a.zona_go;
    p += '1';
    const uint32_t cycles = 1 + rng() % 5;
    for (uint32_t k = 0; k < cycles; ++k) {
      p += Number(rng, rng() % 4, a.filler);   // step, 0..3
      p += Number(rng, rng() % 20, a.filler);  // current value
      p += Number(rng, rng() % 3, a.filler);   // counter
      p += Number(rng, rng() % 20, a.filler);  // initial value
      p += Number(rng, rng() % 5, a.filler);   // count
      if (rng() % 5 == 0)
        p += std::string(5, a.minus_1) + a.value_minus_1 + std::string(5, a.plus_1);
    }
    p += a.zona_go;
    p += "0123"[rng() % 4];
  }
  if (rng() % 6 == 0) {  // a pause length in system variable 9
    p += a.zona_go;
    p += '3';
    p += std::string(9, a.plus_1);
    p += Number(rng, rng() % 3000, a.filler);
    p += a.zona_go;
    p += '0';
  }
  const uint32_t body = 5 + rng() % 60;
  static const std::string digits = "0123456789abcdefABCDEF";
  static const std::string params = "0123456789abcdefzZsSwWgxy";
  for (uint32_t i = 0; i < body; ++i) {
    const uint32_t r = rng() % 100;
    if (r < 22) {
      p += pick(a.cycles);
    } else if (r < 55) {
      p += pick(a.basic);
    } else if (r < 78) {
      p += pick(digits);
    } else if (r < 90) {
      p += pick(a.zone);
      if (rng() % 10 < 7) p += pick(params);
    } else {
      p += pick(a.idle);
    }
  }
  return p;
}

// Programs that run long enough to cross many batches: cycles preset with large counts (one with
// a step of minus one), then a random body.
inline std::string Long_Program(std::mt19937& rng, const Alphabet& a) {
  std::string p = "Z1 1x 0x 0x 0x " + Number(rng, 0x40 + rng() % 0x400, a.filler) + "2x 5x 0x 1x " +
                  Number(rng, 0x10 + rng() % 0x40, a.filler) + "1x 0x 0x 0x 3x Z0 ";
  if (rng() % 3 == 0) p += "s ";  // the body inside cycle 0
  return p + Random_Program(rng, a);
}

// Programs whose cycles run long straight stretches of pointer moves and "i"/"j" (which the fast
// loop may take as one step each): started in any zone, near its ends or on the system variables,
// with the saved pointers set in other zones, a zone changed within a cycle, and now and then a
// number or a paint in the middle of a stretch. With `user_start`, the pointer starts on that cell
// of the user zone.
inline std::string Straight_Program(std::mt19937& rng, const Alphabet& a, uint32_t user_start = 0) {
  auto pick = [&](const std::string& s) { return s[rng() % s.size()]; };
  auto zone = [&] { return std::string(1, a.zona_go) + "01234"[rng() % 5]; };
  auto stretch = [&] {
    std::string s;
    for (uint32_t n = rng() % 3 ? 4 + rng() % 30 : 1 + rng() % 140; n-- > 0;) {
      const uint32_t r = rng() % 100;
      s += r < 2 ? pick(a.basic) : r < 6 ? pick(a.idle) : pick(a.straight);
    }
    return s;
  };
  auto repeat = [&](char c, uint32_t n) { return std::string(n, c); };
  std::string p = std::string(1, a.zona_go) + "1" + Number(rng, 1, a.filler) + "0x 0x 0x " +
                  Number(rng, 2 + rng() % 40, a.filler) + "1x 0x 0x 0x " +
                  Number(rng, 1 + rng() % 6, a.filler);
  for (uint32_t n = 1 + rng() % 3; n-- > 0;) {  // where the saved pointers and the pointer start
    p += zone();
    if (rng() % 2) p += repeat(a.minus_1, 1 + rng() % 12);
    if (rng() % 3 == 0) p += repeat(a.plus_1, 1 + rng() % 700);
    p += pick(a.straight);
  }
  if (user_start) p += std::string(1, a.zona_go) + '0' + repeat(a.plus_1, user_start);
  const char begin0 = a.cycles[0], end0 = a.cycles[1], begin1 = a.cycles[2], end1 = a.cycles[3];
  p += begin0 + stretch();
  if (rng() % 2) p += begin1 + stretch() + end1;
  if (rng() % 4 == 0) p += zone();
  if (rng() % 4 == 0) p += Number(rng, rng(), a.filler);
  p += stretch() + end0 + stretch();
  return p;
}

}  // namespace kvelta::test
