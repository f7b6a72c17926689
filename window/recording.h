// Run > Record Animation: the pictures of the current or next run recorded from the program's own
// clock (capture/recorder.h), so the file is the one kvelta run --gif or --webp writes for the
// same program. The recording ends with the run or at a second toggle; then the user chooses
// the file, GIF or WebP by its extension.
//
// While recording, the pictures are kept as a lossless WebP in memory (what the encoder keeps is
// compressed: the memory grows with the compressed size only, besides the recorder's bounded
// queue); a GIF is made from it when saved, picture for picture and delay for delay.
#pragma once

#include <QObject>
#include <QString>
#include <memory>
#include <string>

#include "window/prompts.h"

class QTimer;

namespace kvelta::capture {
class Recorder;
}

namespace vorlek {

class Run_Control;

class Recording : public QObject {
  Q_OBJECT

 public:
  Recording(Run_Control& runs, Prompts& prompts, QObject* parent = nullptr);
  ~Recording() override;  // a recording under way is dropped

  // Starts recording (the run going on, from its next paint, or the next run), or ends the
  // recording and asks where to save it.
  void Toggle();
  bool Active() const { return recorder_ != nullptr; }

 signals:
  void Status(const QString& text);  // for the status line
  void Active_Changed(bool on);

 private:
  void Start();
  void Stop_And_Save();
  void Show_Progress();
  // Writes the recording to `path` in the format its extension names; the message on failure.
  QString Save(const QString& path, uint64_t total_ms);
  void Detach();  // the worker no longer hands pictures over

  Run_Control& runs_;
  Prompts& prompts_;
  std::unique_ptr<kvelta::capture::Recorder> recorder_;
  std::string webp_;  // the encoder's thread writes it until the recorder has finished
  QTimer* progress_ = nullptr;
};

}  // namespace vorlek
