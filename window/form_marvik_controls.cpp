// The pages and their controls at their places, and the connections of the controls to their
// handlers.
#include <QApplication>
#include <QCheckBox>
#include <QFont>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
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

#include "program_text/refusals.h"
#include "window/form_marvik.h"
#include "window/make_control.h"

namespace {

using vorlek::Font_Height;
using vorlek::Make;
using vorlek::Make_Button;
using vorlek::Make_Label;
using vorlek::Make_Page;
using vorlek::Pixel_Font;

QPlainTextEdit* Make_Memo(QWidget* page, const char* name, QRect geometry, bool read_only) {
  auto* memo = Make<QPlainTextEdit>(page, name, geometry);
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
  Menu_Bar->setFont(QApplication::font());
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
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->setMenuBar(Menu_Bar);
  layout->addWidget(PageControl1);
  layout->addWidget(Status_Bar);
  resize(739, 605 + Menu_Bar->sizeHint().height() + Status_Bar->sizeHint().height());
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
  TabSheet_ExploreRAM = Make_Page(PageControl1, "TabSheet_ExploreRAM", "Explore RAM");

  const QFont sans = Pixel_Font("MS Sans Serif", Font_Height);

  // Video.
  Image_Video = Make<vorlek::Video_View>(TabSheet_Video, "Image_Video", {0, 0, 640, 480});
  Image_Video->setCursor(Qt::BlankCursor);
  Image_Video->On_Mouse_Move = [this](int x, int y) { Image_VideoMouseMove(x, y); };
  Image_Video->On_Painted = [this] { runs_->Picture_Drawn(); };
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

  // Readme pages and Code Id.
  Memo_Readme = Make_Memo(TabSheet_Readme, "Memo_Readme", {10, 10, 688, 542}, true);
  Memo_CodeId = Make_Memo(TabSheet_CodeId, "Memo_CodeId", {10, 10, 688, 450}, false);
  Button_toCode =
      Make_Button(TabSheet_CodeId, "Button_toCode", {280, 460, 200, 90}, "to Code", sans);
  On_Click(Button_toCode, &TForm_Marvik::Button_toCodeClick);
  Text_CodeId_Warning =
      Make_Label(TabSheet_CodeId, "Text_CodeId_Warning", {10, 472, 264, 22}, "Warning:", false);
  Label_CodeId_Warning =
      Make_Label(TabSheet_CodeId, "Label_CodeId_Warning", {10, 494, 264, 22}, "", false);
  Memo_Readme2 = Make_Memo(TabSheet_Readme2, "Memo_Readme2", {10, 10, 688, 542}, true);
  Memo_Readme3 = Make_Memo(TabSheet_Readme3, "Memo_Readme3", {10, 10, 688, 542}, true);

  // Either program text changing may need a recovery copy; a file dropped on them opens.
  for (QPlainTextEdit* memo : {Memo_Code, Memo_CodeId}) {
    connect(memo->document(), &QTextDocument::contentsChanged, this, [this] { Changed(); });
    connect(memo->document(), &QTextDocument::modificationChanged, this,
            [this] { Update_Title(); });
    memo->viewport()->installEventFilter(this);
  }
  setAcceptDrops(true);
  autosave_.setSingleShot(true);
  autosave_.setInterval(5000);
  connect(&autosave_, &QTimer::timeout, this, [this] { Guarded([this] { Write_Recovery(); }); });

  code_lines_ = vorlek::Line_View(Memo_Code);
  id_lines_ = vorlek::Line_View(Memo_CodeId);
  readme_lines_ = {vorlek::Line_View(Memo_Readme), vorlek::Line_View(Memo_Readme2),
                   vorlek::Line_View(Memo_Readme3)};

  // Breakpoints and the paused character on the Code page.
  code_marks_ = new vorlek::Code_Marks(Memo_Code);
  runs_ = std::make_unique<vorlek::Run_Control>(machine, Memo_Code, *code_marks_,
                                                Image_Video->Picture(), prompts);
  Wire_Run_Control();

  Build_Explorer_Page();
  TabSheet_Debug = new vorlek::Debug_Page(machine, *runs_, prompts, PageControl1);
  TabSheet_Debug->setObjectName(QStringLiteral("TabSheet_Debug"));
  PageControl1->addTab(TabSheet_Debug, QStringLiteral("Debug"));
  PageControl1->setCurrentWidget(TabSheet_Code);
  // Esc stops a program only while the Video page shows.
  connect(PageControl1, &QTabWidget::currentChanged, this,
          [this] { Guarded([this] { Update_Run_Control(); }); });
}

void TForm_Marvik::Wire_Run_Control() {
  vorlek::Run_Control* runs = runs_.get();
  connect(runs, &vorlek::Run_Control::Empty_Code, this,
          [this] { Show_Warning(Text_Code_Warning, Label_Code_Warning, kvelta::Empty_Code_Text); });
  connect(runs, &vorlek::Run_Control::About_To_Run, this, &TForm_Marvik::Run_Starting);
  connect(runs, &vorlek::Run_Control::Loaded, this, [this] {
    if (explorer.Zona_Explore == kvelta::Zona_Code) Show_ExploreRAM_Count();
  });
  connect(runs, &vorlek::Run_Control::State_Changed, this, &TForm_Marvik::Update_Run_Control);
  connect(runs, &vorlek::Run_Control::Picture_Ready, Image_Video,
          [this] { Image_Video->update(); });
  connect(runs, &vorlek::Run_Control::Status_Message, this, &TForm_Marvik::Status_Message);
}

void TForm_Marvik::Build_Explorer_Page() {
  QWidget* page = TabSheet_ExploreRAM;
  Label_ExploreRAM_Count = Make_Label(page, "Label_ExploreRAM_Count", {30, 16, 71, 22}, "Count = ");
  Text_ExploreRAM_Zona = Make_Label(page, "Text_ExploreRAM_Zona", {30, 40, 43, 22}, "Zona");

  struct Panel_Place {
    vorlek::Click_Panel** member;
    const char* name;
    const char* caption;
  };
  const Panel_Place places[kvelta::Zona_Count] = {
      {&Panel_ExploreRAM_User, "Panel_ExploreRAM_User", "User"},
      {&Panel_ExploreRAM_Cycles, "Panel_ExploreRAM_Cycles", "Cycles"},
      {&Panel_ExploreRAM_Video, "Panel_ExploreRAM_Video", "Video"},
      {&Panel_ExploreRAM_System, "Panel_ExploreRAM_System", "System"},
      {&Panel_ExploreRAM_Code, "Panel_ExploreRAM_Code", "Code"},
  };
  for (int tag = 0; tag < static_cast<int>(kvelta::Zona_Count); ++tag) {
    auto* panel = Make<vorlek::Click_Panel>(page, places[tag].name, {30, 64 + 60 * tag, 150, 60},
                                            QString::fromLatin1(places[tag].caption));
    panel->setProperty("tag", tag);
    panel->setAlignment(Qt::AlignCenter);
    panel->setFrameShape(QFrame::Panel);
    panel->setLineWidth(3);
    panel->setAutoFillBackground(true);
    panel->On_Click = [this, panel] {
      Guarded([this, panel] { Panel_ExploreRAM_CyclesClick(panel); });
    };
    *places[tag].member = panel;
    panels_[tag] = panel;
  }

  Text_ExploreRAM_Index = Make_Label(page, "Text_ExploreRAM_Index", {216, 40, 140, 22}, "Index");
  Edit_ExploreRAM_Index = Make<QLineEdit>(page, "Edit_ExploreRAM_Index", {216, 64, 140, 30});
  Text_ExploreRAM_Navigation =
      Make_Label(page, "Text_ExploreRAM_Navigation", {216, 112, 140, 22}, "Navigation");
  Button_ExploreRAM_Show =
      Make_Button(page, "Button_ExploreRAM_Show", {216, 136, 140, 60}, "Show", font());
  On_Click(Button_ExploreRAM_Show, &TForm_Marvik::Button_ExploreRAM_ShowClick);

  const QFont big = Pixel_Font("Arial", 40);
  struct Step_Button {
    QPushButton** member;
    const char* name;
    QRect place;
    const char* caption;
    void (TForm_Marvik::*click)();
  };
  const Step_Button steps[] = {
      {&Button_ExploreRAM_Index_Minus1,
       "Button_ExploreRAM_Index_Minus1",
       {216, 196, 70, 60},
       "<",
       &TForm_Marvik::Button_ExploreRAM_Index_Minus1Click},
      {&Button_ExploreRAM_Index_Plus1,
       "Button_ExploreRAM_Index_Plus1",
       {286, 196, 70, 60},
       ">",
       &TForm_Marvik::Button_ExploreRAM_Index_Plus1Click},
      {&Button_ExploreRAM_Index_Minus10,
       "Button_ExploreRAM_Index_Minus10",
       {216, 256, 70, 60},
       "<<",
       &TForm_Marvik::Button_ExploreRAM_Index_Minus10Click},
      {&Button_ExploreRAM_Index_Plus10,
       "Button_ExploreRAM_Index_Plus10",
       {286, 256, 70, 60},
       ">>",
       &TForm_Marvik::Button_ExploreRAM_Index_Plus10Click},
  };
  for (const Step_Button& s : steps) {
    *s.member = Make_Button(page, s.name, s.place, s.caption, big);
    On_Click(*s.member, s.click);
  }

  Text_ExploreRAM_Value = Make_Label(page, "Text_ExploreRAM_Value", {368, 40, 170, 22}, "Value");
  Label_ExploreRAM_Value_HEX =
      Make_Label(page, "Label_ExploreRAM_Value_HEX", {368, 64, 170, 30}, "HEX: ");
  Label_ExploreRAM_Value_DEC =
      Make_Label(page, "Label_ExploreRAM_Value_DEC", {368, 94, 170, 30}, "DEC: ");
  Label_ExploreRAM_Value_ASCII =
      Make_Label(page, "Label_ExploreRAM_Value_ASCII", {368, 124, 170, 30}, "ASCII: ");
  for (QLabel* l :
       {Label_ExploreRAM_Value_HEX, Label_ExploreRAM_Value_DEC, Label_ExploreRAM_Value_ASCII})
    l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  Text_ExploreRAM_Description =
      Make_Label(page, "Text_ExploreRAM_Description", {368, 168, 350, 22}, "Description", false);
  Label_ExploreRAM_Description =
      Make_Label(page, "Label_ExploreRAM_Description", {368, 192, 350, 120}, "", false);
  Label_ExploreRAM_Description->setWordWrap(true);
}
