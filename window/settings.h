// Where the workbench keeps what outlives a window: its settings (~/.config/vorlek/vorlek.conf)
// and its data (~/.local/share/vorlek: the recovery files), under one folder name.
#pragma once

#include <QSettings>
#include <QStandardPaths>
#include <QString>

namespace vorlek {

inline const QString Folder_Name = QStringLiteral("vorlek");

inline QSettings Settings() {
  return QSettings(Folder_Name, Folder_Name);
}

// The data folder; not the application's own data location, which is named after the
// application's title ("Vorlek") and so differed from the settings' folder.
inline QString Data_Folder() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
         QStringLiteral("/") + Folder_Name;
}

}  // namespace vorlek
