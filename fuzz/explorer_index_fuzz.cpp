// Any text as the explorer's index field, against a reference written from the rules: decimal
// digits only; 1 to 255 digits worth at most 2147483647 give their value, a larger value or 256
// digits and more fail with `"TEXT" is an invalid integer`; empty or any other text gives the
// default.
#include <cstddef>
#include <cstdint>
#include <string>

#include "window_model/explorer_model.h"

namespace {

struct Expected {
  bool decimal = false;
  bool fails = false;
  int32_t value = 0;
};

Expected Reference(const std::string& text, int32_t def) {
  Expected e;
  e.decimal = !text.empty();
  for (char c : text) e.decimal = e.decimal && c >= '0' && c <= '9';
  if (!e.decimal) {
    e.value = def;
    return e;
  }
  if (text.size() >= 256) {
    e.fails = true;
    return e;
  }
  size_t first = text.find_first_not_of('0');
  std::string digits = first == std::string::npos ? "0" : text.substr(first);
  // Compare as decimal strings: no arithmetic that could overflow.
  const std::string max = "2147483647";
  if (digits.size() > max.size() || (digits.size() == max.size() && digits > max)) {
    e.fails = true;
    return e;
  }
  e.value = static_cast<int32_t>(std::stoll(digits));
  return e;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const int32_t def = size % 2 ? -7 : 0;
  const Expected e = Reference(text, def);
  if (vorlek::Is_Decimal_Text(text) != e.decimal) __builtin_trap();
  try {
    int32_t v = vorlek::Str_To_Int_Def(text, def);
    if (e.fails || v != e.value) __builtin_trap();
  } catch (const vorlek::Invalid_Integer& x) {
    if (!e.fails) __builtin_trap();
    if (std::string(x.what()) != "\"" + text + "\" is an invalid integer") __builtin_trap();
  }
  return 0;
}
