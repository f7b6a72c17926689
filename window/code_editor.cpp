/*
 * Lays out and paints a strip beside the text and turns line separators in typed or pasted input
 * into new blocks. The strip's width follows from the font, the digit count and whether a mark is
 * set. Update_Margin applies it to the viewport margin and the gutter's geometry together, so code
 * that changes one of those inputs has to call it. Scrolls and repaints of the text reach the
 * gutter through updateRequest, and the gutter hands its paint, click and tooltip events back to
 * the editor.
 */
#include "window/code_editor.h"

#include <QEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTextBlock>
#include <QToolTip>
#include <algorithm>

namespace vorlek {

namespace {

const QColor Gutter_Background(36, 36, 36);
const QColor Number_Colour(130, 130, 130);
const QColor Caret_Number_Colour(Qt::white);
constexpr int Number_Padding = 4;  // pixels on either side of the numbers

// Divides by ten until one digit is left: 1234 takes three divisions and gives 4. Zero and
// negative counts are taken as 1.
int Digits(int n) {
  int digits = 1;
  for (n = std::max(n, 1); n >= 10; n /= 10) ++digits;
  return digits;
}

}  // namespace

// The gutter is a child of the editor beside its viewport; the editor paints it and decides what
// a click or a hover on it means.
class Line_Gutter : public QWidget {
 public:
  explicit Line_Gutter(Code_Editor* editor) : QWidget(editor), editor_(editor) {
    setObjectName(QStringLiteral("Gutter"));
  }

 protected:
  void paintEvent(QPaintEvent* event) override { editor_->Paint_Gutter(event); }
  void mousePressEvent(QMouseEvent* event) override {
    // The test is on height alone, so a press anywhere across the strip counts, not just on the
    // dot.
    if (event->button() == Qt::LeftButton && editor_->On_Mark_Line(event->position().toPoint().y()))
      emit editor_->Margin_Mark_Clicked();
  }
  bool event(QEvent* event) override {
    if (event->type() != QEvent::ToolTip) return QWidget::event(event);
    auto* help = static_cast<QHelpEvent*>(event);
    if (editor_->On_Mark_Line(help->pos().y()) && !editor_->mark_tip_.isEmpty()) {
      QToolTip::showText(help->globalPos(), editor_->mark_tip_, this);
    } else {
      QToolTip::hideText();
      event->ignore();
    }
    return true;
  }

 private:
  Code_Editor* editor_;
};

Code_Editor::Code_Editor(QWidget* parent) : QPlainTextEdit(parent), gutter_(new Line_Gutter(this)) {
  gutter_->hide();
  connect(this, &QPlainTextEdit::blockCountChanged, this, [this](int count) {
    // Going from 99 to 100 lines widens the strip; an edit that keeps the digit count skips the
    // layout work.
    if (Digits(count) == digits_) return;
    digits_ = Digits(count);
    Update_Margin();
  });
  connect(this, &QPlainTextEdit::updateRequest, this, &Code_Editor::Update_Gutter);
  // The caret's line number is drawn brighter.
  connect(this, &QPlainTextEdit::cursorPositionChanged, this, [this, caret_block = -1]() mutable {
    const int block = textCursor().blockNumber();
    // Moves within one line repaint nothing. The remembered block starts at -1, which no real
    // block has, so the first move gets through.
    if (block == caret_block) return;
    caret_block = block;
    if (line_numbers_) gutter_->update();
  });
  Update_Margin();
}

void Code_Editor::Set_Line_Numbers(bool on) {
  if (on == line_numbers_) return;
  line_numbers_ = on;
  digits_ = Digits(blockCount());
  Update_Margin();
}

void Code_Editor::Set_Margin_Mark(std::optional<int> position, const QColor& colour,
                                  const QString& tip) {
  if (position) {
    QTextCursor at(document());
    // characterCount includes the closing paragraph separator: "abc" counts 4, and 3 is the last
    // position a cursor can take. Positions beyond either end are pulled to it.
    at.setPosition(std::clamp(*position, 0, std::max(document()->characterCount() - 1, 0)));
    mark_ = at;
    mark_colour_ = colour;
    mark_tip_ = tip;
  } else {
    mark_.reset();
    mark_tip_.clear();
  }
  Update_Margin();
  // A mark that only changes line or colour leaves the width as it was, so the repaint has to be
  // asked for here.
  gutter_->update();
}

std::optional<int> Code_Editor::Margin_Mark() const {
  if (!mark_) return {};
  return mark_->position();
}

int Code_Editor::Mark_Column() const {
  return fontMetrics().height() * 3 / 4 + 2;
}

// With a font height of 16, digits 8 wide and 120 lines, this gives 14 + 3 * 8 + 2 * 4 = 46; a
// mark alone takes 14.
int Code_Editor::Gutter_Width() const {
  if (line_numbers_)
    return Mark_Column() + digits_ * fontMetrics().horizontalAdvance(QLatin1Char('9')) +
           2 * Number_Padding;
  return mark_ ? Mark_Column() : 0;
}

void Code_Editor::Update_Margin() {
  const int width = Gutter_Width();
  // A new margin resizes the viewport, which leads back here through viewportEvent; the nested
  // call finds the margin already set, and that ends the recursion.
  if (viewportMargins().left() != width) setViewportMargins(width, 0, 0, 0);
  // Beside the viewport only: a horizontal scroll bar below it keeps its whole length.
  const QRect inside = contentsRect();
  // Sharing the viewport's top and height lets a y in the gutter serve as a y in the text, which
  // painting and On_Mark_Line depend on.
  gutter_->setGeometry(inside.left(), viewport()->y(), width, viewport()->height());
  gutter_->setVisible(width > 0);
}

void Code_Editor::Update_Gutter(const QRect& rect, int dy) {
  if (!gutter_->isVisible()) return;
  // A non-zero dy means the text was scrolled, so the pixels already drawn are moved along;
  // otherwise the rows of rect are repainted across the whole strip.
  if (dy != 0)
    gutter_->scroll(0, dy);
  else
    gutter_->update(0, rect.y(), gutter_->width(), rect.height());
}

void Code_Editor::resizeEvent(QResizeEvent* event) {
  QPlainTextEdit::resizeEvent(event);
  Update_Margin();
}

bool Code_Editor::viewportEvent(QEvent* event) {
  const bool handled = QPlainTextEdit::viewportEvent(event);
  // The viewport changes its height without the editor when a scroll bar comes or goes.
  if (event->type() == QEvent::Resize) Update_Margin();
  return handled;
}

void Code_Editor::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::InsertLineSeparator)) {
    // The base class would put a separator inside the block, so it is given a plain Return
    // instead. Whether that was accepted is copied back to the real event.
    QKeyEvent plain(event->type(), Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"),
                    event->isAutoRepeat(), static_cast<ushort>(event->count()));
    QPlainTextEdit::keyPressEvent(&plain);
    event->setAccepted(plain.isAccepted());
    return;
  }
  QPlainTextEdit::keyPressEvent(event);
}

