// Big programs in the window: a file opened in the background (byte for byte, with progress, and
// Cancel keeping the document before it), and Run's preparation on a worker (the same program as
// on the window thread, Stop and a newer Run dropping it), with a small "big" size so that the
// texts stay small.
// Runs offscreen; every question is answered here.
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "file_bytes.h"
#include "program_text/filter.h"
#include "window/editor_text.h"
#include "window/program_document.h"
#include "window/text_jobs.h"
#include "window_driver.h"
#include "window_model/file_text.h"

namespace {

std::vector<uint32_t> Filter_Of(const QByteArray& text, int comment) {
  std::vector<uint32_t> cells(static_cast<size_t>(text.size()) + kvelta::Filter_Slack);
  cells.resize(
      kvelta::Filter_Into(std::string_view(text.constData(), text.size()), comment, cells.data()));
  return cells;
}

// Red pixels, one a line with a comment of letters, digits and a Cyrillic word, then a blue one
// after a typed line separator (which ends the comment as a line does), and the paint.
QString Program(int pixels) {
  QString t = QStringLiteral("Z2 ; the picture\n");
  for (int i = 0; i < pixels; ++i)
    t += QStringLiteral("0000FF ; pixel %1 \u043a\u043e\u0434\n").arg(i);
  t += QStringLiteral("; last\u2028FF0000 Y");
  return t;
}

// About 600 KB over many lines, with what the editor shows through stand-ins (invalid UTF-8, NUL,
// a lone CR), characters of two UTF-16 units, Cyrillic and CRLF line ends, so that the pieces the
// page is filled with end in the middle of all of them somewhere.
QByteArray Big_File() {
  QByteArray b;
  for (int i = 0; b.size() < 600000; ++i) {
    b += "Z2 FF00" + QByteArray::number(i % 100) + " ; \xd0\xba\xd0\xbe\xd0\xb4 \xf0\x9f\x98\x80";
    if (i % 7 == 0) b += "\xff\xfe";
    if (i % 11 == 0) b += QByteArray("\0\r", 2);
    b += "\r\n";
  }
  return b;
}

}  // namespace

class Big_Text_Test : public Window_Driver {
  Q_OBJECT

  std::unique_ptr<QTemporaryDir> folder;

  void Wait_Until_Idle(uint64_t finished_before) {
    QTRY_VERIFY_WITH_TIMEOUT(w->Engine()->Runs_Finished() > finished_before &&
                                 !w->Engine()->Run_Requested() && w->Engine()->Idle() &&
                                 w->Shown_Run_State() == vorlek::Run_State::Idle,
                             Wait_Ms);
  }
  // Every job handed to the pool is done and its result delivered.
  void Settle() {
    vorlek::Job_Pool().waitForDone();
    Drain_Events();
  }

  enum Stage { Taking_The_Text, Preparing, Loading };
  void Stage_Rows() {
    QTest::addColumn<int>("stage");
    QTest::addRow("taking the text") << int(Taking_The_Text);
    QTest::addRow("preparing") << int(Preparing);
    QTest::addRow("loading") << int(Loading);
  }
  // Presses Run with a big program and holds its start at `stage`: the pool's one thread is kept
  // busy for the preparation, the load waits at its gate. release() lets both go.
  struct Hold {
    std::atomic<bool> pool_free{false}, load_free{false};
    void Release() {
      pool_free = true;
      load_free = true;
    }
  };
  void Press_Run_Held(Hold& hold, Stage stage, const QString& program) {
    vorlek::Job_Pool().setMaxThreadCount(1);
    if (stage == Preparing)
      vorlek::Job_Pool().start([&hold] {
        while (!hold.pool_free) QThread::yieldCurrentThread();
      });
    else
      hold.pool_free = true;
    w->Runs().Set_Load_Gate([&hold] {
      while (!hold.load_free) QThread::yieldCurrentThread();
    });
    w->Runs().Set_Big_Text(1);
    Press_Run(program);
    QVERIFY(w->Runs().Preparing());
    if (stage == Taking_The_Text) QVERIFY(w->Runs().Gathering());
    if (stage == Preparing) QTRY_VERIFY_WITH_TIMEOUT(!w->Runs().Gathering(), Wait_Ms);
    if (stage == Loading) QTRY_VERIFY_WITH_TIMEOUT(!w->Runs().Machine_Free(), Wait_Ms);
    QVERIFY(w->Runs().Preparing());
    QVERIFY(!w->Engine()->Run_Requested());
  }
  void Let_Go(Hold& hold) {
    hold.Release();
    vorlek::Job_Pool().waitForDone();
    vorlek::Job_Pool().setMaxThreadCount(QThread::idealThreadCount());
  }

