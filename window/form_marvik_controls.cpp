// The pages and their controls at their places, and the connections of the controls to their
// handlers.
#include <QApplication>
#include <QCheckBox>
#include <QFont>
#include <QGuiApplication>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTextDocument>
#include <QVBoxLayout>
#include <algorithm>

#include "program_text/refusals.h"
#include "window/form_marvik.h"
#include "window/keyboard.h"
#include "window/make_control.h"

namespace {

using vorlek::Font_Height;
using vorlek::Make;
using vorlek::Make_Button;
using vorlek::Make_Label;
using vorlek::Make_Page;
using vorlek::Pixel_Font;

vorlek::Code_Editor* Make_Memo(QWidget* page, const char* name, QRect geometry, bool read_only) {
  auto* memo = Make<vorlek::Code_Editor>(page, name, geometry);
  QPalette pal = memo->palette();
  for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    pal.setColor(group, QPalette::Base, Qt::black);
    pal.setColor(group, QPalette::Text, Qt::white);
  }
  memo->setPalette(pal);
  memo->setFont(Pixel_Font("MS Sans Serif", Font_Height));
  memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  memo->setReadOnly(read_only);
  // The documentation pages wrap; program texts keep one line per line.
  memo->setLineWrapMode(read_only ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
  return memo;
}

// The eight tabs fit the window's 739 pixels, in its font, only with a little less room beside
// each caption than the style gives (24 pixels in Fusion); the captions themselves stay as they
// are.
class Tab_Style : public QProxyStyle {
 public:
  int pixelMetric(PixelMetric metric, const QStyleOption* option,
                  const QWidget* widget) const override {
    if (metric == PM_TabBarTabHSpace) return 16;
    return QProxyStyle::pixelMetric(metric, option, widget);
  }
};

}  // namespace

void TForm_Marvik::On_Click(QAbstractButton* button, void (TForm_Marvik::*handler)()) {
  connect(button, &QAbstractButton::clicked, this,
          [this, handler] { Guarded([this, handler] { (this->*handler)(); }); });
}

