// The recovery record: any bytes survive the way through the file, and anything but a whole record
// of version 1 (cut short, altered, another version) is refused without reading past its end.
#include "window_model/recovery.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <string>
#include <vector>

namespace {

using vorlek::Parse_Recovery;
using vorlek::Recovery_Bytes;
using vorlek::Recovery_Record;
using namespace std::string_literals;

bool operator==(const Recovery_Record& a, const Recovery_Record& b) {
  return a.file == b.file && a.code_id == b.code_id && a.crlf == b.crlf && a.code == b.code &&
         a.code_id_text == b.code_id_text && a.saved_at == b.saved_at;
}

// Parses a copy of exactly `bytes.size()` bytes on the heap, so that a read past the end is one
// AddressSanitizer sees (a std::string would have its terminating NUL there).
std::optional<Recovery_Record> Parse_Exact(std::string_view bytes) {
  std::vector<char> copy(bytes.begin(), bytes.end());
  return Parse_Recovery(std::string_view(copy.data(), copy.size()));
}

const Recovery_Record Small{"a.kv", false, true, "Z2\n", "", 1700000000};
const std::string Small_Bytes =
    "vorlek-recovery 1\nfile 4\na.kv\ncode_id 1\n0\ncrlf 1\n1\ncode 3\nZ2\n\ncode_id_text 0\n\n"
    "saved_at 10\n1700000000\n";

TEST(Recovery, WritesTheDocumentedLayout) {
  EXPECT_EQ(Recovery_Bytes(Small), Small_Bytes);
}

TEST(Recovery, AnyBytesRoundTrip) {
  const Recovery_Record records[] = {
      {},
      Small,
      {"/home/пользователь/программы/синий.kvid", true, false, "", "Z2 ; code id\n", -1},
      // Contents that look like the record itself, or like its lengths.
      {"file 4\n", false, false, "code 3\nabc\n", "vorlek-recovery 1\n", 0},
      {"x", true, true, "\0\n\r\n\n"s, "\xFF\xFE\xC0\x80\xED\xA0\x80\xEF\x9C\x80", LLONG_MAX},
      {"", false, false, std::string(1 << 20, '\n'), std::string(300, '\0'), LLONG_MIN},
  };
  for (const Recovery_Record& r : records) {
    const std::string bytes = Recovery_Bytes(r);
    const auto back = Parse_Exact(bytes);
    ASSERT_TRUE(back.has_value()) << bytes.substr(0, 200);
    EXPECT_TRUE(*back == r) << bytes.substr(0, 200);
  }
}

TEST(Recovery, RefusesWhatIsNotAWholeVersion1Record) {
  // Small_Bytes with one piece replaced.
  auto with = [](const std::string& from, const std::string& to) {
    std::string bytes = Small_Bytes;
    const size_t at = bytes.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return bytes.replace(at, from.size(), to);
  };
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"magic only", "vorlek-recovery 1\n"},
      {"another program's file", "Z2\nFF0000\n"},
      {"wrong magic", with("vorlek-recovery", "vorlek-recover")},
      {"magic in capitals", with("vorlek-recovery", "Vorlek-recovery")},
      {"version 2", with("recovery 1\n", "recovery 2\n")},
      {"version 10", with("recovery 1\n", "recovery 10\n")},
      {"CRLF after the version", with("recovery 1\n", "recovery 1\r\n")},
      {"length beyond the end", with("saved_at 10", "saved_at 11")},
      {"length one short", with("file 4", "file 3")},
      {"length one long", with("file 4", "file 5")},
      {"huge length", with("code 3", "code 99999999999999999999999999999999")},
      {"length 2^64 - 1", with("code 3", "code 18446744073709551615")},
      {"length 2^64 + 3", with("code 3", "code 18446744073709551619")},
      {"length with +", with("code 3", "code +3")},
      {"length with -", with("code 3", "code -3")},
      {"length with a space before", with("code 3", "code  3")},
      {"length with a space after", with("code 3\n", "code 3 \n")},
      {"length with a leading zero", with("code 3", "code 03")},
      {"no length", with("code 3", "code ")},
      {"no space", with("code 3", "code3")},
      {"length in hex", with("code 3", "code 0x3")},
      {"missing field", with("crlf 1\n1\n", "")},
      {"missing last field", with("saved_at 10\n1700000000\n", "")},
      {"fields swapped", with("code_id 1\n0\ncrlf 1\n1\n", "crlf 1\n1\ncode_id 1\n0\n")},
      {"unknown field", with("crlf", "CRLF")},
      {"no newline after a value", with("a.kv\n", "a.kvX")},
      {"no final newline", Small_Bytes.substr(0, Small_Bytes.size() - 1)},
      {"garbage after", Small_Bytes + "x"},
      {"a newline after", Small_Bytes + "\n"},
      {"a second record after", Small_Bytes + Small_Bytes},
      {"flag 2", with("code_id 1\n0", "code_id 1\n2")},
      {"flag empty", with("code_id 1\n0", "code_id 0\n")},
      {"flag 01", with("crlf 1\n1", "crlf 2\n01")},
      {"flag true", with("crlf 1\n1", "crlf 4\ntrue")},
      {"time empty", with("saved_at 10\n1700000000", "saved_at 0\n")},
      {"time not a number", with("saved_at 10\n1700000000", "saved_at 3\nabc")},
      {"time with +", with("saved_at 10\n1700000000", "saved_at 2\n+5")},
      {"time with a leading zero", with("saved_at 10\n1700000000", "saved_at 3\n007")},
      {"time -0", with("saved_at 10\n1700000000", "saved_at 2\n-0")},
      {"time with a space", with("saved_at 10\n1700000000", "saved_at 3\n 12")},
      {"time above 2^63 - 1", with("saved_at 10\n1700000000", "saved_at 19\n9223372036854775808")},
      {"time below -2^63", with("saved_at 10\n1700000000", "saved_at 20\n-9223372036854775809")},
  };
  for (const Case& c : cases) EXPECT_FALSE(Parse_Exact(c.bytes).has_value()) << c.what;
  // The same pieces written correctly are read, so the cases above fail for their one fault.
  EXPECT_TRUE(Parse_Exact(with("saved_at 10\n1700000000", "saved_at 1\n7")).has_value());
  EXPECT_TRUE(Parse_Exact(with("saved_at 10\n1700000000", "saved_at 2\n-5")).has_value());
  EXPECT_TRUE(Parse_Exact(with("code 3\nZ2\n", "code 0\n")).has_value());
}

