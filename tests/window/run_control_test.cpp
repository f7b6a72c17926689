// Run control in the real window, offscreen: the Run menu's actions and keys, breakpoint marks on
// the Code page, the paused character, the Debug page and the status line.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScrollBar>
#include <QShortcut>
#include <QStatusBar>
#include <QTableWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QThread>

#include "window/code_marks.h"
#include "window/editor_text.h"
#include "window/video_view.h"
#include "window_driver.h"

namespace {

using vorlek::Run_State;

// Cycle 0 runs its body "g" three times: step 1, count 3. Positions: "Z" 0 ... "Z" 12, "0" 13,
// "s" 14, "g" 15, "S" 16.
const char* const Three_Passes = "Z1 1x 0x 0x 0x 3x Z0 s g S";
constexpr int Three_Passes_G = 23;  // the body's "g" in the text
// Endless: the END has no BEGIN, so every pass starts the program again; "i" counts in cell 0.
const char* const Endless_Program = "Z1 1x 0x 0x 0x FFFFFFx Z0 i S";
// A pause of FFFFFF ms (4.6 hours) by "V" at position 17, then "g" at 18.
const char* const Pause_Program = "Z3 ggggggggg FFFFFF V g";
constexpr uint32_t Pause_Position = 17;
// Bounds an action that must take effect at once: far below the bound even on a loaded machine,
// and far below the pause's own length.
constexpr qint64 At_Once_Ms = 5000;

}  // namespace

class Run_Control_Test : public Window_Driver {
  Q_OBJECT

