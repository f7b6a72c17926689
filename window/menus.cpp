// The menu bar above the pages: File, Edit and View (edit_menu.cpp), Run and Help, each action
// with its standard keys, and the submenus of recent files and examples, filled when they open.
// Which Run actions are enabled follows the machine's state (form_marvik.cpp).
#include <QAction>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QShortcut>
#include <QTabWidget>

#include "window/about.h"
#include "window/form_marvik.h"
#include "window/menus.h"
#include "window/settings.h"

namespace vorlek {

// Our own keys come first because an action's first shortcut is its primary one, the one its menu
// shows. The standard's bindings are added only where they are new: with Ctrl+S of our own and
// Ctrl+S from the desktop the list holds it once. If the desktop has no binding, our own keys
// remain. UnknownKey means that no standard is wanted.
QList<QKeySequence> Keys(std::initializer_list<QKeySequence> own,
                         QKeySequence::StandardKey standard) {
  QList<QKeySequence> keys;
  for (const QKeySequence& key : own)
    if (!key.isEmpty()) keys << key;
  if (standard != QKeySequence::UnknownKey)
    for (const QKeySequence& key : QKeySequence::keyBindings(standard))
      if (!key.isEmpty() && !keys.contains(key)) keys << key;
  return keys;
}

}  // namespace vorlek

QAction* TForm_Marvik::Add_Action(QMenu* menu, const char* name, const QString& text,
                                  const QList<QKeySequence>& keys, std::function<void()> handler) {
  QAction* action = menu->addAction(text);
  action->setObjectName(QString::fromLatin1(name));
  // Empty sequences are dropped, so an action without keys has an empty shortcuts() list, which
  // Add_Menu_Rows tests to leave it out of the table of keys.
  QList<QKeySequence> shown;
  for (const QKeySequence& key : keys)
    if (!key.isEmpty()) shown << key;
  action->setShortcuts(shown);
  // The keys work on every page, whatever control has the focus.
  action->setShortcutContext(Qt::WindowShortcut);
  // The action belongs to the window as well as to the menu, so its keys are tied to the window
  // and not just to a menu that is mostly closed.
  addAction(action);
  // The connection keeps the handler itself, since it runs long after this call has returned. Each
  // trigger goes through Guarded, so the handlers passed in need no error handling of their own.
  connect(action, &QAction::triggered, this,
          [this, handler = std::move(handler)] { Guarded(handler); });
  return action;
}

