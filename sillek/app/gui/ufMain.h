// Sillek's wizard window: one stacked widget whose pages lead from opening
// a card's containers to the written files. The page flow, rows, time
// window and file proposal are the toolkit-free rules of
// sillek/app/wizard; this class shows them and runs one worker at a time.
#pragma once
#include <QMainWindow>
#include <QTimer>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/gui/QtMessageTarget.h"
#include "sillek/app/wizard/uFormats.h"
#include "sillek/app/wizard/uTextFiles.h"
#include "sillek/app/wizard/uWizard.h"
#include "platform/UsbDevices.h"
#include "sillek/card/uExtCard.h"
#include "sillek/ports/uZuvPorts.h"

class QStackedWidget;
class QPushButton;
class QLabel;
class QProgressBar;
class QPlainTextEdit;
class QTreeWidget;
class QTreeWidgetItem;
class QListWidget;
class QTableWidget;
class QLineEdit;
class QCheckBox;
class QRadioButton;

namespace sillek {

constexpr const char* kDovraneNotice = "ZUV.DOVRANE.MSG.V1";

class TCardThread;
class TSaveFileThread;

// The validating edit box: characters filtered by mode, background by
// validity.
class TValidateEdit;

class TfrmMain : public QMainWindow {
  Q_OBJECT
 public:
  // `ports` lists the USB serial ports the start page probes for loggers;
  // without one the window watches the system's own (udev).
  explicit TfrmMain(QWidget* parent = nullptr, zuv::UsbDeviceSource* ports = nullptr);
  ~TfrmMain() override;

  int CurrentPage() const;
  // Notices sent to Dovrane (one per successful save).
  int Notices() const { return FNotices; }
  // The written files of the last save.
  const std::vector<std::string>& SavedFiles() const { return FSaved; }
  // The serial ports and what the probe found on them.
  const TZuvPortList& Ports() const { return FPorts; }
  // Grabs every page into `folder` (screenshots).
  void GrabPages(const QString& folder);

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  void BuildPages();
  QWidget* BuildStartPage();
  QWidget* BuildInfoPage();
  QWidget* BuildFinishPage();
  QWidget* BuildProgressPage();
  QWidget* BuildReportPage();
  QWidget* BuildSavePage();
  QWidget* BuildChannelsPage();
  QWidget* BuildTimePage();
  QWidget* BuildOptionsPage();
  QWidget* BuildShockPage();
  void ShowPage(int index);
  void UpdateCaption();
  void ShowProgressTitle(std::int64_t percent);
  void RestoreTitle();
  void StartPortProbe();
  void Go(TWizardEvent ev);
  void OnMessage(std::uint32_t msg, zuv::WParam kind, zuv::LParam value);
  void StartClick();
  void ShowRecordTree();
  void InfoNext();
  void FillChannelPage();
  void UpdateChannelNext();
  void TimeNext();
  void StartSaving();
  void PickTime(TValidateEdit* box);
  void SaveDirectoryList();
  void AddSaveInfo(const std::string& s);
  void AddReport(const std::string& s);
  bool ShockActive() const;
  void StopWorkers();

  QStackedWidget* FBook = nullptr;
  std::vector<QWidget*> FPages;
  // page 0
  QPushButton *btnStart, *btnExit, *btnStartReport;
  // page 1
  QTreeWidget* VT;
  QPushButton *btnInfoOK, *btnInfoCancel;
  std::vector<TTreeRow> FRows;
  std::vector<QTreeWidgetItem*> FItems;
  // page 2
  QPlainTextEdit* oedResult;
  QPushButton *btnFinishRepeat, *btnFinishDir, *btnFinishClose;
  // page 3
  QLabel* lblInfo;
  QProgressBar* omeProgress;
  QPushButton* btnProgressCancel;
  // page 4
  QPlainTextEdit* oedReport;
  QPushButton* btnReportOK;
  // page 5
  QProgressBar* omeSave;
  QPushButton* btnSaveCancel;
  // page 7
  QTableWidget* lvwCutChannels;
  QLabel* memHintBig;
  QPushButton *btnCutChannelsNext, *btnCutChannelsBackShock, *btnCutChannelsBack;
  // page 8
  QLineEdit* edtCutTimeStart;
  TValidateEdit *vedCutTimeBegin, *vedCutTimeEnd;
  QPushButton *SpeedButton1, *SpeedButton2, *btnCutTimeNext, *btnCutTimeBack;
  // page 10
  QCheckBox *chkOptionCsv, *chkOptionViewer;
  QPushButton *btnOptionFileNext, *btnOptionFileBack;
  // page 11
  QRadioButton *rbnShockZUVSHOCK, *rbnShockZUV;
  QPushButton *btnShockNext, *btnShockDir;

  std::unique_ptr<zuv::TQtMessageTarget> FTarget;
  std::unique_ptr<zuv::UsbDeviceSource> FOwnPortSource;
  zuv::UsbDeviceSource* FPortSource = nullptr;
  TZuvPortList FPorts;  // joins its probe threads before the target goes
  TExtCard& FCard = ExtCard();  // the program-wide card
  std::unique_ptr<TCardThread> FCardThread;
  std::unique_ptr<TSaveFileThread> FSaveFileThread;
  std::string FTitle;
  std::string FFileDir;
  double FCutStartTime = 0;
  int FCutFileType = cftZuvRec;
  bool FZuvShock = false;
  int FCanClose = 0;
  QTimer FCloseTimer;
  std::vector<std::string> FSaved;
  TResultFile FResFile;
  int FNotices = 0;
};

}  // namespace sillek
