/*
 * Converts between a QPlainTextEdit and lists of lines. Editor_Lines splits what Editor_Text
 * returns; Line_View writes the other way, and its count lines_, not the text itself, decides
 * whether a line needs a new block first. The count is right only while the text is changed
 * through that one Line_View.
 */
#include "window/line_view.h"

#include <QPlainTextEdit>
#include <QString>
#include <QTextCursor>
#include <QTextDocument>

#include "program_text/code_id.h"

namespace vorlek {

QByteArray Editor_Text(const QPlainTextEdit* edit) {
  // toPlainText would also turn no-break spaces into blanks; the raw text changes nothing but
  // the separators.
  QString text = edit->document()->toRawText();
  for (QChar& c : text)
    if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator) c = u'\n';
  return text.toUtf8();
}

std::vector<std::string> Editor_Lines(const QPlainTextEdit* edit) {
  QByteArray text = Editor_Text(edit);
  std::vector<std::string> lines;
  std::string_view rest(text.constData(), text.size());
  for (;;) {
    // For "a\n" the first find gives 1 and "a" is stored; the rest is then empty, find gives npos,
    // and the closing "" is stored before the loop ends.
    size_t eol = rest.find('\n');
    lines.emplace_back(rest.substr(0, eol));
    if (eol == std::string_view::npos) break;
    rest.remove_prefix(eol + 1);
  }
  return lines;
}

void Line_View::Clear() {
  edit_->clear();
  lines_ = 0;
}

void Line_View::Print(std::string_view line) {
  QTextCursor cursor(edit_->document());
  cursor.movePosition(QTextCursor::End);
  if (lines_ > 0) cursor.insertBlock();
  cursor.insertText(QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size())));
  ++lines_;
}

void Line_View::Print_Lines(const std::vector<std::string>& lines) {
  if (lines.empty()) return;
  const std::string text = kvelta::Join_Lines(lines);
  if (lines_ == 0) {
    edit_->setPlainText(QString::fromStdString(text));
  } else {
    QTextCursor cursor(edit_->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertBlock();
    cursor.insertText(QString::fromStdString(text));
  }
  lines_ += lines.size();
}

}  // namespace vorlek
