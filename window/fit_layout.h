// The window's controls at their fixed places, or following the window's size: the editors, the
// Debug page and the picture grow with it, the buttons below them move along, and the picture is
// drawn at whole factors. Also the picture alone on the whole screen, and the program editors'
// fixed-pitch font. The choices are kept in the settings.
#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <vector>

#include "window_model/fit_rules.h"

class QAction;
class QTabWidget;
class QWidget;

namespace vorlek {

class Code_Editor;
class Video_View;

class Fit_Layout : public QObject {
 public:
  // pages: the window's page control, whose size at the fixed layout the controls are laid out
  // for; the controls are found in it by name, at their fixed places.
  Fit_Layout(QTabWidget* pages, Video_View* picture);

  // The View menu's actions: made checkable, set from the settings, and their choices applied.
  void Attach(QAction* fit, QAction* full_screen, QAction* monospace);

  void Set_Fit(bool on);          // kept in the settings
  void Set_Full_Screen(bool on);  // the picture alone on the screen; F11 or Esc leaves
  void Set_Monospace(bool on);    // the Code and Code Id editors; kept in the settings
  bool Fit() const { return fit_; }
  bool Full_Screen() const { return full_screen_; }
  bool Monospace() const { return monospace_; }
  QWidget* Full_Screen_Window() const { return full_; }

  static constexpr int Fixed_Pages_Width = 739, Fixed_Pages_Height = 605;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Control {
    QPointer<QWidget> widget;
    QRect fixed;
    Anchors anchors;
  };
  void Apply();  // every control at its place for the page control's size and the choice
  void Sync_Actions();

  QTabWidget* pages_;
  Video_View* picture_;
  QWidget* picture_page_;
  QWidget* full_;  // the full-screen window, owned by the main window
  std::vector<Control> controls_;
  std::vector<Code_Editor*> editors_, program_editors_;
  QPointer<QAction> fit_action_, full_screen_action_, monospace_action_;
  bool fit_ = false, full_screen_ = false, monospace_ = false;
};

}  // namespace vorlek
