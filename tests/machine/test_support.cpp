/*
 * Renders recorded host events as one line of text and builds command tables with replaced
 * symbols.
 */
#include "test_support.h"

namespace kvelta::test {

std::string Describe(const std::vector<Host_Event>& events) {
  std::string out;
  for (const Host_Event& e : events) {
    // Space only between events: a paint, then a pause of 5, gives "paint pause(5)".
    if (!out.empty()) out += ' ';
    switch (e.kind) {
      case Host_Event::Paint:
        out += "paint";
        break;
      case Host_Event::Clear:
        out += "clear";
        break;
      case Host_Event::Pause:
        out += "pause(" + std::to_string(e.ms) + ")";
        break;
    }
  }
  return out;
}

Command_Table Table_With(
    std::initializer_list<std::pair<std::string_view, std::string_view>> changes) {
  Command_Table t = Standard_Table();
  // Every entry with the identifier changes, not just the first; an unknown identifier changes
  // nothing.
  for (const auto& [id, symbol] : changes)
    for (uint32_t i = 0; i < t.Symbol_Count; ++i)
      if (t.Symbols[i].Id == id) t.Symbols[i].Symbol = symbol;
  return t;
}

}  // namespace kvelta::test
