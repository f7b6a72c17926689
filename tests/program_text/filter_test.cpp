// Every form of the filter against a plain line-by-line reference, with comments and line ends
// placed around the 32- and 64-byte rounds of the wide forms, and Run's one-pass load against the
// two-step one.
#include "program_text/filter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "machine/characters.h"
#include "program_text/run_prep.h"
#include "tests/support/reference.h"

using namespace kvelta;

namespace {

const Filter_Form Forms[] = {Filter_Form::Bytewise, Filter_Form::Avx2, Filter_Form::Avx512};

const char* Name(Filter_Form f) {
  return f == Filter_Form::Bytewise ? "bytewise" : f == Filter_Form::Avx2 ? "AVX2" : "AVX-512";
}

// The reference filter's program as text.
std::string Reference(const std::string& text, int comment) {
  std::string out;
  for (uint32_t c : kvelta::test::Reference_Filter(text, comment)) out += static_cast<char>(c);
  return out;
}

// The text in a block of exactly its size, so the sanitizers see a read past its end; the output
// has a guard after the room the filter may use.
std::string Filtered(const std::string& text, int comment, Filter_Form form) {
  std::vector<char> exact(text.begin(), text.end());
  constexpr uint32_t Guard = 0xDEADBEEF;
  const size_t room = text.size() + Filter_Slack;
  std::vector<uint32_t> out(room + 64, Guard);
  const size_t n =
      Filter_Into(std::string_view(exact.data(), exact.size()), comment, out.data(), form);
  EXPECT_LE(n, text.size());
  EXPECT_TRUE(std::all_of(out.begin() + room, out.end(), [](uint32_t v) { return v == Guard; }))
      << "written past the room";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    EXPECT_LT(out[i], 256u);
    s += static_cast<char>(out[i]);
  }
  return s;
}

// Random texts made of the bytes that matter: alphanumerics, comment candidates, line ends,
// spaces, "\r", NUL, bytes above 127, and neighbours of every range edge.
std::string Random_Text(std::mt19937& rng, size_t len) {
  static const std::string bytes =
      std::string("09azAZ/:@[`{gG;#X\n\n\r \t\xff\x80\xb0") + std::string(1, '\0');
  std::string t(len, ' ');
  // Some texts are nearly all code, some nearly all noise, so both kinds of round occur.
  const unsigned code_share = rng() % 101;
  for (char& c : t) {
    if (rng() % 100 < code_share)
      c = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"[rng() % 62];
    else
      c = bytes[rng() % bytes.size()];
  }
  return t;
}

}  // namespace

TEST(Filter, EveryFormAgreesWithTheReference) {
  const int comments[] = {';', '#', 'X', '0', -1, '\n', 0, 255};
  std::mt19937 rng(2026);
  int checked_forms = 0;
  for (Filter_Form form : Forms) {
    if (!Filter_Supported(form)) continue;  // reported below
    ++checked_forms;
    for (int round = 0; round < 1500; ++round) {
      const size_t len = round < 300 ? static_cast<size_t>(round) : rng() % 4000;
      const std::string text = Random_Text(rng, len);
      const int comment = comments[round % std::size(comments)];
      ASSERT_EQ(Filtered(text, comment, form), Reference(text, comment))
          << Name(form) << ", comment " << comment << ", length " << len;
    }
  }
  EXPECT_GE(checked_forms, 1);
  if (!Filter_Supported(Filter_Form::Avx512) || !Filter_Supported(Filter_Form::Avx2))
    std::printf("note: this processor lacks a wide filter form; only the others were checked\n");
}

// A comment or a line end at every place of a round, and a comment whose line ends in a later
// round, in the last partial round, or never.
TEST(Filter, CommentsAndLineEndsAtEveryPlaceOfARound) {
  for (Filter_Form form : Forms) {
    if (!Filter_Supported(form)) continue;
    for (size_t at = 0; at < 200; ++at) {
      for (size_t tail : {0u, 1u, 31u, 32u, 63u, 64u, 65u, 150u}) {
        const std::string head(at, 'g');
        for (const std::string& text :
             {head + ";" + std::string(tail, 'h') + "\nab" + head,
              head + ";" + std::string(tail, 'h'), head + "\n" + std::string(tail, 'h') + ";x\nZ",
              head + "X;" + std::string(tail, '1')}) {
          ASSERT_EQ(Filtered(text, ';', form), Reference(text, ';'))
              << Name(form) << ", at " << at << ", tail " << tail;
        }
      }
    }
  }
}

