// The window from the keyboard alone, offscreen: the menus' keys on a desktop that names no
// desktop, Help > Keyboard Shortcuts, Tab through every page, the explorer's zones and index, the
// words a screen reader says, and the debugger's keys.
#include <QAccessible>
#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>
#include <QStatusBar>
#include <QTableWidget>
#include <QTest>

#include "window_driver.h"

// Sends key presses to a live window and checks where the focus lands, which page, zone or cell is
// shown, and what an accessibility client would read. init starts a window for the slot about to
// run and makes it active; cleanup stops it again. Inside a test the order of steps matters: many
// presses go to whatever widget holds the focus after the last one, so one wrong move makes later
// steps fail too. Tab_Stops supplies the controls that both the Tab round and the screen reader
// test work through.
class Keyboard_Test : public Window_Driver {
  Q_OBJECT

  QAction* Action(const char* name) { return Find<QAction>(name); }
  QString Status() { return Find<QStatusBar>("Status_Bar")->currentMessage(); }
  QLineEdit* Index() { return Find<QLineEdit>("Edit_ExploreRAM_Index"); }
  QLabel* Index_Note() { return Label("Label_ExploreRAM_Index_Note"); }
  QWidget* Focused() { return QApplication::focusWidget(); }
  // With nothing focused this gives "(none)", so a comparison fails with a readable name instead
  // of reading through a null pointer.
  QString Focused_Name() { return Focused() ? Focused()->objectName() : QStringLiteral("(none)"); }
  // The key is a plain int because the step tables store it so; the cast happens here. The event
  // goes to the given widget, whether or not it has the focus, so callers that follow the focus
  // pass Focused().
  void Key(QWidget* to, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::keyClick(to, static_cast<Qt::Key>(key), mods);
  }
  // The controls of a page that take the focus by Tab, as the user can see them.
  QList<QWidget*> Tab_Stops(QWidget* page) {
    QList<QWidget*> stops;
    // isVisible is false for a widget on a page that is not showing, so the page must be the
    // current one when this is called. The policy is tested as a bit because StrongFocus and
    // WheelFocus contain TabFocus while ClickFocus does not. A widget with a focus proxy is left
    // out: the focus goes to its proxy, which counts for itself.
    for (QWidget* c : page->findChildren<QWidget*>())
      if (c->isVisible() && c->isEnabled() && (c->focusPolicy() & Qt::TabFocus) && !c->focusProxy())
        stops << c;
    return stops;
  }
  void Show_Explorer() {
    Show_Page("TabSheet_ExploreRAM");
    Drain_Events();
  }

 private slots:
  void init() {
    // On Linux QSettings writes below XDG_CONFIG_HOME and falls back to the home folder's .config
    // without it, so the tests refuse to start on a user's own settings.
    QVERIFY(qEnvironmentVariableIsSet("XDG_CONFIG_HOME"));
    Start_Window();
    // Qt gives widgets the keyboard focus, and matches window shortcuts, in the active window.
    // Without this wait focusWidget() could still be null when a test sends its first key.
    QApplication::setActiveWindow(w.get());
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
  }
  void cleanup() { Stop_Window(); }

  // ---- The menus' keys ----

