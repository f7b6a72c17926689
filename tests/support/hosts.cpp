/*
 * Writes host events as one line in their order, separated by spaces: a paint, then a pause with
 * ms 5, gives "paint pause(5)".
 */
#include "tests/support/hosts.h"

namespace kvelta::test {

std::string Describe(const std::vector<Host_Event>& events) {
  std::string out;
  for (const Host_Event& e : events) {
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

}  // namespace kvelta::test
