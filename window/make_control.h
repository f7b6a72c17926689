// Controls at fixed places on a page, each named after its member so tests find it by name.
#pragma once

#include <QFont>
#include <QLabel>
#include <QPushButton>
#include <QRect>
#include <QString>
#include <QTabWidget>
#include <QWidget>
#include <utility>

namespace vorlek {

// The window's character height, in pixels.
constexpr int Font_Height = 19;

// A size in pixels, not points, keeps the text in step with the fixed pixel geometry.
inline QFont Pixel_Font(const char* family, int pixels) {
  QFont font(QString::fromLatin1(family));
  font.setPixelSize(pixels);
  return font;
}

// The page goes last because Qt's constructors take the parent after their other arguments. As the
// parent it also owns the control, so callers must not delete it.
template <class W, class... Args>
W* Make(QWidget* page, const char* name, QRect geometry, Args&&... args) {
  W* w = new W(std::forward<Args>(args)..., page);
  w->setObjectName(QString::fromLatin1(name));
  w->setGeometry(geometry);
  return w;
}

inline QPushButton* Make_Button(QWidget* page, const char* name, QRect geometry,
                                const char* caption, const QFont& font) {
  // Captions are read as Latin-1; UTF-8 text beyond ASCII would come out garbled.
  auto* button = Make<QPushButton>(page, name, geometry, QString::fromLatin1(caption));
  button->setFont(font);
  return button;
}

inline QLabel* Make_Label(QWidget* page, const char* name, QRect geometry, const char* caption,
                          bool visible = true) {
  auto* label = Make<QLabel>(page, name, geometry, QString::fromLatin1(caption));
  label->setVisible(visible);
  return label;
}

// The page starts without a parent; addTab gives it to the tab widget, which lays it out.
inline QWidget* Make_Page(QTabWidget* pages, const char* name, const char* caption) {
  auto* page = new QWidget;
  page->setObjectName(QString::fromLatin1(name));
  pages->addTab(page, QString::fromLatin1(caption));
  return page;
}

}  // namespace vorlek