 private slots:
  void init() {
    folder = std::make_unique<QTemporaryDir>();
    QVERIFY(folder->isValid());
    Start_Window();
  }
  void cleanup() { Stop_Window(); }

  // ---- Taking a document's text a slice at a time ----

  void GatheredTextIsTheRawText() {
    QTextDocument doc;
    doc.setPlainText(QStringLiteral("Z2\u00a0FF ; \u043a\u2028\U0001F600x\n\n\uF767;\ty\n"));
    for (qsizetype slice : {1, 2, 3, 7, 1 << 20}) {
      vorlek::Text_Gather gather(&doc, slice);
      QSignalSpy gathered(&gather, &vorlek::Text_Gather::Gathered);
      gather.Start();
      QTRY_VERIFY_WITH_TIMEOUT(!gathered.isEmpty(), Wait_Ms);
      QCOMPARE(gathered[0][0].toString(), doc.toRawText());
    }
    // Changed while it is taken: taken again, the text as it ends up.
    vorlek::Text_Gather gather(&doc, 2);
    QSignalSpy gathered(&gather, &vorlek::Text_Gather::Gathered);
    bool changed = false;
    QTimer::singleShot(0, [&] {
      QTextCursor(&doc).insertText("gg");
      changed = true;
    });
    gather.Start();
    QTRY_VERIFY_WITH_TIMEOUT(!gathered.isEmpty(), Wait_Ms);
    QVERIFY(changed);
    QCOMPARE(gathered.size(), 1);
    QCOMPARE(gathered[0][0].toString(), doc.toRawText());
    QVERIFY(gathered[0][0].toString().startsWith("ggZ2"));
    // Changed to as many other characters, as overtyping does: taken again too.
    gathered.clear();
    QTimer::singleShot(0, [&] {
      QTextCursor c(&doc);
      c.setPosition(1, QTextCursor::KeepAnchor);
      c.insertText("h");
    });
    gather.Start();
    QTRY_VERIFY_WITH_TIMEOUT(!gathered.isEmpty(), Wait_Ms);
    QCOMPARE(gathered[0][0].toString(), doc.toRawText());
    QVERIFY(gathered[0][0].toString().startsWith("hgZ2"));
  }

  // ---- Open ----

