// The characters of a program text as the workbench's editor shows them, which is what a column
// counts everywhere: in a trace, in a breakpoint's LINE:COL and on the window's status line.
//
// The editor holds Unicode text, so a file's bytes that it cannot hold as they are become stand-in
// characters, one per byte: invalid UTF-8 (overlong forms, surrogates, code points above
// U+10FFFF, stray or missing continuation bytes), NUL, a carriage return, a byte order mark at the
// start of the file (Qt's UTF-8 decoding would drop it), and the valid characters the editor would
// not keep as they are (see Shown_As_Stand_Ins).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kvelta {

// The length of the well-formed UTF-8 character at p (shortest form, no surrogate, at most
// U+10FFFF), 0 when the bytes there are not one. left > 0.
inline size_t Utf8_Length(const unsigned char* p, size_t left) {
  const unsigned char b = p[0];
  if (b < 0x80) return 1;
  size_t length;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (b >= 0xC2 && b <= 0xDF) {
    length = 2;
  } else if (b >= 0xE0 && b <= 0xEF) {
    length = 3;
    if (b == 0xE0) low = 0xA0;   // overlong below U+0800
    if (b == 0xED) high = 0x9F;  // surrogates
  } else if (b >= 0xF0 && b <= 0xF4) {
    length = 4;
    if (b == 0xF0) low = 0x90;   // overlong below U+10000
    if (b == 0xF4) high = 0x8F;  // above U+10FFFF
  } else {
    return 0;  // a continuation byte, C0/C1 (overlong) or F5..FF
  }
  if (left < length || p[1] < low || p[1] > high) return 0;
  for (size_t i = 2; i < length; ++i)
    if (p[i] < 0x80 || p[i] > 0xBF) return 0;
  return length;
}

// One byte b that the editor cannot hold is shown as the character U+F700 + b.
constexpr char32_t Stand_In_First = 0xF700;

// Valid three-byte characters the editor would not keep as they are: the line and paragraph
// separators (read back as line breaks), the frame marks and the object replacement character of
// Qt's text document, and the stand-ins' own range, so that a stand-in never means two things.
inline bool Shown_As_Stand_Ins(const unsigned char* p) {
  const char32_t c = (char32_t(p[0] & 0x0F) << 12) | (char32_t(p[1] & 0x3F) << 6) | (p[2] & 0x3F);
  return c == 0x2028 || c == 0x2029 || c == 0xFDD0 || c == 0xFDD1 || c == 0xFFFC ||
         (c >= Stand_In_First && c <= Stand_In_First + 0xFF);
}

// One character of a file as the editor shows it.
struct Shown_Char {
  uint32_t bytes = 1;     // the bytes it takes, 1 for a stand-in
  bool stand_in = false;  // the byte shown as the stand-in U+F700 + byte
};

// The character the editor shows for a file's bytes from `at` on (at < file.size()). A
// character shown byte by byte is one stand-in here, and its next bytes, continuation bytes, are
// one each.
inline Shown_Char File_Char_At(std::string_view file, size_t at) {
  const auto* p = reinterpret_cast<const unsigned char*>(file.data()) + at;
  if (p[0] < 0x80) return {1, p[0] == 0 || p[0] == '\r'};
  if (at == 0 && file.starts_with("\xEF\xBB\xBF")) return {1, true};
  const size_t length = Utf8_Length(p, file.size() - at);
  if (length == 0 || (length == 3 && Shown_As_Stand_Ins(p))) return {1, true};
  return {static_cast<uint32_t>(length), false};
}

// The bytes of the character at `at` of the editor's own text (UTF-8 as the editor gives it,
// stand-ins included, where every character is one): a byte that starts no character, which the
// editor never gives, counts as one.
inline size_t Editor_Char_Bytes_At(std::string_view text, size_t at) {
  const size_t length =
      Utf8_Length(reinterpret_cast<const unsigned char*>(text.data()) + at, text.size() - at);
  return length == 0 ? 1 : length;
}

}  // namespace kvelta
