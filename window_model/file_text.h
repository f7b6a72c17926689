// A program file's bytes as an editor's text and back, exactly. The editor holds Unicode text, so
// bytes it cannot hold as they are (invalid UTF-8, NUL, a carriage return that does not end a
// line, characters the editor takes for line or frame breaks, a byte order mark at the start,
// which Qt's UTF-8 decoding drops) are shown as stand-in characters of a private-use range and
// written back as the bytes they stand for. A file whose every line ends with CRLF is shown with
// plain line ends and written back with CRLF.
#pragma once

#include <string>
#include <string_view>

namespace vorlek {

// One byte b that the editor cannot hold is shown as the character U+F700 + b. A file's own
// (valid UTF-8) characters of that range are shown byte by byte the same way, so a stand-in never
// means two things.
constexpr char32_t Stand_In_First = 0xF700;

struct Editor_Text_Form {
  std::string text;   // UTF-8, lines separated by "\n", stand-ins as above
  bool crlf = false;  // every line break of the file was "\r\n" (and there was at least one)
};

// The file's bytes as the editor shows them.
Editor_Text_Form File_To_Editor(std::string_view bytes);

// The editor's text (UTF-8, as File_To_Editor gives it or as the user typed it) as the file's
// bytes: stand-ins become their bytes, and with crlf every "\n" becomes "\r\n". Everything else
// is copied as it is, invalid UTF-8 too (the editor never gives any): no text is refused.
std::string Editor_To_File(std::string_view text, bool crlf);

}  // namespace vorlek
