// The open file changed outside the workbench: reloaded when there is nothing unsaved, asked about
// when there is, its text kept when it is deleted; the workbench's own saves and touches that
// change no byte say nothing. And Run on Save. Runs offscreen; the file's changes are seen
// asynchronously, so every wait is bounded and none asserts a time.
#include <stdio.h>
#include <QAction>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>

#include "file_bytes.h"
#include "window_driver.h"

namespace {

// As most editors save: a new file beside the old one, renamed over it.
bool Rename_Save(const QString& path, const QByteArray& bytes) {
  const QString temporary = path + QStringLiteral(".new~");
  return Write(temporary, bytes) && ::rename(QFile::encodeName(temporary).constData(),
                                             QFile::encodeName(path).constData()) == 0;
}

QVariant Setting(const char* key) {
  return QSettings(QStringLiteral("vorlek"), QStringLiteral("vorlek")).value(QString(key));
}

}  // namespace

class File_Watch_Test : public Window_Driver {
  Q_OBJECT

  std::unique_ptr<QTemporaryDir> folder;  // a new one for every test

  QString Path(const QString& name) { return QFileInfo(folder->filePath(name)).absoluteFilePath(); }
  QAction* Action(const char* name) { return Find<QAction>(name); }
  QString Code() { return Memo("Memo_Code")->toPlainText(); }
  bool Modified() { return w->isWindowModified(); }
  QString Status() { return Find<QStatusBar>("Status_Bar")->currentMessage(); }
  vorlek::File_Watch& Watch() { return w->Document().Watch(); }
  void Type(const char* memo, const QString& text) {
    Memo(memo)->setFocus();
    Memo(memo)->moveCursor(QTextCursor::End);
    QTest::keyClicks(Memo(memo), text);
  }
  // Waits until the watch has read the file after a change seen from now on, or one already
  // settling; what that read did has been done on return.
  void Wait_For_Check(int before) { QTRY_VERIFY_WITH_TIMEOUT(Watch().Checks() > before, Wait_Ms); }
  QString Changed_Question(const QString& name) {
    return name + " has changed on disk. Reload it and lose your changes, or keep your version?";
  }

 private slots:
  void initTestCase() {
    QVERIFY(qEnvironmentVariableIsSet("XDG_DATA_HOME"));
    QVERIFY(qEnvironmentVariableIsSet("XDG_CONFIG_HOME"));
  }
  void init() {
    folder = std::make_unique<QTemporaryDir>();
    QVERIFY(folder->isValid());
    QSettings(QStringLiteral("vorlek"), QStringLiteral("vorlek")).clear();
    Start_Window();
  }
  void cleanup() { Stop_Window(); }

  // ---- Nothing unsaved: a silent reload ----

  void ReloadKeepsTheCaretsLineAndTheView() {
    QByteArray before;
    for (int i = 0; i < 200; ++i) before += "g ; line " + QByteArray::number(i) + "\n";
    const QByteArray after = "i ; the first line changed\n" + before.mid(before.indexOf('\n') + 1);
    QVERIFY(Write(Path("p.kv"), before));
    QVERIFY(w->Document().Open_File(Path("p.kv")));
    QPlainTextEdit* memo = Memo("Memo_Code");
    QTextCursor caret(memo->document()->findBlockByNumber(60));
    caret.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, 3);
    memo->setTextCursor(caret);
    memo->verticalScrollBar()->setValue(50);
    QCOMPARE(memo->verticalScrollBar()->value(), 50);

    QVERIFY(Write(Path("p.kv"), after));
    QTRY_COMPARE_WITH_TIMEOUT(Code().toUtf8(), after, Wait_Ms);
    QCOMPARE(Status(), QString("Reloaded p.kv: changed outside."));
    QVERIFY(!Modified());
    QVERIFY(questions.isEmpty());
    QCOMPARE(memo->textCursor().blockNumber(), 60);
    QCOMPARE(memo->textCursor().positionInBlock(), 3);
    QCOMPARE(memo->verticalScrollBar()->value(), 50);

