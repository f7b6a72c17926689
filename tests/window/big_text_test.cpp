// Big programs in the window: Run's preparation on a worker (the same program as on the window
// thread, Stop and a newer Run dropping it), with a small "big" size so that the texts stay small.
// Runs offscreen; every question is answered here.
#include <QThreadPool>
#include <atomic>
#include <string>
#include <vector>

#include "program_text/filter.h"
#include "window/editor_text.h"
#include "window/text_jobs.h"
#include "window_driver.h"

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

}  // namespace

class Big_Text_Test : public Window_Driver {
  Q_OBJECT

  void Wait_Until_Idle(uint64_t finished_before) {
    QTRY_VERIFY_WITH_TIMEOUT(w->Engine()->Runs_Finished() > finished_before &&
                                 !w->Engine()->Run_Requested() && w->Engine()->Idle() &&
                                 w->Shown_Run_State() == vorlek::Run_State::Idle,
                             Wait_Ms);
  }
  // Every job handed to the pool is done and its result delivered.
  void Settle() {
    QThreadPool::globalInstance()->waitForDone();
    Drain_Events();
  }

 private slots:
  void init() { Start_Window(); }
  void cleanup() { Stop_Window(); }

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

  void BigEmptyCodeIsRefusedAtOnce() {
    w->Runs().Set_Big_Text(1);
    Press_Run(QStringLiteral("; only a comment 123\n\u043a"));
    QVERIFY(!w->Runs().Preparing());
    QCOMPARE(Current_Page(), QString("TabSheet_Code"));
    QVERIFY(Label("Label_Code_Warning")->isVisible());
    QCOMPARE(Text("Label_Code_Warning"), QString("Empty code."));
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
