#include "window/file_watch.h"

#include <QFile>
#include <QFileInfo>

namespace vorlek {

File_Watch::File_Watch() {
  settle_.setSingleShot(true);
  settle_.setInterval(Settle_Ms);
  connect(&settle_, &QTimer::timeout, this, &File_Watch::Check);
  connect(&watcher_, &QFileSystemWatcher::fileChanged, this, [this] { Touched(false); });
  connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, [this] { Touched(true); });
}

void File_Watch::Follow(const QString& path, std::optional<QByteArray> known) {
  settle_.stop();
  waiting_ = false;
  renew_file_ = false;
  const QStringList watched = watcher_.files() + watcher_.directories();
  if (!watched.isEmpty()) watcher_.removePaths(watched);
  path_ = path.isEmpty() ? QString() : QFileInfo(path).absoluteFilePath();
  known_.clear();
  gone_ = false;
  if (path_.isEmpty()) return;
  if (known) {
    known_ = *known;
  } else {
    QFile file(path_);
    if (file.open(QIODevice::ReadOnly))
      known_ = file.readAll();
    else
      gone_ = !file.exists();
  }
  Arm(false);
}

void File_Watch::Set_Known(const QByteArray& bytes) {
  known_ = bytes;
  gone_ = false;
  Arm(false);
}

void File_Watch::Touched(bool in_folder) {
  if (path_.isEmpty()) return;
  renew_file_ = renew_file_ || in_folder;
  settle_.start();  // restarted by every event of a burst
}

void File_Watch::Release() {
  if (--holds_ > 0 || !waiting_) return;
  waiting_ = false;
  // Read later, not here: whoever held the watch still has to record its answer.
  settle_.start();
}

void File_Watch::Arm(bool renew_file) {
  const QString folder = QFileInfo(path_).absolutePath();
  if (!watcher_.directories().contains(folder) && QFileInfo(folder).isDir())
    watcher_.addPath(folder);
  const bool watched = watcher_.files().contains(path_);
  if (!QFileInfo::exists(path_)) {
    if (watched) watcher_.removePath(path_);
    return;
  }
  // A file renamed over the old one is another file: the old watch still follows the old one.
  if (watched && renew_file) watcher_.removePath(path_);
  if (!watched || renew_file) watcher_.addPath(path_);
}

void File_Watch::Check() {
  if (path_.isEmpty()) return;
  if (holds_ > 0) {
    waiting_ = true;
    return;
  }
  ++checks_;
  Arm(renew_file_);
  renew_file_ = false;
  QFile file(path_);
  if (!file.open(QIODevice::ReadOnly)) {
    if (file.exists() || gone_) return;  // unreadable for now: the next change says more
    gone_ = true;
    emit Deleted();
    return;
  }
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) return;
  gone_ = false;
  if (bytes != known_) emit Changed(bytes);
}

}  // namespace vorlek
