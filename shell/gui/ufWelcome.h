// The Welcome view (title, version, copyright, help link, the general
// message and the new-version hint with its download) and the notice
// dialog shown at start.
#pragma once
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QScrollArea>
#include <array>
#include <cstdint>

#include "shell/gui/ubFrames.h"

namespace zuv::gui {

class TDownload;

class TViewWelcome : public TZUVBaseView {
 public:
  explicit TViewWelcome(QWidget* owner);

  // Loads the message list once per run from `base`; true when this call
  // loaded one.
  bool fetchZUVXInternetData(const std::string& base);
  // The notice text of the message list ("" without one).
  std::string getImportantMessageText() const;
  void updateView(TUpdateView view) override;

  // The click on the new-version sentence.
  void startNewVersionDownload();
  const std::string& VersionString() const { return FVersionString; }
  bool InternetDataRendered() const { return FInternetDataRendered; }
  // Set by the start from the program file (tests set their own).
  std::array<std::uint32_t, 3> OwnVersion{0, 0, 0};
  TDownload* CurrentDownload() const { return FDownload; }

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  bool eventFilter(QObject* o, QEvent* e) override;
  void layoutOnce();
  std::string FVersionString;
  bool FInternetDataRendered = false;
  std::string FDownloadFilename;
  QScrollArea* FScroll;
  QWidget* FFlow;
  QLabel* lblTitleMain;
  QLabel* lblTitleSecondary;
  QLabel* lblCopyright;
  QLabel* lblHelp;
  QLabel* lblGeneralMessage;
  QWidget* pnlNewApplicationAvailable;
  QLabel* lblNewVersion;
  QProgressBar* progSoftwareDownload;
  TDownload* FDownload = nullptr;
};

class TFormImportantMessage : public QDialog {
 public:
  explicit TFormImportantMessage(QWidget* parent = nullptr);
  void setMessage(const std::string& aMessage);
  // mrYes when the box was ticked before OK, else mrNo.
  int execNotice();

 private:
  QLabel* cxLabel1;
  QCheckBox* chkDoNotShow;
};

}  // namespace zuv::gui
