// The workbench's text editor: a plain text editor with a gutter at its left, inside its frame,
// for line numbers and one mark beside a line (the debugger's, say). With neither shown the gutter
// takes no room, so the text sits exactly where a plain editor puts it.
#pragma once

#include <QColor>
#include <QPlainTextEdit>
#include <QString>
#include <QTextCursor>
#include <optional>

namespace vorlek {

class Code_Editor : public QPlainTextEdit {
  Q_OBJECT

 public:
  explicit Code_Editor(QWidget* parent = nullptr);

  void Set_Line_Numbers(bool on);
  bool Line_Numbers() const { return line_numbers_; }

  // One mark beside the line (block) holding document position `position`, drawn in `colour`,
  // with `tip` as its tooltip; nullopt removes it. It follows the text as it is edited.
  void Set_Margin_Mark(std::optional<int> position, const QColor& colour, const QString& tip);
  std::optional<int> Margin_Mark() const;

  // The gutter's width in pixels: 0 with neither line numbers nor a mark.
  int Gutter_Width() const;
  QWidget* Gutter() const { return gutter_; }
  using QPlainTextEdit::viewportMargins;  // the gutter's room, open to the window and tests

 signals:
  void Margin_Mark_Clicked();  // the gutter was clicked beside the mark's line

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  // A line break typed (Shift+Enter) or pasted as the editor's line separator starts a new line
  // of its own, as the saved file and a run count it, so that the line numbers, Go to Line and
  // the run's line:column agree.
  void keyPressEvent(QKeyEvent* event) override;
  void insertFromMimeData(const QMimeData* source) override;

 private:
  friend class Line_Gutter;
  void Paint_Gutter(QPaintEvent* event);
  bool On_Mark_Line(int y) const;  // y in the gutter's (and viewport's) coordinates
  int Mark_Column() const;         // the width of the column the mark is drawn in
  void Update_Margin();            // the viewport margin and the gutter's geometry
  void Update_Gutter(const QRect& rect, int dy);

  QWidget* gutter_;
  bool line_numbers_ = false;
  int digits_ = 1;  // of the block count, which sets the numbers' width
  std::optional<QTextCursor> mark_;
  QColor mark_colour_;
  QString mark_tip_;
};

}  // namespace vorlek