void TForm_Marvik::Build_Controls() {
  // The named fonts are Windows fonts; Liberation Sans has Arial's metrics and Cyrillic.
  QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"));
  QFont::insertSubstitution(QStringLiteral("Arial"), QStringLiteral("Liberation Sans"));

  setObjectName(QStringLiteral("Form_Marvik"));
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  setFont(Pixel_Font("Arial", Font_Height));

  // The menu bar sits above the page control and the status line below it, in the desktop's own
  // font; the window grows by their heights so that the pages keep their client area of 739 x 605.
  Build_Menus();
  menus_.Menu_Bar->setFont(QApplication::font());
  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName(QStringLiteral("PageControl1"));
  auto* tab_style = new Tab_Style;  // over the application's style, whichever it is
  tab_style->setParent(PageControl1->tabBar());
  PageControl1->tabBar()->setStyle(tab_style);
  Status_Bar = new QStatusBar(this);
  Status_Bar->setObjectName(QStringLiteral("Status_Bar"));
  Status_Bar->setFont(QApplication::font());
  Status_Bar->setSizeGripEnabled(false);
  Label_Status = new QLabel(Status_Bar);
  Label_Status->setObjectName(QStringLiteral("Label_Status"));
  Label_Status->setContentsMargins(0, 0, 6, 0);
  Status_Bar->addPermanentWidget(Label_Status);
  // Long help is cut at the window's edge rather than widening the window; the tooltip has it all.
  Label_Help = new QLabel(Status_Bar);
  Label_Help->setObjectName(QStringLiteral("Label_Help"));
  Label_Help->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  Label_Help->setTextFormat(Qt::RichText);
  connect(Label_Help, &QLabel::linkActivated, this,
          [this] { Guarded([this] { Go_To_Last_Stop(); }); });
  Status_Bar->addWidget(Label_Help, 1);
  // A message (who wrote a pixel, why a run paused) is read in full: while it shows, the run's
  // status on the right gives up the room it needs, and takes it back when the message goes.
  connect(Status_Bar, &QStatusBar::messageChanged, this, [this](const QString& message) {
    const int room = Status_Bar->width() - Status_Bar->fontMetrics().horizontalAdvance(message) -
                     3 * Status_Bar->fontMetrics().averageCharWidth();
    Label_Status->setMaximumWidth(message.isEmpty() ? QWIDGETSIZE_MAX : std::max(0, room));
  });
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->setMenuBar(menus_.Menu_Bar);
  layout->addWidget(PageControl1);
  layout->addWidget(Status_Bar);
  resize(739, 605 + menus_.Menu_Bar->sizeHint().height() + Status_Bar->sizeHint().height());
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect desk = screen->availableGeometry();
    move(desk.center() - QPoint(width() / 2, height() / 2));
  }

  TabSheet_Video = Make_Page(PageControl1, "TabSheet_Video", "Video");
  TabSheet_Code = Make_Page(PageControl1, "TabSheet_Code", "Code");
  TabSheet_Readme = Make_Page(PageControl1, "TabSheet_Readme", "Readme");
  TabSheet_CodeId = Make_Page(PageControl1, "TabSheet_CodeId", "Code Id");
  TabSheet_Readme2 = Make_Page(PageControl1, "TabSheet_Readme2", "Readme 2");
  TabSheet_Readme3 = Make_Page(PageControl1, "TabSheet_Readme3", "Readme 3");
  // Built inside the page control, so that it takes the window's font and palette.
  TabSheet_ExploreRAM = new vorlek::Explorer_Page(machine, prompts, PageControl1);
  TabSheet_ExploreRAM->setObjectName(QStringLiteral("TabSheet_ExploreRAM"));
  PageControl1->addTab(TabSheet_ExploreRAM, QStringLiteral("Explore RAM"));

  const QFont sans = Pixel_Font("MS Sans Serif", Font_Height);

  // Video.
  Image_Video = Make<vorlek::Video_View>(TabSheet_Video, "Image_Video", {0, 0, 640, 480});
  Image_Video->setCursor(Qt::BlankCursor);
  Image_Video->On_Mouse_Move = [this](int x, int y) { Image_VideoMouseMove(x, y); };
  Image_Video->On_Ctrl_Click = [this](int x, int y) {
    Guarded([&] {
      runs_->Who_Wrote(kvelta::Fixed_Layout.Start[kvelta::Zona_Video] +
                           static_cast<uint32_t>(y) * kvelta::VideoW + static_cast<uint32_t>(x),
                       QStringLiteral("pixel (%1, %2)").arg(x).arg(y));
    });
  };
  Image_Video->On_Painted = [this] { runs_->Picture_Drawn(); };
  // The pixel's history, from its context menu.
  auto pixel_action = [this](const char* name, const char* text, auto act) {
    auto* a = new QAction(QString::fromUtf8(text), Image_Video);
    a->setObjectName(QString::fromUtf8(name));
    Image_Video->addAction(a);
    connect(a, &QAction::triggered, this, [this, act] {
      Guarded([&] {
        const std::optional<QPoint> p = Image_Video->Menu_Pixel();
        if (!p) return;
        act(kvelta::Fixed_Layout.Start[kvelta::Zona_Video] +
                static_cast<uint32_t>(p->y()) * kvelta::VideoW + static_cast<uint32_t>(p->x()),
            QStringLiteral("pixel (%1, %2)").arg(p->x()).arg(p->y()));
      });
    });
  };
  pixel_action("Action_Pixel_Who_Wrote", "Who Wrote This Pixel",
               [this](uint32_t cell, const QString& what) { runs_->Who_Wrote(cell, what); });
  pixel_action("Action_Pixel_Break_On_Change", "Break on Change",
               [this](uint32_t cell, const QString& what) { runs_->Break_On_Change(cell, what); });
  CheckBox_ShowMouse = Make<QCheckBox>(TabSheet_Video, "CheckBox_ShowMouse", {272, 504, 193, 26},
                                       QStringLiteral("Show mouse pointer"));
  connect(CheckBox_ShowMouse, &QCheckBox::toggled, this,
          [this] { Guarded([this] { CheckBox_ShowMouseChange(); }); });
  Button_Screenshot =
      Make_Button(TabSheet_Video, "Button_Screenshot", {500, 480, 140, 70}, "Screenshot", sans);
  Button_Screenshot->setEnabled(false);
  On_Click(Button_Screenshot, &TForm_Marvik::Button_ScreenshotClick);

  // Code.
  Memo_Code = Make_Memo(TabSheet_Code, "Memo_Code", {10, 10, 688, 450}, false);
  Button_Run = Make_Button(TabSheet_Code, "Button_Run", {10, 460, 200, 90}, "Run", sans);
  On_Click(Button_Run, &TForm_Marvik::Button_RunClick);
  Text_Code_Warning =
      Make_Label(TabSheet_Code, "Text_Code_Warning", {224, 472, 264, 22}, "Warning:", false);
  Label_Code_Warning =
      Make_Label(TabSheet_Code, "Label_Code_Warning", {224, 494, 264, 22}, "", false);
  Button_toCodeId =
      Make_Button(TabSheet_Code, "Button_toCodeId", {498, 460, 200, 90}, "to Code Id", sans);
  On_Click(Button_toCodeId, &TForm_Marvik::Button_toCodeIdClick);

  // Code Id, and the Readme pages.
  Memo_CodeId = Make_Memo(TabSheet_CodeId, "Memo_CodeId", {10, 10, 688, 450}, false);
  Button_toCode =
      Make_Button(TabSheet_CodeId, "Button_toCode", {280, 460, 200, 90}, "to Code", sans);
  On_Click(Button_toCode, &TForm_Marvik::Button_toCodeClick);
  Text_CodeId_Warning =
      Make_Label(TabSheet_CodeId, "Text_CodeId_Warning", {10, 472, 264, 22}, "Warning:", false);
  Label_CodeId_Warning =
      Make_Label(TabSheet_CodeId, "Label_CodeId_Warning", {10, 494, 264, 22}, "", false);
  readme_ = std::make_unique<vorlek::Readme_Views>(
      Make_Memo(TabSheet_Readme, "Memo_Readme", {10, 10, 688, 542}, true),
      Make_Memo(TabSheet_Readme2, "Memo_Readme2", {10, 10, 688, 542}, true),
      Make_Memo(TabSheet_Readme3, "Memo_Readme3", {10, 10, 688, 542}, true));

  // The two program pages are the document, kept in a recovery file while unsaved; a file dropped
  // on the window or on them opens.
  document_ = std::make_unique<vorlek::Program_Document>(Memo_Code, Memo_CodeId, prompts);
  recovery_ = std::make_unique<vorlek::Recovery_Keeper>(*document_, prompts);
  for (QWidget* target :
       {static_cast<QWidget*>(this), Memo_Code->viewport(), Memo_CodeId->viewport()})
    document_->Accept_Drops(target);
  connect(document_.get(), &vorlek::Program_Document::Title_Changed, this,
          [this](const QString& title, bool modified) {
            setWindowTitle(title);
            setWindowModified(modified);
          });
  connect(document_.get(), &vorlek::Program_Document::Status_Message, this,
          &TForm_Marvik::Status_Message);
  // Run on Save runs the Code page's program; a Code Id document is not run.
  connect(document_.get(), &vorlek::Program_Document::Saved_Or_Reloaded, this, [this] {
    if (menus_.Action_Run_On_Save->isChecked() && !document_->Is_Code_Id())
      Guarded([this] { Button_RunClick(); });
  });

  code_lines_ = vorlek::Line_View(Memo_Code);
  id_lines_ = vorlek::Line_View(Memo_CodeId);

  // Breakpoints and the paused character on the Code page.
  code_marks_ = new vorlek::Code_Marks(Memo_Code);
  // A new document: the old text's breakpoints go, and the user types on its page.
  connect(document_.get(), &vorlek::Program_Document::Loaded, this, [this] {
    code_marks_->Clear();
    Memo_Code->Set_Margin_Mark({}, {}, {});  // the last stop was in the text that went
    Focus_Document();
  });
  runs_ = std::make_unique<vorlek::Run_Control>(machine, Memo_Code, *code_marks_,
                                                Image_Video->Picture(), prompts);
  runs_->Set_Record_History(menus_.Action_Record_History->isChecked());  // as it was left
  Wire_Run_Control();
  Wire_Recording();

  TabSheet_Debug = new vorlek::Debug_Page(machine, *runs_, prompts, PageControl1);
  TabSheet_Debug->setObjectName(QStringLiteral("TabSheet_Debug"));
  PageControl1->addTab(TabSheet_Debug, QStringLiteral("Debug"));
  PageControl1->setCurrentWidget(TabSheet_Code);
  // Esc stops a program only while the Video page shows.
  connect(PageControl1, &QTabWidget::currentChanged, this, [this] {
    Guarded([this] {
      Update_Run_Control();
      Show_Help_Line();
    });
  });
  connect(runs_.get(), &vorlek::Run_Control::Last_Stop_Changed, this,
          [this] { Guarded([this] { Show_Last_Stop(); }); });
  connect(Memo_Code, &vorlek::Code_Editor::Margin_Mark_Clicked, this,
          [this] { Guarded([this] { Go_To_Last_Stop(); }); });
  Wire_Edit_Tools();
  fit_ = new vorlek::Fit_Layout(PageControl1, Image_Video);
  fit_->Attach(menus_.Action_Fit_To_Window, menus_.Action_Full_Screen_Picture,
               menus_.Action_Monospace_Font);
  Describe_Controls();
  vorlek::Keyboard_Everywhere(this);
}

