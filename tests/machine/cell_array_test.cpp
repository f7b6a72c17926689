// The memory's reset: whatever the last run wrote and wherever, every fixed cell reads zero after
// it and the program cells are the new ones, on the page-backed block and on the heap fallback.
// Which pages the block keeps is a matter of speed, so only its bounds are checked here.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <new>
#include <random>
#include <vector>

#include "machine/machine.h"
#include "tests/support/zones.h"

namespace kvelta::test {
namespace {

using Backing = Cell_Array::Backing;

constexpr size_t Page_Cells = 1024;  // cells of a 4 KiB page; other page sizes only move edges

bool All_Zero(const Cell_Array& a, size_t from, size_t to) {
  return std::all_of(a.data() + from, a.data() + to, [](uint32_t v) { return v == 0; });
}

// Cells of the fixed zones a run may have written: each zone's edges, both sides of page edges,
// cells away from a page's first line (a page written only there still needs zeroing), the cells
// just before the code zone, and spread ones.
std::vector<size_t> Scattered_Cells() {
  std::vector<size_t> cells = {User,      User + 1,   User_Last, Cycles,  Cycles + 309, Video,
                               Video + 1, Video_Last, Sys,       Sys + 9, Sys + 99,     Code - 1};
  for (size_t page : {size_t{1}, size_t{7}, size_t{5000}, Video / Page_Cells, Sys / Page_Cells})
    for (size_t offset : {size_t{0}, size_t{17}, size_t{300}, size_t{700}, Page_Cells - 1})
      cells.push_back(page * Page_Cells + offset);
  std::mt19937 rng(7);
  for (int i = 0; i < 3000; ++i) cells.push_back(rng() % Code);
  return cells;
}

enum class Writes { None, Scattered, Every_Cell, Read_Only };

// What a run leaves in the fixed zones.
void Write(Cell_Array& a, Writes w) {
  switch (w) {
    case Writes::None:
      break;
    case Writes::Scattered:
      for (size_t c : Scattered_Cells()) a[c] = static_cast<uint32_t>(c) | 0x80000000u;
      break;
    case Writes::Every_Cell:
      for (size_t c = 0; c < Code; ++c) a[c] = static_cast<uint32_t>(c) + 1;
      break;
    case Writes::Read_Only: {  // pages only looked at, as the explorer does
      uint32_t sum = 0;
      for (size_t c = 0; c < Code; c += Page_Cells / 2) sum += a[c];
      EXPECT_EQ(sum, 0u);
      break;
    }
  }
}

// Run's reset and a program of `length` cells, then the checks every reset must pass.
void Reset_And_Load(Cell_Array& a, size_t length, uint32_t mark) {
  uint32_t* code = a.Reset_Zeroed(Code, length + 16);
  for (size_t i = 0; i < length; ++i) code[i] = mark + static_cast<uint32_t>(i);
  a.Extend(length);
  ASSERT_EQ(a.size(), Code + length);
  EXPECT_TRUE(All_Zero(a, 0, Code));
  for (size_t i = 0; i < length; ++i)
    ASSERT_EQ(a[Code + i], mark + static_cast<uint32_t>(i)) << "program cell " << i;
}

class Reset : public ::testing::TestWithParam<Backing> {};

// Runs of every kind in a row on one block, programs longer and shorter than the last: every
// combination of what the pages held before (kept, handed back, never touched) comes up.
TEST_P(Reset, EveryFixedCellZeroAndTheProgramRightWhateverRanBefore) {
  Cell_Array a(GetParam());
  Reset_And_Load(a, 0, 0);
  const struct {
    Writes writes;
    size_t program;
  } runs[] = {
      {Writes::Scattered, 3},    {Writes::Every_Cell, 5000}, {Writes::Every_Cell, 1},
      {Writes::Scattered, 2000}, {Writes::Scattered, 2},     {Writes::None, 3000},
      {Writes::Read_Only, 4},    {Writes::Every_Cell, 4},    {Writes::Read_Only, 1},
      {Writes::Scattered, 1},    {Writes::Every_Cell, 0},    {Writes::None, 0},
  };
  uint32_t mark = 100;
  for (const auto& run : runs) {
    SCOPED_TRACE(::testing::Message()
                 << "writes " << static_cast<int>(run.writes) << ", program " << run.program);
    Write(a, run.writes);
    // The program's own cells are cells a run may write too.
    for (size_t i = 0; i < a.size() - Code; ++i) a[Code + i] = 0xDEAD;
    Reset_And_Load(a, run.program, mark += 1000);
  }
  EXPECT_EQ(a.backing(), GetParam());
}

// Huge pages asked for (the kvelta tool's one run) change what the kernel hands out, not what the
// cells read: the same runs in a row, a longer program's new block included, reset as before.
TEST(Reset_Huge_Pages, EveryFixedCellZeroAndTheProgramRight) {
  Cell_Array a(Backing::Pages);
  Reset_And_Load(a, 0, 0);
  a.Prefer_Huge_Pages();
  uint32_t mark = 100;
  for (Writes w : {Writes::Scattered, Writes::Every_Cell, Writes::None, Writes::Read_Only}) {
    Write(a, w);
    Reset_And_Load(a, 3000, mark += 1000);
  }
  Write(a, Writes::Every_Cell);
  Reset_And_Load(a, a.capacity() - Code + 100000, 7);  // a new block, asked for huge pages too
  Write(a, Writes::Scattered);
  Reset_And_Load(a, 5, 8);
  EXPECT_EQ(a.backing(), Backing::Pages);
}

// A program longer than the block's room takes a new block: zeroed, holding the program, and
// reused by the shorter programs after it.
TEST_P(Reset, CapacityGrowsForALongerProgram) {
  Cell_Array a(GetParam());
  Reset_And_Load(a, 10, 1);
  const size_t capacity = a.capacity();
  const size_t longer = capacity - Code + 100000;
  Write(a, Writes::Every_Cell);
  Reset_And_Load(a, longer, 2);
  const size_t grown = a.capacity();
  EXPECT_GE(grown, Code + longer);
  Write(a, Writes::Scattered);
  Reset_And_Load(a, 7, 3);
  EXPECT_EQ(a.capacity(), grown);
  Write(a, Writes::Every_Cell);
  Reset_And_Load(a, longer, 4);
  EXPECT_EQ(a.capacity(), grown);
  EXPECT_EQ(a.backing(), GetParam());
}

// Assign_Zeroed, the one-call form, over every cell written.
TEST_P(Reset, AssignZeroedCopiesTheExtraCells) {
  Cell_Array a(GetParam());
  const std::vector<uint32_t> extra = {5, 6, 7};
  a.Assign_Zeroed(Code, extra.data(), extra.size());
  Write(a, Writes::Every_Cell);
  a.Assign_Zeroed(Code, extra.data(), extra.size());
  ASSERT_EQ(a.size(), Code + 3);
  EXPECT_TRUE(All_Zero(a, 0, Code));
  EXPECT_EQ(a[Code + 2], 7u);
}

INSTANTIATE_TEST_SUITE_P(Backings, Reset, ::testing::Values(Backing::Pages, Backing::Heap),
                         [](const auto& info) {
                           return info.param == Backing::Pages ? "Pages" : "Heap";
                         });

size_t Resident_Pages(const Cell_Array& a, size_t cells) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  std::vector<unsigned char> in(cells * sizeof(uint32_t) / page);
  if (mincore(const_cast<uint32_t*>(a.data()), in.size() * page, in.data()) != 0) return SIZE_MAX;
  return static_cast<size_t>(
      std::count_if(in.begin(), in.end(), [](unsigned char b) { return b & 1; }));
}

// The point of the page-backed block: a run that wrote everywhere finds its pages in place, and
// once a run touches only a few pages, the rest stop being held (and zeroed) at every reset.
// Residency is counted before anything reads the cells: a page only read is held too.
TEST(Reset_Pages, KeepsWrittenPagesAndHandsBackTheOthers) {
  Machine m;
  Cell_Array& a = m.Ar;
  ASSERT_EQ(a.backing(), Backing::Pages);
  const size_t fixed_pages = Code * sizeof(uint32_t) / static_cast<size_t>(sysconf(_SC_PAGESIZE));
  Write(a, Writes::Every_Cell);
  a.Reset_Zeroed(Code, 16);
  EXPECT_GE(Resident_Pages(a, Code), fixed_pages * 9 / 10);
  a.Reset_Zeroed(Code, 16);  // a run that wrote nothing
  EXPECT_LE(Resident_Pages(a, Code), 2u);
  a[0] = 1;
  a[Video + 5000] = 2;
  a[Sys] = 3;
  a.Reset_Zeroed(Code, 16);
  EXPECT_LE(Resident_Pages(a, Code), 5u);
  EXPECT_TRUE(All_Zero(a, 0, Code));
}

// A page the kernel refuses to take back (a locked one) is zeroed by writing it, also when the
// run left something only where the reset does not look.
TEST(Reset_Pages, RefusedHandBackWritesTheZeros) {
  Cell_Array a;
  Reset_And_Load(a, 1, 1);
  const size_t page_cells = static_cast<size_t>(sysconf(_SC_PAGESIZE)) / sizeof(uint32_t);
  uint32_t* page = a.data() + 40 * page_cells;
  if (mlock(page, page_cells * sizeof(uint32_t)) != 0) GTEST_SKIP() << "no page can be locked here";
  if (madvise(page, page_cells * sizeof(uint32_t), MADV_DONTNEED) == 0) {
    munlock(page, page_cells * sizeof(uint32_t));
    GTEST_SKIP() << "the page is not locked (the kernel hands locked pages back, or mlock does "
                    "nothing, as under the sanitizers)";
  }
  page[17] = 9;
  page[page_cells - 1] = 9;
  Reset_And_Load(a, 2, 2);
  munlock(page, page_cells * sizeof(uint32_t));
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// With the address space limited to what the process uses plus 16 MB, a reset that needs a
// larger block must throw std::bad_alloc and leave the cells as they were. Exits 0 when it did.
[[noreturn]] void Reset_Without_Memory(Backing backing) {
  Cell_Array a(backing);
  uint32_t* code = a.Reset_Zeroed(Code, 2);
  code[0] = 11;
  code[1] = 12;
  a.Extend(2);
  a[5] = 5;
  a[Video_Last] = 6;
  size_t used = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%zu", &used) != 1) used = 0;
    std::fclose(f);
  }
  rlimit now{};
  getrlimit(RLIMIT_AS, &now);
  const rlim_t limit = used * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (16u << 20);
  rlimit low{limit, now.rlim_max};
  if (used == 0 || setrlimit(RLIMIT_AS, &low) != 0) std::_Exit(3);
  bool threw = false;
  try {
    a.Reset_Zeroed(Code, size_t{64} << 20);  // 256 MB more
  } catch (const std::bad_alloc&) {
    threw = true;
  }
  const bool kept = a.size() == Code + 2 && a[5] == 5 && a[Video_Last] == 6 && a[Code] == 11 &&
                    a[Code + 1] == 12 && a.backing() == backing;
  std::_Exit(threw && kept ? 0 : 1);
}
#endif

TEST_P(Reset, WithoutMemoryForALargerBlockThrowsAndKeepsTheCells) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers reserve address space of their own";
#else
  EXPECT_EXIT(Reset_Without_Memory(GetParam()), ::testing::ExitedWithCode(0), "");
#endif
}

}  // namespace
}  // namespace kvelta::test
