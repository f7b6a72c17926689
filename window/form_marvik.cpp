#include "window/form_marvik.h"
#include "window/settings.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QSettings>
#include <QShortcut>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextCursor>
#include <optional>
#include <stdexcept>

#include "program_text/code_id.h"
#include "program_text/refusals.h"

TForm_Marvik::TForm_Marvik(QWidget* parent) : QWidget(parent) {
  prompts.Show_Message = [this](const QString& text) {
    QMessageBox box(QMessageBox::Critical, windowTitle(), text, QMessageBox::Ok, this);
    box.exec();
  };
  prompts.Ask = [this](const QString& text, const std::vector<Answer>& buttons,
                       Answer default_button) {
    QMessageBox box(QMessageBox::Question, QCoreApplication::applicationName(), text,
                    QMessageBox::NoButton, this);
    std::vector<std::pair<QAbstractButton*, Answer>> made;
    for (Answer a : buttons) {
      QAbstractButton* b = nullptr;
      switch (a) {
        case Answer::Save:
          b = box.addButton(QMessageBox::Save);
          break;
        case Answer::Discard:
          b = box.addButton(QMessageBox::Discard);
          break;
        case Answer::Cancel:
          b = box.addButton(QMessageBox::Cancel);
          break;
        case Answer::Restore:
          b = box.addButton(QStringLiteral("&Restore"), QMessageBox::AcceptRole);
          break;
        case Answer::Open:
          b = box.addButton(QMessageBox::Open);
          break;
        case Answer::Reload:
          b = box.addButton(QStringLiteral("&Reload"), QMessageBox::AcceptRole);
          break;
        case Answer::Keep_Mine:
          b = box.addButton(QStringLiteral("&Keep Mine"), QMessageBox::RejectRole);
          break;
      }
      made.emplace_back(b, a);
      if (a == default_button) box.setDefaultButton(qobject_cast<QPushButton*>(b));
    }
    box.exec();
    for (const auto& [b, a] : made)
      if (box.clickedButton() == b) return a;
    return made.empty() ? Answer::Cancel : made.back().second;
  };
  prompts.Show_Info = [this](const QString& title, const QString& text) {
    QMessageBox::about(this, title, text);
  };
  prompts.Choose_File = [this](File_Choice kind, const QString& suggestion) {
    const QString programs =
        QStringLiteral("Kvelta programs (*.kv);;Kvelta Code Id (*.kvid);;All files (*)");
    switch (kind) {
      case File_Choice::Open_Program:
        return QFileDialog::getOpenFileName(this, QStringLiteral("Open"), suggestion, programs);
      case File_Choice::Save_Program:
        return QFileDialog::getSaveFileName(this, QStringLiteral("Save As"), suggestion, programs);
      case File_Choice::Save_Picture:
        return QFileDialog::getSaveFileName(this, QStringLiteral("Save Picture As"), suggestion,
                                            QStringLiteral("PNG pictures (*.png)"));
      case File_Choice::Save_Animation:
        return QFileDialog::getSaveFileName(
            this, QStringLiteral("Save Animation As"), suggestion,
            QStringLiteral("GIF animations (*.gif);;Lossless WebP animations (*.webp)"));
    }
    return QString();
  };
  prompts.Ask_Number = [this](const QString& title, const QString& label, int value, int min,
                              int max) -> std::optional<int> {
    bool ok = false;
    const int number = QInputDialog::getInt(this, title, label, value, min, max, 1, &ok);
    if (!ok) return {};
    return number;
  };
  Build_Controls();
  Guarded([this] { FormCreate(); });
}

TForm_Marvik::~TForm_Marvik() {
  // The worker must be gone before the controls its routines touch.
  runs_->Shut_Down();
}

void TForm_Marvik::FormCreate() {
  QCoreApplication::setApplicationName(QStringLiteral("Vorlek"));
  QGuiApplication::setApplicationDisplayName(QStringLiteral("Vorlek"));
  setWindowTitle(QGuiApplication::applicationDisplayName());

  // The zone tables and the memory were set up with the machine.
  machine.Zona_Pointer = kvelta::Zona_User;

  table_ = &kvelta::Standard_Table();
  readme_->Write_Readme_Pages(*table_);

  // The Code page's help reads the text with the same table the runs use.
  code_help_ = new vorlek::Code_Help(Memo_Code, *code_marks_, *table_);
  connect(code_help_, &vorlek::Code_Help::Caret_Help, this, [this](const QString& text) {
    caret_help_ = text;
    Show_Help_Line();
  });
  Set_Colour_Code(vorlek::Settings().value(QStringLiteral("view/colour_code"), true).toBool());

  conversion_ = std::make_unique<vorlek::Conversion>(*table_, prompts);
  runs_->Start_Worker(*table_);
  Update_Run_Control();
}

