// The character Toggle Breakpoint picks on a line of program text, without Qt.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace vorlek {

// The byte of the first character at or after `from` on one line of program text (UTF-8, without
// its line break) that Run's filter keeps, if the line has one there. comment: the comment
// character, or -1 for none.
std::optional<size_t> Command_At_Or_After(std::string_view line, size_t from, int comment);

}  // namespace vorlek
