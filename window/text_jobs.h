// Work on a big text off the window thread. A job runs on Qt's thread pool with a copy of what it
// needs (a QString or QByteArray copy is shared, not copied) and hands its result back on the
// window thread to its owner, if the owner still lives; a job told to stop looks at its flag
// between pieces of its work and gives up.
#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QStringView>
#include <QThreadPool>
#include <QTimer>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

class QProgressDialog;
class QTextDocument;
class QWidget;

namespace vorlek {

// Texts of at least this many characters are prepared, written or read off the window thread;
// smaller ones take less time than a hand-over would be noticed.
constexpr qsizetype Default_Big_Text = 1 << 20;

// Where a job's result is delivered: to its owner while the owner lives. Read and cleared on the
// window thread only; the owner clears it when it goes.
struct Job_Inbox {
  bool open = true;
};

using Stop_Flag = std::shared_ptr<std::atomic<bool>>;
inline Stop_Flag New_Stop_Flag() {
  return std::make_shared<std::atomic<bool>>(false);
}

// The pool the jobs run on. Not Qt's global pool: the raster paint engine hands pieces of big
// fills to that one and waits for them, so a long job there would hold up the window's painting.
QThreadPool& Job_Pool();

// Runs work() on the job pool and then done(result) on the window thread, unless the inbox was
// closed meanwhile. work must use nothing of the window's.
// A progress dialog for a long job on `window`: shown at once, window-modal but never blocking (no
// exec), kept open at 100 % until the job says it is done; Cancel calls `cancel` while `owner`
// (the job's owner) exists.
QProgressDialog* Progress_Dialog(QWidget* window, const QString& label, const char* name,
                                 QObject* owner, std::function<void()> cancel);

template <class Work, class Done>
void Start_Job(std::shared_ptr<Job_Inbox> inbox, Work work, Done done) {
  Job_Pool().start([inbox = std::move(inbox), work = std::move(work),
                    done = std::move(done)]() mutable {
    auto result = work();
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;  // the application has ended: nobody waits for the result
    QMetaObject::invokeMethod(
        app,
        [inbox = std::move(inbox), result = std::move(result), done = std::move(done)]() mutable {
          if (inbox->open) done(std::move(result));
        },
        Qt::QueuedConnection);
  });
}

// A document's raw text, as QTextDocument::toRawText gives it, taken a slice at a time with the
// window's events handled between the slices, so that taking a big text never holds the window
// up; a change of the text meanwhile starts it over.
class Text_Gather : public QObject {
  Q_OBJECT

 public:
  explicit Text_Gather(QTextDocument* doc, qsizetype slice = 1 << 20, QObject* parent = nullptr);
  void Start();
  void Stop();
  bool Busy() const { return turns_.isActive(); }

 signals:
  void Gathered(const QString& raw);

 private:
  void Begin();
  void Turn();
  QTextDocument* doc_;
  qsizetype slice_;
  QString text_;
  int at_ = 0;
  int revision_ = 0;  // the document's when the text was last taken from the start
  QTimer turns_;
};

// Whether Run's filter would keep a character of a document's raw text (lines end at "\n" and at
// the editor's separators; a character past 127 is never a command, as none of its UTF-8 bytes
// is): the test for "Empty code." without converting the text. comment: -1 for none.
bool Raw_Has_Code(QStringView raw, int comment);

// Run's filter of a whole UTF-8 text as the bytes it keeps, in pieces of about `piece` bytes that
// end with a line, so that a big text needs no cells for every byte. Empty when stopped.
std::string Filtered_Bytes(std::string_view text, int comment, const std::atomic<bool>& stop,
                           size_t piece = 1 << 20);

}  // namespace vorlek