  void BigFileOpensInTheBackgroundByteForByte() {
    const QString path = folder->filePath("big.kv");
    const QByteArray bytes = Big_File();
    QVERIFY(Write(path, bytes));
    vorlek::Program_Document& doc = w->Document();
    doc.Set_Big_File(1000);
    doc.Set_Fill_Ms(0);  // a piece at a time
    QSignalSpy loaded(&doc, &vorlek::Program_Document::Loaded);
    QSignalSpy progress(&doc, &vorlek::Program_Document::Open_Progress);
    QVERIFY(doc.Open_File(path));
    // Under way: the dialog shows, the page is not the file's yet.
    QVERIFY(doc.Opening());
    QVERIFY(loaded.isEmpty());
    QVERIFY(w->findChild<QProgressDialog*>("Dialog_Opening"));
    QVERIFY(w->findChild<QProgressDialog*>("Dialog_Opening")->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(loaded.size() == 1, Wait_Ms);
    QVERIFY(!doc.Opening());
    QVERIFY(!Memo("Memo_Code")->isReadOnly());
    QCOMPARE(doc.Path(), QFileInfo(path).absoluteFilePath());
    QVERIFY(doc.Crlf());
    QVERIFY(!w->isWindowModified());
    QVERIFY(!Memo("Memo_Code")->document()->isUndoAvailable());
    // The same text as an open on the window thread gives, and the same bytes saved.
    const QByteArray text = vorlek::Editor_Text(Memo("Memo_Code"));
    const auto form = vorlek::File_To_Editor(std::string_view(bytes.constData(), bytes.size()));
    QCOMPARE(text.toStdString(), form.text);
    QVERIFY(doc.Save_Document());
    QCOMPARE(Read(path), bytes);
    // Filled in several pieces, the progress rising to the end.
    QVERIFY(progress.size() > 3);
    for (qsizetype i = 1; i < progress.size(); ++i)
      QVERIFY(progress[i][0].toInt() >= progress[i - 1][0].toInt());
    QTRY_VERIFY(!w->findChild<QProgressDialog*>("Dialog_Opening"));
    QCOMPARE(vorlek::Program_Document::Recent_Files().value(0), QFileInfo(path).absoluteFilePath());
    QVERIFY(messages.isEmpty());
  }

  // Cancel while the file is read, and while its text goes into the page: the document before
  // it stays, text, file, flags and all.
  void CancelKeepsTheDocumentBefore_data() {
    QTest::addColumn<bool>("in_page");
    QTest::newRow("reading") << false;
    QTest::newRow("filling the page") << true;
  }
  void CancelKeepsTheDocumentBefore() {
    QFETCH(bool, in_page);
    QVERIFY(Write(folder->filePath("old.kv"), "g\r\n"));
    QVERIFY(w->Document().Open_File(folder->filePath("old.kv")));
    Memo("Memo_CodeId")->setPlainText("__ID_SCREEN_PAINT");  // a conversion, unsaved
    Memo("Memo_CodeId")->document()->setModified(true);
    QVERIFY(Write(folder->filePath("big.kv"), Big_File()));
    vorlek::Program_Document& doc = w->Document();
    doc.Set_Big_File(1000);
    doc.Set_Fill_Ms(0);
    QSignalSpy loaded(&doc, &vorlek::Program_Document::Loaded);
    QSignalSpy cancelled(&doc, &vorlek::Program_Document::Open_Cancelled);
    bool part_shown = false;
    connect(&doc, &vorlek::Program_Document::Open_Progress, this, [&](int percent) {
      // The first piece is in the page: cancelled there.
      if (in_page && percent > 40 && !part_shown) {
        part_shown = !Memo("Memo_Code")->toPlainText().isEmpty();
        doc.Cancel_Open();
      }
    });
    QVERIFY(doc.Open_File(folder->filePath("big.kv")));
    if (in_page) {
      QTRY_VERIFY_WITH_TIMEOUT(!cancelled.isEmpty(), Wait_Ms);
    } else {
      // As the user does it: the dialog's Cancel button.
      auto* dialog = w->findChild<QProgressDialog*>("Dialog_Opening");
      QVERIFY(dialog);
      auto* cancel = dialog->findChild<QPushButton*>();
      QVERIFY(cancel);
      cancel->click();
    }
    QVERIFY(!doc.Opening());
    QCOMPARE(part_shown, in_page);
    Settle();
    QVERIFY(loaded.isEmpty());
    QCOMPARE(cancelled.size(), 1);
    QCOMPARE(Memo("Memo_Code")->toPlainText(), QString("g\n"));
    QCOMPARE(Memo("Memo_CodeId")->toPlainText(), QString("__ID_SCREEN_PAINT"));
    QVERIFY(!Memo("Memo_Code")->isReadOnly());
    QCOMPARE(doc.Path(), QFileInfo(folder->filePath("old.kv")).absoluteFilePath());
    QVERIFY(doc.Crlf());
    QVERIFY(!doc.Modified());
    QVERIFY(doc.Any_Modified());
    QCOMPARE(w->windowTitle(), QString("old.kv[*] - Vorlek"));
    QTRY_VERIFY(!w->findChild<QProgressDialog*>("Dialog_Opening"));
    // The old file is still the one saved to.
    Memo("Memo_Code")->moveCursor(QTextCursor::End);
    QTest::keyClicks(Memo("Memo_Code"), "i");
    QVERIFY(doc.Save_Document());
    QCOMPARE(Read(folder->filePath("old.kv")), QByteArray("g\r\ni"));
  }

  void UnreadableBigFileSaysWhy() {
    w->Document().Set_Big_File(0);
    QVERIFY(QDir(folder->path()).mkdir("a folder.kv"));
    // A folder is no file: opened as before, with the message of a small one.
    QVERIFY(!w->Document().Open_File(folder->filePath("a folder.kv")));
    QCOMPARE(messages.size(), 1);
    QVERIFY(!w->Document().Opening());
  }

  // ---- Conversion ----

  void BigConversionInTheBackgroundAsAtOnce() {
    QString code;
    for (int i = 0; i < 3000; ++i)
      code += QStringLiteral("Z2 FF00%1 ; \u043a\u043e\u0434 s i S\n").arg(i % 100);
    // At once first, then in the background: the same text.
    Memo("Memo_Code")->setPlainText(code);
    Click(Button("Button_toCodeId"));
    QVERIFY(!w->Conversions().Busy());
    const QString at_once = Memo("Memo_CodeId")->toPlainText();
    QVERIFY(at_once.startsWith("__ID_"));
    Memo("Memo_CodeId")->setPlainText("old");
    Memo("Memo_CodeId")->document()->setModified(false);
    w->Conversions().Set_Big_Text(1);
    w->Conversions().Set_Fill_Ms(0);
    QSignalSpy done(&w->Conversions(), &vorlek::Conversion::Done);
    Show_Page("TabSheet_Code");
    Click(Button("Button_toCodeId"));
    QVERIFY(w->Conversions().Busy());
    QCOMPARE(Current_Page(), QString("TabSheet_CodeId"));
    QTRY_VERIFY_WITH_TIMEOUT(done.size() == 1, Wait_Ms);
    QVERIFY(!w->Conversions().Busy());
    QCOMPARE(Memo("Memo_CodeId")->toPlainText(), at_once);
    QVERIFY(Memo("Memo_CodeId")->document()->isModified());
    QVERIFY(!Memo("Memo_CodeId")->isReadOnly());
    // And back.
    Memo("Memo_Code")->clear();
    Click(Button("Button_toCode"));
    QTRY_VERIFY_WITH_TIMEOUT(done.size() == 2, Wait_Ms);
    QCOMPARE(Memo("Memo_Code")->toPlainText(), code);
  }

  void ConversionThatChangesNothingIsNoChange_data() {
    QTest::addColumn<bool>("big");
    QTest::newRow("at once") << false;
    QTest::newRow("in the background") << true;
  }
  void ConversionThatChangesNothingIsNoChange() {
    // The Code page, saved, converted to Code Id and back: the text it gets is the one it has,
    // so it stays unchanged (and its undo history too).
    QFETCH(bool, big);
    const QString code = QStringLiteral("Z2 FF00 s i S\n").repeated(big ? 3000 : 3);
    Memo("Memo_Code")->setPlainText(code);
    Memo("Memo_Code")->document()->setModified(false);
    vorlek::Conversion& c = w->Conversions();
    c.Set_Big_Text(big ? 1 : 1 << 30);
    c.Set_Fill_Ms(0);
    QSignalSpy done(&c, &vorlek::Conversion::Done);
    Click(Button("Button_toCodeId"));
    QTRY_VERIFY_WITH_TIMEOUT(done.size() == 1, Wait_Ms);
    QVERIFY(Memo("Memo_CodeId")->document()->isModified());  // that page did change
    QVERIFY(Memo("Memo_Code")->document()->isUndoAvailable() == false);
    Click(Button("Button_toCode"));
    QTRY_VERIFY_WITH_TIMEOUT(done.size() == 2, Wait_Ms);
    QVERIFY(!c.Busy());
    QCOMPARE(Memo("Memo_Code")->toPlainText(), code);
    QVERIFY(!Memo("Memo_Code")->document()->isModified());
    QVERIFY(!Memo("Memo_Code")->isReadOnly());
    // A conversion that does change the page still marks it.
    Memo("Memo_CodeId")->appendPlainText("__ID_POINTER_PLUS_1");
    Click(Button("Button_toCode"));
    QTRY_VERIFY_WITH_TIMEOUT(done.size() == 3, Wait_Ms);
    QVERIFY(Memo("Memo_Code")->document()->isModified());
  }

  void CancelledConversionKeepsTheTargetsText_data() {
    QTest::addColumn<bool>("in_page");
    QTest::newRow("converting") << false;
    QTest::newRow("filling the page") << true;
  }
  void CancelledConversionKeepsTheTargetsText() {
    QFETCH(bool, in_page);
    Memo("Memo_Code")->setPlainText(QString("Z2 FF0000 ; x\n").repeated(40000));
    Memo("Memo_CodeId")->setPlainText("kept");
    Memo("Memo_CodeId")->document()->setModified(false);
    vorlek::Conversion& c = w->Conversions();
    c.Set_Big_Text(1);
    c.Set_Fill_Ms(0);
    QSignalSpy done(&c, &vorlek::Conversion::Done);
    QSignalSpy cancelled(&c, &vorlek::Conversion::Cancelled);
    connect(&c, &vorlek::Conversion::Progress, this, [&](int percent) {
      if (in_page && percent > 30 && c.Busy()) c.Cancel();
    });
    Click(Button("Button_toCodeId"));
    if (in_page)
      QTRY_VERIFY_WITH_TIMEOUT(!cancelled.isEmpty(), Wait_Ms);
    else
      c.Cancel();
    Settle();
    QCOMPARE(cancelled.size(), 1);
    QVERIFY(done.isEmpty());
    QCOMPARE(Memo("Memo_CodeId")->toPlainText(), QString("kept"));
    QVERIFY(!Memo("Memo_CodeId")->document()->isModified());
    QVERIFY(!Memo("Memo_CodeId")->isReadOnly());
  }

  // ---- Run ----

  void EmptyCodeFoundWithoutConverting_data() {
    QTest::addColumn<QString>("raw");
    QTest::newRow("nothing") << QString();
    QTest::newRow("comment") << QStringLiteral("; abc 123");
    QTest::newRow("code after a comment's line") << QStringLiteral("; abc\n1");
    QTest::newRow("paragraph separator") << QStringLiteral("; a\u2029b");
    QTest::newRow("line separator") << QStringLiteral("; a\u2028b");
    QTest::newRow("no command characters") << QStringLiteral("\u043a _-!\t ");
    QTest::newRow("a stand-in of a letter's byte") << QStringLiteral("\uF767");
    QTest::newRow("letter") << QStringLiteral("  x");
    QTest::newRow("digit before a comment") << QStringLiteral("\u043a9;");
  }
  void EmptyCodeFoundWithoutConverting() {
    QFETCH(QString, raw);
    const QByteArray text = vorlek::Editor_Text_Of(raw);
    QCOMPARE(vorlek::Raw_Has_Code(raw, ';'),
             kvelta::Has_Code(std::string_view(text.constData(), text.size()), ';'));
  }

  void FilteredInPiecesAsInOne_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("comment across a piece's end") << QByteArray("ab ; cd ef gh\nij ; kl\nmn");
    QTest::newRow("one long line") << QByteArray("abcdefghij ; klmnop qrstuv");
    QTest::newRow("empty lines") << QByteArray("\n\n;x\n\ny\n");
    QTest::newRow("UTF-8") << QByteArray("a \xd0\xba\xd0\xbe b ; \xd0\xb4 c\nd");
    QTest::newRow("nothing") << QByteArray();
  }
  void FilteredInPiecesAsInOne() {
    QFETCH(QByteArray, text);
    const std::vector<uint32_t> whole = Filter_Of(text, ';');
    const std::string expected(whole.begin(), whole.end());
    std::atomic<bool> stop{false};
    for (size_t piece : {size_t(1), size_t(3), size_t(5), size_t(1) << 20})
      QCOMPARE(
          vorlek::Filtered_Bytes(std::string_view(text.constData(), text.size()), ';', stop, piece),
          expected);
    stop = true;
    QVERIFY(vorlek::Filtered_Bytes("abc\ndef", ';', stop, 1).empty());
  }

