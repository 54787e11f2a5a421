// The baseline of the start-up benchmark: an empty main window; with an
// argument, a main window that shows it as its one line of text.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QMainWindow w;
  if (argc > 1) w.setCentralWidget(new QLabel(QString::fromLocal8Bit(argv[1])));
  w.resize(900, 600);
  w.show();
  return app.exec();
}
