/*
 * Fills the three documentation views from the command table: each is cleared, then takes its
 * page's lines in order, with an empty string shown as an empty line.
 */
#include "window/readme_views.h"

#include "window_model/readme_pages.h"

namespace vorlek {

void Readme_Views::Write_Readme_Pages(const kvelta::Command_Table& table) {
  Clear_Readme();
  for (const std::string& line : Readme_Page(1, table))
    line.empty() ? Empty_Readme() : Print_Readme(line);
  Clear_Readme2();
  for (const std::string& line : Readme_Page(2, table))
    line.empty() ? Empty_Readme2() : Print_Readme2(line);
  Clear_Readme3();
  for (const std::string& line : Readme_Page(3, table))
    line.empty() ? Empty_Readme3() : Print_Readme3(line);
}

}  // namespace vorlek
