#include "window/text_jobs.h"

#include <QProgressDialog>

#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <vector>

#include "program_text/filter.h"

namespace vorlek {

namespace {

bool Is_Alnum(char16_t c) {
  return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

}  // namespace

QThreadPool& Job_Pool() {
  static QThreadPool pool;
  return pool;
}

Text_Gather::Text_Gather(QTextDocument* doc, qsizetype slice, QObject* parent)
    : QObject(parent), doc_(doc), slice_(slice) {
  turns_.setInterval(0);
  connect(&turns_, &QTimer::timeout, this, [this] { Turn(); });
  connect(doc_, &QTextDocument::contentsChange, this, [this](int, int removed, int added) {
    // The colouring's changes are of formats alone: as many characters go as come, and the
    // document's revision stays.
    if (!Busy() || (removed == added && doc_->revision() == revision_)) return;
    Begin();  // taken again from the start: the slices must be of one text
  });
}

void Text_Gather::Begin() {
  text_.clear();
  // Room for the whole text at once: a text grown a slice at a time would be copied each time it
  // outgrew its room, and a big one for longer than a slice takes.
  text_.reserve(doc_->characterCount());
  at_ = 0;
  revision_ = doc_->revision();
}

void Text_Gather::Start() {
  Begin();
  turns_.start();
}

void Text_Gather::Stop() {
  turns_.stop();
  text_.clear();
}

void Text_Gather::Turn() {
  // The document ends with a block separator that its raw text leaves out.
  const int end_of_text = doc_->characterCount() - 1;
  int end = static_cast<int>(std::min<qsizetype>(at_ + slice_, end_of_text));
  if (end < end_of_text && doc_->characterAt(end - 1).isHighSurrogate()) ++end;  // a pair whole
  if (end > at_) {
    QTextCursor slice(doc_);
    slice.setPosition(at_);
    slice.setPosition(end, QTextCursor::KeepAnchor);
    text_ += slice.selectedText();
    at_ = end;
  }
  if (at_ < end_of_text) return;
  turns_.stop();
  const QString raw = std::move(text_);
  text_.clear();
  emit Gathered(raw);
}

bool Raw_Has_Code(QStringView raw, int comment) {
  bool in_comment = false;
  for (const QChar ch : raw) {
    const char16_t c = ch.unicode();
    if (c == u'\n' || c == QChar::ParagraphSeparator || c == QChar::LineSeparator) {
      in_comment = false;
    } else if (!in_comment) {
      if (comment >= 0 && c == static_cast<char16_t>(comment))
        in_comment = true;
      else if (Is_Alnum(c))
        return true;
    }
  }
  return false;
}

std::string Filtered_Bytes(std::string_view text, int comment, const std::atomic<bool>& stop,
                           size_t piece) {
  // Each piece ends with a line, so that a comment never spans two.
  std::string kept;
  std::vector<uint32_t> cells;
  while (!text.empty()) {
    if (stop.load(std::memory_order_relaxed)) return {};
    size_t end = text.size();
    if (end > piece) {
      const size_t eol = text.find('\n', piece);
      end = eol == std::string_view::npos ? text.size() : eol + 1;
    }
    const std::string_view part = text.substr(0, end);
    cells.resize(part.size() + kvelta::Filter_Slack);
    const size_t n = kvelta::Filter_Into(part, comment, cells.data());
    const size_t at = kept.size();
    kept.resize(at + n);
    std::transform(cells.begin(), cells.begin() + static_cast<ptrdiff_t>(n), kept.begin() + at,
                   [](uint32_t c) { return static_cast<char>(c); });
    text.remove_prefix(end);
  }
  return kept;
}

QProgressDialog* Progress_Dialog(QWidget* window, const QString& label, const char* name,
                                 QObject* owner, std::function<void()> cancel) {
  auto* dialog = new QProgressDialog(label, QStringLiteral("Cancel"), 0, 100, window);
  dialog->setObjectName(QString::fromLatin1(name));
  dialog->setWindowModality(Qt::WindowModal);
  dialog->setMinimumDuration(0);
  dialog->setAutoClose(false);
  dialog->setAutoReset(false);
  QObject::connect(dialog, &QProgressDialog::canceled, owner, std::move(cancel));
  dialog->setValue(0);
  dialog->show();
  return dialog;
}

}  // namespace vorlek
