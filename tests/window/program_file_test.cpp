// The window's document: program files opened and saved byte for byte, the unsaved-changes
// question on every road, saves that fail, recent files, examples, dropped files, recovery after a
// crash, and the Run menu's keys. Runs offscreen; every question and dialog is answered here.
#include <unistd.h>
#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QUrl>

#include <optional>

#include "file_bytes.h"
#include "window_driver.h"

namespace {

QStringList Recovery_Files() {
  return QDir(vorlek::Recovery_Keeper::Recovery_Folder()).entryList({"*.kvr"}, QDir::Files);
}

}  // namespace

class Program_File_Test : public Window_Driver {
  Q_OBJECT

  std::unique_ptr<QTemporaryDir> folder;  // a new one for every test

  QString Path(const QString& name) { return folder->filePath(name); }
  QAction* Action(const char* name) { return Find<QAction>(name); }
  QString Code() { return Memo("Memo_Code")->toPlainText(); }
  bool Modified() { return w->isWindowModified(); }
  // A file dragged from a file manager onto a control: enter, then drop. Whether it was taken.
  bool Drop_File(QWidget* target, const QString& path) {
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    return enter.isAccepted() && drop.isAccepted();
  }
  void Type(const char* memo, const QString& text) {
    Memo(memo)->setFocus();
    Memo(memo)->moveCursor(QTextCursor::End);
    const QStringList lines = text.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
      if (i > 0) QTest::keyClick(Memo(memo), Qt::Key_Return);
      QTest::keyClicks(Memo(memo), lines[i]);
    }
  }

 private slots:
  void initTestCase() {
    // Settings and recovery files go to a folder of the test's own (set by CMake).
    QVERIFY(qEnvironmentVariableIsSet("XDG_DATA_HOME"));
    QVERIFY(qEnvironmentVariableIsSet("XDG_CONFIG_HOME"));
  }
  void init() {
    folder = std::make_unique<QTemporaryDir>();
    QVERIFY(folder->isValid());
    QDir(vorlek::Recovery_Keeper::Recovery_Folder()).removeRecursively();
    vorlek::Program_Document::Set_Recent_Files({});
    Start_Window();
  }
  void cleanup() { Stop_Window(); }

  // ---- Bytes in, the same bytes out ----

  void OpenAndSaveKeepEveryByte_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("shown");  // what the editor shows, where it is plain text
    QTest::newRow("lines") << QByteArray("Z2\nFF0000\n") << "Z2\nFF0000\n";
    QTest::newRow("no final newline") << QByteArray("g\ni") << "g\ni";
    QTest::newRow("CRLF") << QByteArray("Z2\r\n0000FF\r\n") << "Z2\n0000FF\n";
    QTest::newRow("mixed line ends") << QByteArray("a\r\nb\nc\rd") << QString();
    QTest::newRow("NUL") << QByteArray("g\0i\n", 4) << QString();
    QTest::newRow("invalid UTF-8")
        << QByteArray("\xff\xfe g \xc0\xaf \xed\xa0\x80 \xe2\x82") << QString();
    QTest::newRow("Cyrillic comment")
        << QByteArray("g ; \xd0\xba\xd0\xbe\xd0\xb4\n") << QString::fromUtf8("g ; код\n");
    QTest::newRow("separators") << QByteArray(
                                       "a\xe2\x80\xa8"
                                       "b\xe2\x80\xa9"
                                       "c")
                                << QString();
    QTest::newRow("empty") << QByteArray() << "";
    QByteArray all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    QTest::newRow("every byte") << all << QString();
  }
  void OpenAndSaveKeepEveryByte() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shown);
    const QString in = Path("in.kv"), out = Path("out.kv");
    QVERIFY(Write(in, bytes));
    QVERIFY(w->Document().Open_File(in));
    if (!shown.isNull()) QCOMPARE(Code(), shown);
    QVERIFY(!Modified());
    QCOMPARE(Current_Page(), QString("TabSheet_Code"));
    // Saved as it stands, and saved again under another name.
    QVERIFY(w->Document().Save_Document());
    QCOMPARE(Read(in), bytes);
    chosen_files.push_back(out);
    QVERIFY(w->Document().Save_Document_As());
    QCOMPARE(Read(out), bytes);
    QCOMPARE(w->Document().Path(), QFileInfo(out).absoluteFilePath());
    QVERIFY(messages.isEmpty());
  }

  void CodeIdFileOpensOnItsPageAndSavesIt() {
    const QByteArray bytes = "__ID_ZONA_GO2 ; video\r\n__ID_SCREEN_PAINT";
    QVERIFY(Write(Path("p.kvid"), bytes));
    QVERIFY(w->Document().Open_File(Path("p.kvid")));
    QCOMPARE(Current_Page(), QString("TabSheet_CodeId"));
    QCOMPARE(Memo("Memo_CodeId")->toPlainText(),
             QString("__ID_ZONA_GO2 ; video\n__ID_SCREEN_PAINT"));
    QVERIFY(Code().isEmpty());
    Type("Memo_CodeId", "__ID_VALUE_PLUS_1");
    QVERIFY(Modified());
    QVERIFY(w->Document().Save_Document());
    QCOMPARE(Read(Path("p.kvid")), bytes + "__ID_VALUE_PLUS_1");
    QVERIFY(!Modified());
  }

  void TypedTextSavedWithTheFilesLineEnds() {
    QVERIFY(Write(Path("crlf.kv"), "g\r\n"));
    QVERIFY(w->Document().Open_File(Path("crlf.kv")));
    Type("Memo_Code", "i\nj");
    QVERIFY(w->Document().Save_Document());
    QCOMPARE(Read(Path("crlf.kv")), QByteArray("g\r\ni\r\nj"));
  }

  // ---- Title, focus, New ----

  void TitleShowsTheFileAndTheModifiedMark() {
    // Without a file, the caption is the application's alone, edited or not; the mark says which.
    QCOMPARE(w->windowTitle().remove(QStringLiteral("[*]")), QString("Vorlek"));
    QVERIFY(!w->isWindowModified());
    Type("Memo_Code", "g");
    QCOMPARE(w->windowTitle(), QString("[*]Vorlek"));
    QVERIFY(w->isWindowModified());
    QVERIFY(Modified());
    QVERIFY(Write(Path("rect.kv"), "Z2"));
    answers = {Answer::Discard};
    QVERIFY(w->Document().Open_File(Path("rect.kv")));
    QCOMPARE(w->windowTitle(), QString("rect.kv[*] - Vorlek"));
    QVERIFY(!Modified());
    Type("Memo_Code", "Y");
    QVERIFY(Modified());
  }

  void NewAndOpenLeaveTheFocusInTheEditor() {
    Show_Page("TabSheet_Readme");
    Action("Action_New")->trigger();
    QCOMPARE(Current_Page(), QString("TabSheet_Code"));
    QTRY_VERIFY(Memo("Memo_Code")->hasFocus());
    Show_Page("TabSheet_ExploreRAM");
    QVERIFY(Write(Path("a.kv"), "g"));
    chosen_files.push_back(Path("a.kv"));
    Action("Action_Open")->trigger();
    QCOMPARE(Code(), QString("g"));
    QCOMPARE(Current_Page(), QString("TabSheet_Code"));
    QTRY_VERIFY(Memo("Memo_Code")->hasFocus());
  }

  void KeysOfTheFileMenu() {
    const struct {
      const char* action;
      QKeySequence keys;
    } cases[] = {{"Action_New", QKeySequence(Qt::CTRL | Qt::Key_N)},
                 {"Action_Open", QKeySequence(Qt::CTRL | Qt::Key_O)},
                 {"Action_Save", QKeySequence(Qt::CTRL | Qt::Key_S)},
                 {"Action_Save_As", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)},
                 {"Action_Quit", QKeySequence(Qt::CTRL | Qt::Key_Q)},
                 {"Action_Run", QKeySequence(Qt::Key_F5)},
                 {"Action_Screenshot", QKeySequence(Qt::Key_F12)}};
    for (const auto& c : cases) QCOMPARE(Action(c.action)->shortcut(), c.keys);
    // Ctrl+N from the keyboard reaches New: the question about the typed text comes up.
    Type("Memo_Code", "g");
    answers = {Answer::Cancel};
    QTest::keySequence(w.get(), QKeySequence::New);
    QCOMPARE(questions.size(), 1);
    QCOMPARE(Code(), QString("g"));
  }

  // ---- The unsaved-changes question ----

  void EveryRoadAsksAboutUnsavedChanges_data() {
    QTest::addColumn<QString>("road");
    for (const char* road : {"new", "open", "example", "close", "quit", "drop"})
      QTest::newRow(road) << road;
  }
  void EveryRoadAsksAboutUnsavedChanges() {
    QFETCH(QString, road);
    QVERIFY(Write(Path("other.kv"), "i"));
    auto go = [&] {
      if (road == "new") Action("Action_New")->trigger();
      if (road == "open") w->Document().Open_File(Path("other.kv"));
      if (road == "example")
        w->Document().Open_Example(vorlek::Program_Document::Example_Files().value(0));
      if (road == "close") w->close();
      if (road == "quit") Action("Action_Quit")->trigger();
      if (road == "drop") Drop_File(w.get(), Path("other.kv"));
    };
    // Cancel: everything stays, the window too, and a running program goes on.
    Press_Run("Z1 1x 0x 0x 0x FFFFFFx Z0 i S ; endless");
    Type("Memo_Code", " ");
    answers = {Answer::Cancel};
    go();
    QCOMPARE(questions.size(), 1);
    QVERIFY(questions[0].startsWith("Save the changes to the program before"));
    QVERIFY(w->isVisible());
    QVERIFY(Code().endsWith("; endless "));
    QVERIFY(Modified());
    const uint32_t passes = Cell(0);
    QTRY_VERIFY_WITH_TIMEOUT(Cell(0) > passes, Wait_Ms);

    // Save: asks for a name, writes the file, then goes on.
    answers = {Answer::Save};
    chosen_files.push_back(Path("kept.kv"));
    go();
    QCOMPARE(Read(Path("kept.kv")), QByteArray("Z1 1x 0x 0x 0x FFFFFFx Z0 i S ; endless "));
    if (road == "close" || road == "quit") {
      QVERIFY(!w->isVisible());
    } else {
      QVERIFY(!Code().endsWith("; endless "));
      QVERIFY(!Modified());
    }
  }

  void DiscardGoesOnWithoutSaving() {
    Type("Memo_Code", "g");
    answers = {Answer::Discard};
    Action("Action_New")->trigger();
    QVERIFY(Code().isEmpty());
    QVERIFY(!Modified());
    QVERIFY(QDir(folder->path()).entryList(QDir::Files).isEmpty());
    // Nothing to save: no question at all.
    Action("Action_New")->trigger();
    QCOMPARE(questions.size(), 1);
  }

  void CancelledSaveAsKeepsTheDocument() {
    Type("Memo_Code", "g");
    answers = {Answer::Save};  // then the file dialog is cancelled
    QVERIFY(!w->Document().Open_File(Path("whatever.kv")));
    QCOMPARE(Code(), QString("g"));
    QVERIFY(Modified());
  }

  // ---- Failures ----

  void FailedSaveSaysWhereAndWhyAndKeepsTheFile() {
    QVERIFY(Write(Path("p.kv"), "old"));
    QVERIFY(w->Document().Open_File(Path("p.kv")));
    Type("Memo_Code", " new");
    // A folder in the way: creation fails for every user, root included.
    QVERIFY(QDir(folder->path()).mkdir("folder.kv"));
    chosen_files.push_back(Path("folder.kv"));
    QVERIFY(!w->Document().Save_Document_As());
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages[0].startsWith("Unable to save \"" + Path("folder.kv") + "\": "),
             qPrintable(messages[0]));
    QVERIFY(messages[0].size() > QString("Unable to save \"" + Path("folder.kv") + "\": ").size());
    QVERIFY(Modified());
    QCOMPARE(w->Document().Path(), QFileInfo(Path("p.kv")).absoluteFilePath());

    if (geteuid() == 0) QSKIP("root writes into read-only folders");
    // A read-only folder: the file there keeps its old bytes.
    QFile::setPermissions(folder->path(), QFile::ReadOwner | QFile::ExeOwner);
    messages.clear();
    QVERIFY(!w->Document().Save_Document());
    QFile::setPermissions(folder->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(messages.size(), 1);
    QCOMPARE(Read(Path("p.kv")), QByteArray("old"));
  }

  void MissingOrUnreadableFilesGiveAMessageAndAnEmptyPage() {
    TForm_Marvik* form = w.get();
    form->Start({Path("missing.kv")});
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages[0].startsWith("Unable to open \"" + Path("missing.kv") + "\""),
             qPrintable(messages[0]));
    QVERIFY(Code().isEmpty());
    QVERIFY(QDir(folder->path()).mkdir("a folder.kv"));
    QVERIFY(!w->Document().Open_File(Path("a folder.kv")));
    QCOMPARE(messages.size(), 2);
  }

  void LargeFileAsksFirst() {
    QFile big(Path("big.kv"));
    QVERIFY(big.open(QIODevice::WriteOnly));
    QVERIFY(big.resize((64ll << 20) + 1));  // sparse: costs no disk
    big.close();
    answers = {Answer::Cancel};
    QVERIFY(!w->Document().Open_File(Path("big.kv")));
    QCOMPARE(questions.size(), 1);
    QVERIFY(questions[0].contains("64 MB"));
    // Return opens, as the user chose the file to open it; Esc (Cancel) stays.
    QCOMPARE(defaults.back(), Answer::Open);
    QVERIFY(Code().isEmpty());
    QVERIFY(Write(Path("small.kv"), QByteArray(1000, 'g')));
    QVERIFY(w->Document().Open_File(Path("small.kv")));
    QCOMPARE(questions.size(), 1);
  }

  // ---- Recent files, examples, drop, start ----

  void RecentFilesNewestFirstAndMissingOnesDropped() {
    for (int i = 0; i < 12; ++i) {
      const QString p = Path(QString("f%1.kv").arg(i));
      QVERIFY(Write(p, "g"));
      QVERIFY(w->Document().Open_File(p));
    }
    QStringList recent = vorlek::Program_Document::Recent_Files();
    QCOMPARE(recent.size(), 10);
    QCOMPARE(recent.front(), QFileInfo(Path("f11.kv")).absoluteFilePath());
    QCOMPARE(recent.back(), QFileInfo(Path("f2.kv")).absoluteFilePath());
    // Opening one again moves it to the front, once.
    QVERIFY(w->Document().Open_File(Path("f5.kv")));
    recent = vorlek::Program_Document::Recent_Files();
    QCOMPARE(recent.front(), QFileInfo(Path("f5.kv")).absoluteFilePath());
    QCOMPARE(recent.count(QFileInfo(Path("f5.kv")).absoluteFilePath()), 1);

    // The menu lists them; a missing one is dropped with a message when chosen.
    QVERIFY(QFile::remove(Path("f11.kv")));
    QMenu* menu = Find<QMenu>("Menu_Recent");
    emit menu->aboutToShow();
    QCOMPARE(menu->actions().size(), 10);
    QAction* missing = nullptr;
    for (QAction* a : menu->actions())
      if (a->data().toString() == QFileInfo(Path("f11.kv")).absoluteFilePath()) missing = a;
    QVERIFY(missing);
    missing->trigger();
    QCOMPARE(messages.size(), 1);
    QVERIFY(messages[0].contains("f11.kv") && messages[0].contains("removed"));
    QCOMPARE(vorlek::Program_Document::Recent_Files().size(), 9);
    QVERIFY(!vorlek::Program_Document::Recent_Files().contains(
        QFileInfo(Path("f11.kv")).absoluteFilePath()));
    QCOMPARE(w->Document().Path(), QFileInfo(Path("f5.kv")).absoluteFilePath());
  }

  void ExampleOpensAsAnUntitledCopy() {
    const QStringList examples = vorlek::Program_Document::Example_Files();
    QVERIFY(examples.size() >= 5);
    QString rectangle;
    for (const QString& e : examples)
      if (e.endsWith("/rectangle.kv")) rectangle = e;
    QVERIFY(!rectangle.isEmpty());
    QMenu* menu = Find<QMenu>("Menu_Examples");
    emit menu->aboutToShow();
    QCOMPARE(menu->actions().size(), examples.size());

    const QByteArray before = Read(rectangle);
    w->Document().Open_Example(rectangle);
    QCOMPARE(Memo("Memo_Code")->toPlainText().toUtf8(), before);
    QVERIFY(w->Document().Path().isEmpty());
    QVERIFY(w->windowTitle().startsWith("rectangle.kv (example)"));
    // Save asks for a new name; the example stays as it was.
    Type("Memo_Code", "\ng");
    chosen_files.push_back(Path("mine.kv"));
    QVERIFY(w->Document().Save_Document());
    QCOMPARE(Read(rectangle), before);
    QCOMPARE(Read(Path("mine.kv")), before + "\ng");
  }

  void DroppedFileOpens() {
    QVERIFY(Write(Path("dropped.kv"), "Z2 FF"));
    // Dropped on the editor, whose own drop would insert the file's name as text.
    QVERIFY(Drop_File(Memo("Memo_Code")->viewport(), Path("dropped.kv")));
    QCOMPARE(Code(), QString("Z2 FF"));
    QCOMPARE(w->Document().Path(), QFileInfo(Path("dropped.kv")).absoluteFilePath());
  }

  // ---- Recovery ----

  void RecoveryFileFollowsUnsavedChanges() {
    vorlek::Recovery_Keeper& keeper = w->Recovery();
    // Written at most five seconds after the change, by the timer alone; here sooner.
    QCOMPARE(keeper.Interval(), 5000);
    keeper.Set_Interval(10);
    QSignalSpy written(&keeper, &vorlek::Recovery_Keeper::Written);
    QVERIFY(keeper.Recovery_Path().isEmpty());
    Type("Memo_Code", "g");
    QVERIFY(written.isEmpty());
    QVERIFY(written.wait(Wait_Ms));
    QVERIFY(!keeper.Recovery_Path().isEmpty() && QFile::exists(keeper.Recovery_Path()));
    QCOMPARE(written.size(), 1);
    QCOMPARE(written[0][0].toString(), keeper.Recovery_Path());
    const QString first = keeper.Recovery_Path();
    QVERIFY(first.startsWith(vorlek::Recovery_Keeper::Recovery_Folder()));
    // Saved: nothing left to recover.
    chosen_files.push_back(Path("s.kv"));
    QVERIFY(w->Document().Save_Document());
    QVERIFY(!QFile::exists(first));
    // And at every Run, at once: the timer is out of the way.
    keeper.Set_Interval(vorlek::Recovery_Keeper::Default_Interval_Ms);
    Type("Memo_Code", " i");
    Click(Button("Button_Run"));
    QVERIFY(QFile::exists(w->Recovery().Recovery_Path()));
    // Two windows keep two files.
    std::unique_ptr<TForm_Marvik> second = Make_Window();
    QPlainTextEdit* other = second->findChild<QPlainTextEdit*>("Memo_Code");
    other->setPlainText("j");
    other->document()->setModified(true);
    second->Recovery().Write_Recovery();
    QCOMPARE(Recovery_Files().size(), 2);
    QVERIFY(second->Recovery().Recovery_Path() != w->Recovery().Recovery_Path());
    // A clean close removes a window's file.
    second->close();
    QCOMPARE(Recovery_Files().size(), 1);
  }

  void RestoreAfterACrashBringsBackBothPages() {
    // Bytes that the editor shows through stand-ins, on both pages.
    const QByteArray code("Z2 \xff\x00 FF\r\nY ; \xd0\xba", 17);
    QVERIFY(Write(Path("crash.kv"), code));
    QVERIFY(w->Document().Open_File(Path("crash.kv")));
    Type("Memo_Code", "g");
    Memo("Memo_CodeId")->setPlainText("__ID_VALUE_PLUS_1 \t;x");
    w->Recovery().Write_Recovery();
    const QString left = w->Recovery().Recovery_Path();
    const QByteArray code_text = vorlek::Editor_Text(Memo("Memo_Code"));
    const QByteArray id_text = vorlek::Editor_Text(Memo("Memo_CodeId"));
    // A crash: the file stays, its lock is stale (simulated by a copy that nobody holds).
    const QString crashed = vorlek::Recovery_Keeper::Recovery_Folder() + "/99999999-1.kvr";
    QVERIFY(QFile::copy(left, crashed));
    answers = {Answer::Discard};
    QVERIFY(w->close());
    w.reset();
    QVERIFY(!QFile::exists(left));
    QCOMPARE(Recovery_Files(), QStringList{"99999999-1.kvr"});

    w = Make_Window();
    answers = {Answer::Restore};
    w->Start({});
    QCOMPARE(questions.size(), 2);
    QVERIFY2(questions[1].startsWith("Restore the unsaved program from "),
             qPrintable(questions[1]));
    // Each answer says what it does.
    QVERIFY(questions[1].contains("Discard deletes the copy"));
    QVERIFY(questions[1].contains("Cancel keeps it and asks again at the next start"));
    QVERIFY(questions[1].contains("crash.kv"));
    QCOMPARE(vorlek::Editor_Text(Memo("Memo_Code")), code_text);
    QCOMPARE(vorlek::Editor_Text(Memo("Memo_CodeId")), id_text);
    QVERIFY(Modified());
    QCOMPARE(w->Document().Path(), QFileInfo(Path("crash.kv")).absoluteFilePath());
    QVERIFY(!QFile::exists(crashed));
    // Saved, the restored text is the file's bytes plus what was typed, CRLF kept.
    QVERIFY(w->Document().Save_Document());
    QCOMPARE(Read(Path("crash.kv")), code + "g");
  }

  void RecoveryLeftByAnEarlierVersionIsStillOffered() {
    // Earlier versions kept records under ~/.local/share/Vorlek; settings and data now share one
    // folder name, and such a record moves there (owner only) and is offered as before.
    QVERIFY(QDir(vorlek::Recovery_Keeper::Recovery_Folder())
                .absolutePath()
                .endsWith("/vorlek/recovery"));
    Type("Memo_Code", "gg");
    w->Recovery().Write_Recovery();
    const QString left = w->Recovery().Recovery_Path();
    const QString old_folder =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Vorlek/recovery";
    QVERIFY(QDir().mkpath(old_folder));
    QVERIFY(QFile::copy(left, old_folder + "/99999999-9.kvr"));
    QVERIFY(w->close());
    w.reset();
    QVERIFY(!QFile::exists(left));

    w = Make_Window();
    answers = {Answer::Restore};
    w->Start({});
    QCOMPARE(questions.size(), 2);  // the close's, then the offer
    QVERIFY(questions[1].startsWith("Restore the unsaved program from "));
    QCOMPARE(Memo("Memo_Code")->toPlainText(), QString("gg"));
    QVERIFY(!QFile::exists(old_folder + "/99999999-9.kvr"));
    QVERIFY(!QDir(old_folder).exists());  // emptied, so gone
  }

  void RecoveryOfARunningWorkbenchIsNotOffered() {
    Type("Memo_Code", "g");
    w->Recovery().Write_Recovery();
    std::unique_ptr<TForm_Marvik> second = Make_Window();
    second->Start({});
    QVERIFY(questions.isEmpty());
    second.reset();
    QVERIFY(QFile::exists(w->Recovery().Recovery_Path()));
  }

  void DiscardedRecoveryIsGoneAndCancelledKeptForLater() {
    Type("Memo_Code", "g");
    w->Recovery().Write_Recovery();
    const QString crashed = vorlek::Recovery_Keeper::Recovery_Folder() + "/99999999-2.kvr";
    QVERIFY(QFile::copy(w->Recovery().Recovery_Path(), crashed));
    answers = {Answer::Cancel};
    std::unique_ptr<TForm_Marvik> second = Make_Window();
    second->Start({});
    QCOMPARE(questions.size(), 1);
    QVERIFY(QFile::exists(crashed));
    answers = {Answer::Discard};
    second->Start({});
    QVERIFY(!QFile::exists(crashed));
    QVERIFY(second->findChild<QPlainTextEdit*>("Memo_Code")->toPlainText().isEmpty());
  }

  void RecoveryFilesAreTheUsersAlone() {
    Type("Memo_Code", "g");
    w->Recovery().Write_Recovery();
    const QString path = w->Recovery().Recovery_Path();
    QVERIFY(QFile::exists(path));
    const auto owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    QCOMPARE(QFile::permissions(path) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser), owner);
    QCOMPARE(QFile::permissions(vorlek::Recovery_Keeper::Recovery_Folder()) &
                 ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser),
             owner | QFileDevice::ExeOwner);
    // A folder left readable by an older version is closed again at the next write.
    w->Recovery().Remove_Recovery();
    QVERIFY(QFile::setPermissions(
        vorlek::Recovery_Keeper::Recovery_Folder(),
        owner | QFileDevice::ExeOwner | QFileDevice::ReadOther | QFileDevice::ExeOther));
    Type("Memo_Code", "i");
    w->Recovery().Write_Recovery();
    QVERIFY(!(QFile::permissions(vorlek::Recovery_Keeper::Recovery_Folder()) &
              (QFileDevice::ReadOther | QFileDevice::ExeOther)));
  }

  // ---- Big texts: the recovery copy written on a worker ----

  // The record in a recovery file, or nothing.
  static std::optional<vorlek::Recovery_Record> Record_In(const QString& path) {
    const QByteArray bytes = Read(path);
    return vorlek::Parse_Recovery(std::string_view(bytes.constData(), bytes.size()));
  }

  void BigTextIsWrittenOnAWorkerOneRecordAtATime() {
    vorlek::Recovery_Keeper& keeper = w->Recovery();
    keeper.Set_Big_Text(1);  // every text is big
    QSignalSpy written(&keeper, &vorlek::Recovery_Keeper::Written);
    Memo("Memo_Code")->setPlainText(QString("Z2 FF ; \u043a\n").repeated(1000));
    Memo("Memo_Code")->document()->setModified(true);
    Memo("Memo_CodeId")->setPlainText("__ID_SCREEN_PAINT");
    const QByteArray first = vorlek::Editor_Text(Memo("Memo_Code"));
    keeper.Write_Recovery();
    // Handed to a worker: the result comes back through the event loop.
    QVERIFY(keeper.Writing());
    QVERIFY(written.isEmpty());
    // Typed on and asked again while the first is under way: the second follows the first.
    Type("Memo_Code", "g");
    keeper.Write_Recovery();
    QVERIFY(keeper.Writing());
    QTRY_VERIFY_WITH_TIMEOUT(written.size() == 2 && !keeper.Writing(), Wait_Ms);
    QCOMPARE(written[0][0].toString(), keeper.Recovery_Path());
    const auto record = Record_In(keeper.Recovery_Path());
    QVERIFY(record);
    QCOMPARE(QByteArray::fromStdString(record->code), first + "g");
    QCOMPARE(QByteArray::fromStdString(record->code_id_text), QByteArray("__ID_SCREEN_PAINT"));
    QCOMPARE(Recovery_Files().size(), 1);  // no second file, no file left aside
    QCOMPARE(QDir(vorlek::Recovery_Keeper::Recovery_Folder()).entryList(QDir::Files).size(), 2);
    QVERIFY(messages.isEmpty());
  }

  void WriteEndingAfterSaveOrCloseLeavesNoFile_data() {
    QTest::addColumn<QString>("road");
    QTest::newRow("saved") << "saved";
    QTest::newRow("closed") << "closed";
    QTest::newRow("new document") << "new";
  }
  void WriteEndingAfterSaveOrCloseLeavesNoFile() {
    QFETCH(QString, road);
    vorlek::Recovery_Keeper& keeper = w->Recovery();
    keeper.Set_Big_Text(1);
    QSignalSpy written(&keeper, &vorlek::Recovery_Keeper::Written);
    Type("Memo_Code", "g");
    keeper.Write_Recovery();
    QVERIFY(keeper.Writing());
    const QString path = keeper.Recovery_Path();
    if (road == "saved") {
      chosen_files.push_back(Path("s.kv"));
      QVERIFY(w->Document().Save_Document());
    } else if (road == "closed") {
      answers = {Answer::Discard};
      QVERIFY(w->close());
    } else {
      answers = {Answer::Discard};
      Action("Action_New")->trigger();
    }
    // Whenever the worker finishes, before or after the removal, the file stays gone.
    QTRY_VERIFY_WITH_TIMEOUT(!keeper.Writing(), Wait_Ms);
    Drain_Events();
    QVERIFY(!QFile::exists(path));
    QVERIFY(QDir(vorlek::Recovery_Keeper::Recovery_Folder()).entryList(QDir::Files).isEmpty());
    QVERIFY(written.isEmpty());
    QVERIFY(messages.isEmpty());
  }

  void RestoreOfABigTextKeepsItsOwnCopyBeforeTheOldGoes() {
    Type("Memo_Code", "g");
    w->Recovery().Write_Recovery();
    const QString crashed = vorlek::Recovery_Keeper::Recovery_Folder() + "/99999999-3.kvr";
    QVERIFY(QFile::copy(w->Recovery().Recovery_Path(), crashed));
    std::unique_ptr<TForm_Marvik> second = Make_Window();
    second->Recovery().Set_Big_Text(1);
    answers = {Answer::Restore};
    second->Start({});
    // The restored text is on disk in the new window's file when the old file is gone.
    QVERIFY(!QFile::exists(crashed));
    const auto record = Record_In(second->Recovery().Recovery_Path());
    QVERIFY(record);
    QCOMPARE(record->code, std::string("g"));
  }

  // ---- The Run menu ----

  void RunAndPictureKeys() {
    QTemporaryDir here;
    QVERIFY(QDir::setCurrent(here.path()));
    QVERIFY(!Action("Action_Screenshot")->isEnabled());
    Show_Page("TabSheet_Code");
    Memo("Memo_Code")->setPlainText("Z2 0000FF");
    const uint64_t before = w->Engine()->Runs_Finished();
    QTest::keyClick(w.get(), Qt::Key_F5);
    QTRY_VERIFY_WITH_TIMEOUT(w->Engine()->Runs_Finished() > before && w->Engine()->Idle() &&
                                 w->Shown_Run_State() == vorlek::Run_State::Idle,
                             Wait_Ms);
    QCOMPARE(Current_Page(), QString("TabSheet_Video"));
    QVERIFY(Action("Action_Screenshot")->isEnabled());
    QTest::keyClick(w.get(), Qt::Key_F12);
    QCOMPARE(QImage("screenshot.png").pixelColor(0, 0), QColor(255, 0, 0));

    chosen_files.push_back(here.filePath("picture"));
    Action("Action_Save_Picture")->trigger();
    const QImage saved(here.filePath("picture.png"));
    QCOMPARE(saved.size(), QSize(640, 480));
    QCOMPARE(saved.pixelColor(0, 0), QColor(255, 0, 0));
    QCOMPARE(saved.pixelColor(1, 0), QColor(0, 0, 0));
    QVERIFY(messages.isEmpty());
  }
};

QTEST_MAIN(Program_File_Test)
#include "program_file_test.moc"
