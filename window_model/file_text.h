// A program file's bytes as an editor's text and back, exactly. The editor holds Unicode text, so
// bytes it cannot hold as they are (invalid UTF-8, NUL, a carriage return that does not end a
// line, characters the editor takes for line or frame breaks, a byte order mark at the start,
// which Qt's UTF-8 decoding drops) are shown as stand-in characters of a private-use range and
// written back as the bytes they stand for. A file whose every line ends with CRLF is shown with
// plain line ends and written back with CRLF.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "program_text/shown_chars.h"

namespace vorlek {

// One byte b that the editor cannot hold is shown as the character U+F700 + b. A file's own
// (valid UTF-8) characters of that range are shown byte by byte the same way, so a stand-in never
// means two things. Which bytes these are is kvelta::File_Char_At's rule, which the columns of a
// program's places count too.
constexpr char32_t Stand_In_First = kvelta::Stand_In_First;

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

// The lines of an editor's text: every "\n" separates two lines, so an empty text is one empty
// line and a text that ends with "\n" ends with an empty line, as the editor shows them.
std::vector<std::string> Editor_Text_Lines(std::string_view text);

// A file's bytes as the lines of the page that shows it (File_To_Editor, then its lines), and
// lines, such as a conversion's result, as the bytes that saving that page writes (joined by
// "\n", then Editor_To_File). Every byte of a file comes back this way: line ends, a missing
// final newline, a lone carriage return, invalid UTF-8.
struct File_Lines {
  std::vector<std::string> lines;
  bool crlf = false;
};
File_Lines File_To_Lines(std::string_view bytes);
std::string Lines_To_File(const std::vector<std::string>& lines, bool crlf);

}  // namespace vorlek
