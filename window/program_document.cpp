#include "window/program_document.h"

#include <QCoreApplication>
#include <QDir>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressDialog>
#include <QSaveFile>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSettings>
#include <QTextBlock>
#include <QTextDocument>
#include <QUrl>
#include <algorithm>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <string>
#include <vector>

#include "vorlek/version.h"
#include "window/editor_text.h"
#include "window/guarded.h"
#include "window/settings.h"
#include "window_model/file_text.h"
#include "window_model/recent_files.h"
#include "window_model/recovery.h"

namespace vorlek {

namespace {

using Answer = Prompts::Answer;

// Files above this size are opened only when the user confirms it.
constexpr qint64 Large_File = 64ll << 20;

QString Kind_Suffix(bool code_id) {
  return code_id ? QStringLiteral("kvid") : QStringLiteral("kv");
}

bool Is_Code_Id_File(const QString& path) {
  return QFileInfo(path).suffix().compare(QStringLiteral("kvid"), Qt::CaseInsensitive) == 0;
}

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

// Freed memory handed back to the system now. The pieces of a big text were made on a worker,
// in its own heap arena, which the page's growth on the window thread never reuses: without this
// they would stay resident until the open's end and add to its peak.
void Give_Back_Memory() {
#ifdef __GLIBC__
  malloc_trim(0);
#endif
}

QString From_Utf8(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString Dropped_File(const QMimeData* data) {
  if (!data || !data->hasUrls()) return {};
  for (const QUrl& url : data->urls())
    if (url.isLocalFile()) return url.toLocalFile();
  return {};
}

}  // namespace

Program_Document::Program_Document(QPlainTextEdit* code, QPlainTextEdit* code_id, Prompts& prompts)
    : code_(code), code_id_(code_id), prompts_(prompts) {
  for (QPlainTextEdit* memo : {code_, code_id_}) {
    connect(memo->document(), &QTextDocument::contentsChanged, this, [this] {
      if (filling_) return;  // a file going into its page is no change of the user's
      emit Changed();
      Update_Title();
    });
    connect(memo->document(), &QTextDocument::modificationChanged, this,
            [this] { Update_Title(); });
  }
  connect(&watch_, &File_Watch::Changed, this,
          [this](const QByteArray& bytes) { Guarded(prompts_, [&] { File_Changed(bytes); }); });
  connect(&watch_, &File_Watch::Deleted, this,
          [this] { Guarded(prompts_, [this] { File_Deleted(); }); });
  fill_.setInterval(0);
  connect(&fill_, &QTimer::timeout, this, [this] { Guarded(prompts_, [this] { Fill_Piece(); }); });
}

Program_Document::~Program_Document() {
  inbox_->open = false;
  if (opening_) Cancel_Open();
}

bool Program_Document::Modified() const {
  return Editor()->document()->isModified();
}

bool Program_Document::Any_Modified() const {
  return code_->document()->isModified() || code_id_->document()->isModified();
}

QByteArray Program_Document::Code_Text() const {
  return Editor_Text(code_);
}

QByteArray Program_Document::Code_Id_Text() const {
  return Editor_Text(code_id_);
}

QStringList Program_Document::Recent_Files() {
  return Settings().value(QStringLiteral("recent_files")).toStringList();
}

void Program_Document::Set_Recent_Files(const QStringList& list) {
  Settings().setValue(QStringLiteral("recent_files"), list);
}

void Program_Document::Remember_Recent(const QString& path) {
  const QString full = QFileInfo(path).absoluteFilePath();
  Set_Recent_Files(To_Qt(Recent_With(To_Std(Recent_Files()), full.toStdString())));
}

void Program_Document::Update_Title() {
  const bool modified = Modified();
  QString name;
  if (!path_.isEmpty())
    name = QFileInfo(path_).fileName();
  else if (!example_.isEmpty())
    name = example_ + QStringLiteral(" (example)");
  // A document without a file is captioned with the application's title alone, edited or not,
  // as the fresh window is. The modified mark goes before it: a caption that does not end with
  // the application's name gets the name added again by the platform ("Vorlek* - Vorlek").
  emit Title_Changed(name.isEmpty()
                         ? QStringLiteral("[*]") + QCoreApplication::applicationName()
                         : name + QStringLiteral("[*] - ") + QCoreApplication::applicationName(),
                     modified);
}

bool Program_Document::Maybe_Save(const QString& doing) {
  // A file half put into its page is not the document yet: the one before it is.
  if (opening_) Cancel_Open();
  if (!Modified()) return true;
  const QString name =
      path_.isEmpty() ? QStringLiteral("the program") : QFileInfo(path_).fileName();
  const File_Watch::Hold hold(watch_);  // no question about a change outside on top of this one
  const Answer a =
      prompts_.Ask(QStringLiteral("Save the changes to %1 before %2?").arg(name, doing),
                   {Answer::Save, Answer::Discard, Answer::Cancel}, Answer::Save);
  if (a == Answer::Save) {
    leaving_ = true;
    const auto left = qScopeGuard([this] { leaving_ = false; });
    return Save_Document();
  }
  return a == Answer::Discard;
}

void Program_Document::Load_Document(const QByteArray& bytes, bool code_id, const QString& path,
                                     const QString& example) {
  const Editor_Text_Form form =
      File_To_Editor(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
  code_id_doc_ = code_id;
  path_ = path;
  example_ = example;
  crlf_ = form.crlf;
  Other_Editor()->clear();
  Editor()->setPlainText(From_Utf8(form.text));
  code_->document()->setModified(false);
  code_id_->document()->setModified(false);
  // An example's untitled copy is nobody's file: nothing is watched.
  watch_.Follow(path_, bytes);
  emit Loaded();
  Update_Title();
}

void Program_Document::Restore(const Recovery_Record& record) {
  Load_Document({}, record.code_id, From_Utf8(record.file), {});
  crlf_ = record.crlf;
  code_->setPlainText(From_Utf8(record.code));
  code_id_->setPlainText(From_Utf8(record.code_id_text));
  // The document's page is unsaved; the other page only if it holds anything.
  code_->document()->setModified(code_id_doc_ ? !record.code.empty() : true);
  code_id_->document()->setModified(code_id_doc_ ? true : !record.code_id_text.empty());
  watch_.Follow(path_);  // changes from the file as it stands now
  Update_Title();
}

void Program_Document::New_Document() {
  if (!Maybe_Save(QStringLiteral("starting a new one"))) return;
  Load_Document({}, false, {}, {});
}

bool Program_Document::Large_File_Confirmed(const QString& path, qint64 size) {
  return size <= Large_File ||
         prompts_.Ask(
             QStringLiteral("\"%1\" is %2 MB, a large program that may take a while to show. Open "
                            "it anyway?")
                 .arg(path)
                 .arg(size >> 20),
             {Answer::Open, Answer::Cancel}, Answer::Open) == Answer::Open;
}

bool Program_Document::Read_Program_File(const QString& path, QByteArray& bytes) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    prompts_.Show_Message(
        QStringLiteral("Unable to open \"%1\": %2").arg(path, file.errorString()));
    return false;
  }
  if (!Large_File_Confirmed(path, file.size())) return false;
  bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) {
    prompts_.Show_Message(
        QStringLiteral("Unable to read \"%1\": %2").arg(path, file.errorString()));
    return false;
  }
  return true;
}

