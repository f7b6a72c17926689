// The Code page as the debugger sees it: byte offsets of the editor's text as Run reads it, and
// the marks on its characters (breakpoints, and the character about to run while paused).
#pragma once

#include <QObject>
#include <QStringView>
#include <QTextCursor>
#include <cstddef>
#include <optional>
#include <vector>

class QPlainTextEdit;
class QTextDocument;

namespace vorlek {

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

// Breakpoints and the paused character, shown with background colours. Each mark holds its
// character between two cursors, so it moves with the text as it is edited and is dropped when
// its character is deleted.
class Code_Marks : public QObject {
 public:
  explicit Code_Marks(QPlainTextEdit* edit);

  bool Toggle(int position);  // true: the character at `position` now has a breakpoint
  void Remove_Breakpoint(int position);
  std::vector<int> Breakpoints() const;  // their positions, ascending
  bool Has_Breakpoints() const { return !breakpoints_.empty(); }
  void Clear();  // breakpoints and the paused mark

  void Show_Paused(int position);  // marks the character and scrolls it into view
  void Hide_Paused();
  std::optional<int> Paused() const;

  Editor_Bytes& Bytes() { return bytes_; }

  static const QColor Breakpoint_Background, Paused_Background;

 private:
  struct Mark {
    QTextCursor start, end;
    bool Whole() const { return end.position() - start.position() == 1; }
  };
  Mark Make_Mark(int position) const;
  void Changed();  // drops the marks whose character went, and repaints
  void Repaint();

  QPlainTextEdit* edit_;
  Editor_Bytes bytes_;
  std::vector<Mark> breakpoints_;
  std::optional<Mark> paused_;
  bool shown_ = false;  // the editor shows marks of ours
};

}  // namespace vorlek
