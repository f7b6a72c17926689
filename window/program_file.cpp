// The document: the Code page's text as a program file (or the Code Id page's, for a .kvid file),
// opened and saved byte for byte, with the unsaved-changes question, recent files, examples and
// files dropped on the window.
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QSaveFile>
#include <QSettings>
#include <QTabWidget>
#include <QTextDocument>
#include <QUrl>

#include "vorlek/version.h"
#include "window/form_marvik.h"
#include "window_model/file_text.h"
#include "window_model/recent_files.h"

namespace {

// Files above this size are opened only when the user confirms it.
constexpr qint64 Large_File = 64ll << 20;

// The suffix comes without its dot: Save_Document_As puts the dot in, both in the name it suggests
// and after a name typed with no suffix.
QString Kind_Suffix(bool code_id) {
  return code_id ? QStringLiteral("kvid") : QStringLiteral("kv");
}

// Only what follows the last dot counts, in either case: "A.KVID" belongs to the Code Id page,
// while "a.kvid.txt" or a name with no suffix goes to the Code page.
bool Is_Code_Id_File(const QString& path) {
  return QFileInfo(path).suffix().compare(QStringLiteral("kvid"), Qt::CaseInsensitive) == 0;
}

// The recent-list functions work on std::string, so the list passes through here as UTF-8 and
// comes back through To_Qt.
std::vector<std::string> To_Std(const QStringList& list) {
  std::vector<std::string> out;
  for (const QString& s : list) out.push_back(s.toStdString());
  return out;
}

QStringList To_Qt(const std::vector<std::string>& list) {
  QStringList out;
  for (const std::string& s : list) out << QString::fromStdString(s);
  return out;
}

}  // namespace

QStringList TForm_Marvik::Recent_Files() {
  return QSettings(QStringLiteral("vorlek"), QStringLiteral("vorlek"))
      .value(QStringLiteral("recent_files"))
      .toStringList();
}

void TForm_Marvik::Set_Recent_Files(const QStringList& list) {
  QSettings(QStringLiteral("vorlek"), QStringLiteral("vorlek"))
      .setValue(QStringLiteral("recent_files"), list);
}

// Stored as an absolute path, so the entry still finds its file when the program is next started
// from another folder.
void TForm_Marvik::Remember_Recent(const QString& path) {
  const QString full = QFileInfo(path).absoluteFilePath();
  Set_Recent_Files(To_Qt(vorlek::Recent_With(To_Std(Recent_Files()), full.toStdString())));
}

QPlainTextEdit* TForm_Marvik::Document_Editor() const {
  return code_id_doc_ ? Memo_CodeId : Memo_Code;
}

QPlainTextEdit* TForm_Marvik::Other_Editor() const {
  return code_id_doc_ ? Memo_Code : Memo_CodeId;
}

bool TForm_Marvik::Document_Modified() const {
  return Document_Editor()->document()->isModified();
}

// The file's name comes first, then the example's, and "Untitled" only once there are changes.
// With path_ "/a/b.kv" the title is "b.kv[*] - " and the application's name, where Qt shows "[*]"
// as a mark while the window is modified and as nothing otherwise.
void TForm_Marvik::Update_Title() {
  const bool modified = Document_Modified();
  QString name;
  if (!path_.isEmpty())
    name = QFileInfo(path_).fileName();
  else if (!example_.isEmpty())
    name = example_ + QStringLiteral(" (example)");
  else if (modified)
    name = QStringLiteral("Untitled");
  // A fresh window is captioned with the application's title alone.
  setWindowTitle(name.isEmpty()
                     ? QCoreApplication::applicationName()
                     : name + QStringLiteral("[*] - ") + QCoreApplication::applicationName());
  setWindowModified(modified && !name.isEmpty());
}

void TForm_Marvik::Focus_Document() {
  PageControl1->setCurrentWidget(code_id_doc_ ? TabSheet_CodeId : TabSheet_Code);
  Document_Editor()->setFocus(Qt::OtherFocusReason);
}

// True means that the caller may replace the text: there was nothing to save, it was saved, or the
// user gave it up.
bool TForm_Marvik::Maybe_Save(const QString& doing) {
  if (!Document_Modified()) return true;
  const QString name =
      path_.isEmpty() ? QStringLiteral("the program") : QFileInfo(path_).fileName();
  const Answer a = prompts.Ask(QStringLiteral("Save the changes to %1 before %2?").arg(name, doing),
                               {Answer::Save, Answer::Discard, Answer::Cancel}, Answer::Save);
  // A save that fails, or whose file dialog is cancelled, counts as Cancel, so the text is not
  // replaced before it has reached a file.
  if (a == Answer::Save) return Save_Document();
  return a == Answer::Discard;
}