  QAction* Action(const char* name) { return Find<QAction>(name); }
  QPlainTextEdit* Code() { return Memo("Memo_Code"); }
  kvelta::Engine* Engine() { return w->Engine(); }
  void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::keyClick(w.get(), static_cast<Qt::Key>(key), mods);
  }
  void Type(const QString& program) {
    Show_Page("TabSheet_Code");
    Code()->setPlainText(program);
  }
  void Caret(int position) {
    QTextCursor c = Code()->textCursor();
    c.setPosition(position);
    Code()->setTextCursor(c);
  }
  // F9 with the caret at `position`.
  void Toggle_At(int position) {
    Caret(position);
    Key(Qt::Key_F9);
  }
  void Wait_Paused_At(uint32_t position) {
    QTRY_VERIFY_WITH_TIMEOUT(
        w->Shown_Run_State() == Run_State::Paused && Engine()->Paused_At() == position, Wait_Ms);
  }
  void Wait_Shown_Idle() {
    QTRY_VERIFY_WITH_TIMEOUT(w->Shown_Run_State() == Run_State::Idle && Engine()->Idle(), Wait_Ms);
  }
  // Runs Pause_Program into its long "V" pause.
  void Run_Into_Long_Pause() {
    Type(Pause_Program);
    Key(Qt::Key_F5);
    const uint32_t pc = w->machine.Zona_Start[kvelta::Zona_System] + kvelta::Sys_pointer_Code;
    QTRY_VERIFY_WITH_TIMEOUT(Cell(pc) == Pause_Position, Wait_Ms);
  }
  QString Status() { return Text("Label_Status"); }
  // A read-out of the Debug page, as the user sees it there.
  QString Debug_Text(const char* label) {
    Show_Page("TabSheet_Debug");
    return Text(label);
  }
  QString Message() { return Find<QStatusBar>("Status_Bar")->currentMessage(); }
  // The marked characters of the Code page: position and background.
  QList<QPair<int, QColor>> Marks() {
    QList<QPair<int, QColor>> marks;
    for (const QTextEdit::ExtraSelection& s : Code()->extraSelections()) {
      if (s.format.hasProperty(vorlek::Code_Help::Help_Property)) continue;  // the editor's help
      if (s.cursor.selectionEnd() - s.cursor.selectionStart() != 1) return {{-1, Qt::black}};
      marks.append({s.cursor.selectionStart(), s.format.background().color()});
    }
    return marks;
  }
  QPair<int, QColor> Breakpoint(int position) {
    return {position, vorlek::Code_Marks::Breakpoint_Background};
  }
  QPair<int, QColor> Paused(int position) {
    return {position, vorlek::Code_Marks::Paused_Background};
  }
  QTableWidget* Watch_Table() { return Find<QTableWidget>("Table_Debug_Watch"); }
  bool Row_Highlighted(int row) {
    return Watch_Table()->item(row, 0)->background().style() != Qt::NoBrush;
  }

  // What a pause shows: the machine's registers and the video zone, and the picture.
  struct Seen {
    uint64_t steps;
    uint32_t pointer_RAM, pointer_Code;
    std::vector<uint32_t> video;
    QImage picture;
    bool operator==(const Seen&) const = default;
  };
  Seen Now() {
    const uint32_t v = w->machine.Zona_Start[kvelta::Zona_Video];
    std::vector<uint32_t> video(kvelta::Video_Cells);
    for (uint32_t i = 0; i < kvelta::Video_Cells; ++i) video[i] = Cell(v + i);
    return {Engine()->Paused_Steps(), w->machine.pointer_RAM, w->machine.pointer_Code, video,
            w->Picture().copy()};
  }
  void Wait_Paused_After(uint64_t steps) {
    QTRY_VERIFY_WITH_TIMEOUT(
        w->Shown_Run_State() == Run_State::Paused && Engine()->Paused_Steps() == steps, Wait_Ms);
  }

 private slots:
  void init() { Start_Window(); }
  void cleanup() { Stop_Window(); }

  // ---- The Run menu ----

  void KeysOfTheRunMenu() {
    const struct {
      const char* action;
      QKeySequence keys;
    } cases[] = {{"Action_Stop", QKeySequence(Qt::SHIFT | Qt::Key_F5)},
                 {"Action_Pause", QKeySequence(Qt::Key_F6)},
                 {"Action_Step", QKeySequence(Qt::Key_F10)},
                 {"Action_Step_100", QKeySequence(Qt::SHIFT | Qt::Key_F10)},
                 {"Action_Step_Back", QKeySequence(Qt::CTRL | Qt::Key_F10)},
                 {"Action_Step_Back_100", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F10)},
                 {"Action_Reverse_Continue", QKeySequence(Qt::CTRL | Qt::Key_F6)},
                 {"Action_Run_To_Cursor", QKeySequence(Qt::Key_F7)},
                 {"Action_Toggle_Breakpoint", QKeySequence(Qt::Key_F9)}};
    for (const auto& c : cases) QCOMPARE(Action(c.action)->shortcut(), c.keys);
    QCOMPARE(Find<QShortcut>("Shortcut_Stop_Escape")->key(), QKeySequence(Qt::Key_Escape));
  }

  void ActionsFollowTheState() {
    // Enabled: Stop, Pause, Step, Step 100, and the caption of Pause.
    auto check = [this](bool stop, bool pause, bool step, const QString& caption) {
      QCOMPARE(Action("Action_Stop")->isEnabled(), stop);
      QCOMPARE(Action("Action_Pause")->isEnabled(), pause);
      QCOMPARE(Action("Action_Step")->isEnabled(), step);
      QCOMPARE(Action("Action_Step_100")->isEnabled(), step);
      QCOMPARE(Action("Action_Pause")->text(), caption);
      QVERIFY(Action("Action_Run")->isEnabled());
      QVERIFY(Action("Action_Run_To_Cursor")->isEnabled());
      QVERIFY(Action("Action_Toggle_Breakpoint")->isEnabled());
    };
    check(false, false, true, "&Pause");
    QCOMPARE(Status(), QString("Idle."));

    Type(Endless_Program);
    Key(Qt::Key_F5);
    QCOMPARE(w->Shown_Run_State(), Run_State::Running);
    check(true, true, false, "&Pause");
    QCOMPARE(Status(), QString("Running."));

    Key(Qt::Key_F6);
    QTRY_COMPARE_WITH_TIMEOUT(w->Shown_Run_State(), Run_State::Paused, Wait_Ms);
    check(true, true, true, "C&ontinue");
    QVERIFY2(Status().startsWith("Paused before position "), qPrintable(Status()));

    Key(Qt::Key_F6);  // Continue
    QCOMPARE(w->Shown_Run_State(), Run_State::Running);
    const uint32_t seen = Cell(0);
    QTRY_VERIFY_WITH_TIMEOUT(Cell(0) != seen, Wait_Ms);  // counting again

    Key(Qt::Key_F5, Qt::ShiftModifier);  // Stop
    Wait_Shown_Idle();
    check(false, false, true, "&Pause");
    QVERIFY2(QRegularExpression(R"(^Stopped\. The last run was stopped after \d+ steps in )")
                 .match(Status())
                 .hasMatch(),
             qPrintable(Status()));
  }

  void EscapeStopsOnlyOnTheVideoPage() {
    Type(Endless_Program);
    Key(Qt::Key_F5);
    QCOMPARE(Current_Page(), QString("TabSheet_Video"));
    Show_Page("TabSheet_Code");
    Key(Qt::Key_Escape);
    QVERIFY(Engine()->Run_Requested());  // no stop was asked for: the key is handled at once
    Drain_Events();
    QVERIFY(!Engine()->Idle());  // still running
    QCOMPARE(w->Shown_Run_State(), Run_State::Running);
    Show_Page("TabSheet_Video");
    Key(Qt::Key_Escape);
    Wait_Shown_Idle();
    QVERIFY(Engine()->Last_Result().end == kvelta::Run_End::Stopped);
  }

  void RestartWhilePausedStartsAnew() {
    Type(QString(10, 'g'));
    Key(Qt::Key_F10);
    Wait_Paused_At(0);
    // The paused run ends (its notice arrives after the new run has started) and the new one runs.
    Type(Endless_Program);
    Key(Qt::Key_F5, Qt::ControlModifier | Qt::ShiftModifier);
    QTRY_VERIFY_WITH_TIMEOUT(Cell(0) > 100, Wait_Ms);
    QCOMPARE(Engine()->Runs_Finished(), uint64_t(1));
    QCOMPARE(w->Shown_Run_State(), Run_State::Running);
    QVERIFY(Action("Action_Stop")->isEnabled());
    QCOMPARE(Status(), QString("Running."));
    QVERIFY(Marks().isEmpty());
  }

  void LateNoticesAreIgnored() {
    // A notice of the worker may reach the window after a newer Run: its snapshot's run number
    // and state tell, so a running program is never shown paused or ended.
    Type(Endless_Program);
    Key(Qt::Key_F5);
    w->Runs().Notices().Run_Paused(Engine()->Snapshot());
    w->Runs().Notices().Run_Ended(Engine()->Snapshot());
    Drain_Events();  // both notices handled
    QCOMPARE(w->Shown_Run_State(), Run_State::Running);
    QCOMPARE(Status(), QString("Running."));
    QVERIFY(Action("Action_Stop")->isEnabled());
  }

  void LateEndNoticeOfAnEarlierRunWaitsForTheNewerRunsOwn() {
    // The notice of an earlier run read after a newer run has ended too, before the newer run's
    // picture and notice: the window turns idle only with the newer run's notice, so the picture
    // it then shows is that run's last.
    Type("g");
    Key(Qt::Key_F5);
    Wait_Shown_Idle();
    const kvelta::Run_Snapshot first = Engine()->Snapshot();
    Type("Z2 00FF00");
    Key(Qt::Key_F10);
    Wait_Paused_At(0);
    w->Runs().Notices().Run_Ended(first);  // the first run's, late
    QColor shown_when_idle;
    connect(Action("Action_Stop"), &QAction::changed, this, [&] {
      if (!Action("Action_Stop")->isEnabled() && !shown_when_idle.isValid())
        shown_when_idle = w->Picture().pixelColor(0, 0);
    });
    Key(Qt::Key_F6);  // Continue: the run ends and its picture and notice queue behind the late one
    QElapsedTimer clock;
    clock.start();
    while (!(Engine()->Runs_Finished() == first.runs_finished + 1 && Engine()->Idle()) &&
           clock.elapsed() < Wait_Ms)
      QThread::msleep(1);  // no event is handled meanwhile
    Wait_Shown_Idle();
    QCOMPARE(shown_when_idle, QColor(0, 255, 0));
    QCOMPARE(w->Picture().pixelColor(0, 0), QColor(0, 255, 0));
  }

  void StopDropsAStartThatWaits() {
    // Run during a run waits for the old run's end; Stop before it comes ends the old run and
    // starts nothing.
    Type(Endless_Program);
    Key(Qt::Key_F5);
    QTRY_VERIFY_WITH_TIMEOUT(Cell(0) > 0, Wait_Ms);
    const std::vector<uint32_t> running = w->machine.Code_Ar;
    Type("Z2 FF0000");
    Key(Qt::Key_F5);
    QCOMPARE(w->Shown_Run_State(), Run_State::Running);
    Show_Page("TabSheet_Video");
    Key(Qt::Key_Escape);
    Wait_Shown_Idle();
    Drain_Events();
    QCOMPARE(Engine()->Runs_Finished(), uint64_t(1));
    QVERIFY(Engine()->Last_Result().end == kvelta::Run_End::Stopped);
    QVERIFY(!Engine()->Run_Requested());
    QCOMPARE(w->machine.Code_Ar, running);  // the new program was never loaded
    QVERIFY(Status().startsWith("Stopped."));
  }

  void BreakpointSetWhileAStartWaitsCounts() {
    // The text of a start that waits for the old run's end is the one that runs: a breakpoint set
    // meanwhile is handed over with it.
    Type(Endless_Program);
    Key(Qt::Key_F5);
    QTRY_VERIFY_WITH_TIMEOUT(Cell(0) > 0, Wait_Ms);
    Type("g g g");
    Key(Qt::Key_F5);
    Toggle_At(4);  // the third "g"
    QCOMPARE(Message(), QString("Breakpoint set."));
    Wait_Paused_At(2);
    QCOMPARE(Engine()->Runs_Finished(), uint64_t(1));
    QCOMPARE(w->machine.pointer_RAM, 2u);
  }

  void StatusAfterAFinishedRun() {
    Type("gggg");
    Key(Qt::Key_F5);
    Wait_Shown_Idle();
    QVERIFY2(
        QRegularExpression(R"(^Idle\. The last run finished: 4 steps)").match(Status()).hasMatch(),
        qPrintable(Status()));
    QVERIFY2(Debug_Text("Label_Debug_Last_Run").startsWith("4 steps"),
             qPrintable(Text("Label_Debug_Last_Run")));
  }

  // ---- Step ----

  void StepCounts() {
    Type(QString(300, 'g'));
    // Idle: Step starts the program paused before its first character, on the page shown.
    Key(Qt::Key_F10);
    Wait_Paused_At(0);
    QCOMPARE(Current_Page(), QString("TabSheet_Code"));
    QCOMPARE(w->machine.pointer_RAM, 0u);
    QCOMPARE(Status(), QString("Paused before position 0, line 1, column 1: \"g\"."));

    Key(Qt::Key_F10);
    Wait_Paused_At(1);
    QCOMPARE(w->machine.pointer_RAM, 1u);
    Key(Qt::Key_F10, Qt::ShiftModifier);
    Wait_Paused_At(101);
    QCOMPARE(w->machine.pointer_RAM, 101u);
    Key(Qt::Key_F10, Qt::ShiftModifier);
    Wait_Paused_At(201);
    QCOMPARE(w->machine.pointer_RAM, 201u);
    // The last hundred steps run past the end: the run finishes.
    Key(Qt::Key_F10, Qt::ShiftModifier);
    Wait_Shown_Idle();
    QCOMPARE(w->machine.pointer_RAM, 300u);
    QCOMPARE(Engine()->Last_Result().steps, uint64_t(300));
    QVERIFY(Marks().isEmpty());  // no paused character once the run has ended
  }

  // ---- History ----

  void StepBackThenForwardShowsTheSameState() {
    // Pixels counted up along the first row, the mouse read into them now and then.
    Type("Z1 1x 0x 0x 0x FFFFx Z2 s i i g m i S");
    Key(Qt::Key_F10);  // started by Step: the run keeps a history
    Wait_Paused_After(0);
    for (uint64_t steps = 100; steps <= 300; steps += 100) {
      Key(Qt::Key_F10, Qt::ShiftModifier);
      Wait_Paused_After(steps);
    }
    const Seen at_300 = Now();
    w->machine.MouseX = 3;  // what the run reads from here on differs from before
    Key(Qt::Key_F10, Qt::ShiftModifier);
    Wait_Paused_After(400);
    const Seen at_400 = Now();
    QVERIFY(!(at_300 == at_400));
    Key(Qt::Key_F10, Qt::ControlModifier | Qt::ShiftModifier);  // back 100
    Wait_Paused_After(300);
    QVERIFY(Now() == at_300);
    Key(Qt::Key_F10, Qt::ControlModifier);  // back 1
    Wait_Paused_After(299);
    Key(Qt::Key_F10);
    Wait_Paused_After(300);
    QVERIFY(Now() == at_300);
    w->machine.MouseX = 9;  // the steps run again read the mouse the run read then
    Key(Qt::Key_F10, Qt::ShiftModifier);
    Wait_Paused_After(400);
    QVERIFY(Now() == at_400);
    QVERIFY2(Message().contains("the history reaches back to step 0"), qPrintable(Message()));
  }

  void PlainRunsKeepAHistoryOnlyWithRecordHistory() {
    Type(Endless_Program);
    if (Action("Action_Record_History")->isChecked()) Action("Action_Record_History")->trigger();
    Key(Qt::Key_F5);
    QTRY_VERIFY_WITH_TIMEOUT(Cell(0) != 0, Wait_Ms);  // running: a pause now is no paused start
    Key(Qt::Key_F6);
    QTRY_COMPARE_WITH_TIMEOUT(w->Shown_Run_State(), Run_State::Paused, Wait_Ms);
    const uint64_t at = Engine()->Paused_Steps();
    Key(Qt::Key_F10, Qt::ControlModifier);
    QVERIFY2(Message().contains("keeps no history"), qPrintable(Message()));
    QCOMPARE(w->Shown_Run_State(), Run_State::Paused);
    QCOMPARE(Engine()->Paused_Steps(), at);

    Action("Action_Record_History")->trigger();
    Key(Qt::Key_F5, Qt::ControlModifier | Qt::ShiftModifier);  // Restart
    QTRY_VERIFY_WITH_TIMEOUT(Engine()->Runs_Finished() == 1 &&
                                 Engine()->State() == kvelta::Worker_State::Running &&
                                 w->Shown_Run_State() == Run_State::Running,
                             Wait_Ms);
    Key(Qt::Key_F6);
    QTRY_COMPARE_WITH_TIMEOUT(w->Shown_Run_State(), Run_State::Paused, Wait_Ms);
    // On a slow machine the pause may come before the first step: one step, to have one to undo.
    if (Engine()->Paused_Steps() == 0) {
      Key(Qt::Key_F10);
      Wait_Paused_After(1);
    }
    const uint64_t now = Engine()->Paused_Steps();
    Key(Qt::Key_F10, Qt::ControlModifier);
    Wait_Paused_After(now - 1);
    const QString paused = Message();
    QVERIFY2(paused.startsWith("Paused after step"), qPrintable(paused));
    // Going on, the pause's message goes; another message stays.
    Key(Qt::Key_F6);
    QTRY_COMPARE_WITH_TIMEOUT(w->Shown_Run_State(), Run_State::Running, Wait_Ms);
    QCOMPARE(Message(), QString());
    Key(Qt::Key_F6);
    QTRY_COMPARE_WITH_TIMEOUT(w->Shown_Run_State(), Run_State::Paused, Wait_Ms);
    Find<QStatusBar>("Status_Bar")->showMessage("another message");
    Key(Qt::Key_F5, Qt::ShiftModifier);  // Stop
    QTRY_COMPARE_WITH_TIMEOUT(w->Shown_Run_State(), Run_State::Idle, Wait_Ms);
    QCOMPARE(Message(), QString("another message"));
    Action("Action_Record_History")->trigger();  // back off, as the next test expects
  }

  void RecordHistoryLeftOnRecordsInTheNextSession() {
    QVERIFY(!Action("Action_Record_History")->isChecked());
    Action("Action_Record_History")->trigger();
    Stop_Window();
    Start_Window();
    QVERIFY(Action("Action_Record_History")->isChecked());
    Type(Endless_Program);
    Key(Qt::Key_F5);
    QTRY_VERIFY_WITH_TIMEOUT(Cell(0) != 0, Wait_Ms);  // running: a pause now is no paused start
    Key(Qt::Key_F6);
    QTRY_COMPARE_WITH_TIMEOUT(w->Shown_Run_State(), Run_State::Paused, Wait_Ms);
    const uint64_t now = Engine()->Paused_Steps();
    Key(Qt::Key_F10, Qt::ControlModifier);  // Step Back: the plain run kept a history
    Wait_Paused_After(now - 1);
    Action("Action_Record_History")->trigger();  // back off, as the next test expects
  }

  void ReverseContinueGoesToTheLastBreakpointHit() {
    Type(Three_Passes);
    Toggle_At(Three_Passes_G);
    Key(Qt::Key_F5);
    Wait_Paused_At(15);
    const uint64_t first = Engine()->Paused_Steps();
    Key(Qt::Key_F6);
    Wait_Paused_At(15);
    const uint64_t second = Engine()->Paused_Steps();
    QVERIFY(second > first);
    QCOMPARE(w->machine.pointer_RAM, 1u);
    Key(Qt::Key_F6, Qt::ControlModifier);
    Wait_Paused_After(first);
    QCOMPARE(Engine()->Paused_At(), 15u);
    QCOMPARE(w->machine.pointer_RAM, 0u);
    // No hit before the first: back to where the history starts, the program's start.
    Key(Qt::Key_F6, Qt::ControlModifier);
    Wait_Paused_After(0);
    QCOMPARE(Engine()->Paused_At(), 0u);
  }

  void CtrlClickOnAPixelTellsWhoWroteIt() {
    // Pixel (1, 0) is written by the "i" at position 4, then at 5 on line 2.
    Type("Z2 i g i\ni g");
    Caret(11);        // the last "g"
    Key(Qt::Key_F7);  // Run to Cursor keeps a history
    Wait_Paused_At(6);
    auto* picture = Find<QWidget>("Image_Video");
    Show_Page("TabSheet_Video");
    QTest::mouseClick(picture, Qt::LeftButton, Qt::ControlModifier, QPoint(1, 0));
    QCOMPARE(Message(),
             QString("pixel (1, 0) last written at step 6 by position 5 (line 2, column 1)"));
    QCOMPARE(Code()->textCursor().position(), 9);
    QTest::mouseClick(picture, Qt::LeftButton, Qt::ControlModifier, QPoint(5, 2));
    QCOMPARE(Message(), QString("pixel (5, 2) was not changed within the history (steps 1 to 6)."));
  }

  void PixelContextMenuTellsWhoWroteAndBreaksOnChange() {
    Type("Z2 g i i");
    Show_Page("TabSheet_Video");
    auto* picture = Find<vorlek::Video_View>("Image_Video");
    // The menu comes for the pixel under the pointer, without waiting for a choice.
    auto context = [this, picture](QContextMenuEvent::Reason why, QPoint at) {
      QContextMenuEvent e(why, at, picture->mapToGlobal(at));
      QApplication::sendEvent(picture, &e);
      QWidget* menu = QApplication::activePopupWidget();
      QVERIFY(menu);
      QCOMPARE(menu->actions().size(), 2);
      menu->close();
      w->activateWindow();  // the keys go to the window again
      QVERIFY(QTest::qWaitForWindowActive(w.get()));
    };
    context(QContextMenuEvent::Mouse, QPoint(1, 0));
    QCOMPARE(picture->Menu_Pixel(), std::optional<QPoint>(QPoint(1, 0)));
    Action("Action_Pixel_Break_On_Change")->trigger();
    QCOMPARE(Message(), QString("A change of pixel (1, 0) will pause the run."));
    Key(Qt::Key_F5);
    Wait_Paused_After(4);  // "Z", "2", "g", then the "i" that changed the pixel
    const uint32_t pixel = w->machine.Zona_Start[kvelta::Zona_Video] + 1;
    QCOMPARE(Message(), QString("Cell %1 changed from 0 to 1 at step 4.").arg(pixel));
    Action("Action_Pixel_Who_Wrote")->trigger();
    QCOMPARE(Message(), QString("pixel (1, 0) last written at step 4 by position 3 (line 1, "
                                "column 6)"));
    Key(Qt::Key_F5, Qt::ShiftModifier);
    Wait_Shown_Idle();
    // From the menu key: the pixel the pointer was last over.
    Show_Page("TabSheet_Video");
    QTest::mouseMove(picture, QPoint(1, 0));
    context(QContextMenuEvent::Keyboard, QPoint(300, 200));
    QCOMPARE(picture->Menu_Pixel(), std::optional<QPoint>(QPoint(1, 0)));
    Action("Action_Pixel_Break_On_Change")->trigger();
    QCOMPARE(Message(), QString("A change of pixel (1, 0) no longer pauses the run."));
    Key(Qt::Key_F5);
    Wait_Shown_Idle();
    QCOMPARE(Engine()->Last_Result().steps, uint64_t(5));
  }

  void AMessageIsReadInFullBesideTheRunStatus() {
    Press_Run("Z2 i");  // the status on the right grows long: the run's figures
    Wait_Shown_Idle();
    auto* bar = Find<QStatusBar>("Status_Bar");
    auto* status = Label("Label_Status");
    const QString message =
        "pixel (639, 479) last written at step 123456789 by position 98765 (line 4321, column 77)";
    bar->showMessage(message);
    const int needed = bar->fontMetrics().horizontalAdvance(message);
    QTRY_VERIFY2(
        status->isHidden() || status->geometry().left() > needed,
        qPrintable(
            QString("status from %1, message %2 wide").arg(status->geometry().left()).arg(needed)));
    bar->clearMessage();
    QTRY_COMPARE(status->width(), status->sizeHint().width());
  }

  void ExplorerCellTellsWhoWroteItFromTheKeyboard() {
    // Pixel 1 is written by the "i" at position 4, then at 5 on line 2.
    Type("Z2 i g i\ni g");
    Caret(11);
    Key(Qt::Key_F7);  // Run to Cursor keeps a history
    Wait_Paused_At(6);
    Show_Page("TabSheet_ExploreRAM");
    Click(Find<QWidget>("Panel_ExploreRAM_Video"));
    auto* index = Find<QLineEdit>("Edit_ExploreRAM_Index");
    index->setText("1");
    Click(Button("Button_ExploreRAM_Show"));
    index->setFocus();
    const uint32_t cell = w->machine.Zona_Start[kvelta::Zona_Video] + 1;
    QTest::keyClick(index, Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(Message(),
             QString("cell %1 last written at step 6 by position 5 (line 2, column 1)").arg(cell));
    QTest::keyClick(index, Qt::Key_B, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(Message(), QString("A change of cell %1 will pause the run.").arg(cell));
    QTest::keyClick(index, Qt::Key_B, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(Message(), QString("A change of cell %1 no longer pauses the run.").arg(cell));
    Key(Qt::Key_F5, Qt::ShiftModifier);
    Wait_Shown_Idle();
  }

  void BreakOnChangeFromTheWatchList() {
    Type("Z2 g g i i");
    Show_Page("TabSheet_Debug");
    const uint32_t pixel = w->machine.Zona_Start[kvelta::Zona_Video] + 2;
    Find<QLineEdit>("Edit_Debug_Watch_Index")->setText(QString::number(pixel));
    Click(Button("Button_Debug_Watch_Add_Index"));
    Watch_Table()->setCurrentCell(0, 0);
    Action("Action_Watch_Break_On_Change")->trigger();
    QVERIFY2(Message().contains("will pause the run"), qPrintable(Message()));
    Key(Qt::Key_F5);
    Wait_Paused_After(5);  // after the first "i", which changed the pixel
    QCOMPARE(Message(), QString("Cell %1 changed from 0 to 1 at step 5.").arg(pixel));
    Key(Qt::Key_F6);
    Wait_Paused_After(6);
    QCOMPARE(Message(), QString("Cell %1 changed from 1 to 2 at step 6.").arg(pixel));
    Action("Action_Watch_Who_Wrote")->trigger();
    QCOMPARE(
        Message(),
        QString("cell %1 last written at step 6 by position 5 (line 1, column 10)").arg(pixel));
    Key(Qt::Key_F6);
    Wait_Shown_Idle();
    // Off again: the next run runs through.
    Watch_Table()->setCurrentCell(0, 0);
    Action("Action_Watch_Break_On_Change")->trigger();
    Key(Qt::Key_F5);
    Wait_Shown_Idle();
    QCOMPARE(Engine()->Last_Result().steps, uint64_t(6));
    // A system variable the machine sets before every step is refused, and the run goes through.
    const uint32_t pointer_var = w->machine.Zona_Start[kvelta::Zona_System];
    Find<QLineEdit>("Edit_Debug_Watch_Index")->setText(QString::number(pointer_var));
    Click(Button("Button_Debug_Watch_Add_Index"));
    Watch_Table()->setCurrentCell(1, 0);
    Action("Action_Watch_Break_On_Change")->trigger();
    QVERIFY2(Message().contains("cannot pause the run"), qPrintable(Message()));
    Key(Qt::Key_F5);
    Wait_Shown_Idle();
    QCOMPARE(Engine()->Last_Result().steps, uint64_t(6));
  }

  void HeatMapTintsTheInnerCycleAndTheWrittenPixels() {
    // Four outer passes around 32 inner ones; the inner cycle's line runs most.
    Type("Z1 1x 0x 0x 0x 4x 1x 0x 0x 0x 20x\nZ2 s\nw i W g\nS");
    Key(Qt::Key_M, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(Action("Action_Heat_Map")->isChecked());
    Key(Qt::Key_F5);
    Wait_Shown_Idle();
    QTRY_VERIFY_WITH_TIMEOUT(Message().startsWith("Hottest lines (steps): 3 ("), Wait_Ms);
    // Line 3 has the strongest tint of the lines tinted.
    int hottest = -1, strongest = -1;
    for (const QTextEdit::ExtraSelection& e : Code()->extraSelections()) {
      if (!e.format.property(QTextFormat::FullWidthSelection).toBool()) continue;
      const int alpha = e.format.background().color().alpha();
      if (alpha > strongest) {
        strongest = alpha;
        hottest = e.cursor.blockNumber();
      }
    }
    QCOMPARE(hottest, 2);
    // The pixels the inner "i" wrote are tinted, the others not.
    const QImage& overlay = Find<vorlek::Video_View>("Image_Video")->Overlay();
    QVERIFY(!overlay.isNull());
    for (int x = 0; x < 4; ++x) QVERIFY(overlay.pixelColor(x, 0).alpha() > 0);
    QCOMPARE(overlay.pixelColor(4, 0).alpha(), 0);
    // Off: the tints go.
    Action("Action_Heat_Map")->trigger();
    QVERIFY(Find<vorlek::Video_View>("Image_Video")->Overlay().isNull());
    for (const QTextEdit::ExtraSelection& e : Code()->extraSelections())
      QVERIFY(!e.format.property(QTextFormat::FullWidthSelection).toBool());
  }

  void StepWithEmptyCodeWarns() {
    Type("; nothing");
    Key(Qt::Key_F10);
    QVERIFY(Label("Label_Code_Warning")->isVisible());
    QCOMPARE(w->Shown_Run_State(), Run_State::Idle);
    QCOMPARE(Engine()->Runs_Finished(), uint64_t(0));
  }

  // ---- The paused character ----

  void PausedCharacterIsMarkedAndInView() {
    // 200 lines; the breakpoint is on line 150, far below the editor's first screen.
    QStringList lines;
    for (int i = 0; i < 200; ++i) lines << "  g ; line " + QString::number(i + 1);
    Type(lines.join('\n'));
    const int target = Code()->document()->findBlockByNumber(149).position() + 2;
    Toggle_At(target);
    Caret(0);
    Key(Qt::Key_F5);
    Wait_Paused_At(149);
    QCOMPARE(Marks(), (QList<QPair<int, QColor>>{Breakpoint(target), Paused(target)}));
    QCOMPARE(Code()->textCursor().position(), 0);  // the caret stays where the user left it
    Show_Page("TabSheet_Code");
    QTextCursor at(Code()->document());
    at.setPosition(target);
    QVERIFY(Code()->viewport()->rect().contains(Code()->cursorRect(at)));
    QCOMPARE(Status(), QString("Paused before position 149, line 150, column 3: \"g\"."));

    // A step moves the mark to the next character; Continue takes it away.
    Key(Qt::Key_F10);
    Wait_Paused_At(150);
    const int next = Code()->document()->findBlockByNumber(150).position() + 2;
    QCOMPARE(Marks(), (QList<QPair<int, QColor>>{Breakpoint(target), Paused(next)}));
    Key(Qt::Key_F6);
    Wait_Shown_Idle();
    QCOMPARE(Marks(), (QList<QPair<int, QColor>>{Breakpoint(target)}));
  }

  void PictureShowsTheVideoZoneWhilePaused() {
    // A red pixel is written, and the run pauses before anything paints it.
    Type("Z2 0000FF g x");
    Toggle_At(12);  // "x"
    Key(Qt::Key_F5);
    Wait_Paused_At(9);
    QCOMPARE(w->Picture().pixelColor(0, 0), QColor(255, 0, 0));
  }

  // ---- Breakpoints ----

  void BreakpointMarksFollowTheText() {
    Type("gg\n  gg ; c\n; only a comment");
    Toggle_At(3);  // the caret before the blanks of line 2: its first "g"
    QCOMPARE(Marks(), (QList<QPair<int, QColor>>{Breakpoint(5)}));
    QCOMPARE(Message(), QString("Breakpoint set."));

    // A line without a command at or after the caret refuses.
    Toggle_At(12);
    QCOMPARE(Message(), QString("No command at or after the caret on its line."));
    Toggle_At(7);  // after the last command of line 2
    QCOMPARE(Message(), QString("No command at or after the caret on its line."));
    QCOMPARE(Marks().size(), 1);

    // Text typed before the mark moves it; typed right after it, the mark stays one character.
    QTextCursor c(Code()->document());
    c.insertText("xx\n");
    QCOMPARE(Marks(), (QList<QPair<int, QColor>>{Breakpoint(8)}));
    c.setPosition(9);
    c.insertText("qq");
    QCOMPARE(Marks(), (QList<QPair<int, QColor>>{Breakpoint(8)}));
    QCOMPARE(Code()->document()->characterAt(8), QChar('g'));

    // Toggling the same character removes the mark; deleting its character drops it.
    Toggle_At(8);
    QCOMPARE(Message(), QString("Breakpoint removed."));
    QVERIFY(Marks().isEmpty());
    Toggle_At(8);
    c.setPosition(8);
    c.deleteChar();
    QVERIFY(Marks().isEmpty());
    QVERIFY(w->Marks().Breakpoints().empty());

    // New clears them with the text, and so does emptying the editor.
    Toggle_At(0);
    QCOMPARE(Marks().size(), 1);
    Action("Action_New")->trigger();  // the unsaved text is discarded
    QVERIFY(Marks().isEmpty());
    QVERIFY(w->Marks().Breakpoints().empty());
    Type("ab");
    Toggle_At(0);
    Code()->selectAll();
    QTest::keyClick(Code(), Qt::Key_Delete);
    QVERIFY(w->Marks().Breakpoints().empty());
  }

  void BreakpointsAreHitInACycle() {
    Type(Three_Passes);
    Toggle_At(Three_Passes_G);
    Key(Qt::Key_F5);
    // Each pass of the body stops before its "g"; Continue runs to the next.
    for (uint32_t pass = 0; pass < 3; ++pass) {
      Wait_Paused_At(15);
      QCOMPARE(w->machine.pointer_RAM, pass);
      QCOMPARE(Marks(),
               (QList<QPair<int, QColor>>{Breakpoint(Three_Passes_G), Paused(Three_Passes_G)}));
      // On a breakpoint, the paused character keeps the breakpoint's colour in its text.
      QCOMPARE(Code()->extraSelections().last().format.foreground().color(),
               vorlek::Code_Marks::Breakpoint_Background);
      Key(Qt::Key_F6);
    }
    Wait_Shown_Idle();
    QCOMPARE(w->machine.pointer_RAM, 3u);
    QVERIFY(Engine()->Last_Result().end == kvelta::Run_End::Finished);
  }

  void BreakpointsThroughNonAsciiText() {
    // Cyrillic, a tab, a character outside the basic plane, a typed line separator: the caret's
    // character is found in the program all the same.
    Type(QString::fromUtf8("Жж g\t\xF0\x9F\x98\x80 gg ; ё g"));
    QTextCursor c(Code()->document());
    c.movePosition(QTextCursor::End);
    Code()->setTextCursor(c);
    QTest::keyClick(Code(), Qt::Key_Return, Qt::ShiftModifier);  // U+2028 in the block
    QTest::keyClicks(Code(), "xg");
    // Positions: g 0, g 1, g 2, x 3, g 4.
    const QString text = Code()->document()->toRawText();
    const int second_g = text.indexOf("gg");
    const int last_g = text.lastIndexOf('g');
    Toggle_At(second_g + 1);
    Toggle_At(text.indexOf('x'));  // "x" of the second line
    QCOMPARE(Marks(),
             (QList<QPair<int, QColor>>{Breakpoint(second_g + 1), Breakpoint(text.indexOf('x'))}));
    Caret(0);
    Key(Qt::Key_F5);
    Wait_Paused_At(2);
    QCOMPARE(Status(), QString("Paused before position 2, line 1, column 9: \"g\"."));
    Key(Qt::Key_F6);
    Wait_Paused_At(3);
    QCOMPARE(Status(), QString("Paused before position 3, line 2, column 1: \"x\"."));
    // Run to Cursor on the last "g".
    Caret(last_g);
    Key(Qt::Key_F7);
    Wait_Paused_At(4);
    QCOMPARE(Marks().last(), Paused(last_g));
  }

  void BreakpointSetDuringARun() {
    Type(Endless_Program);
    Key(Qt::Key_F5);
    QTRY_VERIFY_WITH_TIMEOUT(Cell(0) > 100, Wait_Ms);
    // The text is the one running: the breakpoint counts at once.
    const int i = Code()->toPlainText().indexOf('i');
    Toggle_At(i);
    QCOMPARE(Message(), QString("Breakpoint set."));
    Wait_Paused_At(19);
    QCOMPARE(Marks().last(), Paused(i));

    // Edited since Run: a new breakpoint waits for the next Run, and Run to Cursor refuses.
    QTextCursor c(Code()->document());
    c.movePosition(QTextCursor::End);
    c.insertText(" g");
    Toggle_At(Code()->toPlainText().size() - 1);
    QCOMPARE(Message(), QString("Breakpoint set. The text has changed since Run: it counts from "
                                "the next Run."));
    Key(Qt::Key_F7);
    QCOMPARE(Message(),
             QString("The text has changed since Run: run it again to run to the caret."));
    QCOMPARE(w->Shown_Run_State(), Run_State::Paused);
    // Edited back to the text that runs, it is the same program again.
    c.deletePreviousChar();
    c.deletePreviousChar();
    Toggle_At(0);  // "Z"
    QCOMPARE(Message(), QString("Breakpoint set."));
    Key(Qt::Key_F6);
    Wait_Paused_At(0);  // the next pass of the endless program
  }

  void BreakpointCommentedOutIsDropped() {
    Type("g g\ng");
    Toggle_At(2);
    Toggle_At(4);
    Caret(0);
    QTest::keyClick(Code(), Qt::Key_Semicolon);  // the first line is a comment now
    Key(Qt::Key_F5);
    QCOMPARE(Message(), QString("1 breakpoint(s) no longer on a command removed."));
    Wait_Paused_At(0);  // the "g" of line 2
    QCOMPARE(w->Marks().Breakpoints(), std::vector<int>{5});
  }

  // ---- Run to Cursor ----

  void RunToCursor() {
    Type("gggg\nggZ2\ngg");
    Caret(7);  // line 2 before "Z"
    Key(Qt::Key_F7);
    Wait_Paused_At(6);
    QCOMPARE(Current_Page(), QString("TabSheet_Code"));
    QCOMPARE(w->machine.pointer_RAM, 6u);
    Caret(10);  // line 3, the first "g"
    Key(Qt::Key_F7);
    Wait_Paused_At(8);
    QCOMPARE(w->machine.Zona_Pointer, int32_t(kvelta::Zona_Video));
    // Past the last command: refused, and the run stays paused.
    Caret(12);
    Key(Qt::Key_F7);
    QCOMPARE(Message(), QString("No command at or after the caret."));
    QCOMPARE(w->Shown_Run_State(), Run_State::Paused);
    Key(Qt::Key_F5, Qt::ShiftModifier);
    Wait_Shown_Idle();
    // Idle, the caret past the last command: nothing starts.
    const uint64_t runs = Engine()->Runs_Finished();
    Key(Qt::Key_F7);
    QCOMPARE(Message(), QString("No command at or after the caret."));
    // A run started from idle shows Running at once, until its end notice is handled.
    QCOMPARE(w->Shown_Run_State(), Run_State::Idle);
    QVERIFY(!Engine()->Run_Requested());
    Drain_Events();
    QCOMPARE(Engine()->Runs_Finished(), runs);
    QCOMPARE(w->Shown_Run_State(), Run_State::Idle);
    // The caret before the first command: paused at once.
    Caret(0);
    Key(Qt::Key_F7);
    Wait_Paused_At(0);
  }

  // ---- Stop, Pause and close inside a long pause ----

  void PauseAndStopInsideALongPause() {
    Run_Into_Long_Pause();
    QElapsedTimer clock;
    clock.start();
    Key(Qt::Key_F6);  // cuts the pause short and pauses after it
    Wait_Paused_At(Pause_Position + 1);
    QVERIFY2(clock.elapsed() < At_Once_Ms, qPrintable(QString::number(clock.elapsed())));
    clock.restart();
    Key(Qt::Key_F5, Qt::ShiftModifier);
    Wait_Shown_Idle();
    QVERIFY2(clock.elapsed() < At_Once_Ms, qPrintable(QString::number(clock.elapsed())));
    // "FFFFFF" went into system variable 9, and the "g" after "V" never ran.
    QCOMPARE(w->machine.pointer_RAM, w->machine.Zona_Start[kvelta::Zona_System] + 10);
  }

  void StopWinsOverAStepRightAfterIt() {
    Type(QString(1000, 'g'));
    Key(Qt::Key_F10);
    Wait_Paused_At(0);
    Key(Qt::Key_F5, Qt::ShiftModifier);
    // Until the end is reported, the run is not shown paused, so Step and Continue are not sent
    // to a worker that is still waking for the stop.
    QVERIFY(w->Shown_Run_State() != Run_State::Paused);
    QVERIFY(!Action("Action_Step")->isEnabled() || Engine()->Idle());
    Key(Qt::Key_F10);
    Key(Qt::Key_F6);
    Wait_Shown_Idle();
    QVERIFY(Engine()->Last_Result().end == kvelta::Run_End::Stopped);
    QCOMPARE(w->machine.pointer_RAM, 0u);
    QVERIFY(Status().startsWith("Stopped."));
  }

  void EscapeInsideALongPause() {
    Run_Into_Long_Pause();
    QElapsedTimer clock;
    clock.start();
    Key(Qt::Key_Escape);
    Wait_Shown_Idle();
    QVERIFY2(clock.elapsed() < At_Once_Ms, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(Status().startsWith("Stopped."));
  }

  void CloseWhilePaused_data() {
    QTest::addColumn<bool>("in_long_pause");
    QTest::newRow("paused by the debugger") << false;
    QTest::newRow("inside a long pause") << true;
  }
  void CloseWhilePaused() {
    QFETCH(bool, in_long_pause);
    if (in_long_pause) {
      Run_Into_Long_Pause();
    } else {
      Type(Pause_Program);
      Key(Qt::Key_F10);
      Wait_Paused_At(0);
    }
    QElapsedTimer clock;
    clock.start();
    QVERIFY(w->close());
    QVERIFY2(clock.elapsed() < At_Once_Ms, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(!Engine()->Run_Requested());
  }

  // ---- The Debug page ----

  void DebugPageLayout() {
    // Every control inside the page's client area, none over another, in the window's font.
    // The pages' client area is 731 x 570 (the style here gives a few pixels more).
    QWidget* page = Find<QWidget>("TabSheet_Debug");
    QList<QWidget*> controls;
    for (QObject* o : page->children())
      if (auto* c = qobject_cast<QWidget*>(o); c && !c->objectName().isEmpty()) controls << c;
    QVERIFY(controls.size() >= 20);
    for (int i = 0; i < controls.size(); ++i) {
      const QRect g = controls[i]->geometry();
      QVERIFY2(QRect(0, 0, 731, 570).contains(g), qPrintable(controls[i]->objectName()));
      QCOMPARE(controls[i]->font().pixelSize(), 19);
      for (int j = i + 1; j < controls.size(); ++j)
        QVERIFY2(!g.intersects(controls[j]->geometry()),
                 qPrintable(controls[i]->objectName() + " " + controls[j]->objectName()));
    }
    QCOMPARE(Text("Text_Debug_pointer_RAM"), QString("pointer_RAM"));
    QCOMPARE(Text("Text_Debug_Waits"), QString("Zone waits"));
  }

  void DebugPageShowsThePausedMachine() {
    // Positions: Z 0, 3 1, g 2, A 3, B 4, g 5, Z 6, 2 7, g 8.
    Type("Z3 g AB gZ2 g");
    Toggle_At(8);   // "g" after the pending "AB"
    Toggle_At(10);  // "2", the parameter "Z" waits for
    Key(Qt::Key_F5);
    Wait_Paused_At(5);
    const uint32_t system = w->machine.Zona_Start[kvelta::Zona_System];
    QCOMPARE(w->machine.pointer_RAM, system + 1);
    QCOMPARE(Debug_Text("Label_Debug_pointer_RAM"), QString("%1 (System + 1)").arg(system + 1));
    QCOMPARE(Debug_Text("Label_Debug_pointer_Code"), QString("5 (line 1, column 9: \"g\")"));
    QCOMPARE(Debug_Text("Label_Debug_Zona_Pointer"), QString("3 (System)"));
    QCOMPARE(w->machine.Num_Text, std::string("AB"));
    QCOMPARE(Debug_Text("Label_Debug_Num_Text"), QString("\"AB\" (2 digits)"));
    QCOMPARE(Debug_Text("Label_Debug_Waits"), QString("none"));
    QCOMPARE(Debug_Text("Label_Debug_pointer_old"), QString("0 (User + 0)"));
    QCOMPARE(
        Debug_Text("Label_Debug_Last_Run"),
        QString("this run: %1 steps so far; last run: none yet").arg(w->Engine()->Paused_Steps()));
    QVERIFY(w->Engine()->Paused_Steps() > 0);

    Key(Qt::Key_F6);
    Wait_Paused_At(7);
    QVERIFY(w->machine.Wait_Zona_Go);
    QCOMPARE(w->machine.pointer_RAM, system + 3);  // "AB" written, then "g"
    QCOMPARE(Debug_Text("Label_Debug_pointer_RAM"), QString("%1 (System + 3)").arg(system + 3));
    QCOMPARE(Debug_Text("Label_Debug_Waits"), QString("Wait_Zona_Go"));
    QCOMPARE(Debug_Text("Label_Debug_Num_Text"), QString("none"));
  }

  void DebugPageShowsTheCycles() {
    Type(Three_Passes);
    Toggle_At(Three_Passes_G);
    Key(Qt::Key_F5);
    Wait_Paused_At(15);
    Key(Qt::Key_F6);
    Wait_Paused_At(15);  // the second pass: the END has counted once
    Show_Page("TabSheet_Debug");
    auto* table = Find<QTableWidget>("Table_Debug_Cycles");
    QCOMPARE(table->rowCount(), 5);
    const QStringList expected = {"0 (s S)", "1", "1", "1", "0", "3", "no"};
    for (int c = 0; c < 7; ++c) QCOMPARE(table->item(0, c)->text(), expected[c]);
    QCOMPARE(w->machine.Cycle_Init_Flag[0], uint8_t(0));
    QCOMPARE(table->item(1, 6)->text(), QString("yes"));
    QCOMPARE(table->item(4, 0)->text(), QString("4 (q R)"));
  }

  void DebugPageReadsTheRunWhileItGoes() {
    // "i" counts in cell 0 without end; the page, in sight, follows it from memory while the
    // worker runs on, and says the values are those of a running program.
    Type(Endless_Program);
    Show_Page("TabSheet_Debug");
    Find<QLineEdit>("Edit_Debug_Watch_Index")->setText("0");
    Click(Button("Button_Debug_Watch_Add_Index"));
    Key(Qt::Key_F5);
    QTRY_VERIFY_WITH_TIMEOUT(Cell(0) > 0, Wait_Ms);
    Show_Page("TabSheet_Debug");
    QTRY_VERIFY_WITH_TIMEOUT(Text("Label_Debug_Last_Run").startsWith("this run: running"), Wait_Ms);
    QCOMPARE(Text("Label_Debug_Num_Text"), QString("running"));
    QVERIFY2(Text("Label_Debug_pointer_Code").contains("line 1"),
             qPrintable(Text("Label_Debug_pointer_Code")));
    // The watched counter is read again and again, never by stopping the worker.
    const QString first = Watch_Table()->item(0, 3)->text();
    QTRY_VERIFY_WITH_TIMEOUT(Watch_Table()->item(0, 3)->text() != first, Wait_Ms);
    const QString second = Watch_Table()->item(0, 3)->text();
    QTRY_VERIFY_WITH_TIMEOUT(Watch_Table()->item(0, 3)->text() != second, Wait_Ms);
    QCOMPARE(w->Shown_Run_State(), Run_State::Running);
    QCOMPARE(Engine()->Runs_Finished(), uint64_t(0));
    // Paused, the page is the still machine's again.
    Key(Qt::Key_F6);
    QTRY_COMPARE_WITH_TIMEOUT(w->Shown_Run_State(), Run_State::Paused, Wait_Ms);
    QVERIFY(Text("Label_Debug_Last_Run").startsWith("this run: "));
    QVERIFY(Text("Label_Debug_Last_Run").contains("steps so far"));
    QCOMPARE(Watch_Table()->item(0, 3)->text(), QString::number(Cell(0)));
  }

  // ---- Debugger keys ----

  void F5WhilePausedContinues() {
    Type("gggg");
    Key(Qt::Key_F10);
    Wait_Paused_At(0);
    QCOMPARE(Action("Action_Run")->text(), QString("&Run (Continue)"));
    Key(Qt::Key_F5);
    Wait_Shown_Idle();
    // The one run went on to its end; a restart would have ended the paused run first.
    QCOMPARE(Engine()->Runs_Finished(), uint64_t(1));
    QCOMPARE(Engine()->Last_Result().steps, uint64_t(4));
    QCOMPARE(Action("Action_Run")->text(), QString("&Run"));
  }

  void APauseShowsTheCodePageUnlessTheDebugPageIsWatched() {
    const struct {
      const char* from;   // the page shown when the pause comes
      const char* shown;  // the page shown after it
    } cases[] = {{"TabSheet_Video", "TabSheet_Code"},
                 {"TabSheet_Readme", "TabSheet_Code"},
                 {"TabSheet_Debug", "TabSheet_Debug"}};
    for (const auto& c : cases) {
      Type("g g g");
      Toggle_At(4);
      Key(Qt::Key_F5);  // Run shows the Video page
      Show_Page(c.from);
      Wait_Paused_At(2);
      QCOMPARE(Current_Page(), QString(c.shown));
      QCOMPARE(w->Marks().Paused(), std::optional<int>(4));  // the character is marked
      Key(Qt::Key_F5, Qt::ShiftModifier);
      Wait_Shown_Idle();
      Toggle_At(4);  // off again
    }
    // A step from another page shows the Code page too.
    Type("gg");
    Show_Page("TabSheet_Video");
    Key(Qt::Key_F10);
    Wait_Paused_At(0);
    QCOMPARE(Current_Page(), QString("TabSheet_Code"));
    QVERIFY(Code()->hasFocus() || !w->isActiveWindow());
  }

  void F5OnTheCodeIdPageRunsTheCodePageAndSaysSo() {
    Type("");
    Show_Page("TabSheet_CodeId");
    Key(Qt::Key_F5);
    // Nothing to run: the Code page's warning, and the same on the status line in sight.
    QVERIFY(Label("Label_Code_Warning")->text() == "Empty code.");
    QCOMPARE(Message(), QString("Code page: Empty code."));
    QCOMPARE(Engine()->Runs_Finished(), uint64_t(0));

    Type("gg");
    Show_Page("TabSheet_CodeId");
    Key(Qt::Key_F5);
    QCOMPARE(Message(), QString("Running the program of the Code page."));
    Wait_Shown_Idle();
    QCOMPARE(Engine()->Last_Result().steps, uint64_t(2));
  }

  void WatchListHighlightsChanges() {
    // "AB", "CD" and "EF" are written into cells 0, 1 and 2 by the "x" after each.
    Type("AB x CD x EF x");
    for (int at : {3, 8, 13}) Toggle_At(at);
    Key(Qt::Key_F5);
    Wait_Paused_At(2);
    Show_Page("TabSheet_Debug");
    Find<QLineEdit>("Edit_Debug_Watch_Index")->setText("0");
    Click(Button("Button_Debug_Watch_Add_Index"));
    Find<QComboBox>("ComboBox_Debug_Watch_Zona")->setCurrentIndex(0);  // User
    Find<QLineEdit>("Edit_Debug_Watch_Offset")->setText("1");
    Click(Button("Button_Debug_Watch_Add_Offset"));
    QTableWidget* table = Watch_Table();
    QCOMPARE(table->rowCount(), 2);
    QCOMPARE(table->item(1, 0)->text(), QString("1"));
    QCOMPARE(table->item(1, 1)->text(), QString("User + 1"));
    QVERIFY(!Row_Highlighted(0) && !Row_Highlighted(1));

    Key(Qt::Key_F6);
    Wait_Paused_At(5);
    QCOMPARE(table->item(0, 2)->text(), QString("000000AB"));
    QCOMPARE(table->item(0, 3)->text(), QString("171"));
    QVERIFY(Row_Highlighted(0) && !Row_Highlighted(1));
    Key(Qt::Key_F6);
    Wait_Paused_At(8);
    QCOMPARE(table->item(1, 3)->text(), QString::number(Cell(1)));
    QCOMPARE(Cell(1), 0xCDu);
    QVERIFY(!Row_Highlighted(0) && Row_Highlighted(1));

    // Bad input is refused with a message; Remove takes the chosen row.
    Find<QLineEdit>("Edit_Debug_Watch_Index")->setText("12a");
    Click(Button("Button_Debug_Watch_Add_Index"));
    QCOMPARE(messages.value(0), QString("Type a cell index in decimal digits."));
    table->setCurrentCell(0, 0);
    Click(Button("Button_Debug_Watch_Remove"));
    QCOMPARE(table->rowCount(), 1);
    QCOMPARE(table->item(0, 0)->text(), QString("1"));
  }

  // ---- Byte offsets of the editor's text ----

  void EditorBytesAgreeWithEditorText() {
    // Stand-ins, a character outside the basic plane, a lone surrogate, a typed line separator.
    QString text = QString::fromUtf8("aЖ\t\xF0\x9F\x98\x80 \xEF\x9C\x80z\n\nq");
    text += QChar(0xD800);
    text += u'r';
    Type(text);
    QTextCursor c(Code()->document());
    c.setPosition(2);
    Code()->setTextCursor(c);
    QTest::keyClick(Code(), Qt::Key_Return, Qt::ShiftModifier);
    const QString raw = Code()->document()->toRawText();
    vorlek::Editor_Bytes bytes(Code()->document());
    for (int p = 0; p <= raw.size(); ++p) {
      if (p < raw.size() && raw[p].isLowSurrogate() && p > 0 && raw[p - 1].isHighSurrogate())
        continue;  // no cursor position
      QString prefix = raw.left(p);
      prefix.replace(QChar::LineSeparator, u'\n').replace(QChar::ParagraphSeparator, u'\n');
      const size_t byte = static_cast<size_t>(prefix.toUtf8().size());
      QCOMPARE(bytes.Byte_Of(p), byte);
      if (p < raw.size()) QCOMPARE(bytes.Position_Of(byte), p);
    }
    QCOMPARE(bytes.Byte_Of(raw.size()), static_cast<size_t>(vorlek::Editor_Text(Code()).size()));
  }
};

QTEST_MAIN(Run_Control_Test)
#include "run_control_test.moc"
