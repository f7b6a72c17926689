// The window's ways of sharing what a program paints: the picture to the clipboard and the
// recording of an animation.

#include <QClipboard>
#include <QGuiApplication>
#include <QPushButton>

#include "window/form_marvik.h"
#include "window/video_view.h"

void TForm_Marvik::Wire_Recording() {
  recording_ = std::make_unique<vorlek::Recording>(*runs_, prompts);
  connect(recording_.get(), &vorlek::Recording::Status, this,
          [this](const QString& text) { Status_Message(text); });
  connect(recording_.get(), &vorlek::Recording::Active_Changed, this,
          [this](bool on) { menus_.Action_Record_Animation->setChecked(on); });
}

void TForm_Marvik::Record_Animation_Click() {
  recording_->Toggle();
  menus_.Action_Record_Animation->setChecked(recording_->Active());
}

void TForm_Marvik::Copy_Picture() {
  if (!Button_Screenshot->isEnabled()) {
    Status_Message(QStringLiteral("There is no picture yet: run a program first."));
    return;
  }
  // Opaque pixels: the bitmap's fourth byte is no transparency.
  QGuiApplication::clipboard()->setImage(
      Image_Video->Picture().convertToFormat(QImage::Format_RGB32));
  Status_Message(QStringLiteral("Copied the picture."));
}
