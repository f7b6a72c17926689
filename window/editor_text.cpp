/*
 * Translates between an editor's characters, which Qt counts in UTF-16 units, and the bytes of the
 * same text in UTF-8, and prints lines into an editor. Editor_Char_Bytes is the measure behind
 * Editor_Bytes, so its sizes have to match what Editor_Text_Of writes. Editor_Bytes reads the live
 * document and must be invalidated when the text changes; Text_Offsets keeps its own bytes and
 * marks and needs no document.
 */
#include "window/editor_text.h"

#include <QPlainTextEdit>
#include <QString>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>

#include "program_text/code_id.h"
#include "window_model/file_text.h"

namespace vorlek {

QByteArray Editor_Text(const QPlainTextEdit* edit) {
  // toPlainText would also turn no-break spaces into blanks; the raw text changes nothing but
  // the separators.
  return Editor_Text_Of(edit->document()->toRawText());
}

QByteArray Editor_Text_Of(QString raw) {
  for (QChar& c : raw)
    if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator) c = u'\n';
  return raw.toUtf8();
}

std::vector<std::string> Editor_Lines(const QPlainTextEdit* edit) {
  // The same rule as the kvelta tool's conversions, so both keep a file's bytes alike.
  const QByteArray text = Editor_Text(edit);
  return Editor_Text_Lines(std::string_view(text.constData(), static_cast<size_t>(text.size())));
}

// `at` must lie inside the text. "a" gives 1 byte, "é" 2, "€" 3, and an emoji beyond U+FFFF 4 with
// `units` 2, so that callers step over both surrogates. The separators count 1 because they are
// written as a line feed, not as their own three bytes.
size_t Editor_Char_Bytes(QStringView text, qsizetype at, qsizetype& units) {
  const char16_t c = text[at].unicode();
  units = 1;
  if (c < 0x80 || c == QChar::LineSeparator || c == QChar::ParagraphSeparator) return 1;
  if (c < 0x800) return 2;
  if (QChar::isHighSurrogate(c) && at + 1 < text.size() && text[at + 1].isLowSurrogate()) {
    units = 2;
    return 4;
  }
  // A lone surrogate becomes "?" in UTF-8, as QString::toUtf8 writes it.
  return QChar::isSurrogate(c) ? 1 : 3;
}

size_t Editor_Bytes_Of(QStringView text) {
  size_t bytes = 0;
  qsizetype units = 1;
  for (qsizetype at = 0; at < text.size(); at += units) bytes += Editor_Char_Bytes(text, at, units);
  return bytes;
}

// A byte inside a character rounds up to the next one: in "éx", byte 1 gives index 1, the "x".
qsizetype Editor_Index_Of(QStringView text, size_t byte) {
  size_t bytes = 0;
  qsizetype units = 1;
  qsizetype at = 0;
  for (; at < text.size() && bytes < byte; at += units) bytes += Editor_Char_Bytes(text, at, units);
  return at;
}

// Lines "ab", "é" and "c" give starts 0, 3 and 6. A document has at least one block, so an empty
// list can stand for "not built".
void Editor_Bytes::Build() {
  starts_.clear();
  starts_.reserve(static_cast<size_t>(doc_->blockCount()));
  size_t byte = 0;
  for (QTextBlock b = doc_->begin(); b.isValid(); b = b.next()) {
    starts_.push_back(byte);
    byte += Editor_Bytes_Of(b.text()) + 1;  // the line break
  }
}

size_t Editor_Bytes::Byte_Of(int position) {
  if (starts_.empty()) Build();
  const QTextBlock b = doc_->findBlock(position);
  if (!b.isValid()) return 0;
  return starts_[static_cast<size_t>(b.blockNumber())] +
         Editor_Bytes_Of(QStringView(b.text()).left(position - b.position()));
}

int Editor_Bytes::Position_Of(size_t byte) {
  if (starts_.empty()) Build();
  // The last start not above `byte`; the first start is 0, so one is found. With starts 0, 3 and
  // 6, byte 4 falls in block 1.
  const auto n = std::upper_bound(starts_.begin(), starts_.end(), byte) - starts_.begin() - 1;
  const QTextBlock b = doc_->findBlockByNumber(static_cast<int>(n));
  const QString text = b.text();
  return b.position() + static_cast<int>(Editor_Index_Of(text, byte - starts_[n]));
}

namespace {

// The UTF-16 units a byte of UTF-8 starts: none for a continuation byte, two for a four-byte lead.
int Units_Started(unsigned char b) {
  return ((b & 0xC0) != 0x80) + (b >= 0xF0);
}

}  // namespace

Text_Offsets::Text_Offsets(QByteArray text, size_t step) : text_(std::move(text)), step_(step) {
  const auto* p = reinterpret_cast<const unsigned char*>(text_.constData());
  const size_t size = static_cast<size_t>(text_.size());
  units_.reserve(size / step_ + 1);
  int units = 0;
  // The bound includes `size`, so an empty text still has a mark, and so does the very end when
  // the size is a multiple of the step.
  for (size_t at = 0; at <= size; at += step_) {
    units_.push_back(units);
    const size_t end = std::min(size, at + step_);
    for (size_t i = at; i < end; ++i) units += Units_Started(p[i]);
  }
}

int Text_Offsets::Position_Of(size_t byte) const {
  const auto* p = reinterpret_cast<const unsigned char*>(text_.constData());
  byte = std::min(byte, static_cast<size_t>(text_.size()));
  const size_t k = byte / step_;
  int units = units_[k];
  for (size_t i = k * step_; i < byte; ++i) units += Units_Started(p[i]);
  return units;
}

size_t Text_Offsets::Byte_Of(int position) const {
  const auto* p = reinterpret_cast<const unsigned char*>(text_.constData());
  const size_t size = static_cast<size_t>(text_.size());
  // The last mark whose count does not exceed `position`, which must not be negative.
  const size_t k = static_cast<size_t>(std::upper_bound(units_.begin(), units_.end(), position) -
                                       units_.begin()) -
                   1;
  size_t at = k * step_;
  int units = units_[k];
  // From a mark that may fall inside a character: its continuation bytes start nothing.
  while (at < size) {
    const int here = Units_Started(p[at]);
    // Stops before the character that would pass `position`: in "a€" followed by a four-byte
    // emoji, positions 2 and 3 both give byte 4, the emoji's lead byte.
    if (here > 0 && units + here > position) break;
    units += here;
    ++at;
  }
  return at;
}

void Line_View::Clear() {
  edit_->clear();
  lines_ = 0;
}

void Line_View::Print(std::string_view line) {
  QTextCursor cursor(edit_->document());
  cursor.movePosition(QTextCursor::End);
  // The count decides, not the text: after one empty line the text is still empty, yet the next
  // line needs its own block.
  if (lines_ > 0) cursor.insertBlock();
  cursor.insertText(QString::fromUtf8(line.data(), static_cast<qsizetype>(line.size())));
  ++lines_;
}

void Line_View::Print_Lines(const std::vector<std::string>& lines) {
  if (lines.empty()) return;
  const std::string text = kvelta::Join_Lines(lines);
  // setPlainText replaces whatever the editor holds, so it serves only for the first lines after
  // Clear.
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
