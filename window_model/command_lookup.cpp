/*
 * Scans one line byte by byte for the next letter or digit in front of any comment.
 */
#include "window_model/command_lookup.h"

#include <algorithm>

#include "machine/characters.h"

namespace vorlek {

std::optional<size_t> Command_At_Or_After(std::string_view line, size_t from, int comment) {
  size_t end = line.size();
  // Without a comment find gives npos, so min keeps the line's end.
  if (comment >= 0) end = std::min(end, line.find(static_cast<char>(comment)));
  for (size_t i = from; i < end; ++i)
    if (kvelta::Is_Alnum(static_cast<uint8_t>(line[i]))) return i;
  return {};
}

}  // namespace vorlek
