// The picture of the video zone and the small controls of the window that Qt has no exact
// counterpart for: a picture that reports pointer movement, and a panel that can be clicked.
#pragma once

#include <QImage>
#include <QLabel>
#include <QWidget>
#include <functional>

namespace vorlek {

// Shows one bitmap scaled to the control; shows nothing while the bitmap is null.
class Video_View : public QWidget {
 public:
  explicit Video_View(QWidget* parent);

  QImage& Picture() { return picture_; }
  const QImage& Picture() const { return picture_; }

  // Every pointer movement over the control (no button needed), in its pixel coordinates.
  std::function<void(int x, int y)> On_Mouse_Move;
  // After the bitmap has been drawn on the screen.
  std::function<void()> On_Painted;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  QImage picture_;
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
