// The internal debug window: one read-only text area that code under
// investigation can fill. No command of the program opens it.
#pragma once
#include <QPlainTextEdit>
#include <QStringList>
#include <QWidget>

namespace zuv::gui {

class TfrmInternDebug : public QWidget {
 public:
  explicit TfrmInternDebug(QWidget* parent = nullptr);
  void showText(const QString& text);        // replaces the content
  void showText(const QStringList& lines);  // replaces it by the lines
  void addText(const QString& text);         // appends a line
  QPlainTextEdit* memOutput;
};

}  // namespace zuv::gui
