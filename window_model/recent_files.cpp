/*
 * Builds new lists of recent paths, one with a given path put first and one without the entries a
 * caller's test rejects.
 */
#include "window_model/recent_files.h"

#include <algorithm>
#include <utility>

namespace vorlek {

std::vector<std::string> Recent_With(std::vector<std::string> list, const std::string& path) {
  std::vector<std::string> out;
  out.reserve(Recent_Limit);
  out.push_back(path);
  for (std::string& entry : list) {
    if (out.size() == Recent_Limit) break;
    // Searching the output drops an older copy of path as well as repeats: adding b to a, b, a
    // gives b, a.
    if (std::find(out.begin(), out.end(), entry) == out.end()) out.push_back(std::move(entry));
  }
  return out;
}

std::vector<std::string> Recent_Existing(const std::vector<std::string>& list,
                                         const std::function<bool(const std::string&)>& exists,
                                         std::vector<std::string>* dropped) {
  std::vector<std::string> kept;
  // Cleared before list is read, so the two must not be the same vector.
  if (dropped) dropped->clear();
  for (const std::string& entry : list) {
    if (exists(entry))
      kept.push_back(entry);
    else if (dropped)
      dropped->push_back(entry);
  }
  return kept;
}

}  // namespace vorlek
