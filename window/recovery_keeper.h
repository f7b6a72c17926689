// The recovery file: while the Code or Code Id page has unsaved changes, both texts are written to
// a file of this window's own in the user's data folder, at most an interval (five seconds) after a
// change and whenever asked (at every Run). A clean close removes it; the next start offers to
// restore one that a crash or a kill left behind, and the window applies what the user chose.
#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

#include "window/prompts.h"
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
  ~Recovery_Keeper() override;

  // The longest time from a change to its copy; typing on does not delay it.
  void Set_Interval(int ms) { autosave_.setInterval(ms); }
  int Interval() const { return autosave_.interval(); }

  static QString Recovery_Folder();
  QString Recovery_Path() const { return recovery_path_; }  // this window's file, once written

  // Writes both texts now while either page has unsaved changes, and removes the file otherwise.
  void Write_Recovery();
  void Remove_Recovery();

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
  void Changed();

  const Program_Document& document_;
  Prompts& prompts_;
  QTimer autosave_;              // runs from the first unsaved change until the copy is written
  QString recovery_path_;        // this window's recovery file, once written
  bool recovery_stale_ = false;  // the texts changed since the recovery file was written
  std::unique_ptr<QLockFile> recovery_lock_;  // held while the recovery file is this window's
};

}  // namespace vorlek
