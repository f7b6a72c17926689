// Run's filter as a test wants it: the kept characters of a text as a vector (the product's
// filter, through Filter_Into; the references are in reference.h).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "program_text/filter.h"

namespace kvelta::test {

inline std::vector<uint32_t> Filtered(std::string_view text, int comment = ';') {
  std::vector<uint32_t> out(text.size() + Filter_Slack);
  out.resize(Filter_Into(text, comment, out.data()));
  return out;
}

}  // namespace kvelta::test
