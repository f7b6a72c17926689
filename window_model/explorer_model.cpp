/*
 * Turns the selected zone and its remembered index into one memory cell and the texts that
 * describe it. Select_Zone copies the zone's start into Explore_Start, while the size is read from
 * the machine on each call. A stored index may lie past the zone's end, so it is reduced modulo
 * the size when used, after a check that the size is not zero. Typed text reaches the index
 * through Get_Edit, which Change runs before it steps.
 */
#include "window_model/explorer_model.h"

#include <cstdio>
#include <stdexcept>

namespace vorlek {

bool Is_Decimal_Text(const std::string& text) {
  if (text.empty()) return false;
  for (unsigned char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

int32_t Str_To_Int_Def(const std::string& text, int32_t def) {
  if (!Is_Decimal_Text(text)) return def;
  constexpr int64_t max = 2147483647;
  constexpr size_t max_digits = 255;
  int64_t value = 0;
  // Leading zeros count towards the limit: 256 zeros throw although their value is 0.
  bool fits = text.size() <= max_digits;
  for (size_t i = 0; fits && i < text.size(); ++i) {
    value = value * 10 + (text[i] - '0');
    fits = value <= max;  // stops before the value can leave 64 bits
  }
  if (!fits) throw Invalid_Integer("\"" + text + "\" is an invalid integer");
  return static_cast<int32_t>(value);
}

void Explorer_Model::Select_Zone(int32_t zone) {
  // Checked before either field is assigned, so a refused zone leaves the old selection whole.
  if (zone < 0 || zone >= static_cast<int32_t>(Explore_Slots))
    throw std::out_of_range("No memory zone " + std::to_string(zone));
  Zona_Explore = zone;
  Explore_Start = static_cast<int32_t>(m_.Zona_Start[zone]);
}

std::string Explorer_Model::Count_Text() const {
  return "Count = " + std::to_string(m_.Zona_Size[Zona_Explore]);
}

std::optional<uint32_t> Explorer_Model::Shown_Cell() const {
  const uint32_t size = m_.Zona_Size[Zona_Explore];
  if (size == 0) return std::nullopt;
  return static_cast<uint32_t>(Explore_Start) + Index_Explore[Zona_Explore] % size;
}

Explorer_Readout Explorer_Model::Readout() const {
  uint32_t index = Index_Explore[Zona_Explore];
  uint32_t size = m_.Zona_Size[Zona_Explore];
  if (size == 0) return {"", "HEX: ", "DEC: ", "ASCII: "};
  // Zone starts and sizes never leave the memory, so start + remainder is a cell of Ar.
  size_t cell = static_cast<uint32_t>(Explore_Start) + static_cast<size_t>(index % size);
  uint32_t value = kvelta::Load_Cell(m_.Ar.data()[cell]);  // one read: the three read-outs agree
  char hex[9];
  std::snprintf(hex, sizeof hex, "%08X", value);
  return {std::to_string(index), std::string("HEX: ") + hex, "DEC: " + std::to_string(value),
          "ASCII: " + Ascii_Text(static_cast<uint8_t>(value & 0xFF))};
}

void Explorer_Model::Get_Edit(const std::string& field) {
  std::string text = field.empty() ? "0" : field;
  // Other text leaves the index as it was, and a number that does not fit throws before the store,
  // so the old index survives both.
  if (Is_Decimal_Text(text)) Index_Explore[Zona_Explore] = Str_To_Int_Def(text, 0);
}

std::optional<std::string> Explorer_Model::Index_Note(const std::string& field) const {
  if (field.empty()) return {};
  if (!Is_Decimal_Text(field)) return "not a decimal number";
  int32_t index = 0;
  try {
    index = Str_To_Int_Def(field, 0);
  } catch (const Invalid_Integer&) {
    return "too big for an index";
  }
  const uint32_t size = m_.Zona_Size[Zona_Explore];
  if (size == 0) return "the zone is empty";
  if (static_cast<uint32_t>(index) < size) return {};
  // Index 12 in a zone of 10 cells gives "past the end: cell 2"; the stored index is not touched
  // here.
  return "past the end: cell " + std::to_string(static_cast<uint32_t>(index) % size);
}

bool Explorer_Model::Change(const std::string& field, int64_t step) {
  uint32_t size = m_.Zona_Size[Zona_Explore];
  if (size == 0) return false;
  Get_Edit(field);
  // The sum is signed and 64 bits wide, so a step can pass below zero: with size 10, index 3 and
  // step -5 give -2, which the next line turns into 8.
  int64_t r = (static_cast<int64_t>(Index_Explore[Zona_Explore]) + step) % size;
  if (r < 0) r += size;
  Index_Explore[Zona_Explore] = static_cast<uint32_t>(r);
  return true;
}

std::string Ascii_Text(uint8_t byte) {
  if (byte >= 32 && byte <= 126) return std::string(1, static_cast<char>(byte));
  char text[5];
  std::snprintf(text, sizeof text, "\\x%02X", byte);
  return text;
}

}  // namespace vorlek