TEST(Recovery, RefusesEveryTruncation) {
  const std::string bytes = Recovery_Bytes({"p.kv", true, true, "A\0\n"s, "\n", -42});
  ASSERT_TRUE(Parse_Exact(bytes).has_value());
  for (size_t length = 0; length < bytes.size(); ++length)
    EXPECT_FALSE(Parse_Exact(std::string_view(bytes).substr(0, length)).has_value()) << length;
}

// Random changes to whole records never crash nor read out of bounds, and whatever is still read
// is a record whose bytes are exactly those: nothing is read that was not written so.
TEST(Recovery, MutatedRecordsAreReadOnlyWhenTheyAreRecords) {
  std::mt19937 rng(3);
  const std::string digits = "0123456789+- \n";
  const std::vector<std::string> seeds = {Small_Bytes, Recovery_Bytes({}),
                                          Recovery_Bytes({"", true, false, "\n\n", "9", -7})};
  int read = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string bytes = seeds[rng() % seeds.size()];
    for (int changes = 1 + rng() % 3; changes > 0; --changes) {
      const size_t at = bytes.empty() ? 0 : rng() % bytes.size();
      switch (rng() % 6) {
        case 0:  // any byte changed
          if (!bytes.empty()) bytes[at] = static_cast<char>(rng());
          break;
        case 1:  // a digit, sign, space or newline put in
          bytes.insert(at, 1, digits[rng() % digits.size()]);
          break;
        case 2:  // a byte taken out
          if (!bytes.empty()) bytes.erase(at, 1);
          break;
        case 3:  // cut short
          bytes.resize(at);
          break;
        case 4:  // a piece repeated
          bytes.insert(at, bytes.substr(rng() % (bytes.size() + 1), rng() % 12));
          break;
        case 5:  // a digit changed, to hit the lengths
          if (!bytes.empty()) bytes[at] = digits[rng() % 10];
          break;
      }
    }
    const auto record = Parse_Exact(bytes);
    if (record) {
      ++read;
      ASSERT_EQ(Recovery_Bytes(*record), bytes);
    }
  }
  // Some changes leave a record (a changed file name byte, a changed time digit): the check above
  // has met both outcomes.
  EXPECT_GT(read, 0);
}

}  // namespace
