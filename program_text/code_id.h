// Conversion between the Code form (one character per command) and the Code Id form (every
// command character outside comments written as its identifier), line by line, byte by byte.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "machine/command_table.h"

namespace kvelta {

// Identifier characters: "0".."9", "A".."Z" and "_".
constexpr bool Is_Id_Char(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || c == '_';
}

// A source is empty when it has no line, or exactly one line and that line is empty.
bool Is_Empty_Source(const std::vector<std::string>& lines);

// Code -> Code Id: one result line per source line.
std::vector<std::string> Code_To_Code_Id(const std::vector<std::string>& lines,
                                         const Command_Table& table = Standard_Table());

// Code Id -> Code. Identifier characters form one stream across the whole text; as soon as the
// pending characters are no longer the beginning of any identifier, the first of them is written
// out unchanged and the rest are read again. Whatever is pending at the end goes back, whole, to
// the line and the place in that line's result where the pending characters began, before
// whatever was written there after them (other bytes, a comment), so it never ends up in another
// line's comment. When some pending characters were written out and the rest stayed pending, the
// rest begins right after what was written: the identifier characters keep their order.
std::vector<std::string> Code_Id_To_Code(const std::vector<std::string>& lines,
                                         const Command_Table& table = Standard_Table());

// Splits a text into lines at "\n": a final "\n" adds no empty line, a "\r" ending a line is
// removed, an empty text has no lines. Join_Lines puts "\n" between lines, none after the last
// (a file writer adds the final "\n" so that a last empty line survives Split_Lines).
std::vector<std::string> Split_Lines(std::string_view text);
std::string Join_Lines(const std::vector<std::string>& lines);

}  // namespace kvelta
