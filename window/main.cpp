#include <QApplication>

#include "window/form_marvik.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  TForm_Marvik Form_Marvik;
  Form_Marvik.show();
  return app.exec();
}
