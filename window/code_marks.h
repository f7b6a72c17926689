// The marks on the Code page's characters: breakpoints, and the character about to run while
// paused. Their byte offsets in the text as Run reads it come from Editor_Bytes.
#pragma once

#include <QList>
#include <QObject>
#include <QTextCursor>
#include <QTextEdit>
#include <optional>
#include <vector>

#include "window/editor_text.h"

class QPlainTextEdit;

namespace vorlek {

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

  // Selections drawn under the marks (the editor's help: a cycle's partner, unmatched cycles).
  void Set_Under(QList<QTextEdit::ExtraSelection> under);
  // The heat map's tint of the lines, drawn under everything else.
  void Set_Heat(QList<QTextEdit::ExtraSelection> heat);

  static const QColor Breakpoint_Background, Paused_Background;

 private:
  struct Mark {
    QTextCursor start, end;
    bool Whole() const { return end.position() - start.position() == 1; }
  };
  Mark Make_Mark(int position) const;
  void Changed();  // drops the marks whose character went, and repaints
  void Repaint();
  // A cursor let go of while the document changes must not be freed then: a document being
  // cleared puts back its list of cursors afterwards, freed ones included. They are kept until
  // the event loop runs again.
  void Retire(const QList<QTextEdit::ExtraSelection>& selections);
  void Retire(const Mark& mark);

  QPlainTextEdit* edit_;
  Editor_Bytes bytes_;
  std::vector<Mark> breakpoints_;
  std::optional<Mark> paused_;
  QList<QTextEdit::ExtraSelection> under_;
  QList<QTextEdit::ExtraSelection> heat_;
  QList<QTextCursor> retired_;
  bool shown_ = false;  // the editor shows marks of ours
};

}  // namespace vorlek
