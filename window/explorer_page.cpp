/*
 * Shows one cell of the machine's memory at a time, by zone and index, and lets mouse or keyboard
 * move about. The explorer_ model holds the chosen zone and index; the page passes it clicks and
 * typed text and writes its readout back into the labels and the index field. Choosing a zone,
 * showing an index and stepping first ask Machine_Busy, which stops them while a program loads.
 * Clicks, keys and history actions run through Guarded.
 */
#include "window/explorer_page.h"

#include <QAction>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStyleOptionFocusRect>

#include "window/guarded.h"
#include "window/keyboard.h"
#include "window/make_control.h"

namespace vorlek {

namespace {

// A zone panel that the keyboard reaches: Return or Space chooses its zone, the arrow keys the
// zone above or below. It looks as the mouse's panel does, with a focus frame while focused.
class Zone_Panel : public Click_Panel {
 public:
  using Click_Panel::Click_Panel;
  // Called with -1 for up and left, +1 for down and right. It is set after construction; while it
  // is empty, the arrow keys are swallowed without effect.
  std::function<void(int step)> On_Arrow;

 protected:
  // A handled key returns without reaching the base class, so the event stays accepted and does
  // not travel on to the page.
  void keyPressEvent(QKeyEvent* event) override {
    switch (event->key()) {
      case Qt::Key_Return:
      case Qt::Key_Enter:
      case Qt::Key_Space:
        if (On_Click) On_Click();
        return;
      case Qt::Key_Up:
      case Qt::Key_Left:
        if (On_Arrow) On_Arrow(-1);
        return;
      case Qt::Key_Down:
      case Qt::Key_Right:
        if (On_Arrow) On_Arrow(+1);
        return;
      default:
        Click_Panel::keyPressEvent(event);
    }
  }
  void paintEvent(QPaintEvent* event) override {
    Click_Panel::paintEvent(event);
    if (!hasFocus()) return;
    QPainter painter(this);
    QStyleOptionFocusRect option;
    option.initFrom(this);
    // Inset so that the focus frame clears the panel's own border, 3 pixels wide: a 150 by 60
    // panel gets a 138 by 48 frame.
    option.rect = rect().adjusted(6, 6, -6, -6);
    option.backgroundColor = palette().color(QPalette::Window);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
  }
  // The frame is drawn by paintEvent alone, so a change of focus has to ask for a repaint; without
  // it the frame could appear late here or linger after the focus has gone.
  void focusInEvent(QFocusEvent* event) override {
    Click_Panel::focusInEvent(event);
    update();
  }
  void focusOutEvent(QFocusEvent* event) override {
    Click_Panel::focusOutEvent(event);
    update();
  }
};

}  // namespace

Explorer_Page::Explorer_Page(const kvelta::Machine& machine, Prompts& prompts, QWidget* parent)
    : QWidget(parent), explorer_(machine), prompts_(prompts) {
  Build_Controls();
  Build_History_Actions();
  Color_Panel_Selected = QColor(0, 0, 128);
  Color_Font_Selected = QColor(255, 255, 255);
  Color_Panel = palette().color(QPalette::Button);
  Color_Font = QColor(0, 0, 0);
  for (uint32_t& index : explorer_.Index_Explore) index = 0;
  // Takes the same path as a click, so that the first zone's colours, count and cell are on show
  // from the start. It needs panels_ filled by Build_Controls and the colours set above, which the
  // repaint uses.
  Panel_ExploreRAM_CyclesClick(Panel_ExploreRAM_User);
}

// Takes a member pointer so that the step buttons can come from a table. A handler connected
// directly would bypass Guarded.
void Explorer_Page::On_Click(QPushButton* button, void (Explorer_Page::*handler)()) {
  connect(button, &QAbstractButton::clicked, this,
          [this, handler] { Guarded(prompts_, [this, handler] { (this->*handler)(); }); });
}

// On the page's context menu (a right click anywhere on it), and on keys that work wherever the
// focus is within the page: the index field keeps its own menu for the menu key.
void Explorer_Page::Build_History_Actions() {
  setContextMenuPolicy(Qt::ActionsContextMenu);
  // `to` points at the std::function member, not at its present value: the callback is read when
  // the action fires, so it may be set or replaced after this page is built.
  auto add = [this](const char* name, const char* text, QKeySequence key,
                    std::function<void(uint32_t, const QString&)> Explorer_Page::*to) {
    auto* a = new QAction(QString::fromUtf8(text), this);
    a->setObjectName(QString::fromUtf8(name));
    a->setShortcut(key);
    a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    a->setWhatsThis(QStringLiteral("Explore RAM page"));  // where Keyboard Shortcuts lists it
    addAction(a);
    connect(a, &QAction::triggered, this,
            [this, to] { Guarded(prompts_, [this, to] { Shown_Cell_To(this->*to); }); });
  };
  add("Action_Explore_Who_Wrote", "Who Wrote This Cell",
      QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_W), &Explorer_Page::On_Who_Wrote);
  add("Action_Explore_Break_On_Change", "Break on Change",
      QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_B), &Explorer_Page::On_Break_On_Change);
}

