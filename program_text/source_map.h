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

// Lines and columns count from 1. A column counts characters as the text's UTF-8 reads: a tab is
// one character, and a byte that starts no character counts as one.
struct Source_Place {
  uint32_t line = 0;
  uint32_t column = 0;
  bool operator==(const Source_Place&) const = default;
};

class Source_Map {
 public:
  Source_Map() = default;
  // comment: the comment character, or -1 for none, as for the filter.
  Source_Map(std::string_view text, int comment);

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
  std::string text_;
  std::vector<uint32_t> bytes_;        // per position
  std::vector<uint32_t> line_starts_;  // byte of each line's start
};

}  // namespace kvelta
