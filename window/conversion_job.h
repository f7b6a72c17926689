// The conversion of one program page into the other (Code to Code Id and back). A big text is
// converted on a worker and put into its page a piece at a time behind a progress dialog, whose
// Cancel (or Esc) gives the page back its text from before; a small one at once. The converted
// text is a change of its page, unsaved like a typed one.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <memory>
#include <string>
#include <vector>

#include "machine/command_table.h"
#include "window/prompts.h"
#include "window/text_jobs.h"

class QPlainTextEdit;
class QProgressDialog;

namespace vorlek {

// Puts a text into an editor a piece at a time, the window's events handled between the pieces, as
// setPlainText would (no step to undo, the caret at the start); the editor is read-only meanwhile.
class Page_Fill : public QObject {
  Q_OBJECT

 public:
  // `ms`: the time given to each turn before the window's events come again.
  Page_Fill(QPlainTextEdit* page, QString text, int ms, QObject* parent = nullptr);
  ~Page_Fill() override;  // stopped where it is: the page is editable again
  void Start();
  void Stop();  // where it is; the page is editable again

 signals:
  void Progress(qsizetype done, qsizetype total);  // after each turn, last in it
  void Finished();

 private:
  void Turn();
  QPlainTextEdit* page_;
  QString text_;
  int ms_;
  qsizetype filled_ = 0;
  bool holding_ = false;  // the page is read-only and without undo for the fill
  QTimer turns_;
};

class Conversion : public QObject {
  Q_OBJECT

 public:
  using Converter = std::vector<std::string> (*)(const std::vector<std::string>&,
                                                 const kvelta::Command_Table&);
  Conversion(const kvelta::Command_Table& table, Prompts& prompts, QObject* parent = nullptr);
  ~Conversion() override;

  // `source`'s text converted into `target`, whose text is replaced; the source must hold text.
  void Start(QPlainTextEdit* source, QPlainTextEdit* target, Converter convert);
  void Cancel();  // the target gets its text from before back
  bool Busy() const { return target_ != nullptr; }

  void Set_Big_Text(qsizetype chars) { big_text_ = chars; }
  void Set_Fill_Ms(int ms) { fill_ms_ = ms; }

 signals:
  void Progress(int percent);
  void Done();
  void Cancelled();

 private:
  void Converted(QString text);
  void End();
  const kvelta::Command_Table& table_;
  Prompts& prompts_;
  qsizetype big_text_ = Default_Big_Text;
  int fill_ms_ = 15;
  QPlainTextEdit* target_ = nullptr;  // while busy
  QString before_;                    // the target's text before, for Cancel
  bool before_modified_ = false;
  Stop_Flag stop_;
  std::unique_ptr<Page_Fill> fill_;
  QPointer<QProgressDialog> dialog_;
  std::shared_ptr<Job_Inbox> inbox_ = std::make_shared<Job_Inbox>();
};

}  // namespace vorlek
