/*
 * Scans a program text once, noting the offset of each byte outside comments that Is_Alnum
 * accepts, and the offset where each line starts. Both lists ascend, so lookups are binary
 * searches. Place to position and position to place step through a line with the same width
 * function, so columns agree both ways.
 */
#include "program_text/source_map.h"

#include <algorithm>

#include "machine/characters.h"
#include "program_text/shown_chars.h"

namespace kvelta {

size_t Source_Map::Column_Bytes(size_t at) const {
  if (static_cast<uint8_t>(text_[at]) < 0x80) return 1;  // most of a program, in both kinds
  return kind_ == Text_Kind::File_Bytes ? File_Char_At(text_, at).bytes
                                        : Editor_Char_Bytes_At(text_, at);
}

Source_Map::Source_Map(std::string_view text, int comment, Text_Kind kind)
    : text_(text), kind_(kind) {
  line_starts_.push_back(0);
  bool in_comment = false;
  for (size_t i = 0; i < text_.size(); ++i) {
    const auto c = static_cast<uint8_t>(text_[i]);
    // Tested before the comment state, so a newline also closes a comment and its line is still
    // counted.
    if (c == '\n') {
      line_starts_.push_back(static_cast<uint32_t>(i + 1));
      in_comment = false;
    } else if (in_comment) {
      continue;
    } else if (comment >= 0 && c == comment) {
      in_comment = true;
    } else if (Is_Alnum(c)) {
      bytes_.push_back(static_cast<uint32_t>(i));
    }
  }
}

Source_Place Source_Map::Place_Of(uint32_t position) const {
  const size_t byte = bytes_[position];
  const auto line = std::upper_bound(line_starts_.begin(), line_starts_.end(), byte) - 1;
  uint32_t column = 1;
  for (size_t at = *line; at < byte; at += Column_Bytes(at)) ++column;
  return {static_cast<uint32_t>(line - line_starts_.begin() + 1), column};
}

std::vector<Source_Place> Source_Map::Places() const {
  std::vector<Source_Place> places(bytes_.size());
  Source_Place place{1, 1};
  // Carried from one position to the next, so no byte is passed twice.
  size_t at = 0;
  // A command byte is ASCII, so no character counted here runs past the next one.
  for (uint32_t p = 0; p < places.size(); ++p) {
    for (const size_t byte = bytes_[p]; at < byte;) {
      if (text_[at] == '\n') {
        ++place.line;
        place.column = 1;
        ++at;
      } else {
        ++place.column;
        at += Column_Bytes(at);
      }
    }
    places[p] = place;
  }
  return places;
}

std::optional<uint32_t> Source_Map::Position_At(Source_Place place) const {
  if (place.line == 0 || place.line > line_starts_.size() || place.column == 0) return {};
  const size_t end = place.line < line_starts_.size() ? line_starts_[place.line] : text_.size();
  size_t at = line_starts_[place.line - 1];
  for (uint32_t column = 1; column < place.column && at < end; ++column) at += Column_Bytes(at);
  if (at >= end) return {};
  const uint32_t p = Position_At_Or_After(at);
  // The search may land on a later command: in "a b", column 2 is byte 1 but the search finds byte
  // 2.
  if (p == bytes_.size() || bytes_[p] != at) return {};
  return p;
}

uint32_t Source_Map::Position_At_Or_After(size_t byte) const {
  return static_cast<uint32_t>(std::lower_bound(bytes_.begin(), bytes_.end(), byte) -
                               bytes_.begin());
}

}  // namespace kvelta