bool Program_Document::Open_File(const QString& path) {
  if (!Maybe_Save(QStringLiteral("opening another"))) return false;
  const QFileInfo info(path);
  if (info.isFile() && info.size() >= big_file_) {
    if (!Large_File_Confirmed(path, info.size())) return false;
    Open_Big(path, info.size());
    return true;
  }
  QByteArray bytes;
  if (!Read_Program_File(path, bytes)) return false;
  Load_Document(bytes, Is_Code_Id_File(path), QFileInfo(path).absoluteFilePath(), {});
  Remember_Recent(path);
  return true;
}

void Program_Document::Open_Dialog() {
  QString path;
  {
    const File_Watch::Hold hold(watch_);
    path =
        prompts_.Choose_File(Prompts::File_Choice::Open_Program, QFileInfo(path_).absolutePath());
  }
  if (!path.isEmpty()) Open_File(path);
}

void Program_Document::Open_Recent(const QString& path) {
  if (!QFileInfo::exists(path)) {
    std::vector<std::string> dropped;
    Set_Recent_Files(To_Qt(Recent_Existing(
        To_Std(Recent_Files()),
        [](const std::string& p) { return QFileInfo::exists(QString::fromStdString(p)); },
        &dropped)));
    const QStringList names = To_Qt(dropped);
    prompts_.Show_Message(
        QStringLiteral("\"%1\" no longer exists; it was removed from the recent files.")
            .arg(names.join(QStringLiteral("\", \""))));
    return;
  }
  Open_File(path);
}

void Program_Document::Open_Example(const QString& path) {
  if (!Maybe_Save(QStringLiteral("opening an example"))) return;
  QByteArray bytes;
  if (!Read_Program_File(path, bytes)) return;
  // An untitled copy: saving it asks for a new name, so the example itself is never overwritten.
  Load_Document(bytes, Is_Code_Id_File(path), {}, QFileInfo(path).fileName());
}