  // ---- A big Run withdrawn at each stage of its start ----

  void StopAtEachStage_data() { Stage_Rows(); }
  void StopAtEachStage() {
    QFETCH(int, stage);
    Hold hold;
    const uint64_t before = w->Engine()->Runs_Finished();
    Press_Run_Held(hold, Stage(stage), Program(50));
    // While loading, nothing of the window reads the machine.
    if (stage == Loading) {
      QCOMPARE(w->Runs().Place_Of(0), std::nullopt);
      Show_Page("TabSheet_ExploreRAM");
      Click(Button("Button_ExploreRAM_Show"));
      QVERIFY(Label("Label_ExploreRAM_Index_Note")->isVisible());
      QVERIFY(Text("Label_ExploreRAM_Index_Note").contains("being loaded"));
      Show_Page("TabSheet_Debug");
      Find<QLineEdit>("Edit_Debug_Watch_Index")->setText("5");
      Click(Button("Button_Debug_Watch_Add_Index"));
      QCOMPARE(messages.size(), 1);
      QVERIFY(messages[0].contains("being loaded"));
      messages.clear();
    }
    w->Stop_Click();
    QCOMPARE(w->Shown_Run_State(), vorlek::Run_State::Idle);
    Let_Go(hold);
    QTRY_VERIFY_WITH_TIMEOUT(w->Runs().Machine_Free(), Wait_Ms);  // the load let go has ended
    Settle();
    QVERIFY(!w->Runs().Preparing());
    QVERIFY(w->Runs().Machine_Free());
    QCOMPARE(w->Shown_Run_State(), vorlek::Run_State::Idle);
    QCOMPARE(w->Engine()->Runs_Finished(), before);
    QVERIFY(!w->Engine()->Run_Requested());
    QVERIFY(messages.isEmpty());
    // The next Run runs the page's program, whatever was loaded and withdrawn.
    w->Runs().Set_Load_Gate({});
    Press_Run(QStringLiteral("Z2 ; next\nFF00 Y"));
    Wait_Until_Idle(before);
    QCOMPARE(w->machine.Code_Ar, Filter_Of("Z2 ; next\nFF00 Y", ';'));
    QCOMPARE(w->Picture().pixelColor(0, 0), QColor(0, 255, 0));
  }

