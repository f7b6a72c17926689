#include "window_model/file_text.h"

#include <cstddef>

#include "program_text/code_id.h"

namespace vorlek {

namespace {

using Byte = unsigned char;

void Append_Stand_In(std::string& out, Byte b) {
  const char c[3] = {'\xEF', static_cast<char>(0x9C | (b >> 6)),
                     static_cast<char>(0x80 | (b & 0x3F))};
  out.append(c, 3);  // U+F700 + b: EF 9C..9F 80..BF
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
    const kvelta::Shown_Char c = kvelta::File_Char_At(bytes, i);
    if (c.stand_in)
      Append_Stand_In(out, p[i]);
    else
      out.append(bytes.data() + i, c.bytes);
    i += c.bytes;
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

std::vector<std::string> Editor_Text_Lines(std::string_view text) {
  std::vector<std::string> lines;
  for (;;) {
    const size_t eol = text.find('\n');
    lines.emplace_back(text.substr(0, eol));
    if (eol == std::string_view::npos) return lines;
    text.remove_prefix(eol + 1);
  }
}

File_Lines File_To_Lines(std::string_view bytes) {
  Editor_Text_Form form = File_To_Editor(bytes);
  return {Editor_Text_Lines(form.text), form.crlf};
}

std::string Lines_To_File(const std::vector<std::string>& lines, bool crlf) {
  return Editor_To_File(kvelta::Join_Lines(lines), crlf);
}

}  // namespace vorlek