void TForm_Marvik::Describe_Controls() {
  using vorlek::Describe;
  Describe({
      {PageControl1, "Pages", "Ctrl+Tab and Ctrl+Page Down: the next page"},
      {Image_Video, "Picture",
       "The video zone, 640 by 480 pixels; the mouse over it is MouseX and MouseY"},
      {CheckBox_ShowMouse, "Show mouse pointer", "Shows the mouse pointer over the picture"},
      {Button_Screenshot, "Screenshot",
       "Saves the picture as screenshot.png in the working folder (F12)"},
      {Memo_Code, "Code editor", "The program; Tab leaves the editor, F5 runs the program"},
      {Button_Run, "Run", "Runs the program of the Code page (F5)"},
      {Button_toCodeId, "to Code Id",
       "Converts the program to its identifier form on the Code Id page"},
      {Label_Code_Warning, "Code page warning", "Why the last action was refused"},
      {Memo_CodeId, "Code Id editor", "The program in its identifier form; Tab leaves the editor"},
      {Button_toCode, "to Code",
       "Converts the identifier form back to the program on the Code page"},
      {Label_CodeId_Warning, "Code Id page warning", "Why the last action was refused"},
  });
  const std::pair<QWidget*, const char*> readmes[] = {
      {TabSheet_Readme, "Readme"}, {TabSheet_Readme2, "Readme 2"}, {TabSheet_Readme3, "Readme 3"}};
  for (const auto& [page, name] : readmes)
    if (auto* memo = page->findChild<QPlainTextEdit*>())
      Describe(memo, QString::fromLatin1(name),
               QStringLiteral("Documentation in Russian, read-only"));
  Describe({
      {Label_Status, "Machine state", "What the machine does"},
      {Label_Help, "Help line", "The character at the caret, or where the last run stopped"},
  });
}

