#include "window/recovery_keeper.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <string>

#include "window/guarded.h"
#include "window/program_document.h"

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

}  // namespace

Recovery_Keeper::Recovery_Keeper(const Program_Document& document, Prompts& prompts,
                                 int interval_ms)
    : document_(document), prompts_(prompts) {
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

Recovery_Keeper::~Recovery_Keeper() = default;

QString Recovery_Keeper::Recovery_Folder() {
  return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
         QStringLiteral("/recovery");
}

void Recovery_Keeper::Changed() {
  // At most one interval after the first change since the last write.
  recovery_stale_ = true;
  if (!autosave_.isActive()) autosave_.start();
}

void Recovery_Keeper::Write_Recovery() {
  autosave_.stop();
  if (!document_.Any_Modified()) {
    Remove_Recovery();
    return;
  }
  if (!recovery_stale_ && !recovery_path_.isEmpty()) return;  // it holds these texts already
  if (recovery_path_.isEmpty()) {
    // One file per window: two workbenches started at once never share one.
    if (!QDir().mkpath(Recovery_Folder())) {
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
  Recovery_Record record;
  record.file = document_.Path().toStdString();
  record.code_id = document_.Is_Code_Id();
  record.crlf = document_.Crlf();
  record.code = Std(document_.Code_Text());
  record.code_id_text = Std(document_.Code_Id_Text());
  record.saved_at = QDateTime::currentSecsSinceEpoch();
  const std::string bytes = Recovery_Bytes(record);
  QSaveFile file(recovery_path_);
  if (!file.open(QIODevice::WriteOnly) ||
      file.write(bytes.data(), static_cast<qint64>(bytes.size())) !=
          static_cast<qint64>(bytes.size()) ||
      !file.commit()) {
    prompts_.Show_Message(QStringLiteral("Unable to keep a recovery copy in \"%1\": %2")
                              .arg(recovery_path_, file.errorString()));
    return;
  }
  recovery_stale_ = false;
  emit Written(recovery_path_);
}

void Recovery_Keeper::Remove_Recovery() {
  autosave_.stop();
  if (recovery_path_.isEmpty()) return;
  QFile::remove(recovery_path_);
  recovery_lock_.reset();  // unlocks and removes the lock file
  recovery_path_.clear();
}

std::optional<Recovery_Keeper::Offer> Recovery_Keeper::Offer_Restore(
    const std::function<bool()>& may_replace) {
  using Answer = Prompts::Answer;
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
    const Answer a =
        prompts_.Ask(QStringLiteral("Restore the unsaved program from %1 (%2)?").arg(from, what),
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
