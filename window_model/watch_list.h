// The cells the user watches on the Debug page, without Qt: each shown with its value and marked
// when the value changed between the last two reads (one read per pause or end of run).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "machine/machine.h"

namespace vorlek {

struct Watch {
  uint32_t index = 0;
  bool known = false;  // the cell was inside the memory at the last read
  uint32_t value = 0;
  bool changed = false;
};

class Watch_List {
 public:
  // Each returns an error for the user, or nothing when the cell was added (and read).
  std::optional<std::string> Add_Index(const std::string& text, const kvelta::Machine& m);
  std::optional<std::string> Add_Zone_Offset(int32_t zone, const std::string& text,
                                             const kvelta::Machine& m);
  bool Remove(size_t row);  // false for no such row
  void Clear() { watches_.clear(); }
  // Reads every watched cell; `changed` says whether it differs from the previous read.
  void Refresh(const kvelta::Machine& m);
  // The watched cells as they stand now, while a run goes on: `changed` says whether a value
  // differs from the last read, which stays the one to compare with.
  std::vector<Watch> Read_Now(const kvelta::Machine& m) const;
  const std::vector<Watch>& Watches() const { return watches_; }

 private:
  std::optional<std::string> Add(uint32_t index, const kvelta::Machine& m);
  std::vector<Watch> watches_;
};

// A cell index or offset as typed: decimal digits, blanks around them allowed; nothing when the
// text is no such number or exceeds 32 bits.
std::optional<uint32_t> Parse_Cell_Number(const std::string& text);

// The value of a watched cell: "0000002A" and "42", or "-" twice when it is outside the memory.
std::string Watch_Hex(const Watch& w);
std::string Watch_Dec(const Watch& w);

}  // namespace vorlek
