// The picture of the video zone and the small controls of the window that Qt has no exact
// counterpart for: a picture that reports pointer movement, and a panel that can be clicked.
#pragma once

#include <QImage>
#include <QLabel>
#include <QWidget>
#include <functional>
#include <optional>

#include "window_model/fit_rules.h"

namespace vorlek {

// Shows one bitmap scaled to the control; shows nothing while the bitmap is null. Or, when it
// follows the window, in the middle of the control at the largest whole factor that fits, counted
// in the screen's own pixels, so that the picture stays crisp at any desktop scaling.
class Video_View : public QWidget {
 public:
  explicit Video_View(QWidget* parent);

  enum class Fit {
    To_Control,    // scaled to the control, whatever its size
    Whole_Factor,  // 1x, 2x, 3x ... in the middle of the control
  };
  void Set_Fit(Fit fit);
  Fit Fitting() const { return fit_; }
  // Where the picture is drawn at a whole factor, in device pixels from the first whole device
  // pixel of the control (Whole_Factor only).
  Picture_Place Place() const;

  // Drawn over the picture, scaled as it is (the heat map); a null image: nothing.
  void Set_Overlay(QImage overlay) {
    overlay_ = std::move(overlay);
    update();
  }
  const QImage& Overlay() const { return overlay_; }

  QImage& Picture() { return picture_; }
  const QImage& Picture() const { return picture_; }

  // Every pointer movement over the control (no button needed), in its pixel coordinates.
  std::function<void(int x, int y)> On_Mouse_Move;
  // A left click with Ctrl held on a pixel of the picture, in its coordinates.
  std::function<void(int x, int y)> On_Ctrl_Click;
  // After the bitmap has been drawn on the screen.
  std::function<void()> On_Painted;
  // The pixel the last context menu was asked for: the one under the pointer, or, from the menu
  // key, the last one the pointer was over. The menu holds the view's actions.
  std::optional<QPoint> Menu_Pixel() const { return menu_pixel_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  // The picture's pixel under a point of the control; `over` says whether it is on the picture.
  QPoint Pixel_At(QPointF p, bool& over) const;
  // The control's top left may lie between device pixels (at 125 % say); the picture is placed
  // from the next whole one. Returns that distance, in device pixels.
  static QPointF To_Whole_Pixel(QPointF device_origin);
  Picture_Place Place_In(QPointF start) const;
  QPointF Screen_Start() const;  // To_Whole_Pixel of the control's place in its window

  QImage picture_;
  QImage overlay_;
  Fit fit_ = Fit::To_Control;
  std::optional<QPoint> pointed_, menu_pixel_;
};

// A panel with a centred caption and a bevel; a click is a left press and release over it.
class Click_Panel : public QLabel {
 public:
  using QLabel::QLabel;
  std::function<void()> On_Click;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  bool pressed_ = false;
};

}  // namespace vorlek