QStringList Program_Document::Example_Files() {
  // Installed: <prefix>/share/vorlek/examples beside <prefix>/bin; else the source tree's.
  const QStringList folders = {
      QCoreApplication::applicationDirPath() + QLatin1Char('/') +
          QString::fromLatin1(Vorlek_Examples_From_Bin),
#ifdef VORLEK_SOURCE_EXAMPLES
      QStringLiteral(VORLEK_SOURCE_EXAMPLES),
#endif
  };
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

bool Program_Document::Write_Program_File(const QString& path, QByteArray& written) {
  const QByteArray text = Editor_Text(Editor());
  const std::string bytes =
      Editor_To_File(std::string_view(text.constData(), static_cast<size_t>(text.size())), crlf_);
  // Written beside the file and renamed over it: a failure leaves the file as it was.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) ||
      file.write(bytes.data(), static_cast<qint64>(bytes.size())) !=
          static_cast<qint64>(bytes.size()) ||
      !file.commit()) {
    prompts_.Show_Message(
        QStringLiteral("Unable to save \"%1\": %2").arg(path, file.errorString()));
    return false;
  }
  written = QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
  return true;
}

bool Program_Document::Save_Document() {
  if (opening_) return false;  // Maybe_Save has given the page back first
  if (path_.isEmpty()) return Save_Document_As();
  QByteArray written;
  if (!Write_Program_File(path_, written)) return false;
  watch_.Set_Known(written);  // the save's own change of the file is no change outside
  Saved_To(false);
  return true;
}

bool Program_Document::Save_Document_As() {
  QString suggestion = path_;
  if (suggestion.isEmpty())
    suggestion = QDir::current().absoluteFilePath(
        (example_.isEmpty() ? QStringLiteral("program.") + Kind_Suffix(code_id_doc_) : example_));
  QString path;
  {
    const File_Watch::Hold hold(watch_);
    path = prompts_.Choose_File(Prompts::File_Choice::Save_Program, suggestion);
  }
  if (path.isEmpty()) return false;
  if (QFileInfo(path).suffix().isEmpty()) path += QLatin1Char('.') + Kind_Suffix(code_id_doc_);
  QByteArray written;
  if (!Write_Program_File(path, written)) return false;
  path_ = QFileInfo(path).absoluteFilePath();
  example_.clear();
  watch_.Follow(path_, written);
  Saved_To(true);
  return true;
}

void Program_Document::Saved_To(bool renamed) {
  Editor()->document()->setModified(false);
  Remember_Recent(path_);
  emit Saved(renamed);
  Update_Title();
  if (!leaving_) emit Saved_Or_Reloaded();
}

// ---- Changes made outside ----

void Program_Document::File_Changed(const QByteArray& bytes) {
  if (opening_) return;  // the file is on its way out
  const QString name = QFileInfo(path_).fileName();
  if (Modified()) {
    const File_Watch::Hold hold(watch_);
    const Answer a = prompts_.Ask(QStringLiteral("%1 has changed on disk. Reload it and lose your "
                                                 "changes, or keep your version?")
                                      .arg(name),
                                  {Answer::Reload, Answer::Keep_Mine}, Answer::Keep_Mine);
    if (a != Answer::Reload) {
      watch_.Set_Known(bytes);  // kept: these bytes are not asked about again
      return;
    }
  }
  Reload(bytes);
  emit Status_Message(QStringLiteral("Reloaded %1: changed outside.").arg(name));
  emit Saved_Or_Reloaded();
}

void Program_Document::File_Deleted() {
  if (opening_) return;
  Editor()->document()->setModified(true);
  emit Changed();  // the text is its only copy now: the recovery file keeps it too
  emit Status_Message(QStringLiteral("%1 was deleted on disk; the text is kept as unsaved changes.")
                          .arg(QFileInfo(path_).fileName()));
}

