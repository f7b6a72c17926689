// The Code page's help, in the real window: the colour of every character, the cycle partner at
// the caret and the marks of cycles that cannot pair, the line on the caret's character, the
// tooltip, View > Colour Code, and where the last run stopped.
#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QHelpEvent>
#include <QScrollBar>
#include <QSettings>
#include <QStatusBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QToolTip>

#include "window/code_editor.h"
#include "window_driver.h"

using vorlek::Char_Class;
using vorlek::Char_Kind;

namespace {

// One letter per class, as the rows below write them: . thrown away, ; comment, - passed over,
// p pointer, v value, z zone, a zone parameter, d digit, s screen, 0-4 the cycles.
Char_Class Class_Of_Letter(QChar l) {
  switch (l.toLatin1()) {
    case '.':
      return {Char_Kind::Thrown_Away};
    case ';':
      return {Char_Kind::Comment};
    case '-':
      return {Char_Kind::Passed_Over};
    case 'p':
      return {Char_Kind::Pointer};
    case 'v':
      return {Char_Kind::Value};
    case 'z':
      return {Char_Kind::Zone};
    case 'a':
      return {Char_Kind::Zone_Parameter};
    case 'd':
      return {Char_Kind::Digit};
    case 's':
      return {Char_Kind::Screen};
    default:
      return {Char_Kind::Cycle, static_cast<uint8_t>(l.toLatin1() - '0')};
  }
}

}  // namespace

class Code_Help_Test : public Window_Driver {
  Q_OBJECT

  vorlek::Code_Editor* Code() { return Find<vorlek::Code_Editor>("Memo_Code"); }
  QAction* Action(const char* name) { return Find<QAction>(name); }
  // Where the marks of cycles that cannot pair stand.
  QList<int> Underlined() {
    QList<int> at;
    for (const QTextEdit::ExtraSelection& s : Code()->extraSelections())
      if (s.format.underlineStyle() == QTextCharFormat::WaveUnderline)
        at << s.cursor.selectionStart();
    return at;
  }
  void Type(const QString& text) {
    Show_Page("TabSheet_Code");
    Code()->setPlainText(text);
    Drain_Events();  // the analysis of a small text follows at once
  }
  void Caret_To(int position) {
    QTextCursor c = Code()->textCursor();
    c.setPosition(position);
    Code()->setTextCursor(c);
  }
  // The foreground the editor draws the character at `position` with.
  QColor Drawn(int position) {
    const QTextBlock block = Code()->document()->findBlock(position);
    const int at = position - block.position();
    for (const QTextLayout::FormatRange& r : block.layout()->formats())
      if (at >= r.start && at < r.start + r.length) return r.format.foreground().color();
    return Code()->palette().color(QPalette::Text);
  }
  QString Help_Line() { return Label("Label_Help")->toolTip(); }

 private slots:
  void init() { Start_Window(); }
  void cleanup() { Stop_Window(); }

