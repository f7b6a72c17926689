// The Open Recent list: the last files opened or saved, newest first, each once.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace vorlek {

constexpr size_t Recent_Limit = 10;

// The list with `path` moved (or added) to the front, cut to Recent_Limit entries. Paths are
// compared as they are spelled; a list that had an entry twice keeps its first.
std::vector<std::string> Recent_With(std::vector<std::string> list, const std::string& path);

// The list without the entries for which `exists` is false; `dropped` (its earlier contents
// replaced) receives them in order. `exists` is asked once per entry, in the list's order.
std::vector<std::string> Recent_Existing(const std::vector<std::string>& list,
                                         const std::function<bool(const std::string&)>& exists,
                                         std::vector<std::string>* dropped = nullptr);

}  // namespace vorlek
