// The recovery file: while the Code or Code Id page has unsaved changes, both texts are written to
// a file of this window's own in the user's data folder, at most five seconds after a change and
// at every Run. A clean close removes it; the next start offers to restore one that a crash or a
// kill left behind.
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QPlainTextEdit>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTextDocument>

#include "window/form_marvik.h"
#include "window_model/file_text.h"
#include "window_model/recovery.h"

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

QString TForm_Marvik::Recovery_Folder() {
  return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
         QStringLiteral("/recovery");
}

void TForm_Marvik::Changed() {
  // At most five seconds after the first change since the last write; typing on does not delay it.
  recovery_stale_ = true;
  if (!autosave_.isActive()) autosave_.start();
  Update_Title();
}

void TForm_Marvik::Write_Recovery() {
  autosave_.stop();
  if (!Memo_Code->document()->isModified() && !Memo_CodeId->document()->isModified()) {
    Remove_Recovery();
    return;
  }
  if (!recovery_stale_ && !recovery_path_.isEmpty()) return;  // it holds these texts already
  if (recovery_path_.isEmpty()) {
    // One file per window: two workbenches started at once never share one.
    if (!QDir().mkpath(Recovery_Folder())) {
      prompts.Show_Message(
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
  vorlek::Recovery_Record record;
  record.file = path_.toStdString();
  record.code_id = code_id_doc_;
  record.crlf = crlf_;
  record.code = Std(vorlek::Editor_Text(Memo_Code));
  record.code_id_text = Std(vorlek::Editor_Text(Memo_CodeId));
  record.saved_at = QDateTime::currentSecsSinceEpoch();
  const std::string bytes = vorlek::Recovery_Bytes(record);
  QSaveFile file(recovery_path_);
  if (!file.open(QIODevice::WriteOnly) ||
      file.write(bytes.data(), static_cast<qint64>(bytes.size())) !=
          static_cast<qint64>(bytes.size()) ||
      !file.commit()) {
    prompts.Show_Message(QStringLiteral("Unable to keep a recovery copy in \"%1\": %2")
                             .arg(recovery_path_, file.errorString()));
    return;
  }
  recovery_stale_ = false;
}

void TForm_Marvik::Remove_Recovery() {
  autosave_.stop();
  if (recovery_path_.isEmpty()) return;
  QFile::remove(recovery_path_);
  recovery_lock_.reset();  // unlocks and removes the lock file
  recovery_path_.clear();
}

void TForm_Marvik::Offer_Recovery() {
  const QDir dir(Recovery_Folder());
  const QFileInfoList files =
      dir.entryInfoList({QStringLiteral("*.kvr")}, QDir::Files, QDir::Time);  // newest first
  for (const QFileInfo& info : files) {
    const QString path = info.absoluteFilePath();
    if (path == recovery_path_) continue;
    // A file whose lock can be taken belongs to no running workbench.
    QLockFile lock(Lock_Of(path));
    if (!lock.tryLock(0)) continue;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) continue;
    const QByteArray bytes = file.readAll();
    file.close();
    const auto record = vorlek::Parse_Recovery(std::string_view(bytes.constData(), bytes.size()));
    if (!record) continue;  // not one of ours, or cut short: left alone
    const QString from = QDateTime::fromSecsSinceEpoch(record->saved_at)
                             .toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    const QString what = record->file.empty()
                             ? QStringLiteral("an untitled program")
                             : QStringLiteral("\"%1\"").arg(From_Utf8(record->file));
    const Answer a =
        prompts.Ask(QStringLiteral("Restore the unsaved program from %1 (%2)?").arg(from, what),
                    {Answer::Restore, Answer::Discard, Answer::Cancel}, Answer::Restore);
    if (a == Answer::Cancel) continue;  // kept for a later start
    if (a == Answer::Restore) {
      if (!Maybe_Save(QStringLiteral("restoring the unsaved one"))) continue;
      Load_Document({}, record->code_id, From_Utf8(record->file), {});
      crlf_ = record->crlf;
      Memo_Code->setPlainText(From_Utf8(record->code));
      Memo_CodeId->setPlainText(From_Utf8(record->code_id_text));
      Memo_Code->document()->setModified(code_id_doc_ ? !record->code.empty() : true);
      Memo_CodeId->document()->setModified(code_id_doc_ ? true : !record->code_id_text.empty());
      Write_Recovery();  // this window's own copy, before the old one goes
      Update_Title();
      Focus_Document();
    }
    QFile::remove(path);
    if (a == Answer::Restore) return;
  }
}

void TForm_Marvik::Start(const QStringList& files) {
  if (!files.isEmpty()) Guarded([&] { Open_File(files.front()); });
  Guarded([&] { Offer_Recovery(); });
}