void Program_Document::Reload(const QByteArray& bytes) {
  QPlainTextEdit* editor = Editor();
  const QTextCursor old_caret = editor->textCursor();
  const int line = old_caret.blockNumber();
  const int column = old_caret.positionInBlock();
  const int scroll = editor->verticalScrollBar()->value();
  const Editor_Text_Form form =
      File_To_Editor(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
  crlf_ = form.crlf;
  // Only the document's page: the other one may hold a conversion of its own.
  editor->setPlainText(From_Utf8(form.text));
  editor->document()->setModified(false);
  const QTextBlock block =
      editor->document()->findBlockByNumber(std::min(line, editor->document()->blockCount() - 1));
  QTextCursor caret(block);
  caret.setPosition(block.position() + std::min(column, block.length() - 1));
  editor->setTextCursor(caret);
  editor->verticalScrollBar()->setValue(scroll);
  watch_.Set_Known(bytes);
  Update_Title();
}

// ---- Big files ----

// What the worker read: the file's bytes (which the watch keeps) and its text as the page shows it.
struct Program_Document::Read_Result {
  QByteArray bytes;
  // In pieces, each let go of as soon as it is in the page: the whole text held until the last
  // piece is in would add twice the file's size to the open's peak.
  std::vector<QString> text;
  qsizetype chars = 0;
  bool crlf = false;
  QString error;  // the reason the file could not be read
  bool stopped = false;
};

struct Program_Document::Big_Open {
  QString path;
  bool code_id = false;
  qint64 size = 0;
  Stop_Flag stop = New_Stop_Flag();
  std::shared_ptr<std::atomic<qint64>> read = std::make_shared<std::atomic<qint64>>(0);
  QByteArray bytes;
  std::vector<QString> text;  // put into the page from piece `piece`, unit `filled`, on
  qsizetype chars = 0;
  size_t piece = 0;
  qsizetype filled = 0;
  qsizetype done = 0;    // the units in the page
  bool in_page = false;  // the page holds part of the file, and `before` the document it had
  struct {
    QString code, code_id, path, example;
    bool code_id_doc = false, crlf = false, code_modified = false, code_id_modified = false;
  } before;
  QPointer<QProgressDialog> dialog;
  QTimer poll;  // the progress of the read
};

void Program_Document::Open_Big(const QString& path, qint64 size) {
  if (opening_) Cancel_Open();
  opening_ = std::make_unique<Big_Open>();
  Big_Open& o = *opening_;
  o.path = QFileInfo(path).absoluteFilePath();
  o.code_id = Is_Code_Id_File(path);
  o.size = size;
  // The window is kept from edits, saves and runs of a half-shown text, but it repaints and the
  // dialog's Cancel works: nothing of it blocks.
  o.dialog = Progress_Dialog(
      code_->window(), QStringLiteral("Opening %1...").arg(QFileInfo(path).fileName()),
      "Dialog_Opening", this, [this] { Guarded(prompts_, [this] { Cancel_Open(); }); });
  connect(&o.poll, &QTimer::timeout, this, [this] {
    if (opening_ && !opening_->in_page && opening_->size > 0)
      Show_Progress(static_cast<int>(opening_->read->load() * 40 / opening_->size));
  });
  o.poll.start(50);
  Start_Job(
      inbox_,
      [path = o.path, stop = o.stop, read = o.read] {
        Read_Result r;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
          r.error = file.errorString();
          return r;
        }
        // In pieces, so that Cancel is heard and the progress shows.
        constexpr qint64 Piece = 4 << 20;
        const qint64 size = file.size();
        r.bytes.reserve(static_cast<qsizetype>(size));
        for (;;) {
          if (stop->load()) {
            r.stopped = true;
            return r;
          }
          const QByteArray piece = file.read(Piece);
          if (piece.isEmpty()) break;
          r.bytes += piece;
          read->store(r.bytes.size());
        }
        if (file.error() != QFileDevice::NoError) {
          r.error = file.errorString();
          return r;
        }
        const Editor_Text_Form form = File_To_Editor(
            std::string_view(r.bytes.constData(), static_cast<size_t>(r.bytes.size())));
        if (stop->load()) {
          r.stopped = true;
          return r;
        }
        r.crlf = form.crlf;
        // Pieces of whole characters.
        constexpr size_t Text_Piece = 4 << 20;
        const std::string& t = form.text;
        for (size_t at = 0; at < t.size();) {
          size_t end = std::min(t.size(), at + Text_Piece);
          while (end < t.size() && (static_cast<unsigned char>(t[end]) & 0xC0) == 0x80) ++end;
          r.text.push_back(QString::fromUtf8(t.data() + at, static_cast<qsizetype>(end - at)));
          r.chars += r.text.back().size();
          at = end;
        }
        return r;
      },
      [this, stop = o.stop](Read_Result r) {
        if (!opening_ || opening_->stop != stop) return;  // cancelled, or another open since
        Guarded(prompts_, [&] { Read_Done(std::move(r)); });
      });
}

void Program_Document::Show_Progress(int percent) {
  if (opening_ && opening_->dialog) opening_->dialog->setValue(percent);
  emit Open_Progress(percent);
}