  void NewerRunAtEachStage_data() { Stage_Rows(); }
  void NewerRunAtEachStage() {
    QFETCH(int, stage);
    Hold hold;
    const uint64_t before = w->Engine()->Runs_Finished();
    Press_Run_Held(hold, Stage(stage), Program(50));
    Press_Run(QStringLiteral("Z2 ; newer\nFF0000 Y"));
    Let_Go(hold);
    Wait_Until_Idle(before);
    Settle();
    QCOMPARE(w->Engine()->Runs_Finished(), before + 1);
    QCOMPARE(w->machine.Code_Ar, Filter_Of("Z2 ; newer\nFF0000 Y", ';'));
    QCOMPARE(w->Picture().pixelColor(0, 0), QColor(0, 0, 255));
    QVERIFY(w->Runs().Machine_Free());
    QVERIFY(messages.isEmpty());
  }

  void CloseAtEachStage_data() { Stage_Rows(); }
  void CloseAtEachStage() {
    // Closing waits for a load (it cannot be cut short) and drops the rest; nothing is left.
    QFETCH(int, stage);
    Hold hold;
    Press_Run_Held(hold, Stage(stage), Program(50));
    std::thread later([&hold] {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      hold.Release();
    });
    Stop_Window();
    later.join();
    Let_Go(hold);
    QCoreApplication::processEvents();
    QVERIFY(messages.isEmpty());
    Start_Window();  // for cleanup
  }

