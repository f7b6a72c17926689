// Editing in the real window: the Edit menu on the page shown, Find and Replace, Go to Line, the
// editors' line numbers and margin mark, and the fields that keep their own editing keys. Runs
// offscreen; the number question is answered here.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QHelpEvent>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTextBlock>
#include <QToolTip>
#include <map>

#include "program_text/source_map.h"
#include "window/code_editor.h"
#include "window/editor_text.h"
#include "window/find_panel.h"
#include "window_driver.h"

namespace {

// The editors LineNumbersOnAndOff goes through: one View action has to change them all, including
// those on pages that are not shown at the time.
const char* const All_Editors[] = {"Memo_Code", "Memo_CodeId", "Memo_Readme", "Memo_Readme2",
                                   "Memo_Readme3"};
// The order counts. Tests collect the enabled names by walking this array and compare the result
// with a literal list, so those lists must follow the same order. Action_Copy_Picture is left out
// because it does not depend on the page's editor; EveryEditActionHasAKey adds it back as the one
// extra.
const char* const Edit_Actions[] = {"Action_Undo",    "Action_Redo",      "Action_Cut",
                                    "Action_Copy",    "Action_Paste",     "Action_Select_All",
                                    "Action_Find",    "Action_Find_Next", "Action_Find_Previous",
                                    "Action_Replace", "Action_Go_To_Line"};

// Opened under the same two names as the store where the window keeps its view settings, so a test
// can read what an action saved and remove it again. A QSettings cannot be copied; returning the
// temporary directly builds it in the caller.
QSettings Settings() {
  return QSettings(QStringLiteral("vorlek"), QStringLiteral("vorlek"));
}

// Lets a test write Qt::CTRL | Qt::Key_Z and hand it to the calls that want a QKeySequence.
QKeySequence Keys(QKeyCombination key) {
  return QKeySequence(key);
}

}  // namespace

// Each test function, and each row of its data, gets a window of its own from init and loses it in
// cleanup, so carets, undo steps and searches do not carry over. What does outlive a window is the
// saved settings and the clipboard; tests that depend on those set or remove them themselves.
class Editing_Test : public Window_Driver {
  Q_OBJECT

  vorlek::Code_Editor* Editor(const char* name) { return Find<vorlek::Code_Editor>(name); }
  QAction* Action(const char* name) { return Find<QAction>(name); }
  vorlek::Find_Panel* Panel() { return Find<vorlek::Find_Panel>("Find_Panel"); }
  template <class T>
  T* In_Panel(const char* name) {
    // The search starts at the panel, so a control of the same name elsewhere in the window is not
    // picked up. A missing name aborts the whole run with qFatal, which is why callers use the
    // result without checking it.
    T* found = Panel()->findChild<T*>(QString::fromLatin1(name));
    if (!found) qFatal("no control %s in the find panel", name);
    return found;
  }
  QLineEdit* Find_Field() { return In_Panel<QLineEdit>("Edit_Find"); }
  // Empty while no message is shown; FindSteps relies on that to tell a plain step from one that
  // wrapped.
  QString Status() { return Find<QStatusBar>("Status_Bar")->currentMessage(); }
  // In a selection over several lines Qt puts U+2029 where the line breaks are, not '\n'. Compare
  // such a text only after replacing them, as StatesFollowThePage does.
  QString Selected(QPlainTextEdit* e) { return e->textCursor().selectedText(); }
  // -1 stands for no selection. Without it a bare caret at 0 would pass for a match found at the
  // start of the text.
  int Selection_Start(QPlainTextEdit* e) {
    return e->textCursor().hasSelection() ? e->textCursor().selectionStart() : -1;
  }
  void Put_Caret(QPlainTextEdit* e, int position) {
    // textCursor() hands out copies, so moving one changes nothing on screen until setTextCursor
    // puts it back. A newly built cursor also has no anchor elsewhere, so any earlier selection is
    // dropped.
    QTextCursor c(e->document());
    c.setPosition(position);
    e->setTextCursor(c);
  }
  // The main window active and `target` with the focus, as before a user presses a key there.
  bool Focus(QWidget* target) {
    w->activateWindow();
    target->setFocus(Qt::OtherFocusReason);
    // Activation and focus arrive through the event loop, so both are waited for; a key sent
    // earlier could miss the shortcuts of the window. False means the time ran out, and callers
    // wrap the call in QVERIFY to stop there.
    return QTest::qWaitFor(
        [&] { return QApplication::activeWindow() == w.get() && target->hasFocus(); }, Wait_Ms);
  }
  // The panel's search, typed as the user would.
  void Search_For(const QString& text, bool match_case) {
    // Both halves of the search are set each time, so a row never depends on how the check box
    // happened to stand.
    Find_Field()->setText(text);
    In_Panel<QCheckBox>("CheckBox_Match_Case")->setChecked(match_case);
  }
  // The top left of the first character, in the editor's own coordinates: where the text sits.
  QPoint Text_Origin(QPlainTextEdit* e) {
    // cursorRect answers in viewport coordinates, which do not change when a margin pushes the
    // viewport to the right. Mapping to the editor makes that shift visible, and
    // LineNumbersOnAndOff measures it.
    QTextCursor start(e->document());
    return e->viewport()->mapTo(e, e->cursorRect(start).topLeft());
  }

 private slots:
  // A value left by an earlier run would open the first window with numbers on, and
  // LineNumbersOnAndOff begins by expecting them off.
  void initTestCase() { Settings().remove(QStringLiteral("view/line_numbers")); }
  void init() { Start_Window(); }
  void cleanup() {
    // The window goes first and the key after it, so the next window starts from the default
    // whatever this test switched on.
    Stop_Window();
    Settings().remove(QStringLiteral("view/line_numbers"));
  }

  // ---- Lines ----

