// The memory explorer's state and rules, without Qt: zone selection, the remembered index per
// zone, the step buttons' wrap and the read-outs of one cell.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "machine/machine.h"

namespace vorlek {

// Raised for a decimal text that does not fit (above 2147483647, or 256 digits or more); its
// message is `"TEXT" is an invalid integer`.
class Invalid_Integer : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

bool Is_Decimal_Text(const std::string& text);
// Empty: def; decimal: its value (throws Invalid_Integer when it does not fit); other: def.
int32_t Str_To_Int_Def(const std::string& text, int32_t def);

struct Explorer_Readout {
  std::string index;            // the index field's text
  std::string hex, dec, ascii;  // full captions, prefixes included
};

// Index_Explore has a slot for each zone number 0 to 61, of which the panels reach 0 to 4.
constexpr uint32_t Explore_Slots = 62;

class Explorer_Model {
 public:
  explicit Explorer_Model(const kvelta::Machine& m) : m_(m) {}

  void Select_Zone(int32_t zone);           // a panel click, less the looks
  std::string Count_Text() const;           // "Count = N"
  Explorer_Readout Readout() const;         // Do_ExploreRAM
  void Get_Edit(const std::string& field);  // Get_ExploreRAM_Edit; may throw Invalid_Integer
  // What Show (or a step) will make of the field's text, when it is not simply the cell shown: a
  // text that is no index is ignored, an index past the zone's end shows the cell it wraps to.
  // Nothing for an index inside the zone (and for an empty field, which is 0).
  std::optional<std::string> Index_Note(const std::string& field) const;
  // Change_ExploreRAM: false (and nothing done, field not read) when the zone is empty.
  bool Change(const std::string& field, int64_t step);
  // The cell of the memory the read-out shows; nothing while the zone is empty.
  std::optional<uint32_t> Shown_Cell() const;

  int32_t Zona_Explore = 0;
  int32_t Explore_Start = 0;
  uint32_t Index_Explore[Explore_Slots] = {};

 private:
  const kvelta::Machine& m_;
};

// How the ASCII read-out shows the byte value % 256.
std::string Ascii_Text(uint8_t byte);

}  // namespace vorlek
