#include <QApplication>
#include <QIcon>
#include <cstdio>
#include <cstring>

#include "vorlek/version.h"
#include "window/form_marvik.h"

int main(int argc, char* argv[]) {
  // Answered before the application exists, so that they need no display.
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0)
    return std::printf("vorlek %s\n", vorlek::Vorlek_Version) < 0;
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0)
    return std::puts(
               "Usage: vorlek [QT-OPTIONS]\n       vorlek --help | --version\n\n"
               "The workbench for Kvelta programs; 'man vorlek' says more.") < 0;
  QApplication app(argc, argv);
  QIcon icon;
  for (int size : {16, 32, 48, 64, 128, 256})
    icon.addFile(QStringLiteral(":/icons/%1x%1/%2.png").arg(size).arg(vorlek::Vorlek_App_Id));
  QApplication::setWindowIcon(icon);
  QGuiApplication::setDesktopFileName(QString::fromLatin1(vorlek::Vorlek_App_Id));
  TForm_Marvik Form_Marvik;
  Form_Marvik.show();
  return app.exec();
}
