#include <QApplication>
#include <QIcon>
#include <QStringList>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "vorlek/version.h"
#include "window/form_marvik.h"

namespace {

const char* const No_Display =
    "vorlek: needs a graphical display, and none could be opened; 'kvelta run PROGRAM' runs Kvelta "
    "programs without one\n";

// While the application starts, Qt ends the process with a fatal message when it finds no display
// (or no platform plugin for it); the user gets one line and exit status 2 instead of an abort and
// Qt's explanations. Those are kept, and shown if the start succeeds after all.
QStringList Start_Messages;

void On_Start_Message(QtMsgType type, const QMessageLogContext&, const QString& text) {
  if (type != QtFatalMsg) {
    Start_Messages << text;
    return;
  }
  std::fputs(No_Display, stderr);
  std::_Exit(2);
}

}  // namespace

int main(int argc, char* argv[]) {
  // Answered before the application exists, so that they need no display.
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0)
    return std::printf("vorlek %s\n", vorlek::Vorlek_Version) < 0;
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0)
    return std::puts(
               "Usage: vorlek [QT-OPTIONS] [FILE]\n       vorlek --help | --version\n\n"
               "The workbench for Kvelta programs; FILE is opened at start. 'man vorlek' says "
               "more.") < 0;
  if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
      qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    std::fputs(No_Display, stderr);
    return 2;
  }
  QtMessageHandler previous = qInstallMessageHandler(On_Start_Message);
  QApplication app(argc, argv);
  qInstallMessageHandler(previous);
  for (const QString& text : Start_Messages) std::fprintf(stderr, "%s\n", qPrintable(text));
  // `vorlek FILE` opens FILE. One window holds one document: more files are refused rather than
  // silently left unopened.
  QStringList files = QApplication::arguments();
  files.removeFirst();
  if (files.size() > 1) {
    std::fprintf(stderr,
                 "vorlek: opens one FILE at a time (%lld given); start vorlek once for each, or "
                 "use File > Open\n",
                 static_cast<long long>(files.size()));
    return 2;
  }
  QIcon icon;
  for (int size : {16, 32, 48, 64, 128, 256})
    icon.addFile(QStringLiteral(":/icons/%1x%1/%2.png").arg(size).arg(vorlek::Vorlek_App_Id));
  QApplication::setWindowIcon(icon);
  QGuiApplication::setDesktopFileName(QString::fromLatin1(vorlek::Vorlek_App_Id));
  TForm_Marvik Form_Marvik;
  Form_Marvik.show();
  // Then any work a crash left behind is offered back.
  Form_Marvik.Start(files);
  return app.exec();
}
