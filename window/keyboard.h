// What makes every control of the window usable from the keyboard alone: Return presses a focused
// button as Space does, Tab leaves the editors and tables instead of typing a tab or moving within
// them, and the words a screen reader says of each control.
#pragma once

#include <initializer_list>

class QString;
class QWidget;

namespace vorlek {

// Applied to every control under `root` that exists now.
void Keyboard_Everywhere(QWidget* root);

// The name a screen reader says before the control's kind ("Run" + button), and what it does.
void Describe(QWidget* control, const QString& name, const QString& description);
struct Description {
  QWidget* control;
  const char* name;
  const char* description;
};
void Describe(std::initializer_list<Description> list);

}  // namespace vorlek
