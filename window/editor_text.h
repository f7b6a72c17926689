// An editor's text as the rest of the workbench sees it: the UTF-8 bytes that Run reads and a file
// holds, its lines, byte offsets of its characters and back, and lines appended to a page.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

class QPlainTextEdit;
class QTextDocument;

namespace vorlek {

// The whole text of an editor as UTF-8, lines separated by "\n". Every byte the user typed is
// kept as it is (no-break spaces included); only the editor's own line separators become "\n".
QByteArray Editor_Text(const QPlainTextEdit* edit);
// The same of a document's raw text (QTextDocument::toRawText), which may be taken on the window
// thread and converted on another.
QByteArray Editor_Text_Of(QString raw);

// The editor's lines: every "\n" separates two lines, so an empty editor is one empty line and a
// final "\n" ends with an empty line, as the editor shows them.
std::vector<std::string> Editor_Lines(const QPlainTextEdit* edit);

// The UTF-8 bytes of the editor character at `at` as Editor_Text writes it (a typed line
// separator is one "\n"), and in `units` how many UTF-16 units it takes.
size_t Editor_Char_Bytes(QStringView text, qsizetype at, qsizetype& units);
// The bytes of a piece of one line, as above.
size_t Editor_Bytes_Of(QStringView text);
// The UTF-16 index in `text` of the character that starts at `byte`; text.size() past its end.
qsizetype Editor_Index_Of(QStringView text, size_t byte);

// Byte offsets in a document's text as Editor_Text gives it, for positions of the document, and
// back. The offsets of the blocks' starts are kept until the text changes (Invalidate), so a
// look-up costs the conversion of one line.
class Editor_Bytes {
 public:
  explicit Editor_Bytes(const QTextDocument* doc) : doc_(doc) {}
  size_t Byte_Of(int position);
  int Position_Of(size_t byte);  // the character at that byte (its block's end if past it)
  void Invalidate() { starts_.clear(); }

 private:
  void Build();
  const QTextDocument* doc_;
  std::vector<size_t> starts_;  // the byte of each block's first character
};

// The same from the text alone, so that it can be built off the window thread: the document
// position of a byte of a text as Editor_Text gives it, and back, with the count of UTF-16 units
// kept every `step` bytes (a look-up reads at most one step). A document position counts UTF-16
// units: one for every UTF-8 sequence but a four-byte one, which takes two.
class Text_Offsets {
 public:
  Text_Offsets() = default;
  explicit Text_Offsets(QByteArray text, size_t step = 1 << 16);
  int Position_Of(size_t byte) const;  // the character at that byte (the end if past it)
  size_t Byte_Of(int position) const;  // the first byte of the character at that position

 private:
  QByteArray text_;  // shared with the text that ran, not copied
  size_t step_ = 1;
  std::vector<int> units_;  // the units before byte k * step_
};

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
