#include "window/video_view.h"

#include <QMouseEvent>
#include <QPainter>
#include <cmath>

namespace vorlek {

Video_View::Video_View(QWidget* parent) : QWidget(parent) {
  setMouseTracking(true);
}

void Video_View::paintEvent(QPaintEvent*) {
  if (picture_.isNull()) return;
  {
    QPainter painter(this);
    painter.drawImage(rect(), picture_);
  }
  if (On_Painted) On_Painted();
}

void Video_View::mouseMoveEvent(QMouseEvent* event) {
  // Positions may be fractional on scaled screens; floor keeps -0.5 at -1, off the picture.
  QPointF p = event->position();
  if (On_Mouse_Move)
    On_Mouse_Move(static_cast<int>(std::floor(p.x())), static_cast<int>(std::floor(p.y())));
  QWidget::mouseMoveEvent(event);
}

void Click_Panel::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) pressed_ = true;
  QLabel::mousePressEvent(event);
}

void Click_Panel::mouseReleaseEvent(QMouseEvent* event) {
  bool click =
      pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
  if (event->button() == Qt::LeftButton) pressed_ = false;
  QLabel::mouseReleaseEvent(event);
  if (click && On_Click) On_Click();
}

}  // namespace vorlek
