// The document: the Code page's text as a program file (or the Code Id page's, for a .kvid file),
// opened and saved byte for byte, with the unsaved-changes question, recent files, examples and
// files dropped on the window. It owns the file's name and line ends; the window shows the pages.
// It watches its file: a change made outside is reloaded, or asked about while there are unsaved
// changes, and a deleted file leaves its text as unsaved changes.
// A big file is read and decoded on a worker and then put into its page a piece at a time, with a
// progress dialog whose Cancel (or Esc) keeps the old document: the window stays usable meanwhile.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <memory>

#include "window/file_watch.h"
#include "window/prompts.h"
#include "window/text_jobs.h"

class QPlainTextEdit;
class QWidget;

namespace vorlek {

struct Recovery_Record;

class Program_Document : public QObject {
  Q_OBJECT

 public:
  // `code` and `code_id` are the editors of the two program pages; the document is one of them.
  Program_Document(QPlainTextEdit* code, QPlainTextEdit* code_id, Prompts& prompts);
  ~Program_Document() override;

  QString Path() const { return path_; }  // empty while untitled
  bool Is_Code_Id() const { return code_id_doc_; }
  bool Crlf() const { return crlf_; }
  QPlainTextEdit* Editor() const { return code_id_doc_ ? code_id_ : code_; }
  QPlainTextEdit* Code_Editor() const { return code_; }
  QPlainTextEdit* Code_Id_Editor() const { return code_id_; }
  bool Modified() const;      // the document's page has unsaved changes
  bool Any_Modified() const;  // either page has: what a recovery copy keeps
  // The pages' texts byte for byte, as Run and the files read them.
  QByteArray Code_Text() const;
  QByteArray Code_Id_Text() const;

  void New_Document();
  bool Open_File(const QString& path);  // asks about unsaved changes first; false if not opened
  void Open_Dialog();
  void Open_Recent(const QString& path);  // a file gone since is dropped from the list instead
  void Open_Example(const QString& path);
  bool Save_Document();                   // false when not saved (cancelled or failed)
  bool Save_Document_As();                // likewise
  bool Maybe_Save(const QString& doing);  // the unsaved-changes question; false: cancelled
  // Both pages as a recovery record kept them, unsaved, under the file it names.
  void Restore(const Recovery_Record& record);

  // The example programs, from the installed data folder or the source tree.
  static QStringList Example_Files();
  // The Open Recent list (absolute paths, newest first), kept in the settings.
  static QStringList Recent_Files();
  static void Set_Recent_Files(const QStringList& list);

  // A local file dropped on `target` opens; on an editor it would be inserted as its name.
  void Accept_Drops(QWidget* target);

  File_Watch& Watch() { return watch_; }

  // Files of at least this many bytes open in the background.
  void Set_Big_File(qint64 bytes) { big_file_ = bytes; }
  // The time the window gives to each piece of the text before it handles its events again.
  void Set_Fill_Ms(int ms) { fill_ms_ = ms; }
  bool Opening() const { return opening_ != nullptr; }
  // Stops the open under way; the document before it is back as it was.
  void Cancel_Open();

 signals:
  void Loaded();             // the pages hold a new document
  void Saved(bool renamed);  // written to Path(); renamed: under a name it did not have before
  void Changed();            // either page's text changed, or it became unsaved
  // The document stays open and matches its file: saved (not on the way to another document or
  // out of the window), or reloaded after a change outside.
  void Saved_Or_Reloaded();
  void Status_Message(const QString& text);
  void Open_Progress(int percent);  // a big file on its way into its page
  void Open_Cancelled();
  // The window's caption, and whether its modified mark shows.
  void Title_Changed(const QString& title, bool modified);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Big_Open;
  struct Read_Result;
  void Open_Big(const QString& path, qint64 size);
  void Read_Done(Read_Result result);
  void Fill_Piece();
  void Show_Progress(int percent);
  void End_Opening();
  QPlainTextEdit* Other_Editor() const { return code_id_doc_ ? code_ : code_id_; }
  bool Large_File_Confirmed(const QString& path, qint64 size);  // the question above 64 MB
  bool Read_Program_File(const QString& path, QByteArray& bytes);
  void Load_Document(const QByteArray& bytes, bool code_id, const QString& path,
                     const QString& example);
  // `written`: the bytes now in the file.
  bool Write_Program_File(const QString& path, QByteArray& written);
  void Saved_To(bool renamed);  // the document was written to path_
  // Changes outside: the file holds `bytes` now, or is gone.
  void File_Changed(const QByteArray& bytes);
  void File_Deleted();
  // The document's page shows `bytes` as Open would, with the caret's line and the view kept.
  void Reload(const QByteArray& bytes);
  static void Remember_Recent(const QString& path);
  void Update_Title();

  QPlainTextEdit* code_;
  QPlainTextEdit* code_id_;
  Prompts& prompts_;
  QString path_;              // the document's file; empty while untitled
  QString example_;           // the example an untitled document was copied from
  bool code_id_doc_ = false;  // the document is the Code Id page
  bool crlf_ = false;         // write line ends as CRLF, as the file had them
  bool leaving_ = false;      // a save asked for before the document is replaced or closed
  File_Watch watch_;          // follows path_
  qint64 big_file_ = Default_Big_Text;
  int fill_ms_ = 15;
  std::unique_ptr<Big_Open> opening_;  // the open under way
  QTimer fill_;                        // puts the next piece of the file's text into its page
  bool filling_ = false;               // the page's changes are the open's, not the user's
  std::shared_ptr<Job_Inbox> inbox_ = std::make_shared<Job_Inbox>();
};

}  // namespace vorlek
