/*
 * Converts one page's text and puts the result into another, at once if the text is small. A big
 * text goes through Start_Job to Converted, then Page_Fill inserts it in pieces on a zero timer,
 * and its Finished signal leads to Done. On that path target_ marks the conversion as busy, and
 * End clears it before Done or Cancelled is emitted. The stop flag made by Start also tells a late
 * result from the current one.
 */
#include "window/conversion_job.h"

#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <string_view>
#include <utility>

#include "program_text/code_id.h"
#include "window/editor_text.h"
#include "window/guarded.h"
#include "window_model/file_text.h"

namespace vorlek {

namespace {

// The lines of a text as Editor_Lines gives them.
std::vector<std::string> Lines_Of(const QByteArray& text) {
  return Editor_Text_Lines(std::string_view(text.constData(), static_cast<size_t>(text.size())));
}

}  // namespace

// ---- Page_Fill ----

Page_Fill::Page_Fill(QPlainTextEdit* page, QString text, int ms, QObject* parent)
    : QObject(parent), page_(page), text_(std::move(text)), ms_(ms) {
  turns_.setInterval(0);
  connect(&turns_, &QTimer::timeout, this, [this] { Turn(); });
}

Page_Fill::~Page_Fill() {
  Stop();
}

// Even an empty text ends through the timer: the first Turn finds nothing to insert and emits
// Finished after Start has returned.
void Page_Fill::Start() {
  holding_ = true;
  page_->document()->setUndoRedoEnabled(false);
  page_->clear();
  page_->setReadOnly(true);
  turns_.start();
}

void Page_Fill::Stop() {
  turns_.stop();
  // Makes a second call harmless: a finished fill is stopped by Turn, then by End, then by the
  // destructor.
  if (!holding_) return;
  holding_ = false;
  page_->document()->setUndoRedoEnabled(true);
  page_->setReadOnly(false);
}

void Page_Fill::Turn() {
  // Pieces big enough that the colouring waits for the whole text.
  constexpr qsizetype Piece = 128 * 1024;
  QElapsedTimer clock;
  clock.start();
  QTextCursor end(page_->document());
  end.movePosition(QTextCursor::End);
  while (filled_ < text_.size()) {
    qsizetype n = std::min(Piece, text_.size() - filled_);
    // A surrogate pair is not split over two inserts: if the unit at index 131071 is a high
    // surrogate, the first piece takes 131073 units instead of 131072.
    if (filled_ + n < text_.size() && text_.at(filled_ + n - 1).isHighSurrogate()) ++n;
    end.insertText(QStringView(text_).mid(filled_, n).toString());
    filled_ += n;
    // Tested after an insert, so a turn with text left puts in at least one piece, however small
    // ms_ is.
    if (clock.elapsed() >= ms_) break;
  }
  if (filled_ < text_.size()) {
    emit Progress(filled_, text_.size());  // last: whoever hears it may end the fill
    return;
  }
  Stop();
  emit Finished();
}

// ---- Conversion ----

Conversion::Conversion(const kvelta::Command_Table& table, Prompts& prompts, QObject* parent)
    : QObject(parent), table_(table), prompts_(prompts) {}

Conversion::~Conversion() {
  inbox_->open = false;
  if (stop_) stop_->store(true);
}

void Conversion::Start(QPlainTextEdit* source, QPlainTextEdit* target, Converter convert) {
  // Comes before the source is read, since Cancel may put back the text of the very page this call
  // converts.
  if (Busy()) Cancel();
  QString raw = source->document()->toRawText();
  if (raw.size() < big_text_) {
    const std::vector<std::string> lines = Lines_Of(Editor_Text_Of(std::move(raw)));
    const std::string text = kvelta::Join_Lines(convert(lines, table_));
    // A conversion that gives the page the text it has is no change of it.
    if (Editor_Text_Of(target->document()->toRawText()) != QByteArray::fromStdString(text)) {
      target->setPlainText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
      // setPlainText leaves the document unmodified, so the flag is set after it.
      target->document()->setModified(true);
    }
    emit Done();
    return;
  }
  target_ = target;
  before_ = target->document()->toRawText();
  before_modified_ = target->document()->isModified();
  stop_ = New_Stop_Flag();
  dialog_ = Progress_Dialog(target->window(), QStringLiteral("Converting..."), "Dialog_Converting",
                            this, [this] { Guarded(prompts_, [this] { Cancel(); }); });
  const kvelta::Command_Table* table = &table_;  // built once, never changed
  Start_Job(
      inbox_,
      [raw = std::move(raw), before = before_, convert, table, stop = stop_]() mutable {
        std::pair<QString, bool> out{QString(), false};  // the text, and whether it is the page's
        // The flag is looked at between the steps; a step under way runs to its end.
        if (stop->load()) return out;
        const std::vector<std::string> lines = Lines_Of(Editor_Text_Of(std::move(raw)));
        if (stop->load()) return out;
        const std::string text = kvelta::Join_Lines(convert(lines, *table));
        if (stop->load()) return out;
        out.second = Editor_Text_Of(std::move(before)) == QByteArray::fromStdString(text);
        if (!out.second)
          out.first = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
        return out;
      },
      [this, stop = stop_](std::pair<QString, bool> result) {
        if (stop != stop_ || stop->load()) return;  // cancelled, or another one since
        Guarded(prompts_, [&] {
          if (!result.second) {
            Converted(std::move(result.first));
            return;
          }
          End();  // the page has this text already: left as it is, unsaved or not
          emit Done();
        });
      });
}

void Conversion::Converted(QString text) {
  if (dialog_) dialog_->setValue(30);
  emit Progress(30);
  fill_ = std::make_unique<Page_Fill>(target_, std::move(text), fill_ms_);
  connect(fill_.get(), &Page_Fill::Progress, this, [this](qsizetype done, qsizetype total) {
    // Converting counts as the first 30 percent: 131072 of 524288 units filled gives 30 + 17 = 47.
    // The total is above zero, as Turn emits Progress while text is left.
    const int percent = 30 + static_cast<int>(70 * done / total);
    if (dialog_) dialog_->setValue(percent);
    emit Progress(percent);
  });
  connect(fill_.get(), &Page_Fill::Finished, this, [this] {
    // Copied because End sets target_ to null.
    QPlainTextEdit* target = target_;
    End();
    target->document()->setModified(true);
    emit Done();
  });
  fill_->Start();
}

void Conversion::End() {
  if (stop_) stop_->store(true);
  stop_.reset();
  if (fill_) {
    fill_->Stop();
    fill_.release()->deleteLater();  // it may be the one speaking now
  }
  if (dialog_) dialog_->deleteLater();
  target_ = nullptr;
  before_.clear();
}

void Conversion::Cancel() {
  if (!Busy()) return;
  QPlainTextEdit* target = target_;
  // A fill means the page was emptied. Before that it still has its own text and undo steps, so it
  // is left alone.
  const bool touched = fill_ != nullptr;
  const QString before = before_;
  const bool modified = before_modified_;
  // Comes before the text is put back, because it stops the fill's timer; the locals above hold
  // what it clears.
  End();
  if (touched) {
    target->setPlainText(before);
    target->document()->setModified(modified);
  }
  emit Cancelled();
}

}  // namespace vorlek