    // A shorter file: the caret goes to its last line.
    QVERIFY(Write(Path("p.kv"), "g\ni\nj"));
    QTRY_COMPARE_WITH_TIMEOUT(Code(), QString("g\ni\nj"), Wait_Ms);
    QCOMPARE(memo->textCursor().blockNumber(), 2);
    QCOMPARE(memo->textCursor().positionInBlock(), 1);
    QVERIFY(!Modified());
    QVERIFY(messages.isEmpty());
  }

  void ReloadLeavesTheOtherPageAlone() {
    QVERIFY(Write(Path("p.kv"), "Z2 FF"));
    QVERIFY(w->Document().Open_File(Path("p.kv")));
    Click(Button("Button_toCodeId"));
    const QString converted = Memo("Memo_CodeId")->toPlainText();
    QVERIFY(!converted.isEmpty());
    QVERIFY(Memo("Memo_CodeId")->document()->isModified());
    QVERIFY(Write(Path("p.kv"), "Z2 00"));
    QTRY_COMPARE_WITH_TIMEOUT(Code(), QString("Z2 00"), Wait_Ms);
    QCOMPARE(Memo("Memo_CodeId")->toPlainText(), converted);
    QVERIFY(Memo("Memo_CodeId")->document()->isModified());
  }

  // A line-end form and stand-in bytes come back from the reload exactly, and saving writes them.
  void ReloadedFileSavesByteExact_data() {
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    QTest::newRow("LF to CRLF") << QByteArray("a\nb\n") << QByteArray("c\r\nd\r\n");
    QTest::newRow("CRLF to CRLF") << QByteArray("a\r\n") << QByteArray("a\r\nb\r\nc");
    QTest::newRow("CRLF to LF") << QByteArray("a\r\nb\r\n") << QByteArray("a\nb\n");
    QTest::newRow("CRLF with NUL and bad UTF-8")
        << QByteArray("g\r\n") << QByteArray("Z2\r\n\xff\x00 ; \xc0\xaf\r\nY", 14);
  }
  void ReloadedFileSavesByteExact() {
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    QVERIFY(Write(Path("p.kv"), before));
    QVERIFY(w->Document().Open_File(Path("p.kv")));
    QVERIFY(Write(Path("p.kv"), after));
    QTRY_VERIFY_WITH_TIMEOUT(Status().startsWith("Reloaded"), Wait_Ms);
    QCOMPARE(w->Document().Crlf(), after.contains("\r\n"));
    QVERIFY(w->Document().Save_Document());
    QCOMPARE(Read(Path("p.kv")), after);
    chosen_files.push_back(Path("copy.kv"));
    QVERIFY(w->Document().Save_Document_As());
    QCOMPARE(Read(Path("copy.kv")), after);
    QVERIFY(messages.isEmpty());
  }

  // ---- Unsaved changes: the question ----

  void ReloadAnswerReplacesTheText() {
    QVERIFY(Write(Path("p.kv"), "g\n"));
    QVERIFY(w->Document().Open_File(Path("p.kv")));
    Type("Memo_Code", "mine");
    answers = {Answer::Reload};
    QVERIFY(Write(Path("p.kv"), "theirs\n"));
    QTRY_COMPARE_WITH_TIMEOUT(questions.size(), 1, Wait_Ms);
    QCOMPARE(questions[0], Changed_Question("p.kv"));
    QCOMPARE(Code(), QString("theirs\n"));
    QVERIFY(!Modified());
    QCOMPARE(Status(), QString("Reloaded p.kv: changed outside."));
  }

  void KeepMineIsAskedAgainOnlyForNewBytes() {
    QVERIFY(Write(Path("p.kv"), "g\n"));
    QVERIFY(w->Document().Open_File(Path("p.kv")));
    Type("Memo_Code", "mine");
    answers = {Answer::Keep_Mine};
    QVERIFY(Write(Path("p.kv"), "theirs\n"));
    QTRY_COMPARE_WITH_TIMEOUT(questions.size(), 1, Wait_Ms);
    QCOMPARE(Code(), QString("g\nmine"));
    QVERIFY(Modified());
    // The same bytes written again: no question.
    const int checks = Watch().Checks();
    QVERIFY(Write(Path("p.kv"), "theirs\n"));
    Wait_For_Check(checks);
    QCOMPARE(questions.size(), 1);
    // Other bytes: asked again (no answer queued: the driver closes the box, which keeps mine).
    QVERIFY(Write(Path("p.kv"), "theirs again\n"));
    QTRY_COMPARE_WITH_TIMEOUT(questions.size(), 2, Wait_Ms);
    QCOMPARE(questions[1], Changed_Question("p.kv"));
    QCOMPARE(Code(), QString("g\nmine"));
    QVERIFY(Modified());
    // Saved, the user's version is the file's.
    QVERIFY(w->Document().Save_Document());
    QCOMPARE(Read(Path("p.kv")), QByteArray("g\nmine"));
    QCOMPARE(questions.size(), 2);
  }

  // A change that comes while a question about the file is open waits for its answer.
  void NoQuestionOnTopOfAnother_data() {
    QTest::addColumn<QString>("first");  // the question open while the file changes
    QTest::newRow("changed on disk") << "changed";
    QTest::newRow("save before closing") << "closing";
  }
  void NoQuestionOnTopOfAnother() {
    QFETCH(QString, first);
    QVERIFY(Write(Path("p.kv"), "g\n"));
    QVERIFY(w->Document().Open_File(Path("p.kv")));
    Type("Memo_Code", "mine");
    int open = 0, most_open = 0;
    bool waited = false;
    const auto base = w->prompts.Ask;
    const auto restore = qScopeGuard([&] { w->prompts.Ask = base; });
    w->prompts.Ask = [&](const QString& text, const std::vector<Answer>& buttons, Answer d) {
      most_open = std::max(most_open, ++open);
      if (questions.isEmpty()) {
        Write(Path("p.kv"), "second\n");
        waited = QTest::qWaitFor([&] { return Watch().Waiting(); }, Wait_Ms);
      }
      const Answer a = base(text, buttons, d);
      --open;
      return a;
    };
    if (first == "changed") {
      answers = {Answer::Keep_Mine, Answer::Keep_Mine};
      QVERIFY(Write(Path("p.kv"), "first\n"));
      QTRY_COMPARE_WITH_TIMEOUT(questions.size(), 1, Wait_Ms);
    } else {
      answers = {Answer::Cancel, Answer::Keep_Mine};
      QVERIFY(!w->close());
      QCOMPARE(questions.size(), 1);
      QVERIFY(questions[0].startsWith("Save the changes to p.kv"));
    }
    QVERIFY(waited);
    // The change that waited is asked about once the first question is answered.
    QTRY_COMPARE_WITH_TIMEOUT(questions.size(), 2, Wait_Ms);
    QCOMPARE(questions[1], Changed_Question("p.kv"));
    QCOMPARE(most_open, 1);
    QCOMPARE(Code(), QString("g\nmine"));
  }

  // ---- Editors that save by renaming ----

  void RenameSaveIsSeenEachTime() {
    QVERIFY(Write(Path("p.kv"), "g"));
    QVERIFY(w->Document().Open_File(Path("p.kv")));
    QVERIFY(Rename_Save(Path("p.kv"), "first"));
    QTRY_COMPARE_WITH_TIMEOUT(Code(), QString("first"), Wait_Ms);
    {
      // Another program holds the old file open, so it lives on beside the new one.
      QFile old_file(Path("p.kv"));
      QVERIFY(old_file.open(QIODevice::ReadOnly));
      QVERIFY(Rename_Save(Path("p.kv"), "second"));
      QTRY_COMPARE_WITH_TIMEOUT(Code(), QString("second"), Wait_Ms);
      // The new file itself is watched: written in place, it is seen too.
      QVERIFY(Write(Path("p.kv"), "third"));
      QTRY_COMPARE_WITH_TIMEOUT(Code(), QString("third"), Wait_Ms);
    }
    QVERIFY(!Modified());
    QVERIFY(questions.isEmpty());
  }

  // ---- Deleted ----

  void DeletedFileLeavesItsTextUnsaved_data() {
    QTest::addColumn<bool>("renamed");
    QTest::newRow("deleted") << false;
    QTest::newRow("renamed away") << true;
  }
  void DeletedFileLeavesItsTextUnsaved() {
    QFETCH(bool, renamed);
    QVERIFY(Write(Path("p.kv"), "g\n"));
    QVERIFY(w->Document().Open_File(Path("p.kv")));
    w->Recovery().Set_Interval(10);
    QSignalSpy kept(&w->Recovery(), &vorlek::Recovery_Keeper::Written);
    if (renamed)
      QVERIFY(QFile::rename(Path("p.kv"), Path("elsewhere.kv")));
    else
      QVERIFY(QFile::remove(Path("p.kv")));
    QTRY_COMPARE_WITH_TIMEOUT(
        Status(), QString("p.kv was deleted on disk; the text is kept as unsaved changes."),
        Wait_Ms);
    QCOMPARE(Code(), QString("g\n"));
    QVERIFY(Modified());
    QVERIFY(questions.isEmpty());
    // The only copy of the text is kept in the recovery file as well.
    QTRY_VERIFY_WITH_TIMEOUT(!kept.isEmpty(), Wait_Ms);
    // Closing asks to save it.
    answers = {Answer::Cancel};
    QVERIFY(!w->close());
    QCOMPARE(questions.size(), 1);
    QVERIFY(questions[0].startsWith("Save the changes to p.kv before closing?"));
    // Back with other bytes: a change, asked about because the text is unsaved.
    answers = {Answer::Reload};
    QVERIFY(Write(Path("p.kv"), "back\n"));
    QTRY_COMPARE_WITH_TIMEOUT(questions.size(), 2, Wait_Ms);
    QCOMPARE(questions[1], Changed_Question("p.kv"));
    QCOMPARE(Code(), QString("back\n"));
    QVERIFY(!Modified());
  }

  // ---- Nothing said when no byte changed ----

  void UnchangedBytesSayNothing_data() {
    QTest::addColumn<QString>("how");
    for (const char* how : {"own save", "touch", "same bytes written", "same bytes renamed over"})
      QTest::newRow(how) << how;
  }
  void UnchangedBytesSayNothing() {
    QFETCH(QString, how);
    QVERIFY(Write(Path("p.kv"), "g\n"));
    QVERIFY(w->Document().Open_File(Path("p.kv")));
    Type("Memo_Code", "i");
    int checks = Watch().Checks();
    QVERIFY(w->Document().Save_Document());
    Wait_For_Check(checks);  // the save's own change of the folder
    QCOMPARE(Read(Path("p.kv")), QByteArray("g\ni"));
    Type("Memo_Code", "j");  // unsaved now: a change would be asked about
    checks = Watch().Checks();
    if (how == "own save") {
      QVERIFY(w->Document().Save_Document());
    } else if (how == "touch") {
      QFile f(Path("p.kv"));
      QVERIFY(f.open(QIODevice::Append));
      QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(60),
                            QFileDevice::FileModificationTime));
    } else if (how == "same bytes written") {
      QVERIFY(Write(Path("p.kv"), "g\ni"));
    } else {
      QVERIFY(Rename_Save(Path("p.kv"), "g\ni"));
    }
    Wait_For_Check(checks);
    QVERIFY(questions.isEmpty());
    QVERIFY(!Status().startsWith("Reloaded"));
    QCOMPARE(Code(), QString("g\nij"));
    // Never reloaded: a reload would have ended the editor's undo history.
    QVERIFY(Memo("Memo_Code")->document()->isUndoAvailable());
    QCOMPARE(Modified(), how != "own save");
  }

  // ---- The watch follows the document ----

  void TheWatchFollowsTheDocumentsFile() {
    QVERIFY(Write(Path("a.kv"), "a"));
    QVERIFY(w->Document().Open_File(Path("a.kv")));
    QCOMPARE(Watch().Path(), Path("a.kv"));
    // Saved under another name, in another folder: that file is watched.
    QVERIFY(QDir(folder->path()).mkdir("sub"));
    chosen_files.push_back(Path("sub/b.kv"));
    QVERIFY(w->Document().Save_Document_As());
    QCOMPARE(Watch().Path(), Path("sub/b.kv"));
    QVERIFY(Write(Path("a.kv"), "a changed"));
    QVERIFY(Write(Path("sub/b.kv"), "b changed"));
    QTRY_COMPARE_WITH_TIMEOUT(Code(), QString("b changed"), Wait_Ms);
    // Deleted and written anew in its folder: seen through the folder.
    QVERIFY(QFile::remove(Path("sub/b.kv")));
    QTRY_VERIFY_WITH_TIMEOUT(Status().contains("deleted"), Wait_Ms);
    answers = {Answer::Reload};
    QVERIFY(Write(Path("sub/b.kv"), "b again"));
    QTRY_COMPARE_WITH_TIMEOUT(Code(), QString("b again"), Wait_Ms);
    // New and examples: nothing is watched.
    Action("Action_New")->trigger();
    QVERIFY(Watch().Path().isEmpty());
    w->Document().Open_Example(vorlek::Program_Document::Example_Files().value(0));
    QVERIFY(w->Document().Path().isEmpty());
    QVERIFY(Watch().Path().isEmpty());
    QVERIFY(Write(Path("c.kv"), "c"));
    QVERIFY(w->Document().Open_File(Path("c.kv")));
    QCOMPARE(Watch().Path(), Path("c.kv"));
  }

  // ---- Run on Save ----

  void RunOnSaveIsOffAndKept() {
    QAction* run_on_save = Action("Action_Run_On_Save");
    QVERIFY(run_on_save->isCheckable());
    QVERIFY(!run_on_save->isChecked());
    // In the Run menu, right after Run.
    const QList<QAction*> items = Find<QMenu>("Menu_Run")->actions();
    const qsizetype at = items.indexOf(run_on_save);
    QVERIFY(at > 0);
    QCOMPARE(items[at - 1], Action("Action_Run"));
    run_on_save->trigger();
    QVERIFY(run_on_save->isChecked());
    QCOMPARE(Setting("run/run_on_save"), QVariant(true));
    std::unique_ptr<TForm_Marvik> second = Make_Window();
    QVERIFY(second->findChild<QAction*>("Action_Run_On_Save")->isChecked());
    second.reset();
    run_on_save->trigger();
    QCOMPARE(Setting("run/run_on_save"), QVariant(false));
    second = Make_Window();
    QVERIFY(!second->findChild<QAction*>("Action_Run_On_Save")->isChecked());
  }

  void RunOnSaveRunsTheSavedOrReloadedProgram() {
    QSignalSpy starts(&w->Runs(), &vorlek::Run_Control::About_To_Run);
    const uint64_t none = w->Engine()->Runs_Finished();
    QVERIFY(Write(Path("p.kv"), "Z2 "));
    QVERIFY(w->Document().Open_File(Path("p.kv")));
    // Off: a save runs nothing.
    Type("Memo_Code", "0000FF");
    QVERIFY(w->Document().Save_Document());
    Drain_Events();
    QCOMPARE(starts.size(), 0);
    QCOMPARE(w->Engine()->Runs_Finished(), none);

    // On: the saved program runs (red), then the one reloaded after a change outside (blue).
    Action("Action_Run_On_Save")->trigger();
    Type("Memo_Code", " ");
    uint64_t finished = w->Engine()->Runs_Finished();
    QVERIFY(w->Document().Save_Document());
    QCOMPARE(starts.size(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(w->Engine()->Runs_Finished() > finished && w->Engine()->Idle() &&
                                 w->Shown_Run_State() == vorlek::Run_State::Idle,
                             Wait_Ms);
    QCOMPARE(w->Picture().pixelColor(0, 0), QColor(255, 0, 0));
    finished = w->Engine()->Runs_Finished();
    QVERIFY(Write(Path("p.kv"), "Z2 FF0000"));
    QTRY_COMPARE_WITH_TIMEOUT(starts.size(), 2, Wait_Ms);
    QTRY_VERIFY_WITH_TIMEOUT(w->Engine()->Runs_Finished() > finished && w->Engine()->Idle() &&
                                 w->Shown_Run_State() == vorlek::Run_State::Idle,
                             Wait_Ms);
    QCOMPARE(w->Picture().pixelColor(0, 0), QColor(0, 0, 255));

    // A save on the way to another document runs nothing; nor does a Code Id document's.
    Type("Memo_Code", " ");
    answers = {Answer::Save};
    QVERIFY(Write(Path("p.kvid"), "__ID_ZONA_GO2"));
    QVERIFY(w->Document().Open_File(Path("p.kvid")));
    QCOMPARE(Read(Path("p.kv")), QByteArray("Z2 FF0000 "));
    Type("Memo_CodeId", " ");
    Memo("Memo_Code")->setPlainText("Z2 FF0000");  // something Run would run
    QVERIFY(w->Document().Save_Document());
    Drain_Events();
    QCOMPARE(starts.size(), 2);
    QVERIFY(messages.isEmpty());
  }
};

QTEST_MAIN(File_Watch_Test)
#include "file_watch_test.moc"
