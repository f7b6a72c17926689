// The character Toggle Breakpoint picks on a line.
#include "window_model/command_lookup.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

TEST(Command_Lookup, CommandAtOrAfter) {
  struct Case {
    std::string line;
    size_t from;
    std::optional<size_t> byte;
  } cases[] = {
      {"Z2 gg", 0, 0u},  {"Z2 gg", 2, 3u},  {"Z2 gg", 5, {}},      {"  ; g", 0, {}},
      {"ab ;cd", 2, {}}, {"ab ;cd", 5, {}}, {"\xD0\x96 x", 0, 3u},  // Cyrillic is no command
      {"\t_-x", 0, 3u},  {"", 0, {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(vorlek::Command_At_Or_After(c.line, c.from, ';'), c.byte) << c.line << " " << c.from;
  // Without a comment character, ";" is skipped like any other non-command.
  EXPECT_EQ(vorlek::Command_At_Or_After("a;b", 1, -1), 2u);
}

}  // namespace
