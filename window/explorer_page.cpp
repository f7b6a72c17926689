// The memory explorer's page: zone panels, the index field, the step buttons and the read-outs.
// The rules are Explorer_Model's; this file shows what it says.
#include <QLabel>
#include <QLineEdit>

#include "window/form_marvik.h"

void TForm_Marvik::Panel_ExploreRAM_CyclesClick(QWidget* panel) {
  explorer.Select_Zone(panel->property("tag").toInt());
  Repaint_Panel_ExploreRAM_Zona();
  Show_ExploreRAM_Count();
  Do_ExploreRAM();
}

void TForm_Marvik::Repaint_Panel_ExploreRAM_Zona() {
  for (vorlek::Click_Panel* panel : panels_) {
    const Panel_Looks looks =
        Set_Panel_Colors(explorer.Zona_Explore == panel->property("tag").toInt());
    QPalette pal = panel->palette();
    pal.setColor(QPalette::Window, looks.background);
    pal.setColor(QPalette::WindowText, looks.font);
    panel->setPalette(pal);
    panel->setFrameShadow(looks.bevel);
  }
}

Panel_Looks TForm_Marvik::Set_Panel_Colors(bool selected) const {
  if (selected) return {Color_Panel_Selected, Color_Font_Selected, QFrame::Sunken};
  return {Color_Panel, Color_Font, QFrame::Raised};
}

void TForm_Marvik::Show_ExploreRAM_Count() {
  Label_ExploreRAM_Count->setText(QString::fromStdString(explorer.Count_Text()));
  // The count line grows with its text.
  Label_ExploreRAM_Count->resize(Label_ExploreRAM_Count->sizeHint().width(),
                                 Label_ExploreRAM_Count->height());
}

void TForm_Marvik::Do_ExploreRAM() {
  const vorlek::Explorer_Readout r = explorer.Readout();
  Edit_ExploreRAM_Index->setText(QString::fromStdString(r.index));
  Label_ExploreRAM_Value_HEX->setText(QString::fromStdString(r.hex));
  Label_ExploreRAM_Value_DEC->setText(QString::fromStdString(r.dec));
  Label_ExploreRAM_Value_ASCII->setText(QString::fromStdString(r.ascii));
}

void TForm_Marvik::Get_ExploreRAM_Edit() {
  explorer.Get_Edit(Edit_ExploreRAM_Index->text().toStdString());
}

void TForm_Marvik::Button_ExploreRAM_ShowClick() {
  Get_ExploreRAM_Edit();
  Do_ExploreRAM();
}

void TForm_Marvik::Change_ExploreRAM(int64_t step) {
  if (explorer.Change(Edit_ExploreRAM_Index->text().toStdString(), step)) Do_ExploreRAM();
}