// Menus appear in the bar in the order they are added here. The handlers capture this and read
// document_, runs_ and menus_ only when triggered. Actions whose state or text changes later are
// kept in menus_; the others can be found by object name alone. Show_Run_State and Enable_Picture
// use those pointers, so they may be called only once these have been set.
void TForm_Marvik::Build_Menus() {
  menus_.Menu_Bar = new QMenuBar(this);
  menus_.Menu_Bar->setObjectName(QStringLiteral("Menu_Bar"));

  QMenu* file = menus_.Menu_Bar->addMenu(QStringLiteral("&File"));
  file->setObjectName(QStringLiteral("Menu_File"));
  // The desktop's standard keys follow ours: a window manager that names no desktop gives none for
  // some of them (Save As, Quit).
  using vorlek::Keys;
  using QKS = QKeySequence;
  Add_Action(file, "Action_New", QStringLiteral("&New"),
             Keys({QKS(Qt::CTRL | Qt::Key_N)}, QKS::New), [this] { document_->New_Document(); });
  Add_Action(file, "Action_Open", QStringLiteral("&Open..."),
             Keys({QKS(Qt::CTRL | Qt::Key_O)}, QKS::Open), [this] { document_->Open_Dialog(); });
  menus_.Menu_Recent = file->addMenu(QStringLiteral("Open &Recent"));
  menus_.Menu_Recent->setObjectName(QStringLiteral("Menu_Recent"));
  // Filled anew at each opening, so the list is current without anyone having to update the menu
  // when it changes.
  connect(menus_.Menu_Recent, &QMenu::aboutToShow, this, [this] { Fill_Recent_Menu(); });
  menus_.Menu_Examples = file->addMenu(QStringLiteral("E&xamples"));
  menus_.Menu_Examples->setObjectName(QStringLiteral("Menu_Examples"));
  connect(menus_.Menu_Examples, &QMenu::aboutToShow, this, [this] { Fill_Examples_Menu(); });
  file->addSeparator();
  Add_Action(file, "Action_Save", QStringLiteral("&Save"),
             Keys({QKS(Qt::CTRL | Qt::Key_S)}, QKS::Save), [this] { document_->Save_Document(); });
  Add_Action(file, "Action_Save_As", QStringLiteral("Save &As..."),
             Keys({QKS(Qt::CTRL | Qt::SHIFT | Qt::Key_S)}, QKS::SaveAs),
             [this] { document_->Save_Document_As(); });
  file->addSeparator();
  Add_Action(file, "Action_Quit", QStringLiteral("&Quit"),
             Keys({QKS(Qt::CTRL | Qt::Key_Q)}, QKS::Quit), [this] { Quit(); });

  // These two calls must stay ahead of the lines below: Colour Code and Heat Map are added to
  // menus_.Menu_View, and Enable_Picture near the end uses Action_Copy_Picture, neither of which
  // is set in this function.
  Build_Edit_Menu();
  Build_View_Menu();
  // The handler reads the action through menus_ because the pointer is assigned only after
  // Add_Action returns. Qt flips the tick before it emits triggered, so isChecked() gives the new
  // state. A setChecked from code does not emit triggered and so does not run the handler.
  menus_.Action_Colour_Code = Add_Action(
      menus_.Menu_View, "Action_Colour_Code", QStringLiteral("&Colour Code"), QKeySequence(),
      [this] { Set_Colour_Code(menus_.Action_Colour_Code->isChecked()); });
  menus_.Action_Colour_Code->setCheckable(true);
  // Profiling costs the run speed, so it is off until chosen, for this session only.
  menus_.Action_Heat_Map =
      Add_Action(menus_.Menu_View, "Action_Heat_Map", QStringLiteral("&Heat Map"),
                 QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_M),
                 [this] { runs_->Set_Heat_Map(menus_.Action_Heat_Map->isChecked()); });
  menus_.Action_Heat_Map->setCheckable(true);

  QMenu* run = menus_.Menu_Bar->addMenu(QStringLiteral("&Run"));
  run->setObjectName(QStringLiteral("Menu_Run"));
  // F5 continues a paused program, as debuggers do; Ctrl+Shift+F5 (and the Run button) start it
  // anew.
  menus_.Action_Run = Add_Action(run, "Action_Run", QStringLiteral("&Run"),
                                 QKeySequence(Qt::Key_F5), [this] { Run_Or_Continue(); });

  // Off until chosen, and kept as the user left it.
  menus_.Action_Run_On_Save = run->addAction(QStringLiteral("Run on Sa&ve"));
  menus_.Action_Run_On_Save->setObjectName(QStringLiteral("Action_Run_On_Save"));
  menus_.Action_Run_On_Save->setCheckable(true);
  // The stored choice is set before toggled is connected, so restoring it does not write it
  // straight back to the settings.
  menus_.Action_Run_On_Save->setChecked(
      vorlek::Settings().value(QStringLiteral("run/run_on_save"), false).toBool());
  connect(menus_.Action_Run_On_Save, &QAction::toggled, this,
          [](bool on) { vorlek::Settings().setValue(QStringLiteral("run/run_on_save"), on); });
  menus_.Action_Stop = Add_Action(run, "Action_Stop", QStringLiteral("&Stop"),
                                  QKeySequence(Qt::SHIFT | Qt::Key_F5), [this] { Stop_Click(); });
  // The pointer is not kept, and Show_Run_State leaves this action alone: unlike Run, which
  // continues a paused program, it means the same in each state.
  Add_Action(run, "Action_Restart", QStringLiteral("R&estart"),
             QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F5), [this] { Button_RunClick(); });
  menus_.Action_Pause = Add_Action(run, "Action_Pause", QStringLiteral("&Pause"),
                                   QKeySequence(Qt::Key_F6), [this] { Pause_Click(); });
  menus_.Action_Step = Add_Action(run, "Action_Step", QStringLiteral("S&tep"),
                                  QKeySequence(Qt::Key_F10), [this] { Step_Click(1); });
  menus_.Action_Step_100 =
      Add_Action(run, "Action_Step_100", QStringLiteral("Step &100"),
                 QKeySequence(Qt::SHIFT | Qt::Key_F10), [this] { Step_Click(100); });
  menus_.Action_Step_Back =
      Add_Action(run, "Action_Step_Back", QStringLiteral("Step Bac&k"),
                 QKeySequence(Qt::CTRL | Qt::Key_F10), [this] { runs_->Step_Back(1); });
  menus_.Action_Step_Back_100 = Add_Action(
      run, "Action_Step_Back_100", QStringLiteral("Step Back 10&0"),
      QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F10), [this] { runs_->Step_Back(100); });
  menus_.Action_Reverse_Continue =
      Add_Action(run, "Action_Reverse_Continue", QStringLiteral("Re&verse Continue"),
                 QKeySequence(Qt::CTRL | Qt::Key_F6), [this] { runs_->Reverse_Continue(); });
  // Runs started by Step, Run to Cursor or with breakpoints keep a history anyway; this is for
  // plain runs, whose history costs speed. Kept as the user left it.
  menus_.Action_Record_History = run->addAction(QStringLiteral("Record &History"));
  menus_.Action_Record_History->setObjectName(QStringLiteral("Action_Record_History"));
  menus_.Action_Record_History->setCheckable(true);
  menus_.Action_Record_History->setChecked(
      vorlek::Settings().value(QStringLiteral("run/record_history"), false).toBool());
  connect(menus_.Action_Record_History, &QAction::toggled, this, [this](bool on) {
    vorlek::Settings().setValue(QStringLiteral("run/record_history"), on);
    runs_->Set_Record_History(on);
  });
  menus_.Action_Run_To_Cursor =
      Add_Action(run, "Action_Run_To_Cursor", QStringLiteral("Run to &Cursor"),
                 QKeySequence(Qt::Key_F7), [this] { Run_To_Cursor_Click(); });
  menus_.Action_Toggle_Breakpoint =
      Add_Action(run, "Action_Toggle_Breakpoint", QStringLiteral("Toggle &Breakpoint"),
                 QKeySequence(Qt::Key_F9), [this] { Toggle_Breakpoint_Click(); });
  menus_.Shortcut_Stop_Escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  menus_.Shortcut_Stop_Escape->setObjectName(QStringLiteral("Shortcut_Stop_Escape"));
  menus_.Shortcut_Stop_Escape->setContext(Qt::WindowShortcut);
  menus_.Shortcut_Stop_Escape->setWhatsThis(QStringLiteral("Stop the program (on the Video page)"));
  // Between the pages, from any control: the editors keep Tab for leaving them.
  auto page_keys = [this](const char* name, const QString& what, const QList<QKeySequence>& keys,
                          int step) {
    auto* shortcut = new QShortcut(this);
    shortcut->setObjectName(QString::fromLatin1(name));
    shortcut->setKeys(keys);
    shortcut->setContext(Qt::WindowShortcut);
    shortcut->setWhatsThis(what);
    connect(shortcut, &QShortcut::activated, this, [this, step] {
      const int count = PageControl1->count();
      // Adding count before the remainder keeps the result from going negative, so the pages wrap
      // at both ends. With 5 pages, going back from page 0 gives (0 - 1 + 5) % 5 = 4, and going on
      // from page 4 gives (4 + 1 + 5) % 5 = 0. There must be at least one page, as count is the
      // divisor.
      PageControl1->setCurrentIndex((PageControl1->currentIndex() + step + count) % count);
      if (QWidget* page = PageControl1->currentWidget()) page->setFocus(Qt::TabFocusReason);
    });
  };
  page_keys("Shortcut_Next_Page", QStringLiteral("Next page"),
            {QKeySequence(Qt::CTRL | Qt::Key_Tab), QKeySequence(Qt::CTRL | Qt::Key_PageDown)}, 1);
  // With Shift held, Qt reports the Tab key as Key_Backtab, so the sequence has to name that key
  // to match.
  page_keys("Shortcut_Previous_Page", QStringLiteral("Previous page"),
            {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab),
             QKeySequence(Qt::CTRL | Qt::Key_PageUp)},
            -1);
  // A QShortcut does not pass through Add_Action, so its handler has to be wrapped in Guarded
  // here.
  connect(menus_.Shortcut_Stop_Escape, &QShortcut::activated, this,
          [this] { Guarded([this] { Stop_Click(); }); });
  menus_.Action_Go_To_Last_Stop =
      Add_Action(run, "Action_Go_To_Last_Stop", QStringLiteral("&Go to Last Stop"),
                 QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_G), [this] { Go_To_Last_Stop(); });
  menus_.Action_Go_To_Last_Stop->setEnabled(false);
  run->addSeparator();
  menus_.Action_Screenshot =
      Add_Action(run, "Action_Screenshot", QStringLiteral("Scree&nshot"), QKeySequence(Qt::Key_F12),
                 [this] { Button_ScreenshotClick(); });
  menus_.Action_Save_Picture =
      Add_Action(run, "Action_Save_Picture", QStringLiteral("Save Picture &As..."), QKeySequence(),
                 [this] { Save_Picture_As(); });
  menus_.Action_Record_Animation = Add_Action(
      run, "Action_Record_Animation", QStringLiteral("Record &Animation"),
      QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R), [this] { Record_Animation_Click(); });
  menus_.Action_Record_Animation->setCheckable(true);
  // There is a picture to save once a Run has started a program, as for the Screenshot button.
  menus_.Enable_Picture(false);

  QMenu* help = menus_.Menu_Bar->addMenu(QStringLiteral("&Help"));
  help->setObjectName(QStringLiteral("Menu_Help"));
  Add_Action(help, "Action_Keyboard_Shortcuts", QStringLiteral("&Keyboard Shortcuts"),
             QKeySequence(), [this] {
               // The table is built at each request from the live actions, so it shows their
               // present texts, such as "Run (Continue)" while a program is paused. The search for
               // actions finds those of the menus too; having no "What's This" text from
               // Add_Action, they are not listed a second time.
               prompts.Show_Info(QStringLiteral("Keyboard Shortcuts"),
                                 vorlek::Shortcut_Table(menus_.Menu_Bar, findChildren<QShortcut*>(),
                                                        findChildren<QAction*>()));
             });
  Add_Action(help, "Action_About", QStringLiteral("&About Vorlek"), QKeySequence(), [this] {
    prompts.Show_Info(QStringLiteral("About Vorlek"), QString::fromStdString(vorlek::About_Text()));
  });
}

