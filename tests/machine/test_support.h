// Shared pieces of the machine tests: a helper that runs program text the way Run does, a suite
// of cases sharing one machine, and tables with changed characters.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string_view>

#include "machine/command_table.h"
#include "machine/dispatch.h"
#include "machine/machine.h"
#include "machine/step_loop.h"
#include "program_text/run_prep.h"
#include "tests/support/hosts.h"
#include "tests/support/zones.h"

namespace kvelta::test {

struct Run_Setup {
  int32_t mouse_x = 0;
  int32_t mouse_y = 0;
  uint64_t max_steps = 1'000'000;
};

// Run's filter and load, then the step loop (no end-of-run paint).
inline Run_Result Run_Text(Machine& m, std::string_view text, Host& host, const Run_Setup& s = {},
                           const Command_Table& table = Standard_Table(),
                           const Dispatch& d = Standard_Dispatch()) {
  Filter_And_Load(m, text, Comment_Char(table));
  m.MouseX = s.mouse_x;
  m.MouseY = s.mouse_y;
  Stop_Request stop;
  return Run_Steps(m, d, stop, host, s.max_steps);
}

// A parameterised suite whose cases share one machine; every case resets it as Run does.
template <typename Case>
class Machine_Cases : public ::testing::TestWithParam<Case> {
 protected:
  static void SetUpTestSuite() { m_ = new Machine; }
  static void TearDownTestSuite() {
    delete m_;
    m_ = nullptr;
  }
  static inline Machine* m_ = nullptr;
};

// The standard table with the characters of some identifiers replaced.
inline Command_Table Table_With(
    std::initializer_list<std::pair<std::string_view, std::string_view>> changes) {
  Command_Table t = Standard_Table();
  for (const auto& [id, symbol] : changes)
    for (uint32_t i = 0; i < t.Symbol_Count; ++i)
      if (t.Symbols[i].Id == id) t.Symbols[i].Symbol = symbol;
  return t;
}

}  // namespace kvelta::test
