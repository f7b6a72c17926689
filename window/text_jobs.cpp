#include "window/text_jobs.h"

#include <algorithm>
#include <vector>

#include "program_text/filter.h"

namespace vorlek {

namespace {

bool Is_Alnum(char16_t c) {
  return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

}  // namespace

bool Raw_Has_Code(QStringView raw, int comment) {
  bool in_comment = false;
  for (const QChar ch : raw) {
    const char16_t c = ch.unicode();
    if (c == u'\n' || c == QChar::ParagraphSeparator || c == QChar::LineSeparator) {
      in_comment = false;
    } else if (!in_comment) {
      if (comment >= 0 && c == static_cast<char16_t>(comment))
        in_comment = true;
      else if (Is_Alnum(c))
        return true;
    }
  }
  return false;
}

std::string Filtered_Bytes(std::string_view text, int comment, const std::atomic<bool>& stop,
                           size_t piece) {
  // Each piece ends with a line, so that a comment never spans two.
  std::string kept;
  std::vector<uint32_t> cells;
  while (!text.empty()) {
    if (stop.load(std::memory_order_relaxed)) return {};
    size_t end = text.size();
    if (end > piece) {
      const size_t eol = text.find('\n', piece);
      end = eol == std::string_view::npos ? text.size() : eol + 1;
    }
    const std::string_view part = text.substr(0, end);
    cells.resize(part.size() + kvelta::Filter_Slack);
    const size_t n = kvelta::Filter_Into(part, comment, cells.data());
    const size_t at = kept.size();
    kept.resize(at + n);
    std::transform(cells.begin(), cells.begin() + static_cast<ptrdiff_t>(n), kept.begin() + at,
                   [](uint32_t c) { return static_cast<char>(c); });
    text.remove_prefix(end);
  }
  return kept;
}

}  // namespace vorlek
