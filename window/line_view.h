// The text views of the window as lists of lines: Clear_, Print_ and Empty_ of the pages, and
// the editors' text read as the user sees its lines.
#pragma once

#include <QByteArray>
#include <string>
#include <string_view>
#include <vector>

class QPlainTextEdit;

namespace vorlek {

// The whole text of an editor as UTF-8, lines separated by "\n". Every byte the user typed is
// kept as it is (no-break spaces included); only the editor's own line separators become "\n".
QByteArray Editor_Text(const QPlainTextEdit* edit);

// The editor's lines: every "\n" separates two lines, so an empty editor is one empty line and a
// final "\n" ends with an empty line, as the editor shows them.
std::vector<std::string> Editor_Lines(const QPlainTextEdit* edit);

// Appends lines to an editor the way a list of lines does: the first line after Clear goes into
// the empty text, each later one onto a line of its own.
class Line_View {
 public:
  explicit Line_View(QPlainTextEdit* edit) : edit_(edit) {}
  void Clear();
  void Print(std::string_view line);
  void Empty() { Print({}); }
  // Print of every line in turn, done as one change of the text.
  void Print_Lines(const std::vector<std::string>& lines);

 private:
  QPlainTextEdit* edit_;
  size_t lines_ = 0;  // lines printed since the last Clear
};

}  // namespace vorlek
