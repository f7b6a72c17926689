// Watches the document's file for changes made outside the workbench. The file and its folder are
// both watched: an editor that saves by writing a new file and renaming it over the old one ends
// the file's own watch, and the folder's tells when the file is there again. Changes come in
// bursts, so they are read once a short pause has settled them, and only bytes that differ from
// the ones the document last loaded or saved count: the workbench's own Save, or a touch, says
// nothing.
#pragma once

#include <QByteArray>
#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QTimer>
#include <optional>

namespace vorlek {

class File_Watch : public QObject {
  Q_OBJECT

 public:
  static constexpr int Settle_Ms = 200;

  File_Watch();

  // Watches `path` (nothing when empty) whose bytes on disk are `known`; without them, the file's
  // bytes as they are now.
  void Follow(const QString& path, std::optional<QByteArray> known = {});
  QString Path() const { return path_; }
  // The bytes the document holds as the file's: loaded, saved, or a change the user chose to keep
  // out of the editor. A change to these same bytes is not reported again.
  void Set_Known(const QByteArray& bytes);
  QByteArray Known() const { return known_; }

  // While a hold lasts (a question about the file is open), a change waits; it is read once the
  // last hold ends.
  class Hold {
   public:
    explicit Hold(File_Watch& watch) : watch_(watch) { ++watch_.holds_; }
    ~Hold() { watch_.Release(); }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

   private:
    File_Watch& watch_;
  };
  bool Waiting() const { return waiting_; }  // a change came during a hold and waits for its end
  int Checks() const { return checks_; }  // the file has been read after this many settled changes

 signals:
  void Changed(const QByteArray& bytes);  // the file holds other bytes than the known ones
  void Deleted();                         // the file is gone (deleted, or renamed away)

 private:
  // The watcher saw something: read it once the burst is over. A change in the folder may have
  // put a new file in the old one's place, whose watch is made anew then.
  void Touched(bool in_folder);
  void Check();
  void Arm(bool renew_file);  // the file and its folder watched, as far as they exist
  void Release();

  QFileSystemWatcher watcher_;
  QTimer settle_;
  QString path_;
  QByteArray known_;
  bool gone_ = false;        // the file was missing at the last look
  bool renew_file_ = false;  // the folder changed since the last look
  int holds_ = 0;
  bool waiting_ = false;
  int checks_ = 0;
};

}  // namespace vorlek