  void EveryCharacterIsColouredByItsClass_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("classes");  // one letter per character, "\n" as the text has it
    QTest::newRow("pointer") << "ghklopmuv"
                             << "ppppppppp";
    QTest::newRow("value") << "ij"
                           << "vv";
    QTest::newRow("zone") << "Z2r3U4"
                          << "zazaza";
    QTest::newRow("digits") << "0123456789ABCDEFabcdef"
                            << "dddddddddddddddddddddd";
    QTest::newRow("cycles") << "sSwWKLOPqR"
                            << "0011223344";
    QTest::newRow("paint, clear, pause") << "yYV"
                                         << "sss";
    QTest::newRow("passed over") << "xHNQT"
                                 << "-----";
    QTest::newRow("comment") << "g;h Z i\ni"
                             << "p;;;;;;\nv";
    QTest::newRow("thrown away") << " -_,."
                                 << ".....";
    QTest::newRow("cyrillic") << "gЖиi"
                              << "p..v";
    QTest::newRow("zone parameter") << "ZS Zs rZ23"
                                    << "za.za.zzaa";
    QTest::newRow("parameter on the next line") << "iZ\n2g"
                                                << "vz\nap";
  }
  void EveryCharacterIsColouredByItsClass() {
    QFETCH(QString, text);
    QFETCH(QString, classes);
    Type(text);
    const QPalette palette = Code()->palette();
    for (int i = 0; i < text.size(); ++i) {
      if (text[i] == '\n') continue;
      const QColor want = vorlek::Code_Highlighter::Colour_Of(Class_Of_Letter(classes[i]), palette);
      if (Drawn(i) != want)
        QFAIL(qPrintable(QStringLiteral("character %1 '%2': drawn %3, class '%4' is %5")
                             .arg(i)
                             .arg(text[i])
                             .arg(Drawn(i).name(QColor::HexArgb))
                             .arg(classes[i])
                             .arg(want.name(QColor::HexArgb))));
    }
  }

  // A big text is coloured a piece at a time, the lines in sight first, and in the end every line
  // is; turning colouring on for it does the same.
  void ABigTextIsColouredInPieces() {
    QString text;
    for (int i = 0; i < 8000; ++i) text += QStringLiteral("g i ; line\n");
    text += QStringLiteral("Z2 s");
    QVERIFY(text.size() >= vorlek::Code_Help::Big_Change);
    const QPalette palette = Code()->palette();
    const QColor pointer = vorlek::Code_Highlighter::Colour_Of({Char_Kind::Pointer}, palette);
    const QColor cycle = vorlek::Code_Highlighter::Colour_Of({Char_Kind::Cycle, 0}, palette);
    for (int round = 0; round < 2; ++round) {
      if (round == 1) {
        Action("Action_Colour_Code")->trigger();  // off
        QCOMPARE(Drawn(0), palette.color(QPalette::Text));
        Action("Action_Colour_Code")->trigger();  // on again
      } else {
        Show_Page("TabSheet_Code");
        Code()->setPlainText(text);
      }
      QTRY_COMPARE_WITH_TIMEOUT(Drawn(0), pointer, Wait_Ms);  // in sight
      QTRY_VERIFY_WITH_TIMEOUT(!w->Help().Colouring_Pending(), Wait_Ms);
      QCOMPARE(Drawn(text.size() - 1), cycle);
      QCOMPARE(Drawn(text.size() / 2 - (text.size() / 2) % 11), pointer);
    }
  }

  // A huge text is coloured only where it comes into sight: in sight at once, the rest as it is
  // scrolled to.
  void AHugeTextIsColouredWhereItIsSeen() {
    QString text;
    for (int i = 0; i < 8000; ++i) text += QStringLiteral("g i ; line\n");
    text += QStringLiteral("Z2 s");
    w->Help().Set_Sight_Only(text.size());
    const QPalette palette = Code()->palette();
    const QColor pointer = vorlek::Code_Highlighter::Colour_Of({Char_Kind::Pointer}, palette);
    const QColor cycle = vorlek::Code_Highlighter::Colour_Of({Char_Kind::Cycle, 0}, palette);
    Show_Page("TabSheet_Code");
    Code()->setPlainText(text);
    QTRY_COMPARE_WITH_TIMEOUT(Drawn(0), pointer, Wait_Ms);
    QTRY_VERIFY_WITH_TIMEOUT(!w->Help().Colouring_Pending(), Wait_Ms);
    QCOMPARE(Drawn(text.size() - 1), palette.color(QPalette::Text));  // out of sight
    Code()->verticalScrollBar()->setValue(Code()->verticalScrollBar()->maximum());
    QCOMPARE(Drawn(text.size() - 1), cycle);
    QCOMPARE(Drawn(text.size() / 2 - (text.size() / 2) % 11), palette.color(QPalette::Text));
  }

  void ClassesAreTellApartAndReadableOnLightAndDarkPalettes() {
    QPalette light, dark;
    light.setColor(QPalette::Base, Qt::white);
    light.setColor(QPalette::Text, Qt::black);
    dark.setColor(QPalette::Base, QColor(30, 30, 30));
    dark.setColor(QPalette::Text, QColor(230, 230, 230));
    const QString letters = "p v z a d s 0 1 2 3 4 ;";
    for (const QPalette& palette : {light, dark}) {
      QSet<QRgb> seen;
      for (const QString& l : letters.split(' ')) {
        const QColor c = vorlek::Code_Highlighter::Colour_Of(Class_Of_Letter(l[0]), palette);
        QVERIFY2(!seen.contains(c.rgb()), qPrintable(l));
        seen.insert(c.rgb());
        const int contrast = std::abs(c.lightness() - palette.color(QPalette::Base).lightness());
        QVERIFY2(contrast >= 60, qPrintable(l + " " + c.name()));
      }
    }
  }

  void ColourCodeTurnsOffAndIsKept() {
    Type("gis");
    QVERIFY(Action("Action_Colour_Code")->isChecked());
    QVERIFY(Drawn(0) != Code()->palette().color(QPalette::Text));
    Action("Action_Colour_Code")->trigger();
    QVERIFY(!w->Help().Colouring());
    QCOMPARE(Code()->document()->firstBlock().layout()->formats().size(), 0);
    // The text itself is untouched, and the next window starts without colours.
    QCOMPARE(Code()->toPlainText(), QString("gis"));
    Stop_Window();
    Start_Window();
    QVERIFY(!Action("Action_Colour_Code")->isChecked());
    QVERIFY(!w->Help().Colouring());
    Action("Action_Colour_Code")->trigger();
    QVERIFY(w->Help().Colouring());
    QVERIFY(QSettings("vorlek", "vorlek").value("view/colour_code").toBool());
  }

  void TheCaretShowsItsCyclesPartner_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("caret");
    QTest::addColumn<int>("partner");  // -1: none
    QTest::newRow("begin") << "s i S" << 0 << 4;
    QTest::newRow("end") << "s i S" << 4 << 0;
    QTest::newRow("just after the end") << "s i S" << 5 << 0;
    QTest::newRow("nested, inner") << "s w i W S" << 2 << 6;
    QTest::newRow("interleaved") << "s w S W" << 2 << 6;
    QTest::newRow("same cycle: the first END") << "s s S S" << 0 << 4;
    QTest::newRow("same cycle: the nearest BEGIN") << "s s S S" << 6 << 2;
    QTest::newRow("comment skipped") << "s ;S\nS" << 0 << 5;
    QTest::newRow("no END") << "s i" << 0 << -1;
    QTest::newRow("no BEGIN") << "i S" << 2 << -1;
    QTest::newRow("no cycle") << "i g" << 0 << -1;
  }
  void TheCaretShowsItsCyclesPartner() {
    QFETCH(QString, text);
    QFETCH(int, caret);
    QFETCH(int, partner);
    Type(text);
    Caret_To(caret);
    const auto shown = w->Help().Caret_Partner();
    if (partner < 0) {
      QVERIFY(!shown);
      return;
    }
    QVERIFY(shown);
    QCOMPARE(shown->second, partner);
    // Both characters have a background on the page.
    int lit = 0;
    for (const QTextEdit::ExtraSelection& s : Code()->extraSelections())
      if (s.format.hasProperty(QTextFormat::BackgroundBrush) &&
          (s.cursor.selectionStart() == shown->first || s.cursor.selectionStart() == partner))
        ++lit;
    QCOMPARE(lit, 2);
  }

  void UnpairedCyclesAreMarkedAsTypingGoesOn() {
    Type("i s g");
    QCOMPARE(Underlined(), QList<int>{2});
    // Typing the END takes the mark away; an END of another cycle with no BEGIN gets one.
    QTextCursor c(Code()->document());
    c.movePosition(QTextCursor::End);
    c.insertText(" S W");
    Drain_Events();
    QCOMPARE(Underlined(), QList<int>{8});
    Caret_To(2);
    QVERIFY(Help_Line().contains("begins cycle 0"));
    Caret_To(8);
    QVERIFY(Help_Line().contains("cycle 1: 'W' has no 'w' before it; it jumps back to the start"));
  }

  // A big text is read on a worker, its text taken a slice at a time between the window's events:
  // the marks come all the same, and follow an edit made while a reading is under way.
  void UnpairedCyclesOfABigTextAreMarkedToo() {
    QString text;
    while (text.size() < vorlek::Code_Help::Background_Bytes + 1000)
      text += QStringLiteral("g i ; line\n");
    text += QStringLiteral("s g");
    const int begin = static_cast<int>(text.size()) - 3;
    Show_Page("TabSheet_Code");
    Code()->setPlainText(text);
    Code()->moveCursor(QTextCursor::End);  // the marks are drawn on the lines in sight
    Code()->ensureCursorVisible();
    QTRY_COMPARE_WITH_TIMEOUT(Underlined(), QList<int>{begin}, Wait_Ms);
    QTextCursor c(Code()->document());
    c.movePosition(QTextCursor::End);
    c.insertText(" S W");
    QTRY_COMPARE_WITH_TIMEOUT(Underlined(), QList<int>{begin + 6}, Wait_Ms);
  }

  void TheStatusLineSaysWhatTheCaretStandsOn_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("caret");
    QTest::addColumn<QString>("help");
    QTest::newRow("pointer") << "g" << 0 << "'g'  __ID_POINTER_PLUS_1  moves the pointer";
    QTest::newRow("value") << "i" << 0 << "'i'  __ID_VALUE_PLUS_1  adds 1 to the current cell";
    QTest::newRow("zone") << "U3" << 0 << "'U'  __ID_ZONA_SIZE  writes the cell count";
    QTest::newRow("zone parameter, next line") << "Z\n2" << 2 << "zone 2 (Zona_Video)";
    QTest::newRow("digit") << "12\n3456789 g" << 4
                           << "'4'  __ID_HEX_4  hexadecimal digit of the number 123456 = 1193046";
    QTest::newRow("digit at the end") << "g 7" << 2 << "never written";
    QTest::newRow("screen") << "Y" << 0 << "'Y'  __ID_SCREEN_PAINT";
    QTest::newRow("cycle") << "q R" << 2 << "'R'  __ID_CYCLE4_END  ends cycle 4";
    QTest::newRow("comment") << "g ;x" << 3 << "'x'  in a comment";
    QTest::newRow("passed over") << "x" << 0 << "'x'  no command: a run passes over it";
    QTest::newRow("thrown away") << "Ж" << 0 << "'Ж'  dropped by Run";
    QTest::newRow("line end: the character before") << "gi" << 2 << "'i'";
  }
  void TheStatusLineSaysWhatTheCaretStandsOn() {
    QFETCH(QString, text);
    QFETCH(int, caret);
    QFETCH(QString, help);
    Type(text);
    Caret_To(caret);
    QVERIFY2(Help_Line().contains(help), qPrintable(Help_Line()));
    QVERIFY(Label("Label_Help")->isVisible());
    // Off the Code page the line says nothing of the caret.
    Show_Page("TabSheet_Readme");
    QVERIFY(Help_Line().isEmpty());
  }

  void ATooltipTellsTheSame() {
    Type("g i");
    const QRect box = Code()->cursorRect(Code()->textCursor());  // before "g"
    QHelpEvent tip(QEvent::ToolTip, box.center() + QPoint(3, 0),
                   Code()->viewport()->mapToGlobal(box.center() + QPoint(3, 0)));
    QApplication::sendEvent(Code()->viewport(), &tip);
    QTRY_VERIFY_WITH_TIMEOUT(QToolTip::isVisible(), Wait_Ms);
    QVERIFY2(QToolTip::text().startsWith("'g'  __ID_POINTER_PLUS_1"), qPrintable(QToolTip::text()));
  }

  // A BEGIN of step 0 with no END ends the run there: the margin, the status line and Go to
  // Last Stop all point at it.
  void ARunEndedAtACycleWithoutEndIsMarked() {
    QVERIFY(!Action("Action_Go_To_Last_Stop")->isEnabled());
    Show_Page("TabSheet_Code");
    Run_To_End("g g\n  i s i");
    QCOMPARE(w->Runs().Facts().end, kvelta::Run_End::Stopped);
    QCOMPARE(Code()->Margin_Mark(), std::optional<int>(8));
    QCOMPARE(Current_Page(), QString("TabSheet_Video"));
    QVERIFY2(Label("Label_Help")->text().contains("Ended at line 2, column 5"),
             qPrintable(Label("Label_Help")->text()));
    QVERIFY(Action("Action_Go_To_Last_Stop")->isEnabled());
    // Clicking the message goes there.
    emit Label("Label_Help")->linkActivated("stop");
    QCOMPARE(Current_Page(), QString("TabSheet_Code"));
    QCOMPARE(Code()->textCursor().position(), 8);
    // The run that finishes takes the mark away.
    Run_To_End("g");
    QCOMPARE(Code()->Margin_Mark(), std::nullopt);
    QVERIFY(!Action("Action_Go_To_Last_Stop")->isEnabled());
  }

  void ABreakpointAndAStopAreMarkedToo() {
    Show_Page("TabSheet_Code");
    Code()->setPlainText("g g i");
    Caret_To(2);
    Action("Action_Toggle_Breakpoint")->trigger();
    Action("Action_Run")->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(w->Shown_Run_State(), vorlek::Run_State::Paused, Wait_Ms);
    QCOMPARE(Code()->Margin_Mark(), std::optional<int>(2));
    Show_Page("TabSheet_Video");
    QVERIFY2(Label("Label_Help")->text().contains("Paused at a breakpoint, line 1, column 3"),
             qPrintable(Label("Label_Help")->text()));
    // Stop while paused: the mark says where it stopped.
    Action("Action_Stop")->trigger();
    QTRY_COMPARE_WITH_TIMEOUT(w->Shown_Run_State(), vorlek::Run_State::Idle, Wait_Ms);
    QVERIFY(w->Runs().Last_Stop());
    QCOMPARE(w->Runs().Last_Stop()->kind, vorlek::Stop_Kind::By_User);
    QCOMPARE(Code()->Margin_Mark(), std::optional<int>(2));
    // Edited since: Go to Last Stop says so instead of going to a wrong place.
    Code()->appendPlainText("i");
    Caret_To(0);
    Action("Action_Go_To_Last_Stop")->trigger();
    QCOMPARE(Code()->textCursor().position(), 0);
  }
};

QTEST_MAIN(Code_Help_Test)
#include "code_help_test.moc"