void TForm_Marvik::Load_Document(const QByteArray& bytes, bool code_id, const QString& path,
                                 const QString& example) {
  const vorlek::Editor_Text_Form form = vorlek::File_To_Editor(
      std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
  // Set before the editors are touched: Document_Editor() and Other_Editor() choose the page by
  // this flag, so a later change would put the text into the old document's page.
  code_id_doc_ = code_id;
  path_ = path;
  example_ = example;
  crlf_ = form.crlf;
  code_marks_->Clear();  // the breakpoints go with the text
  Other_Editor()->clear();
  Document_Editor()->setPlainText(
      QString::fromUtf8(form.text.data(), static_cast<qsizetype>(form.text.size())));
  // Both flags are reset before Update_Title, which reads the document's one for the caption.
  Memo_Code->document()->setModified(false);
  Memo_CodeId->document()->setModified(false);
  Remove_Recovery();
  Update_Title();
  Focus_Document();
}

// An empty path and example make the document untitled: the caption is the application's title
// alone, and the first save asks for a name.
void TForm_Marvik::New_Document() {
  if (!Maybe_Save(QStringLiteral("starting a new one"))) return;
  Load_Document({}, false, {}, {});
}

// False stands for a failure, told to the user here, and for a refused large file, which needs no
// message; callers just return. After false `bytes` must not be used, as a read error can leave
// part of the file in it.
bool TForm_Marvik::Read_Program_File(const QString& path, QByteArray& bytes) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    prompts.Show_Message(QStringLiteral("Unable to open \"%1\": %2").arg(path, file.errorString()));
    return false;
  }
  const qint64 size = file.size();
  // A file of exactly 64 MB opens unasked. The size shown is rounded down to whole units of
  // 1048576 bytes: 100000000 bytes read as 95 MB.
  if (size > Large_File &&
      prompts.Ask(
          QStringLiteral("\"%1\" is %2 MB, a large program that may take a while to show. Open "
                         "it anyway?")
              .arg(path)
              .arg(size >> 20),
          {Answer::Open, Answer::Cancel}, Answer::Cancel) != Answer::Open)
    return false;
  bytes = file.readAll();
  // readAll returns whatever it got and reports no failure itself, so the file's error state
  // decides whether `bytes` is whole.
  if (file.error() != QFileDevice::NoError) {
    prompts.Show_Message(QStringLiteral("Unable to read \"%1\": %2").arg(path, file.errorString()));
    return false;
  }
  return true;
}

// The file is read completely before Load_Document touches the editors, so one that cannot be read
// leaves the present document as it was.
bool TForm_Marvik::Open_File(const QString& path) {
  if (!Maybe_Save(QStringLiteral("opening another"))) return false;
  QByteArray bytes;
  if (!Read_Program_File(path, bytes)) return false;
  Load_Document(bytes, Is_Code_Id_File(path), QFileInfo(path).absoluteFilePath(), {});
  Remember_Recent(path);
  return true;
}

void TForm_Marvik::Open_Dialog() {
  const QString path =
      prompts.Choose_File(File_Choice::Open_Program, QFileInfo(path_).absolutePath());
  if (!path.isEmpty()) Open_File(path);
}

// Looked at before Open_File, so a missing file does not first raise the question about unsaved
// changes.
void TForm_Marvik::Open_Recent(const QString& path) {
  if (!QFileInfo::exists(path)) {
    std::vector<std::string> dropped;
    Set_Recent_Files(To_Qt(vorlek::Recent_Existing(
        To_Std(Recent_Files()),
        [](const std::string& p) { return QFileInfo::exists(QString::fromStdString(p)); },
        &dropped)));
    QStringList names = To_Qt(dropped);
    // The names are joined with the inner quotes and comma only, as the message supplies the outer
    // ones: a and b give "a", "b".
    prompts.Show_Message(
        QStringLiteral("\"%1\" no longer exists; it was removed from the recent files.")
            .arg(names.join(QStringLiteral("\", \""))));
    return;
  }
  Open_File(path);
}

// Unlike Open_File, this leaves the recent files alone: the document is a copy with no file of its
// own yet.
void TForm_Marvik::Open_Example(const QString& path) {
  if (!Maybe_Save(QStringLiteral("opening an example"))) return;
  QByteArray bytes;
  if (!Read_Program_File(path, bytes)) return;
  // An untitled copy: saving it asks for a new name, so the example itself is never overwritten.
  Load_Document(bytes, Is_Code_Id_File(path), {}, QFileInfo(path).fileName());
}

