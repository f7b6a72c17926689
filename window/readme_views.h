// The three documentation pages' text views, each with its clear, append and empty-line
// operations, written once at window creation from the command table.
#pragma once

#include <string>

#include "machine/command_table.h"
#include "window/editor_text.h"

class QPlainTextEdit;

namespace vorlek {

class Readme_Views {
 public:
  Readme_Views(QPlainTextEdit* readme, QPlainTextEdit* readme2, QPlainTextEdit* readme3)
      : readme_(readme), readme2_(readme2), readme3_(readme3) {}

  // The first page, then the second, then the third: each emptied, then its lines in order.
  void Write_Readme_Pages(const kvelta::Command_Table& table);

  void Clear_Readme() { readme_.Clear(); }
  void Print_Readme(const std::string& line) { readme_.Print(line); }
  void Empty_Readme() { readme_.Empty(); }
  void Clear_Readme2() { readme2_.Clear(); }
  void Print_Readme2(const std::string& line) { readme2_.Print(line); }
  void Empty_Readme2() { readme2_.Empty(); }
  void Clear_Readme3() { readme3_.Clear(); }
  void Print_Readme3(const std::string& line) { readme3_.Print(line); }
  void Empty_Readme3() { readme3_.Empty(); }

 private:
  Line_View readme_, readme2_, readme3_;
};

}  // namespace vorlek
