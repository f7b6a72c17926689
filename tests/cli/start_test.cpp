// The workbench started where there is no display: one line that says so and where to turn,
// exit status 2, no abort.
#include <gtest/gtest.h>

#include "kvelta_process.h"

using namespace kvelta_test;

TEST(Vorlek_Start, WithoutADisplaySaysSoInOneLine) {
  const struct {
    const char* name;
    std::vector<std::string> unset;
    std::vector<std::string> args;
  } cases[] = {
      {"no display at all", {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}, {}},
      // A display named but not there: Qt's own start fails, and is turned into the same line.
      {"unreachable display", {"WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}, {"-platform", "xcb"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.args.size() == 2) setenv("DISPLAY", ":99999", 1);
    const Process_Result r = Run_Binary(VORLEK_BIN, c.args, "", {}, c.unset);
    EXPECT_EQ(r.exit_code, 2);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find("vorlek: needs a graphical display"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("kvelta run"), std::string::npos) << r.err;
  }
  unsetenv("DISPLAY");
}

TEST(Vorlek_Start, MoreThanOneFileIsRefusedNotIgnored) {
  // Refused before a window opens, so no display is needed beyond Qt's offscreen one.
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const Process_Result r = Run_Binary(VORLEK_BIN, {"one.kv", "two.kv"}, "", {}, {});
  unsetenv("QT_QPA_PLATFORM");
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.signal, 0);
  EXPECT_NE(r.err.find("vorlek: opens one FILE at a time (2 given)"), std::string::npos) << r.err;
}
