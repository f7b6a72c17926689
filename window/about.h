// What Help > About says: the program, its version and its licence.
#pragma once

#include <string>

namespace vorlek {

std::string About_Text();

}  // namespace vorlek
