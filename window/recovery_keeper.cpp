#include "window/recovery_keeper.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTextDocument>
#include <mutex>
#include <string>

#include "window/editor_text.h"
#include "window/guarded.h"
#include "window/program_document.h"
#include "window/settings.h"

namespace vorlek {

namespace {

std::string Std(const QByteArray& bytes) {
  return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

QString From_Utf8(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Whose recovery file this is stays known while its window lives: a lock beside it, which a
// crashed or killed process leaves stale.
QString Lock_Of(const QString& recovery) {
  return recovery + QStringLiteral(".lock");
}

constexpr QFileDevice::Permissions Owner_Only = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// What a record is made of, as the editors gave it at the moment of the write.
struct Texts {
  QString code, code_id;  // the documents' raw texts
  std::string file;
  bool code_id_doc = false, crlf = false;
  long long saved_at = 0;
};

}  // namespace

// One record's write. The file is written aside and renamed into place under the lock, and a
// removal of the file takes the same lock: a write that ends after it commits nothing.
struct Recovery_Keeper::Write_Job {
  QString path;
  std::mutex mu;
  std::condition_variable finished;
  bool cancelled = false;  // the file was removed meanwhile
  bool done = false;
  bool ok = false;
  QString error;

  void Write(Texts texts) {
    Recovery_Record record;
    record.file = std::move(texts.file);
    record.code_id = texts.code_id_doc;
    record.crlf = texts.crlf;
    record.code = Std(Editor_Text_Of(std::move(texts.code)));
    record.code_id_text = Std(Editor_Text_Of(std::move(texts.code_id)));
    record.saved_at = texts.saved_at;
    std::string bytes = Recovery_Bytes(record);
    record = {};
    QSaveFile file(path);
    bool written = file.open(QIODevice::WriteOnly) && file.setPermissions(Owner_Only) &&
                   file.write(bytes.data(), static_cast<qint64>(bytes.size())) ==
                       static_cast<qint64>(bytes.size());
    std::lock_guard lock(mu);
    if (cancelled)
      file.cancelWriting();
    else if (written)
      written = file.commit();
    if (!written && !cancelled) error = file.errorString();
    ok = written;
    done = true;
    finished.notify_all();
  }
  void Wait() {
    std::unique_lock lock(mu);
    finished.wait(lock, [this] { return done; });
  }
};

Recovery_Keeper::Recovery_Keeper(const Program_Document& document, Prompts& prompts,
                                 int interval_ms)
    : document_(document),
      prompts_(prompts),
      big_text_(Default_Big_Text),
      inbox_(std::make_shared<Job_Inbox>()),
      code_gather_(std::make_unique<Text_Gather>(document.Code_Editor()->document())),
      code_id_gather_(std::make_unique<Text_Gather>(document.Code_Id_Editor()->document())) {
  connect(code_gather_.get(), &Text_Gather::Gathered, this, [this](const QString& raw) {
    code_raw_ = raw;
    code_id_gather_->Start();
  });
  connect(code_id_gather_.get(), &Text_Gather::Gathered, this, [this](const QString& raw) {
    gathering_ = false;
    Guarded(prompts_, [&] { Start_Write(std::exchange(code_raw_, {}), raw, true); });
  });
  autosave_.setSingleShot(true);
  autosave_.setInterval(interval_ms);
  connect(&autosave_, &QTimer::timeout, this,
          [this] { Guarded(prompts_, [this] { Write_Recovery(); }); });
  connect(&document, &Program_Document::Changed, this, &Recovery_Keeper::Changed);
  // A new document has nothing to recover yet; a saved one may still have the other page's.
  connect(&document, &Program_Document::Loaded, this, &Recovery_Keeper::Remove_Recovery);
  connect(&document, &Program_Document::Saved, this, [this](bool renamed) {
    if (renamed) recovery_stale_ = true;  // the copy names the new file
    Write_Recovery();
  });
}

Recovery_Keeper::~Recovery_Keeper() {
  inbox_->open = false;
  // A file left now is a leftover the next start offers; it is never half written.
  if (job_) job_->Wait();
}

QString Recovery_Keeper::Recovery_Folder() {
  return Data_Folder() + QStringLiteral("/recovery");
}

void Recovery_Keeper::Move_Old_Records() {
  // Earlier versions kept their records under the application's title, "Vorlek"; a record no
  // running workbench holds moves to the folder of today, so it is still offered.
  const QDir old(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                 QStringLiteral("/Vorlek/recovery"));
  if (!old.exists() || old.absolutePath() == QDir(Recovery_Folder()).absolutePath()) return;
  if (!QDir().mkpath(Recovery_Folder()) ||
      !QFile::setPermissions(Recovery_Folder(), Owner_Only | QFileDevice::ExeOwner))
    return;
  for (const QFileInfo& info : old.entryInfoList({QStringLiteral("*.kvr")}, QDir::Files)) {
    QLockFile lock(Lock_Of(info.absoluteFilePath()));
    if (!lock.tryLock(0)) continue;  // a running workbench's own
    const QString to = QDir(Recovery_Folder()).filePath(info.fileName());
    if (QFile::exists(to) || !QFile::rename(info.absoluteFilePath(), to)) continue;
    QFile::setPermissions(to, Owner_Only);
  }
  QDir().rmdir(old.absolutePath());  // only when emptied
  QDir().rmdir(QFileInfo(old.absolutePath()).absolutePath());
}

void Recovery_Keeper::Changed() {
  // At most one interval after the first change since the last write.
  recovery_stale_ = true;
  if (!autosave_.isActive()) autosave_.start();
}

void Recovery_Keeper::Write_Recovery() {
  Write(false);
}

void Recovery_Keeper::Write(bool at_once) {
  autosave_.stop();
  if (!document_.Any_Modified()) {
    Remove_Recovery();
    return;
  }
  if (!recovery_stale_ && !recovery_path_.isEmpty()) return;  // it holds these texts already
  if (job_ || gathering_) {
    write_again_ = true;  // one record at a time: this one follows the one under way
    return;
  }
  if (recovery_path_.isEmpty()) {
    // One file per window: two workbenches started at once never share one. The folder is the
    // workbench's own, kept from other users, as is every file in it.
    if (!QDir().mkpath(Recovery_Folder()) ||
        !QFile::setPermissions(Recovery_Folder(), Owner_Only | QFileDevice::ExeOwner)) {
      prompts_.Show_Message(
          QStringLiteral("Unable to keep a recovery copy in \"%1\"").arg(Recovery_Folder()));
      return;
    }
    const QString path = Recovery_Folder() + QStringLiteral("/%1-%2.kvr")
                                                 .arg(QCoreApplication::applicationPid())
                                                 .arg(QDateTime::currentMSecsSinceEpoch());
    auto lock = std::make_unique<QLockFile>(Lock_Of(path));
    if (!lock->tryLock(0)) return;
    recovery_lock_ = std::move(lock);
    recovery_path_ = path;
  }
  recovery_stale_ = false;  // a change from now on needs another write
  QTextDocument* code = document_.Code_Editor()->document();
  QTextDocument* code_id = document_.Code_Id_Editor()->document();
  const bool big = code->characterCount() + code_id->characterCount() >= big_text_;
  if (big && !at_once) {
    // Taken a slice at a time, then converted and written on a worker.
    gathering_ = true;
    code_gather_->Start();
    return;
  }
  Start_Write(code->toRawText(), code_id->toRawText(), big);
}

void Recovery_Keeper::Start_Write(QString code, QString code_id, bool on_worker) {
  Texts texts;
  texts.code = std::move(code);
  texts.code_id = std::move(code_id);
  texts.file = document_.Path().toStdString();
  texts.code_id_doc = document_.Is_Code_Id();
  texts.crlf = document_.Crlf();
  texts.saved_at = QDateTime::currentSecsSinceEpoch();
  auto job = std::make_shared<Write_Job>();
  job->path = recovery_path_;
  job_ = job;
  if (!on_worker) {
    job->Write(std::move(texts));
    Finish(job);
    return;
  }
  Start_Job(
      inbox_,
      [job, texts = std::move(texts)]() mutable {
        job->Write(std::move(texts));
        return job;
      },
      [this](const std::shared_ptr<Write_Job>& done) { Guarded(prompts_, [&] { Finish(done); }); });
}

void Recovery_Keeper::Finish(const std::shared_ptr<Write_Job>& job) {
  if (job != job_) return;  // taken already, by a wait for it
  job_.reset();
  if (!job->cancelled) {
    if (job->ok) {
      emit Written(job->path);
    } else {
      recovery_stale_ = true;
      prompts_.Show_Message(QStringLiteral("Unable to keep a recovery copy in \"%1\": %2")
                                .arg(job->path, job->error));
    }
  }
  if (std::exchange(write_again_, false)) Write_Recovery();
}

void Recovery_Keeper::Write_Recovery_And_Wait() {
  if (gathering_) {  // taken in one go instead
    code_gather_->Stop();
    code_id_gather_->Stop();
    gathering_ = false;
    recovery_stale_ = true;
  }
  Write(true);
  while (job_) {
    const std::shared_ptr<Write_Job> job = job_;
    job->Wait();
    Finish(job);  // which may start the write that waited for it
    if (gathering_) {
      code_gather_->Stop();
      code_id_gather_->Stop();
      gathering_ = false;
      recovery_stale_ = true;
      Write(true);
    }
  }
}

void Recovery_Keeper::Remove_Recovery() {
  autosave_.stop();
  write_again_ = false;
  if (gathering_) {
    code_gather_->Stop();
    code_id_gather_->Stop();
    gathering_ = false;
  }
  if (recovery_path_.isEmpty()) return;
  if (job_) {
    // The write under way must not put the file back.
    std::lock_guard lock(job_->mu);
    job_->cancelled = true;
    QFile::remove(recovery_path_);
  } else {
    QFile::remove(recovery_path_);
  }
  recovery_lock_.reset();  // unlocks and removes the lock file
  recovery_path_.clear();
}

std::optional<Recovery_Keeper::Offer> Recovery_Keeper::Offer_Restore(
    const std::function<bool()>& may_replace) {
  using Answer = Prompts::Answer;
  Move_Old_Records();
  const QDir dir(Recovery_Folder());
  const QFileInfoList files =
      dir.entryInfoList({QStringLiteral("*.kvr")}, QDir::Files, QDir::Time);  // newest first
  for (const QFileInfo& info : files) {
    const QString path = info.absoluteFilePath();
    if (path == recovery_path_) continue;
    // A file whose lock can be taken belongs to no running workbench.
    auto lock = std::make_unique<QLockFile>(Lock_Of(path));
    if (!lock->tryLock(0)) continue;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) continue;
    const QByteArray bytes = file.readAll();
    file.close();
    auto record = Parse_Recovery(std::string_view(bytes.constData(), bytes.size()));
    if (!record) continue;  // not one of ours, or cut short: left alone
    const QString from = QDateTime::fromSecsSinceEpoch(record->saved_at)
                             .toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    const QString what = record->file.empty()
                             ? QStringLiteral("an untitled program")
                             : QStringLiteral("\"%1\"").arg(From_Utf8(record->file));
    const Answer a = prompts_.Ask(
        QStringLiteral("Restore the unsaved program from %1 (%2)?\n\nRestore opens it. Discard "
                       "deletes the copy for good. Cancel keeps it and asks again at the next "
                       "start.")
            .arg(from, what),
        {Answer::Restore, Answer::Discard, Answer::Cancel}, Answer::Restore);
    if (a == Answer::Cancel) continue;  // kept for a later start
    if (a == Answer::Restore) {
      if (!may_replace()) continue;
      return Offer{path, std::move(*record), std::move(lock)};
    }
    QFile::remove(path);
  }
  return std::nullopt;
}

void Recovery_Keeper::Restored(Offer& offer) {
  QFile::remove(offer.path);
  offer.lock.reset();
}

}  // namespace vorlek