QStringList TForm_Marvik::Example_Files() {
  // Installed: <prefix>/share/vorlek/examples beside <prefix>/bin; else the source tree's.
  const QStringList folders = {
      QCoreApplication::applicationDirPath() + QLatin1Char('/') +
          QString::fromLatin1(vorlek::Vorlek_Examples_From_Bin),
#ifdef VORLEK_SOURCE_EXAMPLES
      QStringLiteral(VORLEK_SOURCE_EXAMPLES),
#endif
  };
  // The first folder with at least one readable .kv file is used alone, the lists are not merged.
  // A missing folder lists nothing and is passed over like an empty one.
  for (const QString& folder : folders) {
    const QDir dir(folder);
    const QStringList names =
        dir.entryList({QStringLiteral("*.kv")}, QDir::Files | QDir::Readable, QDir::Name);
    if (names.isEmpty()) continue;
    QStringList paths;
    for (const QString& name : names) paths << QDir::cleanPath(dir.absoluteFilePath(name));
    return paths;
  }
  return {};
}

// Writes the document's page only, with line ends as crlf_ says. It leaves path_ and the modified
// flag to its callers, so a failure changes nothing in the document's state.
bool TForm_Marvik::Write_Program_File(const QString& path) {
  const QByteArray text = vorlek::Editor_Text(Document_Editor());
  const std::string bytes = vorlek::Editor_To_File(
      std::string_view(text.constData(), static_cast<size_t>(text.size())), crlf_);
  // Written beside the file and renamed over it: a failure leaves the file as it was.
  QSaveFile file(path);
  // The chain stops at the first step that fails, so errorString tells of that step. Without the
  // commit, QSaveFile throws its temporary file away.
  if (!file.open(QIODevice::WriteOnly) ||
      file.write(bytes.data(), static_cast<qint64>(bytes.size())) !=
          static_cast<qint64>(bytes.size()) ||
      !file.commit()) {
    prompts.Show_Message(QStringLiteral("Unable to save \"%1\": %2").arg(path, file.errorString()));
    return false;
  }
  return true;
}

bool TForm_Marvik::Save_Document() {
  if (path_.isEmpty()) return Save_Document_As();
  if (!Write_Program_File(path_)) return false;
  Saved();
  return true;
}

// The common end of Save and Save As. path_ must already name the file just written, since it goes
// into the recent files, and the flag is reset before Update_Title reads it.
void TForm_Marvik::Saved() {
  Document_Editor()->document()->setModified(false);
  Remember_Recent(path_);
  Write_Recovery();  // removes it, unless the other page still has unsaved changes
  Update_Title();
}

// path_ and example_ change only after the write has succeeded, so a cancelled or failed save
// leaves the document under its former name.
bool TForm_Marvik::Save_Document_As() {
  QString suggestion = path_;
  if (suggestion.isEmpty())
    suggestion = QDir::current().absoluteFilePath(
        (example_.isEmpty() ? QStringLiteral("program.") + Kind_Suffix(code_id_doc_) : example_));
  QString path = prompts.Choose_File(File_Choice::Save_Program, suggestion);
  if (path.isEmpty()) return false;
  // "prog" becomes "prog.kv" or "prog.kvid", while "prog.txt" stays. The suffix matters later:
  // Open_File picks the page by it.
  if (QFileInfo(path).suffix().isEmpty()) path += QLatin1Char('.') + Kind_Suffix(code_id_doc_);
  if (!Write_Program_File(path)) return false;
  path_ = QFileInfo(path).absoluteFilePath();
  example_.clear();
  recovery_stale_ = true;  // the recovery copy names the new file
  Saved();
  return true;
}

// ---- Files dropped on the window ----

namespace {

// Takes the first local file and ignores the others; an empty result means that the drag holds no
// file to open.
QString Dropped_File(const QMimeData* data) {
  if (!data || !data->hasUrls()) return {};
  for (const QUrl& url : data->urls())
    if (url.isLocalFile()) return url.toLocalFile();
  return {};
}

}  // namespace

void TForm_Marvik::dragEnterEvent(QDragEnterEvent* event) {
  if (!Dropped_File(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void TForm_Marvik::dropEvent(QDropEvent* event) {
  const QString path = Dropped_File(event->mimeData());
  if (path.isEmpty()) return;
  event->acceptProposedAction();
  Guarded([&] { Open_File(path); });
}

// Returning true keeps the event from the editor, so its own handling never sees a dragged file;
// other drags, such as plain text, pass on.
bool TForm_Marvik::eventFilter(QObject* watched, QEvent* event) {
  // The editors would insert a dropped file's name as text; a file opens instead.
  const QEvent::Type type = event->type();
  if (type == QEvent::DragEnter || type == QEvent::DragMove || type == QEvent::Drop) {
    // One cast serves the three types, because Qt derives the drag enter and drag move events from
    // QDropEvent.
    auto* drag = static_cast<QDropEvent*>(event);
    if (!Dropped_File(drag->mimeData()).isEmpty()) {
      if (type == QEvent::Drop)
        dropEvent(drag);
      else
        drag->acceptProposedAction();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}