void Program_Document::Read_Done(Read_Result r) {
  Big_Open& o = *opening_;
  if (r.stopped) return;
  if (!r.error.isEmpty()) {
    const QString path = o.path;
    End_Opening();
    prompts_.Show_Message(QStringLiteral("Unable to read \"%1\": %2").arg(path, r.error));
    return;
  }
  // The document before is kept until the file is in, for a Cancel meanwhile.
  o.before.code = code_->document()->toRawText();
  o.before.code_id = code_id_->document()->toRawText();
  o.before.path = path_;
  o.before.example = example_;
  o.before.code_id_doc = code_id_doc_;
  o.before.crlf = crlf_;
  o.before.code_modified = code_->document()->isModified();
  o.before.code_id_modified = code_id_->document()->isModified();
  o.in_page = true;
  o.bytes = std::move(r.bytes);
  o.text = std::move(r.text);
  o.chars = r.chars;
  filling_ = true;
  code_id_doc_ = o.code_id;
  crlf_ = r.crlf;
  Other_Editor()->clear();
  // As setPlainText does it: no step to undo, the caret at the start.
  Editor()->document()->setUndoRedoEnabled(false);
  Editor()->clear();
  Editor()->setReadOnly(true);
  fill_.start();
  Show_Progress(40);  // last: whoever hears it may cancel
}

void Program_Document::Fill_Piece() {
  if (!opening_ || !opening_->in_page) {
    fill_.stop();
    return;
  }
  Big_Open& o = *opening_;
  // Pieces big enough that the colouring waits for the whole text, for about fill_ms_ at a time.
  constexpr qsizetype Piece = 128 * 1024;
  QElapsedTimer clock;
  clock.start();
  QTextCursor end(Editor()->document());
  end.movePosition(QTextCursor::End);
  while (o.piece < o.text.size()) {
    QString& text = o.text[o.piece];
    qsizetype n = std::min(Piece, text.size() - o.filled);
    if (o.filled + n < text.size() && text.at(o.filled + n - 1).isHighSurrogate()) ++n;
    end.insertText(QStringView(text).mid(o.filled, n).toString());
    o.filled += n;
    o.done += n;
    if (o.filled == text.size()) {
      text = QString();  // in the page: let go of
      Give_Back_Memory();
      ++o.piece;
      o.filled = 0;
    }
    if (clock.elapsed() >= fill_ms_) break;
  }
  if (o.piece < o.text.size()) {
    // Last, as above.
    Show_Progress(40 + static_cast<int>(60 * o.done / std::max<qsizetype>(o.chars, 1)));
    return;
  }
  fill_.stop();
  const QString path = o.path;
  const QByteArray bytes = o.bytes;
  End_Opening();
  path_ = path;
  example_.clear();
  code_->document()->setModified(false);
  code_id_->document()->setModified(false);
  watch_.Follow(path_, bytes);
  emit Loaded();
  Update_Title();
  Remember_Recent(path_);
}

void Program_Document::End_Opening() {
  fill_.stop();
  if (!opening_) return;
  opening_->stop->store(true);
  if (opening_->in_page) {
    Editor()->document()->setUndoRedoEnabled(true);
    Editor()->setReadOnly(false);
  }
  filling_ = false;
  if (opening_->dialog) opening_->dialog->deleteLater();
  opening_.reset();
}

void Program_Document::Cancel_Open() {
  if (!opening_) return;
  if (opening_->in_page) {
    // The page held part of the file: the document before comes back.
    const auto before = opening_->before;
    End_Opening();
    filling_ = true;
    code_id_doc_ = before.code_id_doc;
    path_ = before.path;
    example_ = before.example;
    crlf_ = before.crlf;
    code_->setPlainText(before.code);
    code_id_->setPlainText(before.code_id);
    code_->document()->setModified(before.code_modified);
    code_id_->document()->setModified(before.code_id_modified);
    filling_ = false;
  } else {
    End_Opening();
  }
  Update_Title();
  emit Open_Cancelled();
  emit Status_Message(QStringLiteral("Open cancelled."));
}

// ---- Files dropped on the window ----

void Program_Document::Accept_Drops(QWidget* target) {
  target->setAcceptDrops(true);
  target->installEventFilter(this);
}

bool Program_Document::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type != QEvent::DragEnter && type != QEvent::DragMove && type != QEvent::Drop)
    return QObject::eventFilter(watched, event);
  auto* drag = static_cast<QDropEvent*>(event);
  const QString path = Dropped_File(drag->mimeData());
  if (path.isEmpty()) return QObject::eventFilter(watched, event);
  drag->acceptProposedAction();
  if (type == QEvent::Drop) Guarded(prompts_, [&] { Open_File(path); });
  return true;
}

}  // namespace vorlek
