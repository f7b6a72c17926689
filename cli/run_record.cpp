/*
 * Parses the record options into recorder settings before a run and formats what the recorder
 * holds as JSON text after it. Recorder_Settings stops at the first bad option and returns its
 * message, so the settings may be partly filled by then and are usable only when it returns
 * nothing. The reports only read the recorder. Two of them give fragments that start with a comma,
 * to be appended after an earlier member of an open object, while the profile is a complete object
 * of its own.
 */
#include "cli/run_record.h"

#include <charconv>
#include <map>

namespace kvelta::cli {

namespace {

// Accepts a number only when it uses up the whole text: "12x", an empty text and an overflowing
// number all fail. "12x" still leaves 12 in value, so callers must go by the result.
template <typename T>
bool Whole(std::string_view text, T& value) {
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return !text.empty() && ec == std::errc() && ptr == end;
}

std::string Place_Json(uint32_t position, const std::vector<Source_Place>& places) {
  std::string j = ",\"position\":" + std::to_string(position);
  // A position past the end of the places is reported without line and column.
  if (position < places.size())
    j += ",\"line\":" + std::to_string(places[position].line) +
         ",\"column\":" + std::to_string(places[position].column);
  return j;
}

}  // namespace

std::optional<std::string> Recorder_Settings(const Record_Options& o, uint32_t cells,
                                             Recorder::Options& s) {
  const std::string range = "a cell from 0 to " + std::to_string(cells - 1);
  if (o.who_wrote_text) {
    uint32_t cell = 0;
    if (!Whole(*o.who_wrote_text, cell) || cell >= cells)
      return "--who-wrote needs " + range + ", not \"" + *o.who_wrote_text + "\"";
    s.watch_cell = cell;
  }
  if (o.history_text && (!Whole(*o.history_text, s.history_steps) || s.history_steps == 0))
    return "--history needs a number of steps from 1 to 18446744073709551615, not \"" +
           *o.history_text + "\"";
  for (const std::string& t : o.break_writes) {
    Data_Break b;
    std::string_view v = t;
    // The text is taken apart from the right: "100:4=7" gives value 7, then length 4, then cell
    // 100. Without "=" or ":" that field of the break keeps its default.
    const size_t eq = v.find('=');
    bool good = true;
    if (eq != std::string_view::npos) {
      uint32_t value = 0;
      good = Whole(v.substr(eq + 1), value);
      b.value = value;
      v = v.substr(0, eq);
    }
    const size_t colon = v.find(':');
    if (colon != std::string_view::npos) {
      good = good && Whole(v.substr(colon + 1), b.count) && b.count > 0;
      v = v.substr(0, colon);
    }
    // The order matters: first < cells keeps the subtraction from wrapping, and no sum is formed
    // that could overflow. With 100 cells and first 98, at most 2 cells fit.
    good = good && Whole(v, b.first) && b.first < cells && b.count <= cells - b.first;
    if (!good)
      return "--break-write needs ADDR[:LEN][=VALUE], " + range +
             " and LEN cells from it within the memory, VALUE from 0 to 4294967295; not \"" + t +
             "\"";
    s.breaks.push_back(b);
  }
  s.profile = o.profile.has_value();
  return std::nullopt;
}

std::string Who_Wrote_Json(const Recorder& rec, uint64_t steps,
                           const std::vector<Source_Place>& places) {
  const std::vector<Write_Record> writes = rec.Watched_Writes(steps);
  if (writes.empty()) return ",\"who_wrote\":null";
  const Write_Record& w = writes.back();
  return ",\"who_wrote\":{\"cell\":" + std::to_string(w.cell) +
         ",\"step\":" + std::to_string(w.step) + Place_Json(w.position, places) + "}";
}

std::string Write_Break_Json(const Recorder& rec, const std::vector<Source_Place>& places) {
  if (!rec.Hit()) return {};
  const Write_Hit& h = *rec.Hit();
  return ",\"write_break\":{\"cell\":" + std::to_string(h.cell) +
         ",\"from\":" + std::to_string(h.from) + ",\"to\":" + std::to_string(h.to) +
         ",\"step\":" + std::to_string(h.step) + Place_Json(h.position, places) + "}";
}

std::string Profile_Json(const Recorder& rec, const std::vector<uint32_t>& code,
                         const std::vector<Source_Place>& places) {
  const std::vector<uint64_t>& counts = rec.Position_Counts();
  uint64_t total = 0;
  std::vector<uint64_t> lines;
  std::map<uint8_t, uint64_t> commands;
  std::string j = "{\"positions\":[";
  for (size_t p = 0; p < counts.size(); ++p) {
    if (p) j += ',';
    j += std::to_string(counts[p]);
    total += counts[p];
    if (p < places.size()) {
      const uint32_t line = places[p].line;
      if (lines.size() < line) lines.resize(line, 0);
      if (line) lines[line - 1] += counts[p];
    }
    // Needs code to reach each position with a nonzero count, as the index is unchecked.
    if (counts[p]) commands[static_cast<uint8_t>(code[p])] += counts[p];
  }
  j += "],\"lines\":[";
  for (size_t l = 0; l < lines.size(); ++l) {
    if (l) j += ',';
    j += std::to_string(lines[l]);
  }
  j += "],\"commands\":{";
  bool first = true;
  for (const auto& [c, n] : commands) {
    if (!first) j += ',';
    first = false;
    // Program characters are letters and digits, which need no escape.
    j += "\"" + std::string(1, static_cast<char>(c)) + "\":" + std::to_string(n);
  }
  j += "},\"pixels\":[";
  const std::vector<uint64_t>& pixels = rec.Pixel_Counts();
  uint64_t pixel_writes = 0;
  first = true;
  for (uint32_t i = 0; i < pixels.size(); ++i) {
    // Unwritten pixels are skipped, so the comma depends on a flag, not on the index. Index VideoW
    // becomes x 0, y 1.
    if (!pixels[i]) continue;
    if (!first) j += ',';
    first = false;
    j += "[" + std::to_string(i % VideoW) + "," + std::to_string(i / VideoW) + "," +
         std::to_string(pixels[i]) + "]";
    pixel_writes += pixels[i];
  }
  j += "],\"steps\":" + std::to_string(total) +
       ",\"pixel_writes\":" + std::to_string(pixel_writes) + "}\n";
  return j;
}

}  // namespace kvelta::cli