  void EveryDocumentedKeyIsSet() {
    // The keys the manual and the README promise, each on its action whatever the desktop gives.
    const struct {
      const char* action;
      QKeySequence key;
    } cases[] = {
        {"Action_New", QKeySequence(Qt::CTRL | Qt::Key_N)},
        {"Action_Open", QKeySequence(Qt::CTRL | Qt::Key_O)},
        {"Action_Save", QKeySequence(Qt::CTRL | Qt::Key_S)},
        {"Action_Save_As", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)},
        {"Action_Quit", QKeySequence(Qt::CTRL | Qt::Key_Q)},
        {"Action_Undo", QKeySequence(Qt::CTRL | Qt::Key_Z)},
        {"Action_Redo", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)},
        {"Action_Redo", QKeySequence(Qt::CTRL | Qt::Key_Y)},
        {"Action_Cut", QKeySequence(Qt::CTRL | Qt::Key_X)},
        {"Action_Copy", QKeySequence(Qt::CTRL | Qt::Key_C)},
        {"Action_Paste", QKeySequence(Qt::CTRL | Qt::Key_V)},
        {"Action_Select_All", QKeySequence(Qt::CTRL | Qt::Key_A)},
        {"Action_Find", QKeySequence(Qt::CTRL | Qt::Key_F)},
        {"Action_Find_Next", QKeySequence(Qt::Key_F3)},
        {"Action_Find_Previous", QKeySequence(Qt::SHIFT | Qt::Key_F3)},
        {"Action_Replace", QKeySequence(Qt::CTRL | Qt::Key_H)},
        {"Action_Go_To_Line", QKeySequence(Qt::CTRL | Qt::Key_G)},
        {"Action_Run", QKeySequence(Qt::Key_F5)},
        {"Action_Restart", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F5)},
        {"Action_Stop", QKeySequence(Qt::SHIFT | Qt::Key_F5)},
        {"Action_Pause", QKeySequence(Qt::Key_F6)},
        {"Action_Run_To_Cursor", QKeySequence(Qt::Key_F7)},
        {"Action_Toggle_Breakpoint", QKeySequence(Qt::Key_F9)},
        {"Action_Step", QKeySequence(Qt::Key_F10)},
        {"Action_Step_100", QKeySequence(Qt::SHIFT | Qt::Key_F10)},
        {"Action_Step_Back", QKeySequence(Qt::CTRL | Qt::Key_F10)},
        {"Action_Step_Back_100", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F10)},
        {"Action_Reverse_Continue", QKeySequence(Qt::CTRL | Qt::Key_F6)},
        {"Action_Heat_Map", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_M)},
        {"Action_Go_To_Last_Stop", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_G)},
        {"Action_Screenshot", QKeySequence(Qt::Key_F12)},
        {"Action_Full_Screen_Picture", QKeySequence(Qt::Key_F11)},
    };
    // contains, not equality, since an action may have several keys: Action_Redo stands in the
    // table twice, for Ctrl+Shift+Z and for Ctrl+Y, and both must be among its shortcuts.
    for (const auto& c : cases)
      QVERIFY2(Action(c.action)->shortcuts().contains(c.key),
               qPrintable(QStringLiteral("%1 lacks %2").arg(c.action, c.key.toString())));
    // No two actions share a key: one of them would never be reached.
    QHash<QKeySequence, QString> owner;
    for (QAction* a : w->findChildren<QAction*>())
      for (const QKeySequence& k : a->shortcuts()) {
        // Whole sequences are compared, modifiers included, so F6 on Action_Pause and Ctrl+F6 on
        // Action_Reverse_Continue do not clash. An action that lists the same key twice is no
        // clash either.
        QVERIFY2(!owner.contains(k) || owner[k] == a->objectName(),
                 qPrintable(k.toString() + " on " + owner[k] + " and " + a->objectName()));
        owner[k] = a->objectName();
      }
  }

  void SaveAsKeyAsksForAName() {
    // The platform theme of a window manager without a desktop name has no Save As key of its
    // own; Ctrl+Shift+S must still reach the action.
    int asked = 0;
    // Stands in for the file dialog, which would otherwise block the test. Just the Save_Program
    // kind is counted, so a key that reached Open instead would leave asked at 0.
    w->prompts.Choose_File = [&](File_Choice kind, const QString&) {
      if (kind == File_Choice::Save_Program) ++asked;
      return QString();  // cancelled
    };
    // Pressed in the editor, where a user's hands are: the shortcut has to reach the menu action
    // from inside a text field.
    QTest::keyClick(Memo("Memo_Code"), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(asked, 1);
  }

  void KeyboardShortcutsAreListedFromTheActions() {
    Action("Action_Keyboard_Shortcuts")->trigger();
    QCOMPARE(infos.size(), 1);
    QVERIFY(infos[0].startsWith("Keyboard Shortcuts: "));
    QTextDocument shown;
    // What follows the title is HTML. Going through a QTextDocument drops the tags and resolves
    // character entities, so the checks below compare the text as the user reads it, such as the
    // ">" between menu and item.
    shown.setHtml(infos[0].mid(QStringLiteral("Keyboard Shortcuts: ").size()));
    const QString text = shown.toPlainText();
    // Every action with keys is there with its first key, under its menu; so are the keys
    // outside the menus.
    int listed = 0;
    for (QAction* a : w->findChildren<QAction*>()) {
      if (a->shortcuts().isEmpty()) continue;
      QString name = a->text();
      // The ampersand in an action's text marks its mnemonic letter and is not shown: "&Run" would
      // be listed as "Run".
      name.remove('&');
      QVERIFY2(text.contains(name), qPrintable(name));
      QVERIFY2(text.contains(a->shortcut().toString(QKeySequence::NativeText)),
               qPrintable(a->shortcut().toString()));
      ++listed;
    }
    // Keeps the loop from passing for want of anything to check, should few or no actions have
    // keys.
    QVERIFY(listed >= 20);
    QVERIFY(text.contains("File > Save As..."));
    QVERIFY(text.contains("Run > Restart"));
    QVERIFY(text.contains("Next page"));
    QVERIFY(text.contains("Stop the program (on the Video page)"));
  }

  // ---- Pages and the focus ----

  void CtrlTabAndCtrlPageDownGoBetweenPages() {
    Show_Page("TabSheet_Code");
    Memo("Memo_Code")->setFocus();
    const int first = Pages()->currentIndex();
    Key(Memo("Memo_Code"), Qt::Key_Tab, Qt::ControlModifier);
    QCOMPARE(Pages()->currentIndex(), first + 1);
    // The editor went out of sight with its page, so from here the keys go to whatever took the
    // focus over. A page that left nothing focused would break the walk, which runs first, +1, +2,
    // +1, first.
    Key(Focused(), Qt::Key_PageDown, Qt::ControlModifier);
    QCOMPARE(Pages()->currentIndex(), first + 2);
    Key(Focused(), Qt::Key_PageUp, Qt::ControlModifier);
    QCOMPARE(Pages()->currentIndex(), first + 1);
    // Qt reports Shift+Tab as Key_Backtab with Shift still set, so this is what Ctrl+Shift+Tab
    // looks like to the window.
    Key(Focused(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(Pages()->currentIndex(), first);
    // From the last page round to the first.
    Pages()->setCurrentIndex(Pages()->count() - 1);
    Key(w.get(), Qt::Key_Tab, Qt::ControlModifier);
    QCOMPARE(Pages()->currentIndex(), 0);
    QCOMPARE(Memo("Memo_Code")->toPlainText(), QString());  // nothing typed on the way
  }

  void TabReachesEveryControlOfEveryPageOnce() {
    // Tab_Stops sees just the controls that have Tab focus now, so one that lost its focus policy
    // would drop out of the expected and the reached list alike and go unnoticed. Naming the
    // controls here catches that. A page missing from this table gets an empty list and is still
    // checked against Tab_Stops.
    const QHash<QString, QStringList> must_reach = {
        {"TabSheet_Video", {"CheckBox_ShowMouse"}},
        {"TabSheet_Code", {"Memo_Code", "Button_Run", "Button_toCodeId"}},
        {"TabSheet_CodeId", {"Memo_CodeId", "Button_toCode"}},
        {"TabSheet_Readme", {"Memo_Readme"}},
        {"TabSheet_ExploreRAM",
         {"Panel_ExploreRAM_User", "Panel_ExploreRAM_Cycles", "Panel_ExploreRAM_Video",
          "Panel_ExploreRAM_System", "Panel_ExploreRAM_Code", "Edit_ExploreRAM_Index",
          "Button_ExploreRAM_Show", "Button_ExploreRAM_Index_Minus1",
          "Button_ExploreRAM_Index_Plus10"}},
        {"TabSheet_Debug",
         {"Edit_Debug_Watch_Index", "Button_Debug_Watch_Add_Index", "ComboBox_Debug_Watch_Zona",
          "Edit_Debug_Watch_Offset", "Button_Debug_Watch_Remove", "Table_Debug_Watch"}},
    };
    for (int p = 0; p < Pages()->count(); ++p) {
      Pages()->setCurrentIndex(p);
      QWidget* page = Pages()->currentWidget();
      Drain_Events();
      const QList<QWidget*> stops = Tab_Stops(page);
      QVERIFY2(!stops.isEmpty(), qPrintable(page->objectName()));
      Pages()->tabBar()->setFocus(Qt::TabFocusReason);
      QCOMPARE(Focused(), static_cast<QWidget*>(Pages()->tabBar()));
      // Round the chain from the tab bar back to it: each control once, none left out.
      QList<QWidget*> reached;
      // The limit ends a chain that never comes back to the tab bar; the comparison after the loop
      // then fails. It also bounds the pages: the 60th Tab at the latest must land on the tab bar,
      // so at most 59 stops can lie between.
      for (int n = 0; n < 60; ++n) {
        Key(Focused(), Qt::Key_Tab);
        if (Focused() == Pages()->tabBar()) break;
        QVERIFY2(Focused(), qPrintable(page->objectName()));
        // Stops outside the page may be part of the round; they are passed over and not checked
        // for repeats.
        if (page->isAncestorOf(Focused())) {
          QVERIFY2(!reached.contains(Focused()),
                   qPrintable(page->objectName() + ": twice " + Focused_Name()));
          reached << Focused();
        }
      }
      QCOMPARE(Focused(), static_cast<QWidget*>(Pages()->tabBar()));
      QCOMPARE(Pages()->currentWidget(), page);  // Tab never turned the page
      for (QWidget* stop : stops)
        QVERIFY2(reached.contains(stop),
                 qPrintable(page->objectName() + ": never reached " + stop->objectName()));
      // Controls that a mouse user works with are all among them.
      for (const QString& name : must_reach.value(page->objectName()))
        QVERIFY2(reached.contains(Find<QWidget>(name.toLatin1().constData())),
                 qPrintable(page->objectName() + ": never reached " + name));
    }
  }

  void TabLeavesTheEditorsWithoutTyping() {
    for (const char* name : {"Memo_Code", "Memo_CodeId"}) {
      QPlainTextEdit* memo = Memo(name);
      // This needs the memo to be a direct child of its page, since setCurrentWidget accepts just
      // the tab widget's own pages.
      Pages()->setCurrentWidget(memo->parentWidget());
      memo->setPlainText("g");
      memo->setFocus();
      Key(memo, Qt::Key_Tab);
      // A QPlainTextEdit by default takes Tab as text. The caret is at the start after
      // setPlainText, so a typed tab would show here as a tab before the "g".
      QCOMPARE(memo->toPlainText(), QString("g"));
      QVERIFY2(!memo->hasFocus(), name);
    }
  }

  void ReturnPressesTheFocusedButton() {
    Show_Page("TabSheet_Code");
    Memo("Memo_Code")->setPlainText("g");
    Button("Button_toCodeId")->setFocus();
    // Outside a dialog Qt's push buttons generally answer Space but not Return, so this is not
    // behaviour to take for granted. The press must do the whole conversion: "g" becomes
    // __ID_POINTER_PLUS_1 and the Code Id page comes up.
    Key(Button("Button_toCodeId"), Qt::Key_Return);
    QCOMPARE(Current_Page(), QString("TabSheet_CodeId"));
    QCOMPARE(Memo("Memo_CodeId")->toPlainText(), QString("__ID_POINTER_PLUS_1"));
  }

  void EveryControlHasAScreenReaderNameAndDescription() {
    for (int p = 0; p < Pages()->count(); ++p) {
      // Each page has to be shown before its controls are asked for, or Tab_Stops would return an
      // empty list and the inner loop would check nothing.
      Pages()->setCurrentIndex(p);
      Drain_Events();
      for (QWidget* c : Tab_Stops(Pages()->currentWidget())) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(c);
        QVERIFY2(a, qPrintable(c->objectName()));
        QVERIFY2(!a->text(QAccessible::Name).isEmpty(), qPrintable(c->objectName()));
        QVERIFY2(!a->text(QAccessible::Description).isEmpty(), qPrintable(c->objectName()));
      }
    }
    const auto name = [](QWidget* c) {
      return QAccessible::queryAccessibleInterface(c)->text(QAccessible::Name);
    };
    QCOMPARE(name(Button("Button_Run")), QString("Run"));
    QCOMPARE(QAccessible::queryAccessibleInterface(Button("Button_Run"))->role(),
             QAccessible::Button);
    QCOMPARE(name(Memo("Memo_Code")), QString("Code editor"));
    Show_Explorer();
    // The index field's name depends on the chosen zone, so the zone is chosen first; Return on
    // the focused panel does it.
    Find<QWidget>("Panel_ExploreRAM_Video")->setFocus();
    Key(Focused(), Qt::Key_Return);
    QCOMPARE(name(Index()), QString("Index of cell in the Video zone"));
  }

  // ---- The explorer ----

  void ZonePanelsByKeyboard() {
    Show_Explorer();
    auto* user = Find<QWidget>("Panel_ExploreRAM_User");
    user->setFocus(Qt::TabFocusReason);
    QVERIFY(user->hasFocus());
    const struct {
      int key;
      const char* focused;
      int zone;
    } steps[] = {
        {Qt::Key_Down, "Panel_ExploreRAM_Cycles", 1}, {Qt::Key_Down, "Panel_ExploreRAM_Video", 2},
        {Qt::Key_Up, "Panel_ExploreRAM_Cycles", 1},   {Qt::Key_Up, "Panel_ExploreRAM_User", 0},
        {Qt::Key_Up, "Panel_ExploreRAM_User", 0},  // the first stays first
    };
    // An arrow key moves the focus and chooses the zone in one go, so both are compared after each
    // press. The steps build on one another: from the User panel the zones run 1, 2, 1, 0, and the
    // last Up stays at 0 instead of going round to the end.
    for (const auto& s : steps) {
      Key(Focused(), s.key);
      QCOMPARE(Focused_Name(), QString(s.focused));
      QCOMPARE(w->Explorer().Model().Zona_Explore, s.zone);
    }
    // Tab to a panel, then Space or Return chooses it.
    Find<QWidget>("Panel_ExploreRAM_System")->setFocus(Qt::TabFocusReason);
    Key(Focused(), Qt::Key_Space);
    QCOMPARE(w->Explorer().Model().Zona_Explore, 3);
    QCOMPARE(Text("Label_ExploreRAM_Count"), QString("Count = 100"));
    Find<QWidget>("Panel_ExploreRAM_Code")->setFocus(Qt::TabFocusReason);
    // Key_Enter is the keypad's key, a different code from Key_Return, and must choose the panel
    // as well.
    Key(Focused(), Qt::Key_Enter);
    QCOMPARE(w->Explorer().Model().Zona_Explore, 4);
  }

  void ReturnInTheIndexAppliesItAndARejectedIndexSaysWhy() {
    Show_Explorer();
    Find<QWidget>("Panel_ExploreRAM_Video")->setFocus();
    Key(Focused(), Qt::Key_Return);
    // Marks cell 5 of the Video zone with 0x2A, which is 42, so that "DEC: 42" below tells that
    // cell 5 is the one shown.
    w->machine.Ar[Video_Start() + 5] = 0x2A;
    // The rows run in order and lean on each other. "abc" is refused, so the field goes back to
    // the 5 of the first row and the cell stays. 307205 is accepted and kept in the field, but
    // wraps round: 307205 - 307200 = 5, the marked cell again. "0" then shows another cell and
    // must also clear the note left by the row before.
    const struct {
      const char* typed;
      const char* field_after;  // what the field shows once applied
      const char* dec;          // the cell shown
      const char* note;         // under the field; empty: hidden
    } cases[] = {
        {"5", "5", "DEC: 42", ""},
        {"abc", "5", "DEC: 42", "not a decimal number"},
        {"307205", "307205", "DEC: 42", "past the end: cell 5"},
        {"0", "0", "DEC: 0", ""},
    };
    for (const auto& c : cases) {
      Index()->setFocus();
      // Typing replaces the selected text; without this "abc" would be added to the "5" already
      // there.
      Index()->selectAll();
      QTest::keyClicks(Index(), c.typed);
      Key(Index(), Qt::Key_Return);
      QCOMPARE(Index()->text(), QString(c.field_after));
      QCOMPARE(Text("Label_ExploreRAM_Value_DEC"), QString(c.dec));
      QCOMPARE(Index_Note()->isVisible(), *c.note != 0);
      // The text is compared just when a note is expected; while the label is hidden its text does
      // not matter.
      if (*c.note) QCOMPARE(Index_Note()->text(), QString(c.note));
    }
    // A refused index is explained by the note beside the field, not by a message box.
    QVERIFY(messages.isEmpty());
    // Another zone's panel: the note of this one goes.
    Set_Field("abc");
    Click(Button("Button_ExploreRAM_Show"));
    // Proves the note is up, by way of the Show button this time, so that finding it hidden after
    // the click on the other panel means something.
    QVERIFY(Index_Note()->isVisible());
    Click(Find<QWidget>("Panel_ExploreRAM_User"));
    QVERIFY(!Index_Note()->isVisible());
  }
};

// The macro supplies main with a QApplication and runs the private slots. The moc file has to be
// included after it because the Q_OBJECT class is defined in this .cpp; without it the class's
// meta-object would be undefined at link time.
QTEST_MAIN(Keyboard_Test)
#include "keyboard_test.moc"
