// The texts with which Run and the conversions refuse an empty source. The window shows them as
// its warnings and the kvelta tool prints them, so both say exactly the same.
#pragma once

#include <string_view>

namespace kvelta {

inline constexpr std::string_view Empty_Code_Text = "Empty code.";
inline constexpr std::string_view Empty_Code_Id_Text = "Empty code id.";

}  // namespace kvelta