TEST(Filter, HasCodeIsTrueExactlyWhenTheFilterKeepsSomething) {
  const std::pair<std::string, bool> cases[] = {
      {"", false},
      {"\n\n", false},
      {" \r\t-_", false},
      {"; g", false},
      {";g\n;h\n  ;Z", false},
      {"\xc0\xff\x80", false},
      {"g", true},
      {"; x\ng", true},
      {"  ;\n \n  Z1", true},
      {"-9;", true},
      {std::string(100000, ' ') + "k", true},
  };
  for (const auto& [text, has] : cases) EXPECT_EQ(Has_Code(text, ';'), has) << text;
  EXPECT_FALSE(Has_Code("X1", 'X'));  // an alphanumeric comment character hides the line
  EXPECT_TRUE(Has_Code("X1\n1", 'X'));
  EXPECT_TRUE(Has_Code(";1", -1));

  std::mt19937 rng(7);
  for (int round = 0; round < 3000; ++round) {
    const std::string text = Random_Text(rng, rng() % 60);
    ASSERT_EQ(Has_Code(text, ';'), !Reference(text, ';').empty()) << text;
  }
}

namespace {

void Expect_Same_Machine(const Machine& a, const Machine& b) {
  ASSERT_EQ(a.Ar.size(), b.Ar.size());
  EXPECT_TRUE(std::equal(a.Ar.data(), a.Ar.data() + a.Ar.size(), b.Ar.data()));
  EXPECT_EQ(a.Code_Ar, b.Code_Ar);
  EXPECT_EQ(a.Zona_Size[Zona_Code], b.Zona_Size[Zona_Code]);
  EXPECT_EQ(a.Zona_Pointer, b.Zona_Pointer);
  EXPECT_EQ(a.pointer_RAM, b.pointer_RAM);
  EXPECT_EQ(a.pointer_Code, b.pointer_Code);
  EXPECT_EQ(a.Num_Max, b.Num_Max);
  EXPECT_EQ(a.Num_Text, b.Num_Text);
  EXPECT_TRUE(std::equal(std::begin(a.Cycle_Init_Flag), std::end(a.Cycle_Init_Flag),
                         std::begin(b.Cycle_Init_Flag)));
}

void Dirty(Machine& m, uint32_t seed) {
  for (size_t i = seed % 997; i < m.Ar.size(); i += 4099) m.Ar[i] = seed + static_cast<uint32_t>(i);
  m.pointer_RAM = 12345;
  m.Zona_Pointer = 2;
  m.Num_Text = "AB";
  m.Num_Count = 2;
  m.Num_Max = 1;
  m.Cycle_Init_Flag[3] = 0;
}

}  // namespace

// Programs that grow past the block, shrink, grow again within it, and vanish: each load must
// leave exactly what the reference's filter and two-step load leave, whatever ran before.
TEST(Filter_And_Load, LeavesWhatTheTwoStepLoadLeaves) {
  std::mt19937 rng(99);
  Machine one_pass, two_step;
  const size_t lengths[] = {10, 300000, 5, 2000000, 150, 2100000, 0, 64, 700000};
  for (size_t round = 0; round < std::size(lengths); ++round) {
    SCOPED_TRACE(round);
    Dirty(one_pass, static_cast<uint32_t>(round) + 1);
    Dirty(two_step, static_cast<uint32_t>(round) + 1);
    std::string text = Random_Text(rng, lengths[round]);
    if (round == 6) text = "; nothing\n \n";

    kvelta::test::Reference_Load(two_step, text, ';');
    EXPECT_EQ(Filter_And_Load(one_pass, text, ';'), two_step.Code_Ar.size());
    Expect_Same_Machine(one_pass, two_step);
  }
}

TEST(Filter_And_Load, StartsInTheUserZoneWhateverRanBefore) {
  Machine m;
  m.Zona_Pointer = Zona_Video;
  Filter_And_Load(m, "g", ';');
  EXPECT_EQ(m.Zona_Pointer, Zona_User);
}
