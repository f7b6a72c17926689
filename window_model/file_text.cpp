#include "window_model/file_text.h"

#include <cstddef>

namespace vorlek {

namespace {

using Byte = unsigned char;

void Append_Stand_In(std::string& out, Byte b) {
  const char c[3] = {'\xEF', static_cast<char>(0x9C | (b >> 6)),
                     static_cast<char>(0x80 | (b & 0x3F))};
  out.append(c, 3);  // U+F700 + b: EF 9C..9F 80..BF
}

// The length of the well-formed UTF-8 character at p (shortest form, no surrogate, at most
// U+10FFFF), 0 when the bytes there are not one.
size_t Character_Length(const Byte* p, size_t left) {
  const Byte b = p[0];
  if (b < 0x80) return 1;
  size_t length;
  Byte low = 0x80, high = 0xBF;  // the range of the second byte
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

// Valid characters the editor would not keep as they are: the line and paragraph separators
// (read back as line breaks), the frame marks and the object replacement character of Qt's text
// document, and the stand-ins' own range.
bool Shown_As_Stand_Ins(const Byte* p, size_t length) {
  if (length != 3) return false;
  const char32_t c = (char32_t(p[0] & 0x0F) << 12) | (char32_t(p[1] & 0x3F) << 6) | (p[2] & 0x3F);
  return c == 0x2028 || c == 0x2029 || c == 0xFDD0 || c == 0xFDD1 || c == 0xFFFC ||
         (c >= Stand_In_First && c <= Stand_In_First + 0xFF);
}

// At least one "\n", and a "\r" before each.
bool Every_Line_Ends_With_Crlf(std::string_view bytes) {
  size_t lf = bytes.find('\n');
  if (lf == std::string_view::npos) return false;
  for (; lf != std::string_view::npos; lf = bytes.find('\n', lf + 1))
    if (lf == 0 || bytes[lf - 1] != '\r') return false;
  return true;
}

}  // namespace

Editor_Text_Form File_To_Editor(std::string_view bytes) {
  Editor_Text_Form form;
  form.crlf = Every_Line_Ends_With_Crlf(bytes);
  std::string& out = form.text;
  out.reserve(bytes.size());
  const Byte* p = reinterpret_cast<const Byte*>(bytes.data());
  const size_t n = bytes.size();
  size_t i = 0;
  // QString::fromUtf8 drops a byte order mark at the start, so that one is shown byte by byte.
  if (bytes.starts_with("\xEF\xBB\xBF"))
    for (; i < 3; ++i) Append_Stand_In(out, p[i]);
  while (i < n) {
    // Most of a program is ASCII shown as it is: one append per run.
    size_t end = i;
    while (end < n && p[end] < 0x80 && p[end] != 0 && p[end] != '\r') ++end;
    out.append(bytes.data() + i, end - i);
    i = end;
    if (i == n) break;
    if (p[i] == '\r' && form.crlf && i + 1 < n && p[i + 1] == '\n') {
      ++i;  // the line end's CR comes back with the "\n"
      continue;
    }
    const size_t length = p[i] == 0 || p[i] == '\r' ? 0 : Character_Length(p + i, n - i);
    if (length == 0) {
      Append_Stand_In(out, p[i]);  // the next byte starts afresh
      ++i;
    } else if (Shown_As_Stand_Ins(p + i, length)) {
      for (size_t k = 0; k < length; ++k) Append_Stand_In(out, p[i + k]);
      i += length;
    } else {
      out.append(bytes.data() + i, length);
      i += length;
    }
  }
  return form;
}

std::string Editor_To_File(std::string_view text, bool crlf) {
  std::string out;
  out.reserve(text.size());
  const Byte* p = reinterpret_cast<const Byte*>(text.data());
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    size_t end = i;
    while (end < n && p[end] != '\n' && p[end] != 0xEF) ++end;
    out.append(text.data() + i, end - i);
    i = end;
    if (i == n) break;
    if (p[i] == '\n') {
      if (crlf) out += '\r';
      out += '\n';
      ++i;
    } else if (i + 2 < n && p[i + 1] >= 0x9C && p[i + 1] <= 0x9F && p[i + 2] >= 0x80 &&
               p[i + 2] <= 0xBF) {
      // EF 9C..9F 80..BF is U+F700..U+F7FF: the byte it stands for.
      out += static_cast<char>(((p[i + 1] & 0x03) << 6) | (p[i + 2] & 0x3F));
      i += 3;
    } else {
      out += static_cast<char>(p[i]);  // another character of the EF block, or a stray EF
      ++i;
    }
  }
  return out;
}

}  // namespace vorlek
