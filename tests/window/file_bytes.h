// A file's bytes for the document's tests: read whole, and written in place (as a plain editor or
// a shell redirection writes).
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

inline QByteArray Read(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return "<unreadable>";
  return f.readAll();
}

inline bool Write(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}