  void LineSeparatorIsALineEverywhere_data() {
    QTest::addColumn<QString>("editor");
    QTest::addColumn<bool>("pasted");
    // Both editable pages are tried both ways, because typed keys and pasted text reach the
    // document by different routes. That makes four rows.
    for (const char* editor : {"Memo_Code", "Memo_CodeId"}) {
      QTest::addRow("%s typed", editor) << QString(editor) << false;
      QTest::addRow("%s pasted", editor) << QString(editor) << true;
    }
  }
  void LineSeparatorIsALineEverywhere() {
    // Shift+Enter, or a pasted line separator, is saved and run as a line break: the editor's
    // lines (numbers, Go to Line) must count it as one too.
    QFETCH(QString, editor);
    // Both branches build the same three lines after "Z2": a break, "g", a break, ";x". The checks
    // below are therefore shared.
    QFETCH(bool, pasted);
    vorlek::Code_Editor* e = Editor(editor.toLatin1().constData());
    Show_Page(editor == "Memo_Code" ? "TabSheet_Code" : "TabSheet_CodeId");
    e->setPlainText("Z2");
    Put_Caret(e, 2);
    QVERIFY(Focus(e));
    if (pasted) {
      // U+2028 is the line separator, the character Qt inserts for Shift+Enter when nothing
      // changes it. Pasting it puts two of them into the text at once.
      QApplication::clipboard()->setText(QStringLiteral("\u2028g\u2028;x"));
      e->paste();
    } else {
      QTest::keyClick(e, Qt::Key_Return, Qt::ShiftModifier);
      QTest::keyClicks(e, "g");
      QTest::keyClick(e, Qt::Key_Enter, Qt::ShiftModifier);
      QTest::keyClicks(e, ";x");
    }
    // The raw text is needed here: toPlainText turns U+2028 into '\n' and would hide a separator
    // that stayed inside a block.
    QVERIFY(!e->document()->toRawText().contains(QChar::LineSeparator));
    // A separator left in place would keep everything in one block, giving a count of 1 while the
    // saved text still showed three lines.
    QCOMPARE(e->document()->blockCount(), 3);
    QCOMPARE(vorlek::Editor_Text(e), QByteArray("Z2\ng\n;x"));
    // "g" is on the editor's second line, and the run's map puts it there.
    const QTextBlock second = e->document()->findBlockByNumber(1);
    QCOMPARE(second.text(), QString("g"));
    const QByteArray text = vorlek::Editor_Text(e);
    // The second argument is the character that starts a comment. Of "Z2\ng\n;x" the map keeps Z,
    // 2 and g, so its size is 3: line breaks and the comment are not counted.
    const kvelta::Source_Map map(std::string_view(text.constData(), text.size()), ';');
    QCOMPARE(map.Size(), size_t(3));
    QCOMPARE(map.Place_Of(2),
             (kvelta::Source_Place{static_cast<uint32_t>(second.blockNumber() + 1), 1}));
  }

  // ---- The menus ----

  void MenusInOrder() {
    QStringList titles;
    // The objects' names are compared, not the titles shown, so the wording of a menu can change
    // without touching this test. Every entry of the bar must own a menu, since menu() is used
    // unchecked.
    for (QAction* a : Find<QMenuBar>("Menu_Bar")->actions()) titles << a->menu()->objectName();
    QCOMPARE(titles, QStringList({"Menu_File", "Menu_Edit", "Menu_View", "Menu_Run", "Menu_Help"}));
    QStringList edit;
    for (QAction* a : Find<QMenu>("Menu_Edit")->actions())
      edit << (a->isSeparator() ? QStringLiteral("-") : a->objectName());
    QCOMPARE(edit, QStringList({"Action_Undo", "Action_Redo", "-", "Action_Cut", "Action_Copy",
                                "Action_Copy_Picture", "Action_Paste", "Action_Select_All", "-",
                                "Action_Find", "Action_Find_Next", "Action_Find_Previous",
                                "Action_Replace", "-", "Action_Go_To_Line"}));
    QVERIFY(Find<QMenu>("Menu_View")->actions().contains(Action("Action_Line_Numbers")));
  }

