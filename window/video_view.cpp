#include "window/video_view.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

namespace vorlek {

namespace {

// Device positions computed through the scale carry rounding; a hair below a whole pixel is it.
constexpr double Hair = 1e-6;

}  // namespace

Video_View::Video_View(QWidget* parent) : QWidget(parent) {
  setMouseTracking(true);
}

void Video_View::Set_Fit(Fit fit) {
  if (fit == fit_) return;
  fit_ = fit;
  update();
}

QPointF Video_View::To_Whole_Pixel(QPointF device_origin) {
  auto up = [](double v) { return std::max(0.0, std::ceil(v - Hair) - v); };
  return {up(device_origin.x()), up(device_origin.y())};
}

Picture_Place Video_View::Place_In(QPointF start) const {
  const qreal ratio = devicePixelRatioF();
  return Place_Picture(static_cast<int>(std::floor(width() * ratio - start.x() + Hair)),
                       static_cast<int>(std::floor(height() * ratio - start.y() + Hair)), true);
}

QPointF Video_View::Screen_Start() const {
  return To_Whole_Pixel(mapTo(window(), QPointF(0, 0)) * devicePixelRatioF());
}

Picture_Place Video_View::Place() const {
  return Place_In(Screen_Start());
}

void Video_View::paintEvent(QPaintEvent*) {
  if (picture_.isNull()) return;
  {
    QPainter painter(this);
    if (fit_ == Fit::To_Control) {
      painter.drawImage(rect(), picture_);
      if (!overlay_.isNull()) painter.drawImage(rect(), overlay_);
    } else {
      // Drawn in device pixels from a whole one, nearest neighbour: each picture pixel is a
      // square of scale x scale screen pixels, whatever the desktop's scaling.
      const qreal ratio = devicePixelRatioF();
      const QPointF start = To_Whole_Pixel(painter.deviceTransform().map(QPointF(0, 0)));
      const Picture_Place place = Place_In(start);
      painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
      painter.scale(1 / ratio, 1 / ratio);
      const QRectF target(start.x() + place.x, start.y() + place.y, Picture_Width * place.scale,
                          Picture_Height * place.scale);
      if (place.scale == 1 && ratio == 1)
        painter.drawImage(target.topLeft(), picture_);
      else
        painter.drawImage(target, picture_);
      if (!overlay_.isNull()) painter.drawImage(target, overlay_);
    }
  }
  if (On_Painted) On_Painted();
}

QPoint Video_View::Pixel_At(QPointF p, bool& over) const {
  if (fit_ == Fit::To_Control) {
    // Positions may be fractional on scaled screens; floor keeps -0.5 at -1, off the picture.
    const int x = static_cast<int>(std::floor(p.x())), y = static_cast<int>(std::floor(p.y()));
    over = x >= 0 && y >= 0 && x < Picture_Width && y < Picture_Height;
    return {x, y};
  }
  const QPointF start = Screen_Start();
  const qreal ratio = devicePixelRatioF();
  const Picture_Point at =
      Picture_Pixel_At(p.x() * ratio - start.x(), p.y() * ratio - start.y(), Place_In(start));
  over = at.x >= 0 && at.y >= 0 && at.x < Picture_Width && at.y < Picture_Height;
  return {at.x, at.y};
}

void Video_View::mouseMoveEvent(QMouseEvent* event) {
  bool over = false;
  const QPoint at = Pixel_At(event->position(), over);
  // In the whole-factor fit the room around the picture is not the picture; a drag from it
  // reports, as off the control.
  if (fit_ == Fit::Whole_Factor && !over && event->buttons() == Qt::NoButton) {
    QWidget::mouseMoveEvent(event);
    return;
  }
  if (over) pointed_ = at;
  if (On_Mouse_Move) On_Mouse_Move(at.x(), at.y());
  QWidget::mouseMoveEvent(event);
}

void Video_View::contextMenuEvent(QContextMenuEvent* event) {
  bool over = false;
  const QPoint at = Pixel_At(event->pos(), over);
  if (event->reason() == QContextMenuEvent::Mouse)
    menu_pixel_ = over ? std::optional<QPoint>(at) : std::nullopt;
  else
    menu_pixel_ = pointed_;
  if (!menu_pixel_ || actions().isEmpty()) return;
  // Shown without waiting for it, so that nothing else waits while it is open.
  auto* menu = new QMenu(this);
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->addActions(actions());
  menu->popup(event->globalPos());
}

void Video_View::mousePressEvent(QMouseEvent* event) {
  bool over = false;
  const QPoint at = Pixel_At(event->position(), over);
  if (event->button() == Qt::LeftButton && (event->modifiers() & Qt::ControlModifier) && over &&
      On_Ctrl_Click) {
    On_Ctrl_Click(at.x(), at.y());
    return;
  }
  QWidget::mousePressEvent(event);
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
