// The parts of the window's menu bar that change once it is built: the submenus filled as they
// open, and the actions whose state follows the machine's.
#pragma once

#include "window_model/run_status.h"

class QAction;
class QMenu;
class QMenuBar;
class QShortcut;

namespace vorlek {

struct Window_Menus {
  QMenuBar* Menu_Bar = nullptr;
  QMenu* Menu_Recent = nullptr;
  QMenu* Menu_Examples = nullptr;
  QAction* Action_Run_On_Save = nullptr;  // checked: a saved or reloaded program runs
  QAction* Action_Screenshot = nullptr;
  QAction* Action_Save_Picture = nullptr;
  QAction* Action_Stop = nullptr;
  QAction* Action_Pause = nullptr;
  QAction* Action_Step = nullptr;
  QAction* Action_Step_100 = nullptr;
  QAction* Action_Run_To_Cursor = nullptr;
  QAction* Action_Toggle_Breakpoint = nullptr;
  QShortcut* Shortcut_Stop_Escape = nullptr;  // Esc stops the program while the Video page shows

  // The Run menu as the machine stands; Esc stops a program only while the picture shows.
  void Show_Run_State(Run_State state, bool video_shown);
  // There is a picture to save once a Run has started a program.
  void Enable_Picture(bool on);
};

}  // namespace vorlek