void TForm_Marvik::Fill_Recent_Menu() {
  // Clearing also deletes the entries of the last opening, which the menu owns, and their
  // connections with them.
  menus_.Menu_Recent->clear();
  const QStringList list = vorlek::Program_Document::Recent_Files();
  for (const QString& path : list) {
    QAction* a =
        menus_.Menu_Recent->addAction(QFileInfo(path).fileName() + QStringLiteral("  (") +
                                      QFileInfo(path).absolutePath() + QStringLiteral(")"));
    a->setData(path);
    // The path is captured by value because the list is gone when the entry is chosen. The inner
    // handler may capture by reference, since Guarded runs it before the outer one returns.
    connect(a, &QAction::triggered, this,
            [this, path] { Guarded([&] { document_->Open_Recent(path); }); });
  }
  if (list.isEmpty()) menus_.Menu_Recent->addAction(QStringLiteral("(none)"))->setEnabled(false);
}

void TForm_Marvik::Fill_Examples_Menu() {
  menus_.Menu_Examples->clear();
  const QStringList files = vorlek::Program_Document::Example_Files();
  for (const QString& path : files) {
    QAction* a = menus_.Menu_Examples->addAction(QFileInfo(path).fileName());
    a->setData(path);
    connect(a, &QAction::triggered, this,
            [this, path] { Guarded([&] { document_->Open_Example(path); }); });
  }
  if (files.isEmpty())
    menus_.Menu_Examples->addAction(QStringLiteral("(none found)"))->setEnabled(false);
}