  // ---- The debugger's starts and places, big or small ----

  void DebugStartsAreTheSameBigOrSmall_data() {
    QTest::addColumn<bool>("to_caret");
    QTest::addRow("breakpoint") << false;
    QTest::addRow("run to cursor") << true;
  }
  void DebugStartsAreTheSameBigOrSmall() {
    QFETCH(bool, to_caret);
    struct Seen {
      uint32_t paused_at;
      std::optional<kvelta::Source_Place> place;
      std::optional<int> marked;
      bool operator==(const Seen&) const = default;
    };
    const QString program = Program(40);
    // The caret (or the breakpoint) on pixel 20's colour; a breakpoint on a comment goes.
    const int at = program.indexOf(QStringLiteral("0000FF ; pixel 20 "));
    const int comment = program.indexOf(QStringLiteral("pixel 7 "));
    std::vector<Seen> seen;
    for (bool big : {false, true}) {
      w->Runs().Set_Big_Text(big ? 1 : 1 << 30);
      Show_Page("TabSheet_Code");
      QPlainTextEdit* code = Memo("Memo_Code");
      code->setPlainText(program);
      QTextCursor caret(code->document());
      caret.setPosition(at);
      code->setTextCursor(caret);
      if (!to_caret) {
        w->Runs().Toggle_Breakpoint();
        w->Marks().Toggle(comment);
        QCOMPARE(w->Marks().Breakpoints().size(), size_t(2));
        w->Run_Or_Continue();
      } else {
        w->Runs().Run_To_Cursor();
      }
      QTRY_VERIFY_WITH_TIMEOUT(w->Shown_Run_State() == vorlek::Run_State::Paused, Wait_Ms);
      if (!to_caret) {
        QCOMPARE(w->Marks().Breakpoints(), std::vector<int>{at});
        QVERIFY(w->Runs().Last_Stop());
        QCOMPARE(w->Runs().Last_Stop()->kind, vorlek::Stop_Kind::Breakpoint);
      }
      seen.push_back({w->Runs().Facts().paused_at, w->Runs().Facts().place, w->Marks().Paused()});
      QCOMPARE(w->Marks().Paused(), std::optional<int>(at));
      w->Stop_Click();
      QTRY_VERIFY_WITH_TIMEOUT(w->Shown_Run_State() == vorlek::Run_State::Idle, Wait_Ms);
      w->Marks().Clear();
    }
    QCOMPARE(seen[0].place, (kvelta::Source_Place{22, 1}));
    QVERIFY(seen[0] == seen[1]);
    QVERIFY(messages.isEmpty());
  }

