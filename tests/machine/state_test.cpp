// The machine's state: zone tables, the pointer rule and the refresh of the system variables (the
// step loop's own, through its registers), the video clear, and the fixed character classes.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>

#include "machine/characters.h"
#include "machine/regs.h"
#include "machine/video.h"
#include "test_support.h"
#include "tests/support/reference.h"

namespace kvelta::test {
namespace {

bool All_Zero(const Machine& m, size_t from, size_t to) {
  return std::all_of(m.Ar.data() + from, m.Ar.data() + to, [](uint32_t v) { return v == 0; });
}

// Applies one of the step loop's rules to a machine: its state is taken into the loop's
// registers, changed there and written back, as during a run.
template <typename Rule>
void Apply(Machine& m, Rule rule) {
  Stop_Request stop;
  Null_Host host;
  Regs r = Load_Regs(m, Standard_Dispatch(), stop, host, nullptr);
  rule(r);
  Save_Regs(r, m);
}

void Move(Machine& m, int32_t step) {
  Apply(m, [step](Regs& r) { Move_Pointer_RAM(r, step); });
}

TEST(Zones, NewMachineHasZeroedZonesAndTables) {
  Machine m;
  ASSERT_EQ(m.Ar.size(), 6205850u);
  EXPECT_TRUE(All_Zero(m, 0, m.Ar.size()));
  const uint32_t sizes[5] = {5898240, 310, 307200, 100, 0};
  const uint32_t starts[5] = {0, 5898240, 5898550, 6205750, 6205850};
  for (uint32_t z = 0; z < 5; ++z) {
    EXPECT_EQ(m.Zona_Size[z], sizes[z]) << "zone " << z;
    EXPECT_EQ(m.Zona_Start[z], starts[z]) << "zone " << z;
  }
  for (uint32_t z = 5; z < 64; ++z) {
    EXPECT_EQ(m.Zona_Size[z], 0u) << "slot " << z;
    EXPECT_EQ(m.Zona_Start[z], 0u) << "slot " << z;
  }
  EXPECT_EQ(m.Zona_Pointer, 0);
  EXPECT_EQ(m.pointer_RAM, 0u);
  EXPECT_EQ(m.pointer_old, 0u);
  EXPECT_EQ(m.pointer_old2, 0u);
  EXPECT_EQ(m.pointer_Code, 0u);
  EXPECT_EQ(m.Code_Len, 0u);
  EXPECT_TRUE(m.Code_Ar.empty());
  EXPECT_EQ(m.MouseX.load(), 0);
  EXPECT_EQ(m.MouseY.load(), 0);
}

struct Move_Case {
  const char* name;
  int32_t zone;
  uint32_t pointer;
  int32_t step;
  uint32_t expected;
};

using Move_Pointer = Machine_Cases<Move_Case>;

TEST_P(Move_Pointer, LandsInsideTheZone) {
  const Move_Case& c = GetParam();
  Machine& m = *m_;
  m.Zona_Size[Zona_Code] = 0;
  m.Zona_Pointer = c.zone;
  m.pointer_RAM = c.pointer;
  Move(m, c.step);
  EXPECT_EQ(m.pointer_RAM, c.expected);
}

// Expected values computed independently as start + (pointer + step - start) mod size.
INSTANTIATE_TEST_SUITE_P(
    Cases, Move_Pointer,
    ::testing::Values(
        Move_Case{"UserLastPlus1", 0, User_Last, 1, 0},
        Move_Case{"UserFirstMinus1", 0, 0, -1, User_Last},
        Move_Case{"UserPlainStep", 0, 10, 640, 650},
        Move_Case{"SystemMinus640IsPlus60", 3, 6205755, -640, 6205815},
        Move_Case{"SystemPlus640IsPlus40", 3, Sys, 640, Sys + 40},
        Move_Case{"CyclesPlus640IsPlus20", 1, Cycles, 640, 5898260},
        Move_Case{"CyclesMinus640IsPlus290", 1, Cycles, -640, Cycles + 290},
        Move_Case{"VideoPointerOutsideLandsAtOffset", 2, 100, 1, 6144101},
        Move_Case{"VideoLastRowDownWrapsToFirstRow", 2, Video + 479 * 640 + 7, 640, Video + 7},
        Move_Case{"VideoFirstRowUpWrapsToLastRow", 2, Video + 7, -640, Video + 479 * 640 + 7},
        Move_Case{"UserFirstIntMin", 0, 0, INT32_MIN, 5373952},
        Move_Case{"UserLastIntMin", 0, User_Last, INT32_MIN, 5373951},
        Move_Case{"UserFirstIntMax", 0, 0, INT32_MAX, 524287},
        Move_Case{"UserLastIntMax", 0, User_Last, INT32_MAX, 524286},
        Move_Case{"CyclesIntMin", 1, Cycles, INT32_MIN, 5898362},
        Move_Case{"CyclesIntMax", 1, 5898549, INT32_MAX, 5898426},
        Move_Case{"VideoIntMin", 2, Video, INT32_MIN, 6050102},
        Move_Case{"VideoIntMax", 2, Video_Last, INT32_MAX, 6054196},
        Move_Case{"SystemIntMin", 3, Sys, INT32_MIN, 6205802},
        Move_Case{"SystemIntMax", 3, 6205849, INT32_MAX, 6205796},
        Move_Case{"EmptyCodeZoneNoChange", 4, 12345, 1, 12345},
        Move_Case{"EmptyCodeZoneNoChangeIntMin", 4, Code, INT32_MIN, Code}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Zones, MoveInANonEmptyCodeZoneWraps) {
  Machine m;
  m.Zona_Size[Zona_Code] = 3;
  m.Zona_Pointer = Zona_Code;
  m.pointer_RAM = Code + 2;
  Move(m, 1);
  EXPECT_EQ(m.pointer_RAM, Code);
  Move(m, 640);  // 640 mod 3 = 1
  EXPECT_EQ(m.pointer_RAM, Code + 1);
}

TEST(Zones, RefreshRewritesCellsZeroToEightOnly) {
  Machine m;
  for (uint32_t k = 0; k < 100; ++k) m.Ar[Sys + k] = 1000 + k;
  m.Ar[Video_Last] = 77;
  m.pointer_RAM = 4321;
  m.pointer_Code = 17;
  m.MouseX = -1;
  m.MouseY = 480;
  Apply(m, [](Regs& r) { Refresh_System_Vars(r); });
  EXPECT_EQ(m.Ar[Sys + 0], 4321u);
  EXPECT_EQ(m.Ar[Sys + 1], 17u);
  EXPECT_EQ(m.Ar[Sys + 2], 4294967295u);
  EXPECT_EQ(m.Ar[Sys + 3], 480u);
  for (uint32_t k = 4; k <= 8; ++k) EXPECT_EQ(m.Ar[Sys + k], 0u) << "cell " << k;
  for (uint32_t k = 9; k < 100; ++k) EXPECT_EQ(m.Ar[Sys + k], 1000 + k) << "cell " << k;
  EXPECT_EQ(m.Ar[Video_Last], 77u);
}

TEST(Zones, ClearVideoZeroesExactlyTheVideoZone) {
  Machine m;
  std::fill(m.Ar.data(), m.Ar.data() + m.Ar.size(), 5u);
  m.Clear_Video();
  EXPECT_EQ(m.Ar[Video - 1], 5u);
  EXPECT_TRUE(All_Zero(m, Video, Sys));
  EXPECT_EQ(m.Ar[Sys], 5u);
}

// "y" zeroes only the blocks written since the last clear: whatever wrote them (each kind of write
// at the pointer, in either loop, or a write from outside before the run) the zone reads all zero.
TEST(Zones, ClearAfterWritesOfEveryKindLeavesTheZoneZero) {
  const char* programs[] = {
      "Z2 i y",
      "Z2 h i y",                                     // the last cell
      "Z2 hhh 123456 y",                              // a number, digit by digit
      "Z2 FFFFFF FFFFFF y",                           // whole numbers in one go
      "Z2 r1 U2 y",                                   // zone commands writing at the pointer
      "Z1 1x 0x 0x 0x 400x Z2 s iuu S y",             // every block, down the zone
      "Z1 1x 0x 0x 0x 400x Z2 s iuu S y i Y y Y",     // cleared twice
      "Z1 1x 0x 0x 0x 20x Z2 s 00FF00 y 00FF00 S y",  // a clear inside a cycle
  };
  for (bool fast : {true, false}) {
    Dispatch d = Standard_Dispatch();
    d.fast_loop = fast;
    for (const char* text : programs) {
      Machine m;
      Recording_Host host(m);
      Run_Text(m, text, host, {}, Standard_Table(), d);
      EXPECT_TRUE(All_Zero(m, Video, Sys)) << text << (fast ? " (fast loop)" : " (general loop)");
    }
  }
  // Written from outside after a clear, as a test or a debugger may: the next run's clear sees it.
  Machine m;
  m.Clear_Video();
  for (uint32_t cell = 0; cell < Video_Cells; cell += 4099) m.Ar[Video + cell] = 7;
  Recording_Host host(m);
  Filter_And_Load(m, "y", Comment_Char(Standard_Table()));
  for (uint32_t cell = 0; cell < Video_Cells; cell += 4099) m.Ar[Video + cell] = 7;
  Stop_Request stop;
  Run_Steps(m, Standard_Dispatch(), stop, host);
  EXPECT_TRUE(All_Zero(m, Video, Sys));
}

// --- Fixed character classes, checked over every byte ---

TEST(Characters, ClassesOverAllBytes) {
  for (int b = 0; b < 256; ++b) {
    const uint8_t c = static_cast<uint8_t>(b);
    const bool digit = b >= '0' && b <= '9';
    const bool lower = b >= 'a' && b <= 'z';
    const bool upper = b >= 'A' && b <= 'Z';
    EXPECT_EQ(Is_Alnum(c), digit || lower || upper) << b;
    EXPECT_EQ(Is_Hex_Digit(c), digit || (b >= 'a' && b <= 'f') || (b >= 'A' && b <= 'F')) << b;
    const int32_t index = digit ? b - '0' : lower ? b - 'a' : upper ? b - 'A' : 0;
    EXPECT_EQ(Alnum_Index(c), index) << b;
  }
  EXPECT_EQ(Alnum_Index('z'), 25);
  EXPECT_EQ(Alnum_Index('Z'), 25);
}

// The reference interpreter reads pending numbers with it.
TEST(Characters, HexToInt) {
  EXPECT_EQ(Hex_To_Int("0"), 0);
  EXPECT_EQ(Hex_To_Int("aB"), 171);
  EXPECT_EQ(Hex_To_Int("Ab"), 171);
  EXPECT_EQ(Hex_To_Int("000001"), 1);
  EXPECT_EQ(Hex_To_Int("FFFFFF"), 16777215);
  EXPECT_EQ(Hex_To_Int("123456"), 1193046);
  EXPECT_EQ(Hex_To_Int(" \t$1a\r\n"), 26);
  EXPECT_EQ(Hex_To_Int("$ff"), 255);
}

// --- The picture's pixels ---

TEST(Video, CellsBecomeRgbxPixelsWithOpaqueTopByte) {
  Machine m;
  m.Ar[Video] = 0x0000FF;        // BBGGRR: red
  m.Ar[Video + 1] = 0xAB123456;  // top byte ignored
  m.Ar[Video_Last] = 0xFF0000;   // blue, last pixel
  std::vector<uint32_t> px(Video_Cells, 0);
  Copy_Video(m, px.data());
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(px.data());
  EXPECT_EQ(bytes[0], 0xFF);  // R
  EXPECT_EQ(bytes[1], 0x00);  // G
  EXPECT_EQ(bytes[2], 0x00);  // B
  EXPECT_EQ(bytes[3], 0xFF);  // X
  EXPECT_EQ(px[1], 0xFF123456u);
  EXPECT_EQ(px[Video_Cells - 1], 0xFFFF0000u);
  EXPECT_EQ(px[2], 0xFF000000u);
}

}  // namespace
}  // namespace kvelta::test
