// The undo log against a double-ended queue doing the same: appends, drops from the back and the
// front across chunk boundaries, clears, and the walk from the latest entry back.
#include <gtest/gtest.h>

#include <deque>
#include <random>

#include "machine/write_log.h"

namespace kvelta::test {
namespace {

bool Same(const Log_Entry& a, const Log_Entry& b) {
  return a.cell == b.cell && a.old == b.old && a.position == b.position && a.since == b.since;
}

void Expect_Equal(const Write_Log& log, const std::deque<Log_Entry>& model) {
  ASSERT_EQ(log.size(), model.size());
  ASSERT_EQ(log.empty(), model.empty());
  if (model.empty()) return;
  EXPECT_TRUE(Same(log.back(), model.back()));
  // Spot checks by index, and the whole walk from the latest back.
  for (size_t i : {size_t(0), model.size() / 2, model.size() - 1})
    EXPECT_TRUE(Same(log[i], model[i])) << "entry " << i;
  size_t expected = model.size();
  bool in_order = true;
  log.For_Each_Latest_First([&](const Log_Entry& e, size_t i) {
    --expected;
    in_order = in_order && i == expected && Same(e, model[i]);
    return true;
  });
  EXPECT_EQ(expected, 0u);
  EXPECT_TRUE(in_order);
}

TEST(Write_Log, BehavesAsADequeAcrossChunks) {
  std::mt19937 rng(77);
  Write_Log log;
  std::deque<Log_Entry> model;
  uint32_t n = 0;
  const size_t chunk = Write_Log::Chunk;
  for (int round = 0; round < 60 && !HasFailure(); ++round) {
    const int what = static_cast<int>(rng() % 10);
    if (what < 5) {  // append up to two chunks' worth
      const size_t count = rng() % (2 * chunk + 3);
      for (size_t k = 0; k < count; ++k, ++n) {
        const Log_Entry e{n, n * 7u, n % 1000, 1 + n % 65536};
        log.push_back(e);
        model.push_back(e);
      }
    } else if (what < 7) {  // drop from the back, sometimes across a chunk's start
      size_t count = std::min(model.size(), rng() % 3 ? size_t(rng() % 50) : chunk + 1);
      while (count--) {
        log.pop_back();
        model.pop_back();
      }
    } else if (what < 9) {  // drop from the front
      const size_t count = std::min(model.size(), size_t(rng() % (chunk + chunk / 2)));
      log.drop_front(count);
      model.erase(model.begin(), model.begin() + static_cast<ptrdiff_t>(count));
    } else {
      log.clear();
      model.clear();
    }
    Expect_Equal(log, model);
  }
  // Down to nothing one entry at a time, then used again.
  while (!model.empty()) {
    log.pop_back();
    model.pop_back();
  }
  Expect_Equal(log, model);
  log.push_back({1, 2, 3, 4});
  model.push_back({1, 2, 3, 4});
  Expect_Equal(log, model);
  log.drop_front(5);
  EXPECT_TRUE(log.empty());
}

// The walk stops where the caller says.
TEST(Write_Log, WalkStopsWhenAsked) {
  Write_Log log;
  for (uint32_t i = 0; i < 10; ++i) log.push_back({i, 0, 0, 1});
  std::vector<uint32_t> seen;
  log.For_Each_Latest_First([&](const Log_Entry& e, size_t) {
    seen.push_back(e.cell);
    return seen.size() < 3;
  });
  EXPECT_EQ(seen, (std::vector<uint32_t>{9, 8, 7}));
}

}  // namespace
}  // namespace kvelta::test
