// The widgets behind TZuvDlg: QMessageBox and QFileDialog, parented to and
// centred on the main window when there is one (else staying on top), with
// the message shown as plain text.
#pragma once
#include <QPointer>
#include <QString>
#include <QWidget>

#include "core/ucZuvDlg.h"

namespace zuv {

// "Text (*.a)|*.a|All|*.*" -> "Text (*.a) (*.a);;All (*.*)".
QString QtFilterFromPattern(const std::string& filter);

class TQtZuvDlgBackend : public IZuvDlgBackend {
 public:
  int ShowMsgBox(const TMsgBoxRequest& request) override;
  bool ShowFileDialog(const TFileDlgRequest& request, std::vector<std::string>& files) override;
  bool SelectFolder(const std::string& caption, const std::string& start, std::string& folder) override;

  void SetMainWindow(QWidget* w) { FMainWindow = w; }
  QWidget* MainWindow() const { return FMainWindow.data(); }

 private:
  QPointer<QWidget> FMainWindow;
};

// The program's one backend; the start-up installs it into ZuvDlg().
TQtZuvDlgBackend& QtZuvDlgBackend();

}  // namespace zuv
