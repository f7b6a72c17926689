// The recovery file: while the Code or Code Id page has unsaved changes, both texts are written to
// a file of this window's own in the user's data folder, at most an interval (five seconds) after a
// change and whenever asked (at every Run). A clean close removes it; the next start offers to
// restore one that a crash or a kill left behind, and the window applies what the user chose.
// The files are the user's alone (0600, in a 0700 folder). A big text is taken from the editors as
// it stands and converted and written on a worker, one record at a time; a write that ends after
// the file was removed (saved, closed) leaves nothing behind.
#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>
#include <QTimer>
#include <condition_variable>
#include <functional>
#include <memory>
#include <optional>

#include "window/prompts.h"
#include "window/text_jobs.h"
#include "window_model/recovery.h"

namespace vorlek {

class Program_Document;

class Recovery_Keeper : public QObject {
  Q_OBJECT

 public:
  static constexpr int Default_Interval_Ms = 5000;

  // Keeps the texts of `document`'s pages, following its changes, loads and saves.
  Recovery_Keeper(const Program_Document& document, Prompts& prompts,
                  int interval_ms = Default_Interval_Ms);
  ~Recovery_Keeper() override;  // waits for a write under way

  // The longest time from a change to its copy; typing on does not delay it.
  void Set_Interval(int ms) { autosave_.setInterval(ms); }
  int Interval() const { return autosave_.interval(); }

  static QString Recovery_Folder();  // ~/.local/share/vorlek/recovery
  // Records an earlier version left under ~/.local/share/Vorlek, moved to Recovery_Folder.
  static void Move_Old_Records();
  QString Recovery_Path() const { return recovery_path_; }  // this window's file, once written

  // Writes both texts while either page has unsaved changes, and removes the file otherwise. The
  // texts are taken now; a big one is written on a worker (Written follows), and a write asked for
  // while one is under way follows it.
  void Write_Recovery();
  // The same, returning once the file holds the texts as they are now.
  void Write_Recovery_And_Wait();
  void Remove_Recovery();
  // Texts of at least this many characters (both pages together) are written on a worker.
  void Set_Big_Text(qsizetype chars) { big_text_ = chars; }
  bool Writing() const { return job_ != nullptr || gathering_; }

  // A recovery file that the user chose to restore; its lock is held until the offer is gone, so
  // no other workbench offers it meanwhile.
  struct Offer {
    QString path;
    Recovery_Record record;
    std::unique_ptr<QLockFile> lock;
  };
  // Offers the recovery files that no running workbench holds, newest first, until one is chosen
  // to restore: Discard removes a file, Cancel keeps it for a later start. `may_replace` is asked
  // before a chosen one is returned (the unsaved-changes question); when it refuses, the file
  // stays and the next one is offered.
  std::optional<Offer> Offer_Restore(const std::function<bool()>& may_replace);
  // The offered file is restored and kept in this window's own copy: it goes.
  static void Restored(Offer& offer);

 signals:
  void Written(const QString& path);  // a copy of the texts was written

 private:
  struct Write_Job;
  void Changed();
  void Finish(const std::shared_ptr<Write_Job>& job);  // on the window thread
  void Write(bool at_once);  // at_once: the texts taken in one go, however big
  void Start_Write(QString code, QString code_id, bool on_worker);

  const Program_Document& document_;
  Prompts& prompts_;
  QTimer autosave_;              // runs from the first unsaved change until the copy is written
  QString recovery_path_;        // this window's recovery file, once written
  bool recovery_stale_ = false;  // the texts changed since the recovery file was written
  std::unique_ptr<QLockFile> recovery_lock_;  // held while the recovery file is this window's
  qsizetype big_text_;
  std::shared_ptr<Write_Job> job_;  // the write under way
  bool write_again_ = false;        // asked for while job_ was under way
  std::shared_ptr<Job_Inbox> inbox_;
  // A big text is taken a slice at a time, the Code page's and then the Code Id page's.
  std::unique_ptr<Text_Gather> code_gather_, code_id_gather_;
  QString code_raw_;  // the Code page's, once taken
  bool gathering_ = false;
};

}  // namespace vorlek