void Code_Editor::insertFromMimeData(const QMimeData* source) {
  if (!source->hasText() || !source->text().contains(QChar::LineSeparator)) {
    QPlainTextEdit::insertFromMimeData(source);
    return;
  }
  // The source is const, so a copy is changed. The replacement carries plain text only, dropping
  // other formats.
  QString text = source->text();
  text.replace(QChar::LineSeparator, u'\n');
  QMimeData plain;
  plain.setText(text);
  QPlainTextEdit::insertFromMimeData(&plain);
}

void Code_Editor::changeEvent(QEvent* event) {
  QPlainTextEdit::changeEvent(event);
  if (event->type() == QEvent::FontChange) Update_Margin();
}

bool Code_Editor::On_Mark_Line(int y) const {
  if (!mark_) return false;
  const QTextBlock block = document()->findBlock(mark_->position());
  if (!block.isValid() || !block.isVisible()) return false;
  const QRectF r = blockBoundingGeometry(block).translated(contentOffset());
  // The bottom edge is left out, so a y on the border of two lines belongs to the lower one.
  return y >= r.top() && y < r.bottom();
}

void Code_Editor::Paint_Gutter(QPaintEvent* event) {
  QPainter painter(gutter_);
  painter.fillRect(event->rect(), Gutter_Background);
  const int line_height = fontMetrics().height();
  const int mark_block = mark_ ? document()->findBlock(mark_->position()).blockNumber() : -1;
  const int caret_block = textCursor().blockNumber();
  // One text row high, so a wrapped line has its number beside its first row.
  const QRect numbers(Mark_Column(), 0, gutter_->width() - Mark_Column() - Number_Padding,
                      line_height);

  // Only the blocks in sight are drawn, so a long text costs no more than a short one.
  QTextBlock block = firstVisibleBlock();
  int number = block.blockNumber();
  int top = qRound(blockBoundingGeometry(block).translated(contentOffset()).top());
  while (block.isValid() && top <= event->rect().bottom()) {
    const int bottom = top + qRound(blockBoundingRect(block).height());
    if (block.isVisible() && bottom >= event->rect().top()) {
      if (line_numbers_) {
        painter.setPen(number == caret_block ? Caret_Number_Colour : Number_Colour);
        painter.drawText(numbers.translated(0, top), Qt::AlignRight | Qt::AlignVCenter,
                         QString::number(number + 1));
      }
      if (number == mark_block) {
        // With a column of 14 and a row of 16 the dot is 10 across, set 2 in from the left and 3
        // down.
        const int size = std::min(Mark_Column(), line_height) - 4;
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(mark_colour_);
        painter.drawEllipse(
            QRectF((Mark_Column() - size) / 2.0, top + (line_height - size) / 2.0, size, size));
        painter.setRenderHint(QPainter::Antialiasing, false);
      }
    }
    block = block.next();
    top = bottom;
    // Hidden blocks are counted too, which keeps the numbers those of the document.
    ++number;
  }
}

}  // namespace vorlek