  void EditKeys_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<QKeySequence>("key");
    // The key's text is part of the row's name because Redo has two rows, which would otherwise be
    // indistinguishable in a report.
    auto row = [](const char* action, QKeyCombination key) {
      QTest::addRow("%s %s", action, qPrintable(Keys(key).toString()))
          << QString(action) << Keys(key);
    };
    row("Action_Undo", Qt::CTRL | Qt::Key_Z);
    row("Action_Redo", Qt::CTRL | Qt::SHIFT | Qt::Key_Z);
    row("Action_Redo", Qt::CTRL | Qt::Key_Y);
    row("Action_Cut", Qt::CTRL | Qt::Key_X);
    row("Action_Copy", Qt::CTRL | Qt::Key_C);
    row("Action_Copy_Picture", Qt::CTRL | Qt::SHIFT | Qt::Key_C);
    row("Action_Paste", Qt::CTRL | Qt::Key_V);
    row("Action_Select_All", Qt::CTRL | Qt::Key_A);
    row("Action_Find", Qt::CTRL | Qt::Key_F);
    row("Action_Find_Next", QKeyCombination(Qt::Key_F3));
    row("Action_Find_Previous", Qt::SHIFT | Qt::Key_F3);
    row("Action_Replace", Qt::CTRL | Qt::Key_H);
    row("Action_Go_To_Line", Qt::CTRL | Qt::Key_G);
  }

  // Every Edit action has its key whatever the desktop gives, and no key means two things.
  void EditKeys() {
    QFETCH(QString, action);
    QFETCH(QKeySequence, key);
    QVERIFY(Action(qPrintable(action))->shortcuts().contains(key));
    QStringList owners;
    // The names of all owners are gathered instead of counted, so a clash shows which actions
    // share the key. An ambiguous shortcut in Qt triggers neither of them, which is why one owner
    // is demanded.
    for (QAction* a : w->actions())
      if (a->shortcuts().contains(key)) owners << a->objectName();
    QCOMPARE(owners, QStringList{action});
  }

  void EveryEditActionHasAKey() {
    int actions = 0;
    for (QAction* a : Find<QMenu>("Menu_Edit")->actions()) {
      if (a->isSeparator()) continue;
      ++actions;
      QVERIFY2(!a->shortcut().isEmpty(), qPrintable(a->objectName()));
    }
    // The editors' commands and Copy Picture, which copies the picture whatever page shows.
    QCOMPARE(actions, int(std::size(Edit_Actions)) + 1);
    // The desktop's keys added to ours collide with no other action of the window.
    QStringList seen;
    // The whole window is walked, not just the Edit menu, and all keys of an action, not just its
    // first. A key listed twice by one action fails as well.
    for (QAction* a : w->actions())
      for (const QKeySequence& key : a->shortcuts()) {
        QVERIFY2(!seen.contains(key.toString()), qPrintable(key.toString()));
        seen << key.toString();
      }
  }

  // ---- The Edit commands on the program pages ----

  void EditCommands_data() {
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("memo");
    QTest::addColumn<QString>("other");   // the other program page's editor, never touched
    QTest::addColumn<QString>("button");  // has the focus when the keys are pressed
    QTest::addColumn<bool>("by_keys");
    // Each page is driven by the menu and by the keys, four rows in all, and every row runs the
    // same sequence of commands.
    for (bool keys : {false, true}) {
      const char* how = keys ? "keys" : "menu";
      QTest::addRow("Code, %s", how) << "TabSheet_Code"
                                     << "Memo_Code"
                                     << "Memo_CodeId"
                                     << "Button_Run" << keys;
      QTest::addRow("Code Id, %s", how) << "TabSheet_CodeId"
                                        << "Memo_CodeId"
                                        << "Memo_Code"
                                        << "Button_toCode" << keys;
    }
  }

  void EditCommands() {
    QFETCH(QString, page);
    QFETCH(QString, memo);
    QFETCH(QString, other);
    QFETCH(QString, button);
    QFETCH(bool, by_keys);
    Show_Page(qPrintable(page));
    QPlainTextEdit* e = Memo(qPrintable(memo));
    // setPlainText also clears the undo history, so Undo starts disabled and every later undo step
    // comes from a command of this test.
    e->setPlainText("alpha beta");
    Memo(qPrintable(other))->setPlainText("other");
    // A known text to start from, so that the copy further down shows as a change and not as
    // something left by another test.
    QApplication::clipboard()->setText("old");
    // The focus is on a button on purpose: a command has to find the editor of the page shown, not
    // the widget with the focus.
    QVERIFY(Focus(Button(qPrintable(button))));
    // A key pressed while a button of the page has the focus, or the menu's action.
    auto use = [&](const char* action, QKeyCombination key) {
      // Keys go to the button, so they have to travel through the window's shortcuts. The other
      // branch triggers the action itself, and the results must be the same.
      if (by_keys)
        QTest::keySequence(Button(qPrintable(button)), Keys(key));
      else
        Action(action)->trigger();
    };
    auto enabled = [&] {
      QStringList on;
      for (const char* name : Edit_Actions)
        if (Action(name)->isEnabled()) on << name;
      return on;
    };
    // What an editable page offers with no selection and no history. Cut, Copy, Undo and Redo come
    // and go with the state, and the checks below put them in front because Edit_Actions lists
    // them first.
    const QStringList always = {"Action_Paste",     "Action_Select_All",    "Action_Find",
                                "Action_Find_Next", "Action_Find_Previous", "Action_Replace",
                                "Action_Go_To_Line"};
    QCOMPARE(enabled(), always);

    use("Action_Select_All", Qt::CTRL | Qt::Key_A);
    QCOMPARE(Selected(e), QString("alpha beta"));
    QCOMPARE(enabled(), QStringList({"Action_Cut", "Action_Copy"}) + always);

    use("Action_Copy", Qt::CTRL | Qt::Key_C);
    QCOMPARE(QApplication::clipboard()->text(), QString("alpha beta"));
    QCOMPARE(e->toPlainText(), QString("alpha beta"));

    use("Action_Cut", Qt::CTRL | Qt::Key_X);
    QCOMPARE(e->toPlainText(), QString());
    QCOMPARE(QApplication::clipboard()->text(), QString("alpha beta"));
    // Cutting removes the selection along with the text, so Cut and Copy go off again, and the
    // change itself is what turns Undo on. Redo stays off until something has been undone.
    QCOMPARE(enabled(), QStringList({"Action_Undo"}) + always);

    use("Action_Undo", Qt::CTRL | Qt::Key_Z);
    QCOMPARE(e->toPlainText(), QString("alpha beta"));
    QVERIFY(Action("Action_Redo")->isEnabled());

    use("Action_Redo", Qt::CTRL | Qt::SHIFT | Qt::Key_Z);
    QCOMPARE(e->toPlainText(), QString());
    // Undone once more so that the second key has something to redo; the document ends empty, and
    // the paste below is then the whole text.
    use("Action_Undo", Qt::CTRL | Qt::Key_Z);
    use("Action_Redo", Qt::CTRL | Qt::Key_Y);  // the second key of Redo
    QCOMPARE(e->toPlainText(), QString());

    QApplication::clipboard()->setText("pasted");
    use("Action_Paste", Qt::CTRL | Qt::Key_V);
    QCOMPARE(e->toPlainText(), QString("pasted"));
    // The other editor was filled at the start only for this: no command of the sequence may have
    // reached the page that is not shown.
    QCOMPARE(Memo(qPrintable(other))->toPlainText(), QString("other"));
    QVERIFY(messages.isEmpty());
  }

  void StatesFollowThePage_data() {
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("memo");  // empty: the page has no editor
    QTest::addColumn<QStringList>("enabled");
    const QStringList none;
    // A read-only page lacks Paste and Replace compared with an editable one. Copy is missing from
    // both lists because nothing is selected when a page has just been opened.
    const QStringList read_only = {"Action_Select_All", "Action_Find", "Action_Find_Next",
                                   "Action_Find_Previous", "Action_Go_To_Line"};
    const QStringList editable = {"Action_Paste",     "Action_Select_All",    "Action_Find",
                                  "Action_Find_Next", "Action_Find_Previous", "Action_Replace",
                                  "Action_Go_To_Line"};
    QTest::newRow("Video") << "TabSheet_Video"
                           << "" << none;
    QTest::newRow("Code") << "TabSheet_Code"
                          << "Memo_Code" << editable;
    QTest::newRow("Readme") << "TabSheet_Readme"
                            << "Memo_Readme" << read_only;
    QTest::newRow("Code Id") << "TabSheet_CodeId"
                             << "Memo_CodeId" << editable;
    QTest::newRow("Readme 2") << "TabSheet_Readme2"
                              << "Memo_Readme2" << read_only;
    QTest::newRow("Readme 3") << "TabSheet_Readme3"
                              << "Memo_Readme3" << read_only;
    QTest::newRow("Explore RAM") << "TabSheet_ExploreRAM"
                                 << "" << none;
    QTest::newRow("Debug") << "TabSheet_Debug"
                           << "" << none;
  }

  void StatesFollowThePage() {
    QFETCH(QString, page);
    QFETCH(QString, memo);
    QFETCH(QStringList, enabled);
    // Something to undo on the Code page, which must not count on the other pages.
    QTextCursor(Memo("Memo_Code")->document()).insertText("typed");
    // Filled with setPlainText, which leaves no undo step, so the Code Id row expects no Undo. The
    // Code page was typed into through a cursor and does have one.
    Memo("Memo_CodeId")->setPlainText("id");
    Show_Page(qPrintable(page));
    // Put in front because Edit_Actions begins with Undo and the comparison is by order.
    if (page == "TabSheet_Code") enabled.prepend("Action_Undo");
    QStringList on;
    for (const char* name : Edit_Actions)
      if (Action(name)->isEnabled()) on << name;
    QCOMPARE(on, enabled);
    if (memo.isEmpty()) {
      // The keys reach no editor of another page.
      QApplication::clipboard()->setText("pasted");
      // Paste would change the Code page's "typed" and Select All would leave a selection there;
      // the two checks below look for exactly those traces.
      for (QKeyCombination key : {Qt::CTRL | Qt::Key_V, Qt::CTRL | Qt::Key_A})
        QTest::keySequence(w.get(), Keys(key));
      QCOMPARE(Memo("Memo_Code")->toPlainText(), QString("typed"));
      QVERIFY(!Memo("Memo_Code")->textCursor().hasSelection());
      return;
    }

    // A read-only page can be selected and copied from, never changed.
    QPlainTextEdit* e = Memo(qPrintable(memo));
    const QString before = e->toPlainText();
    Action("Action_Select_All")->trigger();
    QVERIFY(Action("Action_Copy")->isEnabled());
    Action("Action_Copy")->trigger();
    // The clipboard holds '\n' between lines while the cursor gives U+2029, so the two can be
    // compared only after the replacement.
    QCOMPARE(QApplication::clipboard()->text(),
             e->textCursor().selectedText().replace(QChar::ParagraphSeparator, '\n'));
    // Everything is selected at this point on both kinds of page, so only being read-only can keep
    // Cut off.
    QCOMPARE(Action("Action_Cut")->isEnabled(), !e->isReadOnly());
    if (!e->isReadOnly()) return;
    QApplication::clipboard()->setText("pasted");
    // The actions are triggered although they are disabled. The whole text is still selected, so
    // one Cut or Paste that got through would wipe it out and could not go unnoticed.
    for (const char* name : {"Action_Cut", "Action_Paste", "Action_Undo", "Action_Redo"})
      Action(name)->trigger();
    QCOMPARE(e->toPlainText(), before);
    // Nor by the keys in the page's own editor.
    QVERIFY(Focus(e));
    // These keys go to the focused editor itself, which has key handling of its own apart from the
    // window's actions.
    for (QKeyCombination key : {Qt::CTRL | Qt::Key_Z, Qt::CTRL | Qt::SHIFT | Qt::Key_Z,
                                Qt::CTRL | Qt::Key_Y, Qt::CTRL | Qt::Key_X, Qt::CTRL | Qt::Key_V})
      QTest::keySequence(e, Keys(key));
    QCOMPARE(e->toPlainText(), before);
  }

  // The index field's own keys win: Ctrl+C copies from it, Ctrl+V pastes into it, Ctrl+Z undoes
  // its typing, whatever the Edit menu holds.
  void FieldsKeepTheirEditingKeys_data() {
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("field");
    QTest::newRow("explorer index") << "TabSheet_ExploreRAM"
                                    << "Edit_ExploreRAM_Index";
    QTest::newRow("debug watch index") << "TabSheet_Debug"
                                       << "Edit_Debug_Watch_Index";
    // Where the Edit actions are enabled and would otherwise take the keys.
    QTest::newRow("a field on the Code page") << "TabSheet_Code"
                                              << "";
  }

  void FieldsKeepTheirEditingKeys() {
    QFETCH(QString, page);
    QFETCH(QString, field);
    Memo("Memo_Code")->setPlainText("code");
    Show_Page(qPrintable(page));
    // The Code page row has no name to look up, so it makes a field of its own on the page. The
    // page is its parent and deletes it along with the window.
    auto* edit = field.isEmpty() ? new QLineEdit(Pages()->currentWidget())
                                 : Find<QLineEdit>(qPrintable(field));
    edit->show();
    edit->clear();
    QVERIFY(Focus(edit));
    QTest::keyClicks(edit, "123");
    QCOMPARE(edit->text(), QString("123"));
    QTest::keySequence(edit, Keys(Qt::CTRL | Qt::Key_A));
    QCOMPARE(edit->selectedText(), QString("123"));
    QTest::keySequence(edit, Keys(Qt::CTRL | Qt::Key_C));
    QCOMPARE(QApplication::clipboard()->text(), QString("123"));
    // End drops the selection and puts the caret behind the text. Pasting while "123" was still
    // selected would replace it and leave "123", not "123123".
    QTest::keyClick(edit, Qt::Key_End);
    QTest::keySequence(edit, Keys(Qt::CTRL | Qt::Key_V));
    QCOMPARE(edit->text(), QString("123123"));
    // Undo takes back the paste alone; the typed "123" is an earlier step and stays.
    QTest::keySequence(edit, Keys(Qt::CTRL | Qt::Key_Z));
    QCOMPARE(edit->text(), QString("123"));
    QTest::keySequence(edit, Keys(Qt::CTRL | Qt::Key_A));
    QTest::keySequence(edit, Keys(Qt::CTRL | Qt::Key_X));
    QCOMPARE(edit->text(), QString());
    QCOMPARE(QApplication::clipboard()->text(), QString("123"));
    QCOMPARE(Memo("Memo_Code")->toPlainText(), QString("code"));
    QVERIFY(edit->hasFocus());
    // Only the row on the Code page goes on, as that is where the menu could wrongly prefer the
    // page's editor to the field.
    if (!field.isEmpty()) return;
    // The menu's commands go to the focused field too.
    Action("Action_Paste")->trigger();
    // The cut above left the field empty and "123" on the clipboard, so two pastes give "123123".
    // One that went to the editor would leave the field at "123" and change "code".
    Action("Action_Paste")->trigger();
    QCOMPARE(edit->text(), QString("123123"));
    Action("Action_Select_All")->trigger();
    QCOMPARE(edit->selectedText(), QString("123123"));
    QVERIFY(!Memo("Memo_Code")->textCursor().hasSelection());
    QCOMPARE(Memo("Memo_Code")->toPlainText(), QString("code"));
  }

  // ---- Find and Replace ----

  void FindSteps_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("search");
    QTest::addColumn<bool>("match_case");
    QTest::addColumn<bool>("backward");
    // One entry per click, so the length of the list is also the number of steps; "wrapped" must
    // have as many entries.
    QTest::addColumn<QList<int>>("starts");  // each step's match; -1: none
    QTest::addColumn<QList<bool>>("wrapped");
    // "one", "One" and "ONE" start at 0, 8 and 16. Ignoring case, forward steps find 0, 8, 16 and
    // then wrap to 0; with case, "One" is found only at 8, so its second step already wraps back
    // to the same match.
    const QString text = "one two One two ONE";
    QTest::newRow("forward") << text << "one" << false << false << QList<int>{0, 8, 16, 0}
                             << QList<bool>{false, false, false, true};
    QTest::newRow("forward, case")
        << text << "One" << true << false << QList<int>{8, 8} << QList<bool>{false, true};
    QTest::newRow("backward") << text << "one" << false << true << QList<int>{16, 8, 0, 16}
                              << QList<bool>{false, false, false, true};
    QTest::newRow("backward, case")
        << text << "one" << true << true << QList<int>{0, 0} << QList<bool>{false, true};
    QTest::newRow("on lines") << "ab\nx ab\nab"
                              << "ab" << false << false << QList<int>{0, 5, 8, 0}
                              << QList<bool>{false, false, false, true};
    QTest::newRow("not found") << text << "three" << false << false << QList<int>{-1}
                               << QList<bool>{false};
    QTest::newRow("case misses") << text << "oNE" << true << false << QList<int>{-1}
                                 << QList<bool>{false};
  }

  void FindSteps() {
    QFETCH(QString, text);
    QFETCH(QString, search);
    QFETCH(bool, match_case);
    QFETCH(bool, backward);
    QFETCH(QList<int>, starts);
    QFETCH(QList<bool>, wrapped);
    QPlainTextEdit* e = Memo("Memo_Code");
    e->setPlainText(text);
    // The caret begins at the end from which the search sets out. Going backward from 0 would find
    // nothing before it and wrap on the very first step.
    Put_Caret(e, backward ? text.size() : 0);
    Action("Action_Find")->trigger();
    Search_For(search, match_case);
    QPushButton* step =
        In_Panel<QPushButton>(backward ? "Button_Find_Previous" : "Button_Find_Next");
    // The caret is not reset between clicks: each search goes on from the match the last one
    // selected, and that is how the list of starts comes about.
    for (int i = 0; i < starts.size(); ++i) {
      const int caret = e->textCursor().position();
      Click(step);
      if (starts[i] < 0) {
        QCOMPARE(Status(), "Not found: " + search);
        QCOMPARE(e->textCursor().position(), caret);  // nothing selected instead
        QVERIFY(!e->textCursor().hasSelection());
        continue;
      }
      QCOMPARE(Selection_Start(e), starts[i]);
      QCOMPARE(Selected(e).toLower(), search.toLower());
      // An empty status is checked too, so the message of an earlier step must not linger after
      // one that did not wrap.
      QCOMPARE(Status(), wrapped[i] ? QString("Search wrapped.") : QString());
    }
    QCOMPARE(e->toPlainText(), text);
    QVERIFY(messages.isEmpty());  // the status line says it, no box
  }

  void FindPanelOpensBesideTheWindow() {
    // Taken before the panel opens, since the comparison below is with the layout as it was
    // without it.
    const QSize size = w->size();
    const QRect pages = Pages()->geometry();
    const QRect memo = Memo("Memo_Code")->geometry();
    QPlainTextEdit* e = Memo("Memo_Code");
    e->setPlainText("one two\none two");
    QTextCursor c(e->document());
    // In "one two\none two" this selects 4 to 7, the first "two", which should turn up as the
    // search text. The second "two" starts at 12.
    c.setPosition(4);
    c.setPosition(7, QTextCursor::KeepAnchor);
    e->setTextCursor(c);
    // Opened while the Run button has the focus; closed, it gives the focus to the editor.
    QVERIFY(Focus(Button("Button_Run")));
    QTest::keySequence(Button("Button_Run"), Keys(Qt::CTRL | Qt::Key_F));
    QTRY_VERIFY_WITH_TIMEOUT(Panel()->isVisible(), Wait_Ms);
    QCOMPARE(Find_Field()->text(), QString("two"));
    QTRY_VERIFY_WITH_TIMEOUT(Find_Field()->hasFocus(), Wait_Ms);
    // isHidden asks about the control itself. isVisible would be false as well when only the
    // window around it was not showing.
    QVERIFY(In_Panel<QLineEdit>("Edit_Replace")->isHidden());
    QVERIFY(In_Panel<QPushButton>("Button_Replace_All")->isHidden());
    // Never modal, and the window and its pages keep their sizes.
    QVERIFY(Panel()->isWindow());
    QVERIFY(!Panel()->isModal());
    QVERIFY(!QApplication::activeModalWidget());
    QCOMPARE(w->size(), size);
    QCOMPARE(Pages()->geometry(), pages);
    QCOMPARE(Memo("Memo_Code")->geometry(), memo);

    // Return in the field finds the next match; F3 in the panel too.
    QTest::keyClick(Find_Field(), Qt::Key_Return);
    QCOMPARE(Selection_Start(e), 12);
    // The match at 12 is the last one, so the next step starts over from the top and comes to 4.
    QTest::keyClick(Find_Field(), Qt::Key_F3);
    QCOMPARE(Selection_Start(e), 4);
    QCOMPARE(Status(), QString("Search wrapped."));

    // Esc closes it, and the editor has the focus again.
    QTest::keyClick(Find_Field(), Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(!Panel()->isVisible(), Wait_Ms);
    QTRY_VERIFY_WITH_TIMEOUT(e->hasFocus() && QApplication::activeWindow() == w.get(), Wait_Ms);
    QCOMPARE(w->size(), size);

    // A selection over two lines is not taken as the search; Ctrl+H shows the Replace field.
    c.setPosition(0);
    // From 0 to 10 the selection runs across the line break at 7. The field must keep the earlier
    // "two" rather than take a text with a break in it.
    c.setPosition(10, QTextCursor::KeepAnchor);
    e->setTextCursor(c);
    QTest::keySequence(e, Keys(Qt::CTRL | Qt::Key_H));
    QTRY_VERIFY_WITH_TIMEOUT(Panel()->isVisible(), Wait_Ms);
    QCOMPARE(Find_Field()->text(), QString("two"));
    QVERIFY(!In_Panel<QLineEdit>("Edit_Replace")->isHidden());
    QVERIFY(!In_Panel<QPushButton>("Button_Replace")->isHidden());
    Click(In_Panel<QPushButton>("Button_Close"));
    QTRY_VERIFY_WITH_TIMEOUT(!Panel()->isVisible(), Wait_Ms);
  }

  // The panel's fields are fields: the editing keys work in them, not on the page's editor.
  void FindFieldKeepsItsEditingKeys() {
    Memo("Memo_Code")->setPlainText("code");
    Action("Action_Find")->trigger();
    // The panel takes the focus through the event loop, and keys sent before that would not test
    // the field as a user meets it.
    QTRY_VERIFY_WITH_TIMEOUT(Find_Field()->hasFocus(), Wait_Ms);
    QApplication::clipboard()->setText("xy");
    QTest::keySequence(Find_Field(), Keys(Qt::CTRL | Qt::Key_V));
    QTest::keySequence(Find_Field(), Keys(Qt::CTRL | Qt::Key_V));
    QCOMPARE(Find_Field()->text(), QString("xyxy"));
    QTest::keySequence(Find_Field(), Keys(Qt::CTRL | Qt::Key_A));
    QCOMPARE(Find_Field()->selectedText(), QString("xyxy"));
    QCOMPARE(Memo("Memo_Code")->toPlainText(), QString("code"));
  }

  void FindNextWithoutThePanel() {
    QPlainTextEdit* e = Memo("Memo_Code");
    e->setPlainText("ab ab ab");
    QVERIFY(Focus(e));
    // Nothing searched yet: F3 asks for the search.
    QTest::keyClick(e, Qt::Key_F3);
    QTRY_VERIFY_WITH_TIMEOUT(Panel()->isVisible() && Find_Field()->hasFocus(), Wait_Ms);
    QVERIFY(!e->textCursor().hasSelection());
    QTest::keyClicks(Find_Field(), "ab");
    // The panel is closed without a click on Find, so what F3 uses afterwards is the text left in
    // the field, not the last search carried out.
    QTest::keyClick(Find_Field(), Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(e->hasFocus() && QApplication::activeWindow() == w.get(), Wait_Ms);
    // "ab" stands at 0, 3 and 6. From 0 the first F3 selects the match at the caret itself, the
    // second goes on to 3, and Shift+F3 comes back to 0.
    Put_Caret(e, 0);
    QTest::keyClick(e, Qt::Key_F3);
    QCOMPARE(Selection_Start(e), 0);
    QTest::keyClick(e, Qt::Key_F3);
    QCOMPARE(Selection_Start(e), 3);
    QTest::keyClick(e, Qt::Key_F3, Qt::ShiftModifier);
    QCOMPARE(Selection_Start(e), 0);
    QVERIFY(!Panel()->isVisible());
    // On the Code Id page the same search looks through its text.
    Show_Page("TabSheet_CodeId");
    QPlainTextEdit* id = Memo("Memo_CodeId");
    id->setPlainText("xx ab");
    QVERIFY(Focus(id));
    QTest::keyClick(id, Qt::Key_F3);
    QCOMPARE(Selection_Start(id), 3);
    // The Code page's editor keeps its own selection; the search on the other page only shares the
    // text looked for.
    QCOMPARE(Selection_Start(e), 0);
  }

  void ReplaceOneByOne() {
    QPlainTextEdit* e = Memo("Memo_Code");
    e->setPlainText("cat Cat cat");
    Action("Action_Replace")->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(Panel()->isVisible(), Wait_Ms);
    Search_For("cat", false);
    In_Panel<QLineEdit>("Edit_Replace")->setText("dog");
    QPushButton* replace = In_Panel<QPushButton>("Button_Replace");
    // No match selected yet: the first click only finds one.
    Click(replace);
    QCOMPARE(e->toPlainText(), QString("cat Cat cat"));
    QCOMPARE(Selection_Start(e), 0);
    Click(replace);
    QCOMPARE(e->toPlainText(), QString("dog Cat cat"));
    // "dog" is as long as "cat", so the later matches stay at 4 and 8. The "Cat" at 4 counts as a
    // match because case is ignored.
    QCOMPARE(Selection_Start(e), 4);
    Click(replace);
    QCOMPARE(e->toPlainText(), QString("dog dog cat"));
    QCOMPARE(Selection_Start(e), 8);
    // Each replacement is a step of its own.
    Action("Action_Undo")->trigger();
    QCOMPARE(e->toPlainText(), QString("dog Cat cat"));
    Action("Action_Undo")->trigger();
    QCOMPARE(e->toPlainText(), QString("cat Cat cat"));
  }

  void ReplaceAll_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("search");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<bool>("match_case");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("count");
    QTest::newRow("every match") << "a-b-a-b-a"
                                 << "a"
                                 << "xy" << false << "xy-b-xy-b-xy" << 3;
    QTest::newRow("any case") << "Cat cat CAT"
                              << "cat"
                              << "dog" << false << "dog dog dog" << 3;
    QTest::newRow("match case") << "Cat cat CAT"
                                << "cat"
                                << "dog" << true << "Cat dog CAT" << 1;
    // A replacement that contains the search must not be searched again: "ab ab" becomes "abab
    // abab" with a count of 2, not an endless growth.
    QTest::newRow("replacement holds the search") << "ab ab"
                                                  << "ab"
                                                  << "abab" << false << "abab abab" << 2;
    QTest::newRow("by nothing, on lines") << "x1\nx2\nx3"
                                          << "x"
                                          << "" << false << "1\n2\n3" << 3;
    QTest::newRow("none") << "abc"
                          << "z"
                          << "y" << false << "abc" << 0;
  }

  void ReplaceAll() {
    QFETCH(QString, text);
    QFETCH(QString, search);
    QFETCH(QString, replacement);
    QFETCH(bool, match_case);
    QFETCH(QString, expected);
    QFETCH(int, count);
    Show_Page("TabSheet_CodeId");  // any editable page
    QPlainTextEdit* e = Memo("Memo_CodeId");
    // Clears the undo history as well, so isUndoAvailable below speaks of the replacement alone;
    // with a count of 0 there must be no step at all, not even an empty one.
    e->setPlainText(text);
    Action("Action_Replace")->trigger();
    Search_For(search, match_case);
    In_Panel<QLineEdit>("Edit_Replace")->setText(replacement);
    Click(In_Panel<QPushButton>("Button_Replace_All"));
    QCOMPARE(e->toPlainText(), expected);
    QCOMPARE(Status(), QString("Replaced %1.").arg(count));
    QCOMPARE(e->document()->isUndoAvailable(), count > 0);
    if (count == 0) return;
    // One Undo brings every match back, and it was the only step.
    Action("Action_Undo")->trigger();
    QCOMPARE(e->toPlainText(), text);
    // No step may be left after one undo. If each match were an edit of its own, the text would
    // come back only after as many undos as there were matches.
    QVERIFY(!e->document()->isUndoAvailable());
    Action("Action_Redo")->trigger();
    QCOMPARE(e->toPlainText(), expected);
  }

  void ReplaceNeedsAnEditablePage() {
    Show_Page("TabSheet_Readme");
    QPlainTextEdit* e = Memo("Memo_Readme");
    const QString before = e->toPlainText();
    QVERIFY(!Action("Action_Replace")->isEnabled());
    Action("Action_Find")->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(Panel()->isVisible(), Wait_Ms);
    QVERIFY(!In_Panel<QPushButton>("Button_Replace")->isEnabled());
    QVERIFY(!In_Panel<QPushButton>("Button_Replace_All")->isEnabled());
    // Called directly, past the disabled button, so the refusal must come from the method too and
    // not just from the state of the control.
    QVERIFY(!Panel()->Replace_All());
    QCOMPARE(e->toPlainText(), before);
    // The panel follows the page: on the Video page there is nothing to search.
    Show_Page("TabSheet_Video");
    QVERIFY(!In_Panel<QPushButton>("Button_Find_Next")->isEnabled());
    // The panel was never closed: its buttons change as the pages do. Replace All can be enabled
    // while hidden, since the panel was opened by Find and not by Replace.
    Show_Page("TabSheet_Code");
    QVERIFY(In_Panel<QPushButton>("Button_Replace_All")->isEnabled());
  }

  // ---- Go to Line ----

  void GoToLine_data() {
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("memo");
    // GoToLine turns 0 into an empty answer, which the window receives as a cancelled question. It
    // cannot be mistaken for a line, as the smallest allowed is 1.
    QTest::addColumn<int>("answer");  // 0: cancelled
    QTest::addColumn<int>("line");    // where the caret ends, from 1
    QTest::newRow("middle") << "TabSheet_Code"
                            << "Memo_Code" << 150 << 150;
    QTest::newRow("first") << "TabSheet_Code"
                           << "Memo_Code" << 1 << 1;
    QTest::newRow("last") << "TabSheet_CodeId"
                          << "Memo_CodeId" << 300 << 300;
    QTest::newRow("cancelled") << "TabSheet_Code"
                               << "Memo_Code" << 0 << 10;
    QTest::newRow("read-only page") << "TabSheet_Readme"
                                    << "Memo_Readme" << 3 << 3;
  }

  void GoToLine() {
    QFETCH(QString, page);
    QFETCH(QString, memo);
    QFETCH(int, answer);
    QFETCH(int, line);
    Show_Page(qPrintable(page));
    QPlainTextEdit* e = Memo(qPrintable(memo));
    // The editable pages get 300 known lines; the Readme page keeps the text it came with, which
    // is why its row asks for a low line.
    if (!e->isReadOnly()) {
      QStringList lines;
      for (int i = 1; i <= 300; ++i) lines << QString("line %1").arg(i);
      e->setPlainText(lines.join('\n'));
    }
    // Line 10, a little way in.
    const QTextBlock ten = e->document()->findBlockByNumber(9);
    const int offset = std::min(2, ten.length() - 1);
    Put_Caret(e, ten.position() + offset);
    // The answer is queued before the key is pressed, because the question is asked and answered
    // inside that key press.
    numbers.push_back(answer ? std::optional<int>(answer) : std::nullopt);
    QTest::keySequence(w.get(), Keys(Qt::CTRL | Qt::Key_G));
    QCOMPARE(number_questions.size(), size_t(1));
    QCOMPARE(number_questions[0].title, QString("Go to Line"));
    QCOMPARE(number_questions[0].value, 10);
    QCOMPARE(number_questions[0].min, 1);
    QCOMPARE(number_questions[0].max, e->blockCount());
    QCOMPARE(e->textCursor().blockNumber() + 1, line);
    // An answer puts the caret at the start of the line, column 0. After a cancel it must still be
    // where it was, 2 characters in, not merely on the same line.
    QCOMPARE(e->textCursor().positionInBlock(), answer ? 0 : offset);
    if (answer != 150) return;
    // Centred: the caret's line is in the middle of the view.
    const int middle = e->viewport()->height() / 2;
    const QRect caret = e->cursorRect();
    // The view scrolls by whole lines, so the middle can be missed by part of a line; one line's
    // height is allowed either way.
    QVERIFY2(qAbs(caret.center().y() - middle) <= caret.height(),
             qPrintable(QString("%1 vs %2").arg(caret.center().y()).arg(middle)));
  }

  void GoToLineNeedsAnEditor() {
    Show_Page("TabSheet_Video");
    QVERIFY(!Action("Action_Go_To_Line")->isEnabled());
    // An answer is ready in case the question is asked after all, so the test fails on the count
    // below instead of running out of answers.
    numbers.push_back(1);
    QTest::keySequence(w.get(), Keys(Qt::CTRL | Qt::Key_G));
    QVERIFY(number_questions.empty());
  }

  // ---- Line numbers ----

  void LineNumbersOnAndOff() {
    QAction* numbers_action = Action("Action_Line_Numbers");
    QVERIFY(numbers_action->isCheckable());
    QVERIFY(!numbers_action->isChecked());
    Memo("Memo_Code")->setPlainText("one\ntwo\nthree");
    Memo("Memo_CodeId")->setPlainText("one");
    // Each editor's text position before any margin exists. It is used twice: shifted by the
    // margin while the numbers are on, and unshifted once they are off.
    std::map<QString, QPoint> origin;
    for (const char* name : All_Editors) {
      vorlek::Code_Editor* e = Editor(name);
      QCOMPARE(e->viewportMargins(), QMargins());
      QVERIFY(!e->Gutter()->isVisible());
      QVERIFY(!e->Line_Numbers());
      origin[name] = Text_Origin(e);
    }
    numbers_action->trigger();
    QVERIFY(Settings().value("view/line_numbers").toBool());
    for (const char* name : All_Editors) {
      vorlek::Code_Editor* e = Editor(name);
      QVERIFY(e->Line_Numbers());
      const int margin = e->viewportMargins().left();
      QVERIFY(margin > 0);
      QCOMPARE(e->Gutter_Width(), margin);
      // All but one of these editors sit on pages not shown, where isVisible is false whatever the
      // gutter's own state is. isHidden tells whether the gutter itself was turned off.
      QVERIFY(!e->Gutter()->isHidden());
      const QRect inside = e->contentsRect();
      // The gutter fills the left margin exactly, inside the frame and over the full height. Any
      // other width would cover text or leave a gap beside it.
      QCOMPARE(e->Gutter()->geometry(), QRect(inside.topLeft(), QSize(margin, inside.height())));
      QCOMPARE(Text_Origin(e), origin[name] + QPoint(margin, 0));
    }
    // Off again: no margin at all, and the text exactly where it was.
    numbers_action->trigger();
    QVERIFY(!Settings().value("view/line_numbers").toBool());
    for (const char* name : All_Editors) {
      vorlek::Code_Editor* e = Editor(name);
      QVERIFY(!e->Line_Numbers());
      QCOMPARE(e->viewportMargins(), QMargins());
      QVERIFY(e->Gutter()->isHidden());
      QCOMPARE(Text_Origin(e), origin[name]);
    }
  }

  void LineNumbersSurviveARestart() {
    Action("Action_Line_Numbers")->trigger();
    Stop_Window();
    Start_Window();
    QVERIFY(Action("Action_Line_Numbers")->isChecked());
    for (const char* name : {"Memo_Code", "Memo_CodeId"}) {
      QVERIFY(Editor(name)->Line_Numbers());
      QVERIFY(Editor(name)->viewportMargins().left() > 0);
    }
    // Turned off and restarted once more, because a setting that was only ever saved as on would
    // pass the first half.
    Action("Action_Line_Numbers")->trigger();
    Stop_Window();
    Start_Window();
    QVERIFY(!Action("Action_Line_Numbers")->isChecked());
    QCOMPARE(Editor("Memo_Code")->viewportMargins(), QMargins());
  }

  // The numbers' room follows the count of lines, and they are drawn.
  void GutterShowsTheNumbers() {
    vorlek::Code_Editor* e = Editor("Memo_Code");
    // Nine lines need one digit, the tenth makes it two and 50000 need five, so the width has to
    // grow at each of the three measurements.
    e->setPlainText("1\n2\n3\n4\n5\n6\n7\n8\n9");
    Action("Action_Line_Numbers")->trigger();
    const int nine = e->Gutter_Width();
    e->appendPlainText("10");
    const int ten = e->Gutter_Width();
    QStringList many;
    for (int i = 0; i < 50000; ++i) many << QString::number(i);
    // The text is replaced as a whole here, while "10" was appended: the width must follow both
    // kinds of change without the numbers being switched again.
    e->setPlainText(many.join('\n'));
    const int fifty_thousand = e->Gutter_Width();
    QVERIFY(nine < ten);
    QVERIFY(ten < fifty_thousand);
    QCOMPARE(e->viewportMargins().left(), fifty_thousand);

    // Digits in a lighter grey than the gutter, at the lines' height.
    e->verticalScrollBar()->setValue(e->verticalScrollBar()->maximum());
    const QImage gutter = e->Gutter()->grab().toImage();
    // The bottom left corner is taken as a spot free of digits, and its colour is what the pixels
    // are measured against.
    const QColor background = gutter.pixelColor(0, gutter.height() - 1);
    // Only pixels more than 40 grey levels above the background count, so slight differences in
    // shade do not pass for digits, and more than 20 of them are wanted.
    int lighter = 0;
    for (int y = 0; y < gutter.height(); ++y)
      for (int x = 0; x < gutter.width(); ++x)
        if (qGray(gutter.pixel(x, y)) > qGray(background.rgb()) + 40) ++lighter;
    QVERIFY2(lighter > 20, qPrintable(QString::number(lighter)));
  }

  // ---- The margin mark ----

  void MarginMark() {
    vorlek::Code_Editor* e = Editor("Memo_Code");
    e->setPlainText("l0\nl1\nl2\nl3\nl4");
    QVERIFY(!e->Margin_Mark());
    const QColor red(220, 0, 0);
    // Each line takes three positions with its break, so l0 is at 0, l1 at 3 and l2 at 6. The mark
    // is set by position, and its line follows from that.
    e->Set_Margin_Mark(6, red, "Paused here");  // "l2"
    QCOMPARE(e->Margin_Mark(), std::optional<int>(6));
    // Without line numbers, a narrow strip for the mark alone.
    const int strip = e->Gutter_Width();
    QVERIFY(strip > 0);
    QCOMPARE(e->viewportMargins().left(), strip);
    QVERIFY(e->Gutter()->isVisible());
    e->Set_Line_Numbers(true);
    // Numbers and mark share one gutter: it widens while the numbers are on and must return to
    // exactly the strip's width, since the mark still needs it.
    QVERIFY(strip < e->Gutter_Width());
    e->Set_Line_Numbers(false);
    QCOMPARE(e->Gutter_Width(), strip);

    // Takes a line counted from 0 and gives the height of its middle, measured anew at each call
    // because the edits below move the lines. The gutter starts at the same height as the
    // viewport, so the value serves for both.
    auto line_y = [&](int line) {
      QTextCursor at(e->document()->findBlockByNumber(line));
      return e->cursorRect(at).center().y();
    };
    // Usable only while a mark is set, as it reads the optional without asking.
    auto mark_line = [&] { return e->document()->findBlock(*e->Margin_Mark()).blockNumber(); };
    // Drawn in its colour beside its line.
    QCOMPARE(e->Gutter()->grab().toImage().pixelColor(strip / 2, line_y(2)), red);
    QVERIFY(e->Gutter()->grab().toImage().pixelColor(strip / 2, line_y(3)) != red);

    // It follows the text.
    QTextCursor edit(e->document());
    // Inserted at 0, before the mark, so the two characters push it from 6 to 8. The line break
    // that follows moves it on by one more, and its line becomes 3.
    edit.insertText("XX");
    QCOMPARE(e->Margin_Mark(), std::optional<int>(8));
    edit.insertText("\n");
    QCOMPARE(mark_line(), 3);
    edit.setPosition(e->document()->findBlockByNumber(3).position() + 2);
    edit.insertText("tail");
    QCOMPARE(mark_line(), 3);
    QTRY_COMPARE_WITH_TIMEOUT(e->Gutter()->grab().toImage().pixelColor(strip / 2, line_y(3)), red,
                              Wait_Ms);

    // The tip on hovering its line, none elsewhere.
    const QPoint on_mark(strip / 2, line_y(3)), elsewhere(strip / 2, line_y(0));
    QHelpEvent hover(QEvent::ToolTip, on_mark, e->Gutter()->mapToGlobal(on_mark));
    QCoreApplication::sendEvent(e->Gutter(), &hover);
    QTRY_COMPARE_WITH_TIMEOUT(QToolTip::text(), QString("Paused here"), Wait_Ms);
    QHelpEvent away(QEvent::ToolTip, elsewhere, e->Gutter()->mapToGlobal(elsewhere));
    QCoreApplication::sendEvent(e->Gutter(), &away);
    // Qt hides a tooltip after a short delay, so its going away has to be waited for.
    QTRY_VERIFY_WITH_TIMEOUT(!QToolTip::isVisible(), Wait_Ms);

    // A click beside its line is reported; beside another line it is not.
    QSignalSpy clicked(e, &vorlek::Code_Editor::Margin_Mark_Clicked);
    QTest::mouseClick(e->Gutter(), Qt::LeftButton, {}, elsewhere);
    QCOMPARE(clicked.count(), 0);
    QTest::mouseClick(e->Gutter(), Qt::LeftButton, {}, on_mark);
    QCOMPARE(clicked.count(), 1);

    // Cleared: the margin goes, the text is back at its place.
    e->Set_Margin_Mark(std::nullopt, {}, {});
    QVERIFY(!e->Margin_Mark());
    QCOMPARE(e->viewportMargins(), QMargins());
    QVERIFY(e->Gutter()->isHidden());
    // The same point that was reported before, now with no mark. The count must stay at 1, so a
    // gutter without a mark reports nothing even if a click gets to it.
    QTest::mouseClick(e->Gutter(), Qt::LeftButton, {}, on_mark);
    QCOMPARE(clicked.count(), 1);
  }
};

// Supplies main with a QApplication and runs the private slots as tests. The class with Q_OBJECT
// is declared in this source file and not in a header, so the code moc makes for it has to be
// included below the class.
QTEST_MAIN(Editing_Test)
#include "editing_test.moc"
