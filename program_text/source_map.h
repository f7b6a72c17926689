// Where each program position came from in the program text: the byte, and its line and column.
// Built from the text by the same rules as Run's filter, when a trace, a breakpoint or the
// debugger asks, so Run's preparation pays nothing for it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kvelta {

// Lines and columns count from 1. A column counts the characters of the line as the workbench's
// editor shows them (program_text/shown_chars.h): a tab is one, a letter of another alphabet is
// one, and a byte the editor shows as a stand-in is one.
struct Source_Place {
  uint32_t line = 0;
  uint32_t column = 0;
  bool operator==(const Source_Place&) const = default;
};

// What a map's text is: the editor's own text (UTF-8 as the window's editor gives it, stand-ins
// included), or the bytes of a program file, whose columns count the characters the editor shows
// for them. Both give the same places for a file and for the editor's text of that file.
enum class Text_Kind { Editor_Text, File_Bytes };

class Source_Map {
 public:
  Source_Map() = default;
  // comment: the comment character, or -1 for none, as for the filter.
  Source_Map(std::string_view text, int comment, Text_Kind kind = Text_Kind::Editor_Text);

  size_t Size() const { return bytes_.size(); }  // the program's length
  size_t Byte_Of(uint32_t position) const { return bytes_[position]; }
  Source_Place Place_Of(uint32_t position) const;
  // Place_Of of every position, in one pass over the text (Place_Of rescans the line).
  std::vector<Source_Place> Places() const;
  // The position whose character stands at `place`, if one does.
  std::optional<uint32_t> Position_At(Source_Place place) const;
  // The first position whose byte is at or after `byte`; Size() when none is.
  uint32_t Position_At_Or_After(size_t byte) const;

 private:
  // The bytes of the character that starts at `at`: one column.
  size_t Column_Bytes(size_t at) const;

  std::string text_;
  Text_Kind kind_ = Text_Kind::Editor_Text;
  std::vector<uint32_t> bytes_;        // per position
  std::vector<uint32_t> line_starts_;  // byte of each line's start
};

}  // namespace kvelta