  void BigTextsPlacesComeFromAWorker() {
    w->Runs().Set_Big_Text(1);
    const uint64_t before = w->Engine()->Runs_Finished();
    Press_Run(Program(30));
    Wait_Until_Idle(before);
    // Asked first: built on a worker, told when known; small texts answer at once.
    QSignalSpy known(&w->Runs(), &vorlek::Run_Control::Places_Known);
    QCOMPARE(w->Runs().Place_Of(3), std::nullopt);
    QTRY_VERIFY_WITH_TIMEOUT(!known.isEmpty(), Wait_Ms);
    QCOMPARE(w->Runs().Place_Of(3), (kvelta::Source_Place{2, 2}));  // "0000FF", its second "0"
    w->Runs().Set_Big_Text(1 << 30);
    Run_To_End(Program(30));
    QCOMPARE(w->Runs().Place_Of(3), (kvelta::Source_Place{2, 2}));
  }

  void OffsetsFromTheTextAreThePagesOwn() {
    // Every position of a page, to its byte and back, as the page's own offsets count them.
    QPlainTextEdit page;
    page.setPlainText(QStringLiteral("Z2 \u043a\U0001F600x\n\n\uF7FF;\ty \u00e9\n") +
                      QChar(0xD800) + QStringLiteral("g\U0001F600"));
    vorlek::Editor_Bytes bytes(page.document());
    const QByteArray text = vorlek::Editor_Text(&page);
    const int end = page.document()->characterCount() - 1;
    for (size_t step : {size_t(1), size_t(2), size_t(3), size_t(5), size_t(1) << 16}) {
      const vorlek::Text_Offsets offsets(text, step);
      for (int at = 0; at <= end; ++at) {
        // The second unit of a pair has no byte of its own.
        if (at > 0 && QChar::isHighSurrogate(page.document()->characterAt(at - 1).unicode()) &&
            page.document()->characterAt(at).isLowSurrogate())
          continue;
        QCOMPARE(offsets.Byte_Of(at), bytes.Byte_Of(at));
        QCOMPARE(offsets.Position_Of(bytes.Byte_Of(at)), at);
      }
      QCOMPARE(offsets.Position_Of(size_t(text.size())), end);
      QCOMPARE(offsets.Byte_Of(end + 5), size_t(text.size()));
    }
  }

  void BigRunGivesTheSameProgramPictureAndSteps() {
    // On the window thread first, then prepared on a worker.
    const QString program = Program(300);
    uint64_t before = w->Engine()->Runs_Finished();
    Press_Run(program);
    QVERIFY(!w->Runs().Preparing());
    Wait_Until_Idle(before);
    const std::vector<uint32_t> code = w->machine.Code_Ar;
    const uint64_t steps = w->Runs().Facts().steps;
    const QImage picture = w->Picture().copy();
    QCOMPARE(code, Filter_Of(vorlek::Editor_Text(Memo("Memo_Code")), ';'));
    QCOMPARE(picture.pixelColor(0, 0), QColor(255, 0, 0));
    QCOMPARE(picture.pixelColor(299, 0), QColor(255, 0, 0));
    QCOMPARE(picture.pixelColor(300, 0), QColor(0, 0, 255));
    QCOMPARE(picture.pixelColor(301, 0), QColor(0, 0, 0));

    // A changed first pixel tells the second run's picture from the first's.
    w->Runs().Set_Big_Text(1);
    QString second = program;
    second.replace(QStringLiteral("Z2 ; the picture\n0000FF"),
                   QStringLiteral("Z2 ; the picture\n00FF00"));
    before = w->Engine()->Runs_Finished();
    Show_Page("TabSheet_Code");
    Memo("Memo_Code")->setPlainText(second);
    Click(Button("Button_Run"));
    // Handed over: nothing is asked of the engine until the program is ready.
    QVERIFY(w->Runs().Preparing());
    QVERIFY(!w->Engine()->Run_Requested());
    QCOMPARE(Current_Page(), QString("TabSheet_Video"));
    QCOMPARE(w->Shown_Run_State(), vorlek::Run_State::Running);
    Wait_Until_Idle(before);
    QCOMPARE(w->machine.Code_Ar, Filter_Of(vorlek::Editor_Text(Memo("Memo_Code")), ';'));
    QCOMPARE(w->machine.Code_Ar.size(), code.size());
    QCOMPARE(w->machine.Zona_Size[kvelta::Zona_Code], code.size());
    QCOMPARE(w->Runs().Facts().steps, steps);
    QCOMPARE(w->Picture().pixelColor(0, 0), QColor(0, 255, 0));
    QCOMPARE(w->Picture().pixelColor(1, 0), QColor(255, 0, 0));
    QCOMPARE(w->Picture().pixelColor(300, 0), QColor(0, 0, 255));
    QVERIFY(messages.isEmpty());
  }