// ---- The document ----

void TForm_Marvik::Start(const QStringList& files) {
  if (!files.isEmpty()) Guarded([&] { document_->Open_File(files.front()); });
  Guarded([&] { Offer_Recovery(); });
}

void TForm_Marvik::Offer_Recovery() {
  auto offer = recovery_->Offer_Restore(
      [this] { return document_->Maybe_Save(QStringLiteral("restoring the unsaved one")); });
  if (!offer) return;
  document_->Restore(offer->record);
  recovery_->Write_Recovery_And_Wait();  // this window's own copy, before the old one goes
  Focus_Document();
  vorlek::Recovery_Keeper::Restored(*offer);
}

void TForm_Marvik::Focus_Document() {
  PageControl1->setCurrentWidget(document_->Is_Code_Id() ? TabSheet_CodeId : TabSheet_Code);
  document_->Editor()->setFocus(Qt::OtherFocusReason);
}

// ---- Run ----

void TForm_Marvik::Show_Warning(QLabel* text, QLabel* label, std::string_view message) {
  text->show();
  const QString said = QString::fromLatin1(message.data(), static_cast<qsizetype>(message.size()));
  label->setText(said);
  label->show();
  // Also on the status line, which shows on every page: the warning's own may be out of sight.
  const bool code_page = text == Text_Code_Warning;
  Status_Message(QStringLiteral("%1 page: %2")
                     .arg(code_page ? QStringLiteral("Code") : QStringLiteral("Code Id"), said));
}

void TForm_Marvik::Hide_Warning(QLabel* text, QLabel* label) {
  label->hide();
  text->hide();
}

void TForm_Marvik::Run_Starting(bool to_video) {
  Hide_Warning(Text_Code_Warning, Label_Code_Warning);
  Button_Screenshot->setEnabled(true);
  menus_.Enable_Picture(true);
  recovery_->Write_Recovery();  // a program about to run is kept first
  // The debugger's starts stay on the page shown, where the paused character is marked.
  if (to_video) {
    PageControl1->setCurrentWidget(TabSheet_Video);
    PageControl1->repaint();  // the Video page is drawn before the reset
  }
}

void TForm_Marvik::Run_Or_Continue() {
  if (runs_->State() == vorlek::Run_State::Paused) {
    Pause_Click();
    return;
  }
  // The Code Id page has no Run of its own: its key runs the Code page's program, and says so,
  // since that page is out of sight.
  if (PageControl1->currentWidget() == TabSheet_CodeId)
    Status_Message(QStringLiteral("Running the program of the Code page."));
  Button_RunClick();
}

void TForm_Marvik::Update_Run_Control() {
  menus_.Show_Run_State(runs_->State(), PageControl1->currentWidget() == TabSheet_Video);
  Label_Status->setText(QString::fromStdString(vorlek::Status_Text(runs_->Facts())));
}

void TForm_Marvik::Set_Colour_Code(bool on) {
  code_help_->Set_Colouring(on);
  menus_.Action_Colour_Code->setChecked(on);
  vorlek::Settings().setValue(QStringLiteral("view/colour_code"), on);
}

void TForm_Marvik::Show_Help_Line() {
  const auto& stop = runs_->Last_Stop();
  if (PageControl1->currentWidget() == TabSheet_Code && !caret_help_.isEmpty()) {
    Label_Help->setText(caret_help_.toHtmlEscaped());
    Label_Help->setToolTip(caret_help_);
  } else if (stop) {
    const QString text = QString::fromStdString(vorlek::Stop_Text(*stop));
    Label_Help->setText(QStringLiteral("<a href=\"stop\">%1</a>").arg(text.toHtmlEscaped()));
    Label_Help->setToolTip(QStringLiteral("Go to where the run stopped (Ctrl+Shift+G)"));
  } else {
    Label_Help->clear();
    Label_Help->setToolTip({});
  }
}

void TForm_Marvik::Show_Last_Stop() {
  const auto& stop = runs_->Last_Stop();
  menus_.Action_Go_To_Last_Stop->setEnabled(stop.has_value());
  std::optional<int> at;
  if (stop) at = runs_->Last_Stop_Position();
  QColor colour;
  if (stop) {
    switch (stop->kind) {
      case vorlek::Stop_Kind::Cycle_Without_End:
      case vorlek::Stop_Kind::Out_Of_Memory:
        colour = QColor(220, 0, 0);
        break;
      case vorlek::Stop_Kind::Breakpoint:
        colour = vorlek::Code_Marks::Breakpoint_Background;
        break;
      case vorlek::Stop_Kind::By_User:
        colour = QColor(230, 150, 0);
        break;
    }
  }
  Memo_Code->Set_Margin_Mark(at, colour,
                             stop ? QString::fromStdString(vorlek::Stop_Text(*stop)) : QString());
  Show_Help_Line();
}

