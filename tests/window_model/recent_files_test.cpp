// The Open Recent list: newest first, each path once, at most ten; entries whose files are gone
// are dropped and reported.
#include "window_model/recent_files.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using List = std::vector<std::string>;
using vorlek::Recent_Existing;
using vorlek::Recent_With;

// "f0" .. "f<n-1>".
List Files(int n) {
  List list;
  for (int i = 0; i < n; ++i) list.push_back("f" + std::to_string(i));
  return list;
}

TEST(Recent_Files, RecentWithTable) {
  List ten = Files(10);
  List nine_after_new = {"new"};
  // The new path takes one of the ten places, so f0 to f8 stay and f9 is lost.
  nine_after_new.insert(nine_after_new.end(), ten.begin(), ten.begin() + 9);
  List f9_first = {"f9"};
  // Here f9 is itself the tenth entry, so moving it up leaves the other nine, f0 to f8, complete.
  f9_first.insert(f9_first.end(), ten.begin(), ten.begin() + 9);
  List twelve = Files(12);
  List f11_first = {"f11"};
  // Without f11 eleven entries remain and nine fit behind it, so f9 and f10 go.
  f11_first.insert(f11_first.end(), twelve.begin(), twelve.begin() + 9);

  // Of repeated entries the first keeps its place: a, b, a, c, b with d added gives d, a, b, c.
  // Paths are compared by exact spelling, so /x/A.kv and /x/a.kv are two entries.
  struct Case {
    const char* what;
    List list;
    std::string path;
    List expected;
  } cases[] = {
      {"first entry", {}, "/a.kv", {"/a.kv"}},
      {"new path to the front", {"a", "b", "c"}, "d", {"d", "a", "b", "c"}},
      {"middle one moved up", {"a", "b", "c"}, "b", {"b", "a", "c"}},
      {"last one moved up", {"a", "b", "c"}, "c", {"c", "a", "b"}},
      {"front one stays", {"a", "b", "c"}, "a", {"a", "b", "c"}},
      {"a full list loses its oldest", ten, "new", nine_after_new},
      {"a full list's oldest moved up, nothing lost", ten, "f9", f9_first},
      {"an over-long list cut", twelve, "f11", f11_first},
      {"duplicates kept once", {"a", "b", "a", "c", "b"}, "d", {"d", "a", "b", "c"}},
      {"duplicates of the path go", {"a", "b", "a"}, "a", {"a", "b"}},
      {"spellings differ", {"/x/a.kv", "/x/b.kv"}, "/x/A.kv", {"/x/A.kv", "/x/a.kv", "/x/b.kv"}},
      {"Cyrillic path", {"/д/а.kv", "/b.kv"}, "/д/а.kv", {"/д/а.kv", "/b.kv"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Recent_With(c.list, c.path), c.expected) << c.what;
}

TEST(Recent_Files, RecentExistingTable) {
  const std::set<std::string> on_disk = {"a", "c", "e"};
  struct Case {
    const char* what;
    List list, kept, dropped;
  } cases[] = {
      {"empty", {}, {}, {}},
      {"all there", {"a", "c", "e"}, {"a", "c", "e"}, {}},
      {"some gone", {"a", "b", "c", "d", "e"}, {"a", "c", "e"}, {"b", "d"}},
      {"all gone", {"d", "b"}, {}, {"d", "b"}},
  };
  for (const Case& c : cases) {
    List asked;
    // Answers from the fixed set instead of the disk, and notes the paths in the order they are
    // asked about.
    const auto exists = [&](const std::string& path) {
      asked.push_back(path);
      return on_disk.count(path) > 0;
    };
    // Filled beforehand to show that the call replaces the contents rather than adding to them;
    // even the empty list must clear it.
    List dropped = {"left from before"};
    EXPECT_EQ(Recent_Existing(c.list, exists, &dropped), c.kept) << c.what;
    EXPECT_EQ(dropped, c.dropped) << c.what;
    // Has to come before the call below, which uses the same lambda and appends its own paths to
    // asked.
    EXPECT_EQ(asked, c.list) << c.what << ": each entry asked once, in order";
    EXPECT_EQ(Recent_Existing(c.list, exists), c.kept) << c.what << " without dropped";
  }
}

}  // namespace
