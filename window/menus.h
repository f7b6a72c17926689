// The parts of the window's menu bar that change once it is built: the submenus filled as they
// open, and the actions whose state follows the machine's.
#pragma once

#include <QKeySequence>
#include <QList>
#include <initializer_list>

#include "window_model/run_status.h"

class QAction;
class QMenu;
class QMenuBar;
class QPlainTextEdit;
class QShortcut;

namespace vorlek {

// The keys given first, then the desktop's own for the command. A desktop without a name of its
// own may give none (Save As, Redo, Quit), so the first keys are always there.
QList<QKeySequence> Keys(std::initializer_list<QKeySequence> own,
                         QKeySequence::StandardKey standard = QKeySequence::UnknownKey);

// Help > Keyboard Shortcuts: every menu item that has keys, by its place in the menus, then the
// shortcuts outside the menus that say what they do (their "What's This" text), then the actions
// with keys outside the menus whose "What's This" names their page; rich text.
QString Shortcut_Table(const QMenuBar* bar, const QList<QShortcut*>& shortcuts,
                       const QList<QAction*>& actions);

struct Window_Menus {
  QMenuBar* Menu_Bar = nullptr;
  QMenu* Menu_Recent = nullptr;
  QMenu* Menu_Examples = nullptr;
  QAction* Action_Run = nullptr;          // F5: runs, or continues a paused program
  QAction* Action_Run_On_Save = nullptr;  // checked: a saved or reloaded program runs
  QAction* Action_Screenshot = nullptr;
  QAction* Action_Save_Picture = nullptr;
  QAction* Action_Record_Animation = nullptr;  // checked while recording
  QAction* Action_Copy_Picture = nullptr;
  QAction* Action_Stop = nullptr;
  QAction* Action_Pause = nullptr;
  QAction* Action_Step = nullptr;
  QAction* Action_Step_100 = nullptr;
  QAction* Action_Step_Back = nullptr;         // Ctrl+F10
  QAction* Action_Step_Back_100 = nullptr;     // Ctrl+Shift+F10
  QAction* Action_Reverse_Continue = nullptr;  // Ctrl+F6
  QAction* Action_Record_History = nullptr;    // checked: plain runs keep a history too
  QAction* Action_Run_To_Cursor = nullptr;
  QAction* Action_Toggle_Breakpoint = nullptr;
  QAction* Action_Go_To_Last_Stop = nullptr;
  QAction* Action_Colour_Code = nullptr;
  QAction* Action_Heat_Map = nullptr;         // checked: runs are profiled and the pages tinted
  QShortcut* Shortcut_Stop_Escape = nullptr;  // Esc stops the program while the Video page shows

  // Edit acts on the editor of the page shown; View holds the editors' display options.
  QMenu* Menu_Edit = nullptr;
  QMenu* Menu_View = nullptr;
  QAction* Action_Undo = nullptr;
  QAction* Action_Redo = nullptr;
  QAction* Action_Cut = nullptr;
  QAction* Action_Copy = nullptr;
  QAction* Action_Paste = nullptr;
  QAction* Action_Select_All = nullptr;
  QAction* Action_Find = nullptr;
  QAction* Action_Find_Next = nullptr;
  QAction* Action_Find_Previous = nullptr;
  QAction* Action_Replace = nullptr;
  QAction* Action_Go_To_Line = nullptr;
  QAction* Action_Line_Numbers = nullptr;
  QAction* Action_Fit_To_Window = nullptr;  // the window's layout (fit_layout.h)
  QAction* Action_Full_Screen_Picture = nullptr;
  QAction* Action_Monospace_Font = nullptr;

  // The Run menu as the machine stands; Esc stops a program only while the picture shows.
  void Show_Run_State(Run_State state, bool video_shown);
  // There is a picture to save once a Run has started a program.
  void Enable_Picture(bool on);
  // The Edit menu as the shown page's editor stands (none: a page without an editor). A read-only
  // editor can be searched and copied from, not changed.
  void Show_Editor_State(const QPlainTextEdit* editor);
};

}  // namespace vorlek
