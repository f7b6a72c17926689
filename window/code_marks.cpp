/*
 * Keeps breakpoints and the paused character as pairs of text cursors and shows them as the
 * editor's extra selections. The calls that change the marks end in Repaint, which builds the
 * selections anew from the heat, the help's selections, the breakpoints and the paused mark. An
 * edit of the document reaches Changed, which drops broken marks before it repaints. Cursors that
 * Changed and Repaint let go of pass through Retire, which holds them until the event loop runs.
 */
#include "window/code_marks.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <algorithm>

namespace vorlek {

const QColor Code_Marks::Breakpoint_Background(160, 0, 0);
const QColor Code_Marks::Paused_Background(255, 200, 0);

Code_Marks::Code_Marks(QPlainTextEdit* edit)
    : QObject(edit), edit_(edit), bytes_(edit->document()) {
  connect(edit->document(), &QTextDocument::contentsChange, this, [this] { Changed(); });
}

// For position 7 the cursors stand at 7 and 8. The position must be that of a character in the
// document: QTextCursor refuses a place out of range, and the pair might then not span one
// character.
Code_Marks::Mark Code_Marks::Make_Mark(int position) const {
  Mark m{QTextCursor(edit_->document()), QTextCursor(edit_->document())};
  m.start.setPosition(position);
  m.end.setPosition(position + 1);
  // Text typed right after the character stays outside the mark; typed before it, the mark moves.
  m.end.setKeepPositionOnInsert(true);
  return m;
}

bool Code_Marks::Toggle(int position) {
  const auto found = std::find_if(breakpoints_.begin(), breakpoints_.end(),
                                  [&](const Mark& m) { return m.start.position() == position; });
  // Taken before the push_back, which may move the vector's storage and leave `found` invalid.
  const bool set = found == breakpoints_.end();
  if (set)
    breakpoints_.push_back(Make_Mark(position));
  else
    breakpoints_.erase(found);
  Repaint();
  return set;
}

void Code_Marks::Remove_Breakpoint(int position) {
  std::erase_if(breakpoints_, [&](const Mark& m) { return m.start.position() == position; });
  Repaint();
}

std::vector<int> Code_Marks::Breakpoints() const {
  std::vector<int> positions;
  for (const Mark& m : breakpoints_) positions.push_back(m.start.position());
  // The vector is in the order the breakpoints were set, which need not be that of the text.
  std::sort(positions.begin(), positions.end());
  return positions;
}

void Code_Marks::Clear() {
  breakpoints_.clear();
  paused_.reset();
  Repaint();
}

void Code_Marks::Show_Paused(int position) {
  paused_ = Make_Mark(position);
  Repaint();
  QTextCursor at(edit_->document());
  at.setPosition(position);
  if (edit_->viewport()->rect().contains(edit_->cursorRect(at))) return;
  // Scrolled to the character without moving the user's caret, which Run to Cursor and Toggle
  // Breakpoint use.
  const QTextCursor caret = edit_->textCursor();
  edit_->setTextCursor(at);
  edit_->centerCursor();
  // Read before the caret goes back, because setTextCursor scrolls to its cursor and would undo
  // the move.
  const int v = edit_->verticalScrollBar()->value();
  const int h = edit_->horizontalScrollBar()->value();
  edit_->setTextCursor(caret);
  edit_->verticalScrollBar()->setValue(v);
  edit_->horizontalScrollBar()->setValue(h);
}

void Code_Marks::Hide_Paused() {
  if (!paused_) return;
  paused_.reset();
  Repaint();
}

std::optional<int> Code_Marks::Paused() const {
  if (!paused_) return {};
  return paused_->start.position();
}

void Code_Marks::Retire(const QList<QTextEdit::ExtraSelection>& selections) {
  // A timer is started when the list was empty; cursors added before it fires are let go of by the
  // same one.
  const bool first = retired_.isEmpty();
  for (const QTextEdit::ExtraSelection& s : selections) retired_ << s.cursor;
  if (first && !retired_.isEmpty()) QTimer::singleShot(0, this, [this] { retired_.clear(); });
}

void Code_Marks::Retire(const Mark& mark) {
  Retire({{mark.start, {}}, {mark.end, {}}});
}

void Code_Marks::Changed() {
  bytes_.Invalidate();
  // Deleting the character at 7 brings both cursors to 7, so the width is 0 and the mark goes.
  // Retire first takes copies, which share the cursors' data and keep it alive past the erase.
  std::erase_if(breakpoints_, [this](const Mark& m) {
    if (m.Whole()) return false;
    Retire(m);
    return true;
  });
  if (paused_ && !paused_->Whole()) {
    Retire(*paused_);
    paused_.reset();
  }
  // The editor's own copies of the selections would grow with text typed right after a mark.
  if (shown_) Repaint();
}

void Code_Marks::Set_Under(QList<QTextEdit::ExtraSelection> under) {
  if (under.isEmpty() && under_.isEmpty()) return;
  Retire(under_);
  under_ = std::move(under);
  Repaint();
}

void Code_Marks::Set_Heat(QList<QTextEdit::ExtraSelection> heat) {
  if (heat.isEmpty() && heat_.isEmpty()) return;
  Retire(heat_);
  heat_ = std::move(heat);
  Repaint();
}

void Code_Marks::Repaint() {
  // Later selections are drawn over earlier ones, so the order of this list is the order of the
  // layers.
  QList<QTextEdit::ExtraSelection> list = heat_ + under_;
  auto add = [&](const Mark& m, const QColor& background, const QColor& text) {
    QTextEdit::ExtraSelection s;
    s.cursor = QTextCursor(edit_->document());
    s.cursor.setPosition(m.start.position());
    s.cursor.setPosition(m.end.position(), QTextCursor::KeepAnchor);
    s.format.setBackground(background);
    s.format.setForeground(text);
    list << s;
  };
  for (const Mark& m : breakpoints_) add(m, Breakpoint_Background, Qt::white);
  // Drawn last, so the paused character shows even on a breakpoint, which then colours its text.
  if (paused_) {
    const bool on_breakpoint =
        std::any_of(breakpoints_.begin(), breakpoints_.end(),
                    [&](const Mark& m) { return m.start.position() == paused_->start.position(); });
    add(*paused_, Paused_Background, on_breakpoint ? Breakpoint_Background : QColor(Qt::black));
  }
  if (list.isEmpty() && !shown_) return;
  // setExtraSelections replaces whatever the editor showed, so the old cursors are kept first.
  Retire(edit_->extraSelections());
  edit_->setExtraSelections(list);
  shown_ = !list.isEmpty();
}

}  // namespace vorlek