// Serves both history actions. An empty zone has no cell to hand over and gets a message; a
// callback that is not set is passed over in silence.
void Explorer_Page::Shown_Cell_To(const std::function<void(uint32_t, const QString&)>& to) {
  const std::optional<uint32_t> cell = explorer_.Shown_Cell();
  if (!cell) {
    prompts_.Show_Message(QStringLiteral("The zone shown is empty: it has no cell."));
    return;
  }
  if (to) to(*cell, QStringLiteral("cell %1").arg(*cell));
}

void Explorer_Page::Build_Controls() {
  QWidget* page = this;
  Label_ExploreRAM_Count = Make_Label(page, "Label_ExploreRAM_Count", {30, 16, 71, 22}, "Count = ");
  Text_ExploreRAM_Zona = Make_Label(page, "Text_ExploreRAM_Zona", {30, 40, 43, 22}, "Zona");

  struct Panel_Place {
    Click_Panel** member;
    const char* name;
    const char* caption;
  };
  // The order is the zone numbering: a panel's place here becomes its tag, which goes to
  // Select_Zone and is compared with Zona_Explore. Reordering the rows would make a panel choose
  // another zone.
  const Panel_Place places[kvelta::Zona_Count] = {
      {&Panel_ExploreRAM_User, "Panel_ExploreRAM_User", "User"},
      {&Panel_ExploreRAM_Cycles, "Panel_ExploreRAM_Cycles", "Cycles"},
      {&Panel_ExploreRAM_Video, "Panel_ExploreRAM_Video", "Video"},
      {&Panel_ExploreRAM_System, "Panel_ExploreRAM_System", "System"},
      {&Panel_ExploreRAM_Code, "Panel_ExploreRAM_Code", "Code"},
  };
  for (int tag = 0; tag < static_cast<int>(kvelta::Zona_Count); ++tag) {
    auto* panel = Make<Zone_Panel>(page, places[tag].name, {30, 64 + 60 * tag, 150, 60},
                                   QString::fromLatin1(places[tag].caption));
    panel->setFocusPolicy(Qt::StrongFocus);
    panel->setAccessibleName(QStringLiteral("%1 zone").arg(places[tag].caption));
    panel->setAccessibleDescription(
        QStringLiteral(
            "Shows the cells of the %1 zone (Return or Space; arrow keys: the next zone)")
            .arg(places[tag].caption));
    // Stops at both ends instead of wrapping: up on the first panel and down on the last do
    // nothing. The focus moves along with the zone, so the next arrow key goes to the new panel
    // and continues from its tag.
    panel->On_Arrow = [this, tag](int step) {
      const int next = tag + step;
      if (next < 0 || next >= static_cast<int>(kvelta::Zona_Count)) return;
      panels_[next]->setFocus(Qt::TabFocusReason);
      Guarded(prompts_, [this, next] { Panel_ExploreRAM_CyclesClick(panels_[next]); });
    };
    // Read back as a number by the click handler and the repaint; a panel without it would count
    // as tag 0.
    panel->setProperty("tag", tag);
    panel->setAlignment(Qt::AlignCenter);
    panel->setFrameShape(QFrame::Panel);
    panel->setLineWidth(3);
    // Without this a child widget leaves its background unpainted, and the Window colour that
    // marks the chosen zone would not show.
    panel->setAutoFillBackground(true);
    panel->On_Click = [this, panel] {
      Guarded(prompts_, [this, panel] { Panel_ExploreRAM_CyclesClick(panel); });
    };
    *places[tag].member = panel;
    panels_[tag] = panel;
  }

  Text_ExploreRAM_Index = Make_Label(page, "Text_ExploreRAM_Index", {216, 40, 140, 22}, "Index");
  Edit_ExploreRAM_Index = Make<QLineEdit>(page, "Edit_ExploreRAM_Index", {216, 64, 140, 30});
  // Return applies the index, as Show does.
  connect(Edit_ExploreRAM_Index, &QLineEdit::returnPressed, this,
          [this] { Guarded(prompts_, [this] { Button_ExploreRAM_ShowClick(); }); });
  // Why the index typed is not the cell shown, under the field; hidden while there is nothing to
  // say, so the page looks as it always did.
  Label_ExploreRAM_Index_Note =
      Make_Label(page, "Label_ExploreRAM_Index_Note", {216, 94, 150, 18}, "", false);
  Label_ExploreRAM_Index_Note->setFont(Pixel_Font("Arial", 12));
  {
    QPalette pal = Label_ExploreRAM_Index_Note->palette();
    pal.setColor(QPalette::WindowText, QColor(180, 0, 0));
    Label_ExploreRAM_Index_Note->setPalette(pal);
  }
  Text_ExploreRAM_Navigation =
      Make_Label(page, "Text_ExploreRAM_Navigation", {216, 112, 140, 22}, "Navigation");
  Button_ExploreRAM_Show =
      Make_Button(page, "Button_ExploreRAM_Show", {216, 136, 140, 60}, "Show", font());
  On_Click(Button_ExploreRAM_Show, &Explorer_Page::Button_ExploreRAM_ShowClick);

  const QFont big = Pixel_Font("Arial", 40);
  struct Step_Button {
    QPushButton** member;
    const char* name;
    QRect place;
    const char* caption;
    void (Explorer_Page::*click)();
  };
  const Step_Button steps[] = {
      {&Button_ExploreRAM_Index_Minus1,
       "Button_ExploreRAM_Index_Minus1",
       {216, 196, 70, 60},
       "<",
       &Explorer_Page::Button_ExploreRAM_Index_Minus1Click},
      {&Button_ExploreRAM_Index_Plus1,
       "Button_ExploreRAM_Index_Plus1",
       {286, 196, 70, 60},
       ">",
       &Explorer_Page::Button_ExploreRAM_Index_Plus1Click},
      {&Button_ExploreRAM_Index_Minus10,
       "Button_ExploreRAM_Index_Minus10",
       {216, 256, 70, 60},
       "<<",
       &Explorer_Page::Button_ExploreRAM_Index_Minus10Click},
      {&Button_ExploreRAM_Index_Plus10,
       "Button_ExploreRAM_Index_Plus10",
       {286, 256, 70, 60},
       ">>",
       &Explorer_Page::Button_ExploreRAM_Index_Plus10Click},
  };
  for (const Step_Button& s : steps) {
    *s.member = Make_Button(page, s.name, s.place, s.caption, big);
    On_Click(*s.member, s.click);
  }
  Describe({
      {Button_ExploreRAM_Show, "Show", "Shows the cell of the index typed"},
      {Button_ExploreRAM_Index_Minus1, "Previous cell", "One cell back, wrapping within the zone"},
      {Button_ExploreRAM_Index_Plus1, "Next cell", "One cell on, wrapping within the zone"},
      {Button_ExploreRAM_Index_Minus10, "Ten cells back",
       "Ten cells back, wrapping within the zone"},
      {Button_ExploreRAM_Index_Plus10, "Ten cells on", "Ten cells on, wrapping within the zone"},
  });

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

// Tells the user as well as the caller: when the machine is not free it puts a note under the
// index field, and the caller has to return before reading cells. With no Machine_Free set, the
// machine counts as free.
bool Explorer_Page::Machine_Busy() {
  if (!Machine_Free || Machine_Free()) return false;
  Show_Index_Note(std::string("the program is being loaded: try again in a moment"));
  return true;
}

// Only the Code zone's count is refreshed here; another zone's count is written when its panel is
// chosen. The cell values stay as they were.
void Explorer_Page::Code_Loaded() {
  if (explorer_.Zona_Explore == kvelta::Zona_Code) Show_ExploreRAM_Count();
}

void Explorer_Page::Panel_ExploreRAM_CyclesClick(QWidget* panel) {
  explorer_.Select_Zone(panel->property("tag").toInt());
  // The old note goes before the busy test, which may write its own; the other way round would
  // wipe that message.
  Show_Index_Note({});
  if (Machine_Busy()) return;
  Edit_ExploreRAM_Index->setAccessibleName(
      QStringLiteral("Index of cell in the %1 zone").arg(panels_[explorer_.Zona_Explore]->text()));
  Repaint_Panel_ExploreRAM_Zona();
  Show_ExploreRAM_Count();
  Do_ExploreRAM();
}

// Repaints every panel, not just the clicked one, since the zone chosen before has to lose its
// colours too.
void Explorer_Page::Repaint_Panel_ExploreRAM_Zona() {
  for (Click_Panel* panel : panels_) {
    const Panel_Looks looks =
        Set_Panel_Colors(explorer_.Zona_Explore == panel->property("tag").toInt());
    QPalette pal = panel->palette();
    pal.setColor(QPalette::Window, looks.background);
    pal.setColor(QPalette::WindowText, looks.font);
    panel->setPalette(pal);
    panel->setFrameShadow(looks.bevel);
  }
}

Panel_Looks Explorer_Page::Set_Panel_Colors(bool selected) const {
  if (selected) return {Color_Panel_Selected, Color_Font_Selected, QFrame::Sunken};
  return {Color_Panel, Color_Font, QFrame::Raised};
}

void Explorer_Page::Show_ExploreRAM_Count() {
  Label_ExploreRAM_Count->setText(QString::fromStdString(explorer_.Count_Text()));
  // The count line grows with its text.
  Label_ExploreRAM_Count->resize(Label_ExploreRAM_Count->sizeHint().width(),
                                 Label_ExploreRAM_Count->height());
}

// Also rewrites the index field, so the field shows the index the model settled on, whatever was
// typed.
void Explorer_Page::Do_ExploreRAM() {
  const Explorer_Readout r = explorer_.Readout();
  Edit_ExploreRAM_Index->setText(QString::fromStdString(r.index));
  Label_ExploreRAM_Value_HEX->setText(QString::fromStdString(r.hex));
  Label_ExploreRAM_Value_DEC->setText(QString::fromStdString(r.dec));
  Label_ExploreRAM_Value_ASCII->setText(QString::fromStdString(r.ascii));
}

void Explorer_Page::Get_ExploreRAM_Edit() {
  explorer_.Get_Edit(Edit_ExploreRAM_Index->text().toStdString());
}

void Explorer_Page::Button_ExploreRAM_ShowClick() {
  if (Machine_Busy()) return;
  // The note has to be worked out from the typed text first, as Do_ExploreRAM overwrites the
  // field.
  Show_Index_Note(explorer_.Index_Note(Edit_ExploreRAM_Index->text().toStdString()));
  Get_ExploreRAM_Edit();
  Do_ExploreRAM();
}

// Steps from the text in the field, which may differ from the cell shown, by a signed number of
// cells. If Change returns false, the readout stays and the note about the typed text remains;
// otherwise the new cell is shown and the note cleared.
void Explorer_Page::Change_ExploreRAM(int64_t step) {
  if (Machine_Busy()) return;
  const std::string field = Edit_ExploreRAM_Index->text().toStdString();
  Show_Index_Note(explorer_.Index_Note(field));
  if (explorer_.Change(field, step)) {
    Do_ExploreRAM();
    Show_Index_Note({});  // the step lands inside the zone
  }
}

// No note hides the label and gives the field back its usual hint. The tooltip repeats the text
// because the label is only 150 pixels wide and may cut it off, and the accessible description
// carries it to screen readers on the field itself.
void Explorer_Page::Show_Index_Note(const std::optional<std::string>& note) {
  const QString text = note ? QString::fromStdString(*note) : QString();
  Label_ExploreRAM_Index_Note->setText(text);
  Label_ExploreRAM_Index_Note->setToolTip(text);
  Label_ExploreRAM_Index_Note->setVisible(note.has_value());
  Edit_ExploreRAM_Index->setAccessibleDescription(
      note ? text : QStringLiteral("Type a cell index and press Return to show the cell"));
}

}  // namespace vorlek