void TForm_Marvik::Wire_Run_Control() {
  vorlek::Run_Control* runs = runs_.get();
  connect(runs, &vorlek::Run_Control::Empty_Code, this,
          [this] { Show_Warning(Text_Code_Warning, Label_Code_Warning, kvelta::Empty_Code_Text); });
  connect(runs, &vorlek::Run_Control::About_To_Run, this, &TForm_Marvik::Run_Starting);
  connect(runs, &vorlek::Run_Control::Loaded, TabSheet_ExploreRAM,
          &vorlek::Explorer_Page::Code_Loaded);
  TabSheet_ExploreRAM->Machine_Free = [runs] { return runs->Machine_Free(); };
  TabSheet_ExploreRAM->On_Who_Wrote = [runs](uint32_t cell, const QString& what) {
    runs->Who_Wrote(cell, what);
  };
  TabSheet_ExploreRAM->On_Break_On_Change = [runs](uint32_t cell, const QString& what) {
    runs->Break_On_Change(cell, what);
  };
  connect(runs, &vorlek::Run_Control::State_Changed, this, &TForm_Marvik::Update_Run_Control);
  connect(runs, &vorlek::Run_Control::Picture_Ready, Image_Video,
          [this] { Image_Video->update(); });
  connect(runs, &vorlek::Run_Control::Status_Message, this, &TForm_Marvik::Status_Message);
  connect(runs, &vorlek::Run_Control::Status_Withdrawn, this, [this](const QString& text) {
    if (Status_Bar->currentMessage() == text) Status_Bar->clearMessage();
  });
  connect(runs, &vorlek::Run_Control::Heat_Picture, this,
          [this](const QImage& overlay) { Image_Video->Set_Overlay(overlay); });
  connect(runs, &vorlek::Run_Control::Go_To, this, [this](int position) {
    QTextCursor caret = Memo_Code->textCursor();
    caret.setPosition(std::min(position, Memo_Code->document()->characterCount() - 1));
    Memo_Code->setTextCursor(caret);
    Memo_Code->ensureCursorVisible();
  });
  // A pause shows where it stands, as debuggers do, unless the user watches the Debug page.
  connect(runs, &vorlek::Run_Control::Paused, this,
          [this] { Guarded([this] { Show_Paused_Character(); }); });
}

void TForm_Marvik::Show_Paused_Character() {
  const std::optional<int> paused = code_marks_->Paused();
  if (!paused || PageControl1->currentWidget() == TabSheet_Debug) return;
  const int at = *paused;
  if (PageControl1->currentWidget() != TabSheet_Code) {
    PageControl1->setCurrentWidget(TabSheet_Code);
    code_marks_->Show_Paused(at);  // scrolled into sight now that the page has its size
  }
  // The caret stays where the user left it: Run to Cursor and Toggle Breakpoint use it.
  Memo_Code->setFocus(Qt::OtherFocusReason);
}
