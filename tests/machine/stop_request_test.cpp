// The stop request: one flag for the step loop, the reasons behind it for whoever owns the run.
#include "machine/stop_request.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace kvelta {
namespace {

TEST(Stop_Request, TheFlagStandsWhileAnyReasonDoes) {
  Stop_Request s;
  EXPECT_FALSE(s.Raised());
  EXPECT_EQ(s.Flag().load(), 0u);
  s.Raise(Stop_Reason::Picture);
  s.Raise(Stop_Reason::Pause | Stop_Reason::Stop);
  EXPECT_TRUE(s.Raised());
  EXPECT_NE(s.Flag().load(), 0u);
  EXPECT_EQ(s.Pending(), Stop_Reason::Picture | Stop_Reason::Pause | Stop_Reason::Stop);

  // Taking some leaves the others; a reason that ends the run stays until Clear.
  EXPECT_EQ(s.Take(Stop_Reason::Picture | Stop_Reason::Breakpoints),
            Stop_Reasons(Stop_Reason::Picture));
  EXPECT_EQ(s.Pending(), Stop_Reason::Pause | Stop_Reason::Stop);
  EXPECT_EQ(s.Take(), Stop_Reason::Pause | Stop_Reason::Stop);
  EXPECT_EQ(s.Pending(), Stop_Reasons(Stop_Reason::Stop));
  EXPECT_TRUE(s.Raised());
  EXPECT_EQ(s.Take(), Stop_Reasons(Stop_Reason::Stop));
  EXPECT_TRUE(s.Raised());
  s.Clear();
  EXPECT_FALSE(s.Raised());
  EXPECT_TRUE(s.Take().Empty());
}

TEST(Stop_Request, OnlyTheReasonsThatEndTheRunStayWhenTaken) {
  const struct {
    Stop_Reason why;
    bool ends;
  } cases[] = {
      {Stop_Reason::Stop, true},      {Stop_Reason::Pause, false},
      {Stop_Reason::Run_To, false},   {Stop_Reason::Breakpoints, false},
      {Stop_Reason::Picture, false},  {Stop_Reason::Cycle_Without_End, true},
      {Stop_Reason::Interrupt, true}, {Stop_Reason::Output_Failed, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<uint32_t>(c.why));
    Stop_Request s;
    s.Raise(c.why);
    EXPECT_EQ(s.Take(), Stop_Reasons(c.why));
    EXPECT_EQ(s.Raised(), c.ends);
    EXPECT_EQ(Run_Ending.Has(c.why), c.ends);
  }
}

TEST(Stop_Request, WithdrawTakesBackAReasonNotYetTaken) {
  Stop_Request s;
  s.Raise(Stop_Reason::Run_To);
  s.Withdraw(Stop_Reason::Run_To);
  EXPECT_FALSE(s.Raised());
  s.Raise(Stop_Reason::Run_To | Stop_Reason::Picture);
  s.Withdraw(Stop_Reason::Run_To | Stop_Reason::Pause);
  EXPECT_EQ(s.Pending(), Stop_Reasons(Stop_Reason::Picture));
}

// Threads raise reasons while the owner takes them: every raise of a reason that does not end
// the run is taken exactly once, never lost and never twice.
TEST(Stop_Request, ReasonsRaisedWhileTheyAreTakenAreNeverLost) {
  constexpr Stop_Reason kinds[] = {Stop_Reason::Pause, Stop_Reason::Run_To,
                                   Stop_Reason::Breakpoints, Stop_Reason::Picture};
  constexpr int Rounds = 20000;
  Stop_Request s;
  // A raiser raises its reason again only once the owner has taken it, so a lost raise would hold
  // it for ever: the deadline ends the test then.
  std::array<std::atomic<int>, 4> raised{}, taken{};
  std::atomic<bool> give_up{false};
  std::vector<std::thread> raisers;
  for (int k = 0; k < 4; ++k)
    raisers.emplace_back([&, k] {
      for (int i = 0; i < Rounds && !give_up.load(); ++i) {
        raised[k].store(i + 1);
        s.Raise(kinds[k]);
        while (taken[k].load() == i && !give_up.load()) std::this_thread::yield();
      }
    });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  std::array<int, 4> seen{};
  bool twice = false, empty = false;
  while (seen[0] < Rounds || seen[1] < Rounds || seen[2] < Rounds || seen[3] < Rounds) {
    if (std::chrono::steady_clock::now() > deadline) {
      give_up.store(true);
      break;
    }
    if (!s.Raised()) {
      std::this_thread::yield();
      continue;
    }
    const Stop_Reasons why = s.Take();
    empty |= why.Empty();  // only this thread takes, so a raised flag has a reason
    for (int k = 0; k < 4; ++k) {
      if (!why.Has(kinds[k])) continue;
      twice |= seen[k] + 1 > raised[k].load();
      taken[k].store(++seen[k]);
    }
  }
  for (std::thread& t : raisers) t.join();
  EXPECT_FALSE(give_up.load()) << "a raise was lost";
  EXPECT_FALSE(twice) << "a raise was taken twice";
  EXPECT_FALSE(empty) << "the flag stood without a reason";
  EXPECT_FALSE(s.Raised());
  for (int k = 0; k < 4; ++k) EXPECT_EQ(seen[k], Rounds);
}

}  // namespace
}  // namespace kvelta