namespace vorlek {

namespace {

// Takes the mnemonic marks out of a menu text. A single "&" goes first, and with it the second
// half of each pair, as no "&" follows it: "Sa&ve" becomes "Save" and "A && B" becomes "A & B".
// The replacement then matters for longer runs: "&&&X" is cut to "&&X" and ends as "&X".
QString Plain(QString text) {
  text.remove(QRegularExpression(QStringLiteral("&(?!&)")));
  return text.replace(QStringLiteral("&&"), QStringLiteral("&"));
}

QString Key_Text(const QList<QKeySequence>& keys) {
  QStringList texts;
  for (const QKeySequence& key : keys) texts << key.toString(QKeySequence::NativeText);
  // Escaped here, so callers must put the result into the HTML as it is; escaping it again would
  // show the entities as text.
  return texts.join(QStringLiteral(", ")).toHtmlEscaped();
}

// Appends a row to rows for each action with keys, in menu order. A submenu gets no row itself;
// its entries are added by recursion with its title on the path, as in "File > Open Recent > ...".
void Add_Menu_Rows(const QMenu* menu, const QString& path, QString& rows) {
  for (const QAction* action : menu->actions()) {
    if (action->isSeparator()) continue;
    const QString where = path + QStringLiteral(" > ") + Plain(action->text());
    if (const QMenu* sub = action->menu()) {
      Add_Menu_Rows(sub, where, rows);
      continue;
    }
    if (action->shortcuts().isEmpty()) continue;
    // Both texts go into one arg call, which fills the places in a single pass, so a "%2" within a
    // menu text is not taken for a place to fill.
    rows += QStringLiteral("<tr><td>%1</td><td>&nbsp;&nbsp;%2</td></tr>")
                .arg(where.toHtmlEscaped(), Key_Text(action->shortcuts()));
  }
}

}  // namespace

// Returns an HTML table with two columns, what is done and its keys, gathered from three sources
// in turn: the menus, the shortcuts and the actions outside the menus. The last two are listed
// only if they have a "What's This" text, so a new shortcut without one stays out of the table.
QString Shortcut_Table(const QMenuBar* bar, const QList<QShortcut*>& shortcuts,
                       const QList<QAction*>& actions) {
  QString rows;
  for (const QAction* top : bar->actions())
    if (const QMenu* menu = top->menu()) Add_Menu_Rows(menu, Plain(top->text()), rows);
  // Keys outside the menus say what they do in their "What's This" text.
  for (const QShortcut* shortcut : shortcuts) {
    if (shortcut->whatsThis().isEmpty()) continue;
    rows += QStringLiteral("<tr><td>%1</td><td>&nbsp;&nbsp;%2</td></tr>")
                .arg(shortcut->whatsThis().toHtmlEscaped(), Key_Text(shortcut->keys()));
  }
  // So do a page's own actions, their page named in the same text.
  for (const QAction* action : actions) {
    if (action->whatsThis().isEmpty() || action->shortcuts().isEmpty()) continue;
    const QString where = action->whatsThis() + QStringLiteral(" > ") + Plain(action->text());
    rows += QStringLiteral("<tr><td>%1</td><td>&nbsp;&nbsp;%2</td></tr>")
                .arg(where.toHtmlEscaped(), Key_Text(action->shortcuts()));
  }
  return QStringLiteral("<table>") + rows + QStringLiteral("</table>");
}

// A state that is neither Idle nor Paused counts as running. Idle allows stepping, which starts a
// program, but not Stop or Pause; running allows Stop and Pause but no stepping; paused allows all
// of these and going back as well. Run stays enabled throughout, and only its text tells that F5
// would now continue.
void Window_Menus::Show_Run_State(Run_State state, bool video_shown) {
  const bool idle = state == Run_State::Idle;
  const bool paused = state == Run_State::Paused;
  Action_Stop->setEnabled(!idle);
  Action_Pause->setEnabled(!idle);
  Action_Pause->setText(paused ? QStringLiteral("C&ontinue") : QStringLiteral("&Pause"));
  Action_Run->setText(paused ? QStringLiteral("&Run (Continue)") : QStringLiteral("&Run"));
  Action_Step->setEnabled(idle || paused);
  Action_Step_100->setEnabled(idle || paused);
  Action_Step_Back->setEnabled(paused);
  Action_Step_Back_100->setEnabled(paused);
  Action_Reverse_Continue->setEnabled(paused);
  // Escape is taken only while a program is active and the video is shown; otherwise the disabled
  // shortcut leaves the key to the focused control. This depends on the page too, so a change of
  // page needs this call as much as a change of state.
  Shortcut_Stop_Escape->setEnabled(!idle && video_shown);
}

// Keeps the three actions that need a picture in step. Record Animation is not among them and
// stays as it is.
void Window_Menus::Enable_Picture(bool on) {
  Action_Screenshot->setEnabled(on);
  Action_Save_Picture->setEnabled(on);
  Action_Copy_Picture->setEnabled(on);
}

}  // namespace vorlek
