// Run > Record Animation and Edit > Copy Picture in the real window, offscreen: a recording of a
// run is the file kvelta run --gif or --webp writes for the same program, byte for byte; one
// ended by a second press mid-run is a valid file; the file dialog's answers are given here.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QStatusBar>
#include <QTemporaryDir>

#include "tests/cli/kvelta_process.h"
#include "tests/support/animation_decode.h"
#include "window/video_view.h"
#include "window_driver.h"

namespace {

QString Example_Text(const char* name) {
  QFile f(QStringLiteral(KVELTA_EXAMPLES "/") + QLatin1String(name));
  if (!f.open(QIODevice::ReadOnly)) qFatal("no example %s", name);
  return QString::fromUtf8(f.readAll());
}

std::string Bytes(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll().toStdString();
}

}  // namespace

class Recording_Test : public Window_Driver {
  Q_OBJECT

  QAction* Action(const char* name) { return Find<QAction>(name); }
  QString Status() { return Find<QStatusBar>("Status_Bar")->currentMessage(); }
  QTemporaryDir dir;

 private slots:
  void init() { Start_Window(); }
  void cleanup() { Stop_Window(); }

  void RecordingEqualsKveltaRun_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("option");
    QTest::newRow("gif") << "animation.gif"
                         << "--gif";
    QTest::newRow("webp") << "animation.webp"
                          << "--webp";
  }
  // Armed before Run: the recording is the run from Run to its end, and is saved as it ends.
  void RecordingEqualsKveltaRun() {
    QFETCH(QString, file);
    QFETCH(QString, option);
    const QString path = dir.filePath(file);
    chosen_files.push_back(path);
    Action("Action_Record_Animation")->trigger();
    QVERIFY(Action("Action_Record_Animation")->isChecked());
    Run_To_End(Example_Text("animation.kv"));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(path), Wait_Ms);
    QVERIFY(!Action("Action_Record_Animation")->isChecked());
    QVERIFY2(messages.isEmpty(), qPrintable(messages.join('\n')));
    QVERIFY(Status().startsWith(QStringLiteral("Saved the animation (33 pictures")));

    const std::string cli_file = dir.filePath(QStringLiteral("cli")).toStdString();
    const kvelta_test::Process_Result r =
        kvelta_test::Run_Kvelta({"run", "--no-pause", option.toStdString(), cli_file,
                                 std::string(KVELTA_EXAMPLES) + "/animation.kv"});
    QCOMPARE(r.exit_code, 0);
    const std::string window_bytes = Bytes(path);
    QVERIFY(!window_bytes.empty());
    QVERIFY(window_bytes == Bytes(QString::fromStdString(cli_file)));
  }

  // Ended by a second press while the run goes on: the file holds the pictures so far, and the
  // run is not disturbed.
  void SecondPressEndsTheRecordingMidRun() {
    const QString path = dir.filePath(QStringLiteral("mid.webp"));
    chosen_files.push_back(path);
    Action("Action_Record_Animation")->trigger();
    // A pause of 10 ms after each of many paints, each a new picture.
    Press_Run(QStringLiteral("Z3 ggggggggg Ax Z1 1x 0x 0x 0x FFFFFFx Z2 s i Y V S"));
    QTRY_VERIFY_WITH_TIMEOUT(Status().startsWith(QStringLiteral("Recording: ")) &&
                                 Status().section(' ', 1, 1).toInt() >= 3,
                             Wait_Ms);
    QVERIFY(Status().endsWith(QStringLiteral(" s")));
    Action("Action_Record_Animation")->trigger();
    QVERIFY(QFile::exists(path));
    QVERIFY(!Action("Action_Record_Animation")->isChecked());
    QCOMPARE(w->Shown_Run_State(), vorlek::Run_State::Running);
    std::vector<kvelta::test::Shown_Frame> frames;
    std::string error;
    QVERIFY2(kvelta::test::Decode_Webp(Bytes(path), frames, error), error.c_str());
    QVERIFY(frames.size() >= 2);
    // 10 ms each, but the last: its pause ran (10 ms) or not yet (20 ms, the least delay).
    for (size_t i = 0; i + 1 < frames.size(); ++i) QCOMPARE(frames[i].delay, 10u);
    QVERIFY(frames.back().delay == 10u || frames.back().delay == 20u);
    Action("Action_Stop")->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(w->Shown_Run_State() == vorlek::Run_State::Idle, Wait_Ms);
  }

  // A name without .gif or .webp is refused with a message and asked again; no extension at all
  // means GIF; cancelling saves nothing.
  void FileNamesAndCancel() {
    chosen_files = {dir.filePath(QStringLiteral("a.png")), dir.filePath(QStringLiteral("plain"))};
    Action("Action_Record_Animation")->trigger();
    Run_To_End(QStringLiteral("Z2 FFx Y"));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(dir.filePath(QStringLiteral("plain.gif"))), Wait_Ms);
    QCOMPARE(messages.size(), 1);
    QVERIFY(messages[0].contains(QStringLiteral(".gif or a .webp")));
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("a.png"))));

    Action("Action_Record_Animation")->trigger();
    Run_To_End(QStringLiteral("Z2 FFx Y"));
    QTRY_VERIFY_WITH_TIMEOUT(!Action("Action_Record_Animation")->isChecked(), Wait_Ms);
    QCOMPARE(Status(), QStringLiteral("The recording was not saved."));
  }

  // A file that cannot be written: the message, and the recording is offered again.
  void UnwritableTargetIsReportedAndAskedAgain() {
    const QString bad = dir.filePath(QStringLiteral("no/such/folder/a.gif"));
    const QString good = dir.filePath(QStringLiteral("good.gif"));
    chosen_files = {bad, good};
    Action("Action_Record_Animation")->trigger();
    Run_To_End(QStringLiteral("Z2 FFx Y"));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(good), Wait_Ms);
    QCOMPARE(messages.size(), 1);
    QVERIFY(messages[0].startsWith(QStringLiteral("Unable to save the animation as \"") + bad));
    QVERIFY(!QDir(dir.filePath(QStringLiteral("no"))).exists());
  }

  // Closing the window while it records ends the run and drops the recording, asking nothing.
  void ClosingWhileRecording() {
    const QStringList files = QDir(dir.path()).entryList(QDir::Files);
    Action("Action_Record_Animation")->trigger();
    Press_Run(QStringLiteral("Z1 1x 0x 0x 0x FFFFFFx Z2 s i Y S"));
    QTRY_VERIFY_WITH_TIMEOUT(Status().startsWith(QStringLiteral("Recording: ")) &&
                                 Status().section(' ', 1, 1).toInt() >= 2,
                             Wait_Ms);
    w->close();
    w.reset();
    QVERIFY(messages.isEmpty());
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), files);
    Start_Window();  // for cleanup
  }

  // What the window shows is the same with and without a recording.
  void RecordingDoesNotChangeThePicture() {
    Run_To_End(Example_Text("animation.kv"));
    const QImage plain = Find<vorlek::Video_View>("Image_Video")->Picture().copy();
    chosen_files.push_back(dir.filePath(QStringLiteral("same.gif")));
    Action("Action_Record_Animation")->trigger();
    Run_To_End(Example_Text("animation.kv"));
    QTRY_VERIFY_WITH_TIMEOUT(!Action("Action_Record_Animation")->isChecked(), Wait_Ms);
    QCOMPARE(Find<vorlek::Video_View>("Image_Video")->Picture(), plain);
  }

  void CopyPicturePutsThePictureOnTheClipboard() {
    QVERIFY(!Action("Action_Copy_Picture")->isEnabled());  // no picture before the first Run
    Run_To_End(Example_Text("colour_bars.kv"));
    QVERIFY(Action("Action_Copy_Picture")->isEnabled());
    QApplication::clipboard()->clear();
    Action("Action_Copy_Picture")->trigger();
    const QImage copied = QApplication::clipboard()->image();
    const QImage shown = Find<vorlek::Video_View>("Image_Video")->Picture();
    QCOMPARE(copied.size(), QSize(640, 480));
    QCOMPARE(copied.convertToFormat(QImage::Format_RGB32),
             shown.convertToFormat(QImage::Format_RGB32));
    QCOMPARE(Action("Action_Copy_Picture")->shortcut(),
             QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    QCOMPARE(Action("Action_Record_Animation")->shortcut(),
             QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R));
  }
};

QTEST_MAIN(Recording_Test)
#include "recording_test.moc"
