// A program file's bytes as the editor's text and back: which bytes become stand-ins, the CRLF
// decision, and the exact round trip for every byte string, checked against an independent UTF-8
// decoder.
#include "window_model/file_text.h"

#include "program_text/source_map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

using vorlek::Editor_To_File;
using vorlek::File_To_Editor;

std::string Utf8(char32_t c) {
  std::string s;
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (c >> 18));
    s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
  return s;
}

// The stand-ins for each byte of `bytes`.
std::string S(std::string_view bytes) {
  std::string s;
  for (unsigned char b : bytes) s += Utf8(0xF700 + b);
  return s;
}

// The code points of well-formed UTF-8 (shortest form, no surrogates, at most U+10FFFF); nothing
// for anything else. Decodes by arithmetic rather than by the table of valid byte ranges.
std::optional<std::u32string> Decode(std::string_view s) {
  // The smallest code point that needs each length, indexed by the length in bytes. A smaller
  // value means an overlong form: C0 80 decodes to 0, below the 0x80 of two bytes.
  static const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  std::u32string out;
  for (size_t i = 0; i < s.size();) {
    const unsigned char b = s[i];
    // The length follows from the lead byte's high bits; 0 marks a continuation byte or F8 to FF,
    // which start nothing. F5 to F7 pass here as four-byte leads and fail later, because their
    // value exceeds U+10FFFF.
    const size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    // Also catches a character cut off by the end of the text, before its missing bytes are read.
    if (n == 0 || i + n > s.size()) return std::nullopt;
    // The mask keeps the lead byte's payload: 0x1F for two bytes, 0x0F for three and 0x07 for
    // four.
    char32_t c = n == 1 ? b : b & (0x7F >> n);
    for (size_t k = 1; k < n; ++k) {
      const unsigned char x = s[i + k];
      if ((x & 0xC0) != 0x80) return std::nullopt;
      c = (c << 6) | (x & 0x3F);
    }
    if (c < least[n] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
    out += c;
    i += n;
  }
  return out;
}

std::string Shown(std::string_view bytes) {
  std::string s;
  // Room for the backslash, the "x", two hex digits and the closing zero.
  char hex[5];
  for (unsigned char b : bytes) {
    std::snprintf(hex, sizeof hex, "\\x%02X", b);
    s += hex;
  }
  return s;
}

// What must hold for any file: the exact way back, text the editor keeps as it is, the CRLF
// decision, and as many line breaks as the file has.
void Expect_Sound(std::string_view bytes) {
  const auto form = File_To_Editor(bytes);
  // The CRLF flag has to travel with the text: the editor's text has bare "\n" either way, so the
  // flag alone tells which line ends to write back.
  EXPECT_EQ(Editor_To_File(form.text, form.crlf), bytes) << Shown(bytes);

  const auto chars = Decode(form.text);
  // A failed ASSERT leaves only this helper; the calling test goes on to its next input.
  ASSERT_TRUE(chars.has_value()) << "not UTF-8 for " << Shown(bytes);
  for (char32_t c : *chars)
    EXPECT_TRUE(c != 0 && c != '\r' && c != 0x2028 && c != 0x2029 && c != 0xFDD0 && c != 0xFDD1 &&
                c != 0xFFFC)
        << "U+" << std::hex << static_cast<uint32_t>(c) << " for " << Shown(bytes);
  // Only the first character matters here: a byte order mark further in is allowed to stay as it
  // is.
  EXPECT_FALSE(!chars->empty() && (*chars)[0] == 0xFEFF) << "leading BOM for " << Shown(bytes);

  size_t lf = 0;
  // One "\n" without a "\r" before it makes the whole file an LF file. "\r\r\n" still counts as
  // CRLF, since only the byte just before the "\n" is looked at.
  bool every_lf_after_cr = true;
  for (size_t i = 0; i < bytes.size(); ++i)
    if (bytes[i] == '\n') {
      ++lf;
      every_lf_after_cr = every_lf_after_cr && i > 0 && bytes[i - 1] == '\r';
    }
  EXPECT_EQ(form.crlf, lf > 0 && every_lf_after_cr) << Shown(bytes);
  EXPECT_EQ(std::count(form.text.begin(), form.text.end(), '\n'), static_cast<ptrdiff_t>(lf))
      << Shown(bytes);
}

using namespace std::string_literals;

TEST(File_Text, FileToEditorTable) {
  struct Case {
    const char* what;
    std::string bytes, text;
    bool crlf;
  } cases[] = {
      {"empty", "", "", false},
      {"ASCII", "Z2\nFF0000\t; blue\n", "Z2\nFF0000\t; blue\n", false},
      {"Cyrillic", "; синий\n", "; синий\n", false},
      {"no final newline", "Z2\nFF", "Z2\nFF", false},
      {"one line, no newline", "FF", "FF", false},
      {"newline only", "\n", "\n", false},
      {"CRLF file", "a\r\nb\r\n", "a\nb\n", true},
      {"CRLF, no final newline", "a\r\nb", "a\nb", true},
      {"CRLF only", "\r\n", "\n", true},
      {"mixed CRLF and LF", "a\r\nb\nc\r\n", "a" + S("\r") + "\nb\nc" + S("\r") + "\n", false},
      {"mixed, LF first", "a\nb\r\n", "a\nb" + S("\r") + "\n", false},
      {"lone CR", "a\rb", "a" + S("\r") + "b", false},
      {"CR line ends", "a\rb\r", "a" + S("\r") + "b" + S("\r"), false},
      {"CR CR LF", "a\r\r\n", "a" + S("\r") + "\n", true},
      {"CR at the end of a CRLF file", "a\r\nb\r", "a\nb" + S("\r"), true},
      {"NUL", "a\0b\0"s, "a" + S("\0"s) + "b" + S("\0"s), false},
      {"overlong 2-byte", "\xC0\x80\xC1\xBF", S("\xC0\x80\xC1\xBF"), false},
      {"overlong 3-byte", "\xE0\x80\x80\xE0\x9F\xBF", S("\xE0\x80\x80\xE0\x9F\xBF"), false},
      {"overlong 4-byte", "\xF0\x80\x80\x80\xF0\x8F\xBF\xBF", S("\xF0\x80\x80\x80\xF0\x8F\xBF\xBF"),
       false},
      {"surrogates", "\xED\xA0\x80\xED\xBF\xBF", S("\xED\xA0\x80\xED\xBF\xBF"), false},
      {"above U+10FFFF", "\xF4\x90\x80\x80", S("\xF4\x90\x80\x80"), false},
      {"F5..FF", "\xF5\x80\x80\x80\xFE\xFF", S("\xF5\x80\x80\x80\xFE\xFF"), false},
      {"truncated at the end", "a\xE2\x82", "a" + S("\xE2\x82"), false},
      {"truncated 4-byte", "\xF0\x9F\x98", S("\xF0\x9F\x98"), false},
      {"truncated before ASCII",
       "\xE2\x82"
       "A\xC3 ",
       S("\xE2\x82") + "A" + S("\xC3") + " ", false},
      {"truncated before a character", "\xC3\xD0\xBF", S("\xC3") + "\xD0\xBF", false},
      {"stray continuations",
       "\x80"
       "a\xBF",
       S("\x80") + "a" + S("\xBF"), false},
      {"valid range edges", "\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80",
       "\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80", false},
      {"4-byte characters", "\xF0\x90\x80\x80\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF",
       "\xF0\x90\x80\x80\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF", false},
      {"U+F700 and U+F7FF in the file", Utf8(0xF700) + "x" + Utf8(0xF7FF),
       S(Utf8(0xF700)) + "x" + S(Utf8(0xF7FF)), false},
      {"U+F6FF and U+F800 stay", Utf8(0xF6FF) + Utf8(0xF800), Utf8(0xF6FF) + Utf8(0xF800), false},
      {"line and paragraph separators", "a" + Utf8(0x2028) + "b" + Utf8(0x2029),
       "a" + S(Utf8(0x2028)) + "b" + S(Utf8(0x2029)), false},
      {"frame marks", Utf8(0xFDD0) + Utf8(0xFDD1), S(Utf8(0xFDD0) + Utf8(0xFDD1)), false},
      {"object replacement", Utf8(0xFFFC), S(Utf8(0xFFFC)), false},
      {"neighbours stay", Utf8(0x2027) + Utf8(0x202A) + Utf8(0xFDD2) + Utf8(0xFFFD),
       Utf8(0x2027) + Utf8(0x202A) + Utf8(0xFDD2) + Utf8(0xFFFD), false},
      {"BOM inside stays", "x" + Utf8(0xFEFF) + "y", "x" + Utf8(0xFEFF) + "y", false},
      // QString::fromUtf8 would drop it, and the saved file would lose it.
      {"BOM at the start", Utf8(0xFEFF) + "Z2\r\n", S(Utf8(0xFEFF)) + "Z2\n", true},
      {"BOM after BOM", Utf8(0xFEFF) + Utf8(0xFEFF), S(Utf8(0xFEFF)) + Utf8(0xFEFF), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto form = File_To_Editor(c.bytes);
    EXPECT_EQ(form.text, c.text) << Shown(form.text);
    EXPECT_EQ(form.crlf, c.crlf);
    // Each row also goes through the general rules, so the way back is checked along with the
    // expected text.
    Expect_Sound(c.bytes);
  }
}

TEST(File_Text, EditorToFileCopiesTypedTextAndWritesLineEnds) {
  struct Case {
    const char* what;
    std::string text;
    bool crlf;
    std::string bytes;
  } cases[] = {
      {"LF", "a\nb\n", false, "a\nb\n"},
      {"CRLF", "a\nb\n", true, "a\r\nb\r\n"},
      {"empty lines", "\n\n", true, "\r\n\r\n"},
      {"no newline", "ab", true, "ab"},
      {"Cyrillic and emoji", "привет \xF0\x9F\x98\x80", true, "привет \xF0\x9F\x98\x80"},
      {"a typed CR stays", "a\rb", false, "a\rb"},
      {"BOM", Utf8(0xFEFF) + "x", false, Utf8(0xFEFF) + "x"},
      {"characters the editor reads as breaks", Utf8(0x2028) + Utf8(0xFDD0) + Utf8(0xFFFC), false,
       Utf8(0x2028) + Utf8(0xFDD0) + Utf8(0xFFFC)},
      {"other characters of the EF block",
       Utf8(0xF000) + Utf8(0xF6FF) + Utf8(0xF800) + Utf8(0xFFFF), false,
       Utf8(0xF000) + Utf8(0xF6FF) + Utf8(0xF800) + Utf8(0xFFFF)},
      {"stand-ins", "a" + S("\r\0\xFF"s) + "\n", true, "a\r\0\xFF\r\n"s},
      {"invalid: lone EF", "\xEF", false, "\xEF"},
      {"invalid: stand-in cut short", "a\xEF\x9C", false, "a\xEF\x9C"},
      {"invalid: EF 9C and no continuation",
       "\xEF\x9C"
       "A",
       false,
       "\xEF\x9C"
       "A"},
      {"invalid: EF before a stand-in", "\xEF" + S("\x41"), false, "\xEF\x41"},
      {"invalid bytes", "\xFF\xFE\x80\xC0\x80\xED\xA0\x80", true,
       "\xFF\xFE\x80\xC0\x80\xED\xA0\x80"},
  };
  for (const Case& c : cases) EXPECT_EQ(Editor_To_File(c.text, c.crlf), c.bytes) << c.what;
}

TEST(File_Text, EveryStandInBecomesItsByte) {
  for (int b = 0; b < 256; ++b) {
    const std::string byte(1, static_cast<char>(b));
    EXPECT_EQ(Editor_To_File(Utf8(0xF700 + b), false), byte) << b;
    EXPECT_EQ(Editor_To_File("x" + Utf8(0xF700 + b) + "\n", true), "x" + byte + "\r\n") << b;
  }
}

TEST(File_Text, TypedValidTextPassesUnchanged) {
  // Random characters of every length class, the stand-in range left out.
  std::mt19937 rng(11);
  // The highest code point of one, two, three and four bytes. Choosing a bound first keeps short
  // characters frequent; a draw over the full range would seldom give any.
  const char32_t tops[] = {0x7F, 0x7FF, 0xFFFF, 0x10FFFF};
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    const int length = rng() % 20;
    for (int i = 0; i < length; ++i) {
      char32_t c = rng() % (tops[rng() % 4] + 1);
      if ((c >= 0xD800 && c <= 0xDFFF) || (c >= 0xF700 && c <= 0xF7FF) || c == '\n') c = 0xF6FF;
      text += Utf8(c);
    }
    // Checks the generator itself: the text must be valid before the comparison says anything
    // about typed text.
    ASSERT_TRUE(Decode(text).has_value());
    EXPECT_EQ(Editor_To_File(text, false), text) << Shown(text);
    EXPECT_EQ(Editor_To_File(text, true), text) << Shown(text);
  }
}

TEST(File_Text, RoundTripsEveryOneAndTwoByteFile) {
  // 256 files of one byte and 65536 of two, which takes in each pair of a CR, an LF or a lead byte
  // with whatever follows it.
  for (int a = 0; a < 256; ++a) {
    Expect_Sound(std::string(1, static_cast<char>(a)));
    for (int b = 0; b < 256; ++b) {
      const char bytes[] = {static_cast<char>(a), static_cast<char>(b)};
      // The length is given because the bytes may include NUL and the array has no closing zero.
      Expect_Sound(std::string_view(bytes, 2));
    }
  }
}

TEST(File_Text, RoundTripsRandomFiles) {
  // Pieces that meet at the edges of the rules: line ends, lead and continuation bytes, the
  // characters shown as stand-ins and their neighbours.
  const std::vector<std::string> pieces = {
      "\r",           "\n",          "\r\n",       "\0"s,        "a",          "\xEF",
      "\xE2",         "\xED",        "\xF0",       "\xF4",       "\x80",       "\x9C",
      "\xBF",         "\xC3",        "\xFF",       Utf8(0xF700), Utf8(0xF7FF), Utf8(0xF6FF),
      Utf8(0x2028),   Utf8(0x2029),  Utf8(0xFDD0), Utf8(0xFDD1), Utf8(0xFFFC), Utf8(0xFEFF),
      Utf8(0x10FFFF), Utf8(0x1F600), "й"};
  // A fixed seed gives the same files on each run, so a failure can be repeated.
  std::mt19937 rng(7);
  for (int round = 0; round < 5000; ++round) {
    std::string bytes;
    const int length = rng() % 16;
    for (int i = 0; i < length; ++i) {
      // About a third of the steps add a random byte, so that bytes outside the list also land
      // between the pieces.
      if (rng() % 3 == 0)
        bytes += static_cast<char>(rng() % 256);
      else
        bytes += pieces[rng() % pieces.size()];
    }
    // Half of them as CRLF files, so that mode meets the same pieces.
    if (round % 2) {
      std::string crlf;
      // A piece that is already "\r\n" becomes "\r\r\n", which still counts as a CRLF line end
      // with an extra CR before it.
      for (char c : bytes) crlf += c == '\n' ? "\r\n" : std::string(1, c);
      bytes = crlf;
    }
    Expect_Sound(bytes);
    // The checks inside do not stop this test, so without the break one fault could be reported
    // thousands of times.
    if (HasFailure()) break;
  }
}

// Random files of the pieces above, with command letters, comments and blanks among them.
std::string Random_Program_File(std::mt19937& rng) {
  // Several pieces are broken on purpose: E0 80 and F4 90 start no valid character, and ED A0 80
  // encodes a surrogate. Joined at random they also put lone lead bytes before command letters,
  // comments and line ends.
  const std::vector<std::string> pieces = {
      "\r",         "\n",         "\r\n",       "\0"s,          "g",           "Z2",
      ";",          " ",          "\t",         "\xEF",         "\xE0\x80",    "\xED\xA0\x80",
      "\xF4\x90",   "\x80",       "\xBF",       "\xC3",         "\xFF",        Utf8(0xF700),
      Utf8(0x2028), Utf8(0xFFFC), Utf8(0xFEFF), "\xEF\xBB\xBF", Utf8(0x1F600), "й"};
  std::string bytes;
  const int length = rng() % 24;
  for (int i = 0; i < length; ++i) bytes += pieces[rng() % pieces.size()];
  return bytes;
}

// The place of every command character as the editor shows the file: lines split at "\n" and
// columns counting the characters of the editor's text (which is valid UTF-8).
std::vector<kvelta::Source_Place> Editor_Places(const std::string& editor_text) {
  std::vector<kvelta::Source_Place> places;
  kvelta::Source_Place at{1, 1};
  bool comment = false;
  // Unsigned, because std::isalnum is undefined for a negative value other than EOF, which a plain
  // char above 0x7F may be.
  for (unsigned char c : editor_text) {
    if (c == '\n') {
      at = {at.line + 1, 1};
      // A comment ends with its line, so commands on the next line count again.
      comment = false;
      continue;
    }
    if ((c & 0xC0) == 0x80) continue;  // a continuation byte: the same character
    if (c == ';') comment = true;
    if (!comment && std::isalnum(c)) places.push_back(at);
    // Characters in comments and those that are no command still take a column; only the
    // continuation bytes skipped above do not.
    ++at.column;
  }
  return places;
}

// The tool maps a file's bytes and the window its editor's text: every program position gets the
// line and column the editor shows, both ways, and a column given back finds the position.
TEST(File_Text, SourcePlacesAreTheEditorsLinesAndColumns) {
  std::mt19937 rng(13);
  for (int round = 0; round < 5000; ++round) {
    const std::string bytes = Random_Program_File(rng);
    const vorlek::Editor_Text_Form form = File_To_Editor(bytes);
    const std::vector<kvelta::Source_Place> expected = Editor_Places(form.text);
    // The raw bytes and the editor's text go in under different kinds, yet must give the same
    // places: the first still holds the CRs and broken bytes that the second has already replaced.
    const kvelta::Source_Map file(bytes, ';', kvelta::Text_Kind::File_Bytes);
    const kvelta::Source_Map editor(form.text, ';', kvelta::Text_Kind::Editor_Text);
    ASSERT_EQ(file.Places(), expected) << Shown(bytes);
    ASSERT_EQ(editor.Places(), expected) << Shown(bytes);
    for (uint32_t p = 0; p < expected.size(); ++p) {
      ASSERT_EQ(file.Place_Of(p), expected[p]) << Shown(bytes);
      // The way back is asked with the place just confirmed, so position and place must match one
      // to one.
      ASSERT_EQ(file.Position_At(expected[p]), p) << Shown(bytes);
      ASSERT_EQ(editor.Position_At(expected[p]), p) << Shown(bytes);
    }
  }
}

// A file as the lines of its page and back, as kvelta's conversions read and write it.
TEST(File_Text, FileLinesComeBackAsTheFile) {
  const vorlek::File_Lines crlf = vorlek::File_To_Lines("g\r\n\xFF\r\n");
  // The last line is empty because the file ends with a line break; dropping it would lose that
  // break on the way back.
  EXPECT_EQ(crlf.lines, (std::vector<std::string>{"g", Utf8(0xF7FF), ""}));
  EXPECT_TRUE(crlf.crlf);
  // An empty file is one empty line, not an empty list.
  EXPECT_EQ(vorlek::File_To_Lines("").lines, std::vector<std::string>{""});
  EXPECT_EQ(vorlek::File_To_Lines("a\rb").lines,
            std::vector<std::string>{"a" + Utf8(0xF70D) + "b"});
  std::mt19937 rng(17);
  for (int round = 0; round < 5000; ++round) {
    const std::string bytes = Random_Program_File(rng);
    const vorlek::File_Lines lines = vorlek::File_To_Lines(bytes);
    // Joining the lines needs the flag from the same file, as the lines themselves no longer show
    // whether a "\r" stood before each break.
    ASSERT_EQ(vorlek::Lines_To_File(lines.lines, lines.crlf), bytes) << Shown(bytes);
  }
}

}  // namespace