  void BigEmptyCodeIsRefusedOnceTaken() {
    w->Runs().Set_Big_Text(1);
    const uint64_t before = w->Engine()->Runs_Finished();
    Press_Run(QStringLiteral("; only a comment 123\n\u043a"));
    QTRY_VERIFY_WITH_TIMEOUT(!w->Runs().Preparing(), Wait_Ms);
    QCOMPARE(Text("Label_Code_Warning"), QString("Empty code."));
    QCOMPARE(w->Shown_Run_State(), vorlek::Run_State::Idle);
    Settle();
    QCOMPARE(w->Engine()->Runs_Finished(), before);
    QVERIFY(!w->Engine()->Run_Requested());
    QVERIFY(w->machine.Code_Ar.empty());
  }

  void StopDuringThePreparationDropsIt() {
    w->Runs().Set_Big_Text(1);
    const uint64_t before = w->Engine()->Runs_Finished();
    Press_Run(Program(50));
    QVERIFY(w->Runs().Preparing());
    w->Stop_Click();
    QVERIFY(!w->Runs().Preparing());
    QCOMPARE(w->Shown_Run_State(), vorlek::Run_State::Idle);
    Settle();
    QCOMPARE(w->Engine()->Runs_Finished(), before);
    QVERIFY(!w->Engine()->Run_Requested());
    QVERIFY(w->machine.Code_Ar.empty());
    QCOMPARE(w->Shown_Run_State(), vorlek::Run_State::Idle);
  }

  void NewerRunTakesThePlaceOfOneBeingPrepared() {
    w->Runs().Set_Big_Text(1);
    const uint64_t before = w->Engine()->Runs_Finished();
    Press_Run(Program(50));
    QVERIFY(w->Runs().Preparing());
    Press_Run(QStringLiteral("Z2 ; newer\nFF0000"));
    Wait_Until_Idle(before);
    Settle();
    QCOMPARE(w->Engine()->Runs_Finished(), before + 1);
    QCOMPARE(w->machine.Code_Ar, Filter_Of("Z2 ; newer\nFF0000", ';'));
  }

  void BigRunAfterARunningProgramStartsOnceItHasStopped() {
    const uint64_t before = w->Engine()->Runs_Finished();
    Press_Run("Z1 1x 0x 0x 0x FFFFFFx Z0 i S ; endless");
    QTRY_VERIFY_WITH_TIMEOUT(Cell(0) > 0, Wait_Ms);
    w->Runs().Set_Big_Text(1);
    Press_Run(Program(20));
    QTRY_VERIFY_WITH_TIMEOUT(w->Engine()->Runs_Finished() >= before + 2 && w->Engine()->Idle() &&
                                 w->Shown_Run_State() == vorlek::Run_State::Idle,
                             Wait_Ms);
    QCOMPARE(w->machine.Code_Ar, Filter_Of(vorlek::Editor_Text(Memo("Memo_Code")), ';'));
    QCOMPARE(w->Picture().pixelColor(19, 0), QColor(255, 0, 0));
    QCOMPARE(w->Picture().pixelColor(20, 0), QColor(0, 0, 255));
    QCOMPARE(Cell(0), 0u);  // the endless program's memory was reset
  }
};

QTEST_MAIN(Big_Text_Test)
#include "big_text_test.moc"
