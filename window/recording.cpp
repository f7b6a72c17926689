/*
 * Sets a recorder as the engine's picture sink, collects the encoder's WebP bytes in webp_ and
 * writes them to a file the user chooses. A recording is under way exactly while recorder_ is set;
 * a second toggle and the end of the run both go through Stop_And_Save. The order there matters:
 * the sink is detached, the recorder finishes, and only then is webp_ read, as the encoder appends
 * to it until that point.
 */
#include "window/recording.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QTimer>

#include "capture/recorder.h"
#include "machine/engine.h"
#include "window/guarded.h"
#include "window/run_control.h"

namespace vorlek {

using kvelta::capture::Animation_Format;

Recording::Recording(Run_Control& runs, Prompts& prompts, QObject* parent)
    : QObject(parent), runs_(runs), prompts_(prompts) {
  progress_ = new QTimer(this);
  progress_->setInterval(250);
  connect(progress_, &QTimer::timeout, this, [this] { Show_Progress(); });
  // The recording ends with the run it recorded: one that has seen a paint (a notice of a run
  // that ended before the recording began brings none). Queued, so that the file dialog opens
  // once the others have heard of the end.
  connect(
      &runs_, &Run_Control::Ended, this,
      [this] {
        Guarded(prompts_, [this] {
          // The call is queued, so a toggle may have ended the recording by now; with no pictures
          // yet, it stays on for the next run.
          if (recorder_ && recorder_->Pictures() > 0) Stop_And_Save();
        });
      },
      Qt::QueuedConnection);
}

Recording::~Recording() {
  // Comes before the recorder goes, so that the engine is not left with a pointer to a destroyed
  // sink.
  Detach();
  recorder_.reset();  // finishes into webp_, which must still be there
}

void Recording::Detach() {
  if (kvelta::Engine* engine = runs_.Engine()) engine->Set_Picture_Sink(nullptr);
}

void Recording::Toggle() {
  if (recorder_)
    Stop_And_Save();
  else
    Start();
}

void Recording::Start() {
  kvelta::Engine* engine = runs_.Engine();
  // Without an engine recorder_ stays null, and Active() goes on saying false.
  if (!engine) return;
  webp_.clear();
  recorder_ = std::make_unique<kvelta::capture::Recorder>(
      kvelta::capture::Make_Webp_Encoder([this](const void* data, size_t size) {
        webp_.append(static_cast<const char*>(data), size);
        return true;
      }));
  engine->Set_Picture_Sink(recorder_.get());
  progress_->start();
  Show_Progress();
  emit Active_Changed(true);
}

void Recording::Show_Progress() {
  if (!recorder_) return;
  emit Status(QStringLiteral("Recording: %1 pictures, %2 s")
                  .arg(recorder_->Pictures())
                  .arg(static_cast<double>(recorder_->Recorded_Ms()) / 1000.0, 0, 'f', 1));
}

void Recording::Stop_And_Save() {
  Detach();
  progress_->stop();
  // Taken out of the member first: Active() is already false when the signal goes out, and a run's
  // end handled while the file dialog is open finds nothing to stop again.
  std::unique_ptr<kvelta::capture::Recorder> recorder = std::move(recorder_);
  emit Active_Changed(false);
  QString failure;
  {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    failure = QString::fromStdString(recorder->Finish());
    QApplication::restoreOverrideCursor();
  }
  // Both are read before the recorder is released; Save needs the total time to make a GIF.
  const uint64_t pictures = recorder->Pictures();
  const uint64_t total_ms = recorder->Recorded_Ms();
  recorder.reset();
  if (!failure.isEmpty()) {
    webp_.clear();
    prompts_.Show_Message(QStringLiteral("The animation could not be recorded: %1").arg(failure));
    return;
  }
  if (pictures == 0) {
    emit Status(QStringLiteral("Recording ended: no picture was painted."));
    return;
  }
  QString suggestion = QDir::current().absoluteFilePath(QStringLiteral("animation.gif"));
  // Asks again after an unknown extension or a failed write, offering the last path, until the
  // file is saved or the user cancels.
  for (;;) {
    QString path = prompts_.Choose_File(Prompts::File_Choice::Save_Animation, suggestion);
    if (path.isEmpty()) {
      emit Status(QStringLiteral("The recording was not saved."));
      break;
    }
    if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".gif");
    Animation_Format format;
    if (!kvelta::capture::Format_Of_Name(path.toStdString(), format)) {
      prompts_.Show_Message(
          QStringLiteral("An animation is saved as a .gif or a .webp file, not as \"%1\".")
              .arg(path));
      suggestion = path;
      continue;
    }
    const QString error = Save(path, total_ms);
    if (!error.isEmpty()) {
      prompts_.Show_Message(
          QStringLiteral("Unable to save the animation as \"%1\": %2").arg(path, error));
      suggestion = path;
      continue;  // the recording is not lost: another place may do
    }
    emit Status(QStringLiteral("Saved the animation (%1 pictures, %2 s) as %3")
                    .arg(pictures)
                    .arg(static_cast<double>(total_ms) / 1000.0, 0, 'f', 1)
                    .arg(path));
    break;
  }
  // clear() alone may keep the whole buffer allocated, so its memory is asked back as well.
  webp_.clear();
  webp_.shrink_to_fit();
}

// An empty result means success. Stop_And_Save has already checked the extension, so the format is
// found here again without a test.
QString Recording::Save(const QString& path, uint64_t total_ms) {
  Animation_Format format = Animation_Format::Gif;
  kvelta::capture::Format_Of_Name(path.toStdString(), format);
  // A return before the commit leaves a file already at `path` as it was.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return file.errorString();
  if (format == Animation_Format::Webp) {
    if (file.write(webp_.data(), static_cast<qint64>(webp_.size())) !=
        static_cast<qint64>(webp_.size()))
      return file.errorString();
  } else {
    auto gif = kvelta::capture::Make_Gif_Encoder([&file](const void* data, size_t size) {
      return file.write(static_cast<const char*>(data), static_cast<qint64>(size)) ==
             static_cast<qint64>(size);
    });
    std::string error;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool ok = kvelta::capture::Transcode_Webp(webp_, total_ms, *gif, error);
    QApplication::restoreOverrideCursor();
    // A failed write also makes the transcoding fail, so the file's own error is preferred as the
    // cause.
    if (!ok)
      return file.error() != QFileDevice::NoError ? file.errorString()
                                                  : QString::fromStdString(error);
  }
  if (!file.commit()) return file.errorString();
  return QString();
}

}  // namespace vorlek
