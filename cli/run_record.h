// kvelta run's recorded options: who wrote a cell, a profile, data breakpoints. Their values as
// given, checked against the loaded machine, and what they add to the output.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "machine/recorder.h"
#include "program_text/source_map.h"

namespace kvelta::cli {

struct Record_Options {
  std::optional<std::string> who_wrote_text, history_text, profile;
  std::vector<std::string> break_writes;  // ADDR[:LEN][=VALUE] as given

  bool Any() const { return who_wrote_text || profile || !break_writes.empty(); }
};

// The recorder's settings for these options, or the message naming a bad value. `cells` is the
// loaded machine's cell count.
std::optional<std::string> Recorder_Settings(const Record_Options& o, uint32_t cells,
                                             Recorder::Options& settings);

// ,"who_wrote":{...} or ,"who_wrote":null, for the JSON line.
std::string Who_Wrote_Json(const Recorder& rec, uint64_t steps,
                           const std::vector<Source_Place>& places);
// ,"write_break":{...} when a data breakpoint ended the run, else nothing.
std::string Write_Break_Json(const Recorder& rec, const std::vector<Source_Place>& places);
// The profile file: counts by position, line, command and pixel, and the totals.
std::string Profile_Json(const Recorder& rec, const std::vector<uint32_t>& code,
                         const std::vector<Source_Place>& places);

}  // namespace kvelta::cli