void TForm_Marvik::Go_To_Last_Stop() {
  const std::optional<int> at = runs_->Last_Stop_Position();
  if (!at) {
    if (runs_->Last_Stop())
      Status_Message(QStringLiteral("The text has changed since that run; run it again."));
    return;
  }
  PageControl1->setCurrentWidget(TabSheet_Code);
  QTextCursor caret = Memo_Code->textCursor();
  caret.setPosition(*at);
  Memo_Code->setTextCursor(caret);
  Memo_Code->centerCursor();
  Memo_Code->setFocus();
}

void TForm_Marvik::Status_Message(const QString& text) {
  Status_Bar->showMessage(text, 8000);
}

void TForm_Marvik::closeEvent(QCloseEvent* event) {
  // Cancel keeps the window, and the run, going.
  if (!runs_->Shut() && !document_->Maybe_Save(QStringLiteral("closing"))) {
    event->ignore();
    return;
  }
  runs_->Shut_Down();
  recovery_->Remove_Recovery();
  event->accept();
}

// ---- Conversions ----

void TForm_Marvik::Button_toCodeIdClick() {
  Convert(Memo_Code, Text_Code_Warning, Label_Code_Warning, kvelta::Empty_Code_Text,
          TabSheet_CodeId, id_lines_, kvelta::Code_To_Code_Id);
}

void TForm_Marvik::Button_toCodeClick() {
  Convert(Memo_CodeId, Text_CodeId_Warning, Label_CodeId_Warning, kvelta::Empty_Code_Id_Text,
          TabSheet_Code, code_lines_, kvelta::Code_Id_To_Code);
}

void TForm_Marvik::Convert(QPlainTextEdit* source, QLabel* warning_text, QLabel* warning_label,
                           std::string_view empty_message, QWidget* target_page,
                           vorlek::Line_View& target, Converter convert) {
  // An empty text is no lines, or one empty line.
  if (source->document()->isEmpty()) {
    Show_Warning(warning_text, warning_label, empty_message);
    return;
  }
  Hide_Warning(warning_text, warning_label);
  PageControl1->setCurrentWidget(target_page);
  QCoreApplication::processEvents();  // the target page is drawn before the work
  // The page's text is replaced whole by the conversion, which keeps it until then for a Cancel.
  static_cast<void>(target);
  // The converted text is a change of that page, unsaved like a typed one.
  conversion_->Start(source, target_page == TabSheet_Code ? Memo_Code : Memo_CodeId, convert);
}

// ---- Video ----

void TForm_Marvik::Image_VideoMouseMove(int X, int Y) {
  machine.MouseX.store(X, std::memory_order_relaxed);
  machine.MouseY.store(Y, std::memory_order_relaxed);
}

void TForm_Marvik::CheckBox_ShowMouseChange() {
  Image_Video->setCursor(CheckBox_ShowMouse->isChecked() ? Qt::ArrowCursor : Qt::BlankCursor);
}

namespace {

// Written beside the target and renamed over it, so a failed save leaves no broken file. Returns
// the system's reason of a failure, or nothing.
std::optional<QString> Save_Png(const QImage& picture, const QString& path) {
  QSaveFile file(path);
  if (file.open(QIODevice::WriteOnly) && picture.save(&file, "PNG") && file.commit()) return {};
  return file.errorString().isEmpty() ? QStringLiteral("the picture could not be written")
                                      : file.errorString();
}

}  // namespace

void TForm_Marvik::Button_ScreenshotClick() {
  // The menu's key reaches here too, but only once there is a picture, as for the button.
  if (!Button_Screenshot->isEnabled()) return;
  const QString name = QStringLiteral("screenshot.png");
  const bool existed = QFileInfo::exists(name);
  if (Save_Png(Image_Video->Picture(), name))
    throw std::runtime_error("Unable to create file \"" + name.toStdString() + "\"");
  // The file is replaced at every press; the status line says where it went, and when an earlier
  // one was written over.
  Status_Message(existed ? QStringLiteral("Saved %1 (replacing the earlier one) in %2")
                               .arg(name, QDir::currentPath())
                         : QStringLiteral("Saved %1 in %2").arg(name, QDir::currentPath()));
}

void TForm_Marvik::Save_Picture_As() {
  if (!Button_Screenshot->isEnabled()) return;
  QString path = prompts.Choose_File(
      File_Choice::Save_Picture, QDir::current().absoluteFilePath(QStringLiteral("picture.png")));
  if (path.isEmpty()) return;
  if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".png");
  if (const auto error = Save_Png(Image_Video->Picture(), path))
    prompts.Show_Message(
        QStringLiteral("Unable to save the picture as \"%1\": %2").arg(path, *error));
}
