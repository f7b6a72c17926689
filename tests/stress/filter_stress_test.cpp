// Run's filter and load on texts far from typical: 10 MB with NUL bytes, invalid UTF-8, carriage
// returns and comments, and a single line of a million characters.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "program_text/run_prep.h"
#include "tests/support/filtered.h"
#include "tests/support/reference.h"

namespace {

using namespace kvelta;
using kvelta::test::Filtered;
using kvelta::test::Reference_Filter;
using namespace std::string_literals;

std::string Hostile_Text(size_t size, uint32_t seed) {
  std::mt19937 rng(seed);
  std::string t;
  t.reserve(size + (1u << 20) + 16);
  const std::string alnum = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  // One line of a million characters, commands and noise, no line break inside.
  for (int i = 0; i < 1000000; ++i)
    t += (i % 7 == 3) ? static_cast<char>(0x80 + rng() % 64) : alnum[rng() % alnum.size()];
  t += '\n';
  while (t.size() < size) {
    switch (rng() % 12) {
      case 0:
        t += '\0';
        break;
      case 1:
        t += static_cast<char>(0x80 + rng() % 128);
        break;  // stray and overlong bytes
      case 2:
        t += "\xD0\xBA\xD0\xBE\xD0\xB4";
        break;  // Cyrillic, valid
      case 3:
        t += "\xF8\x88\x80\x80\x80";
        break;  // never valid UTF-8
      case 4:
        t += '\n';
        break;
      case 5:
        t += "\r\n";
        break;
      case 6:
        t += " ; comment \0 with NUL g h i\n";
        break;
      case 7:
        t += "_-";
        break;
      default:
        t += alnum[rng() % alnum.size()];
        break;
    }
  }
  return t;
}

TEST(Filter_Stress, TenMegabytesOfHostileTextFilterAndLoadByTheRules) {
  const std::string text = Hostile_Text(10u << 20, 1);
  ASSERT_GE(text.size(), 10u << 20);
  const std::vector<uint32_t> expected = Reference_Filter(text, ';');

  const std::vector<uint32_t> buf = Filtered(text, Comment_Char(Standard_Table()));
  ASSERT_EQ(buf.size(), expected.size());
  EXPECT_TRUE(buf == expected) << "the kept characters differ from the rules'";

  Machine m;
  // A previous program's traces that the load must wipe.
  m.Ar[12345] = 99;
  m.Ar[Fixed_Cells - 1] = 99;
  m.pointer_RAM = 77;
  EXPECT_EQ(Filter_And_Load(m, text, Comment_Char(Standard_Table())), expected.size());
  ASSERT_EQ(m.Ar.size(), Fixed_Cells + expected.size());
  EXPECT_EQ(m.Zona_Size[Zona_Code], expected.size());
  EXPECT_TRUE(m.Code_Ar == expected);
  EXPECT_EQ(m.pointer_RAM, 0u);
  uint64_t nonzero = 0;
  for (size_t i = 0; i < Fixed_Cells; ++i) nonzero += m.Ar[i] != 0;
  EXPECT_EQ(nonzero, 0u);
  bool same = true;
  for (size_t i = 0; i < expected.size(); ++i) same &= m.Ar[Fixed_Cells + i] == expected[i];
  EXPECT_TRUE(same) << "the code zone differs from the program";
}

TEST(Filter_Stress, MillionCharacterLineWithACommentNearItsEnd) {
  std::string line(1000000, 'g');
  line[999990] = ';';  // the last nine characters are a comment
  const std::vector<uint32_t> buf = Filtered(line + "\nh", Comment_Char(Standard_Table()));
  ASSERT_EQ(buf.size(), 999991u);
  EXPECT_EQ(buf.front(), uint32_t('g'));
  EXPECT_EQ(buf.back(), uint32_t('h'));
}

TEST(Filter_Stress, NothingButNoiseIsEmptyCode) {
  std::string noise;
  for (int i = 0; i < (1 << 20); ++i) noise += "\0\xFF\xC3\xA9 ;x\n"[i % 8];
  EXPECT_TRUE(Filtered(noise, Comment_Char(Standard_Table())).empty());
  EXPECT_FALSE(Has_Code(noise, Comment_Char(Standard_Table())));
}

}  // namespace
