// The record wizard of a ZUV880 logger: one sample period per Vamo port,
// what happens when the memory is full, an optional scheduled start, and
// what Finish does with the new record setup (transfer, start, save). The
// rules are in drivers/zuv880/setup/uRecordWizardZUV880.h; the widgets show
// them and hand Finish what is chosen.
#pragma once
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QScrollArea>
#include <functional>
#include <string>
#include <vector>

#include "drivers/zuv880/gui/uWizardBaseZUV880.h"
#include "drivers/zuv880/setup/uRecordWizardZUV880.h"

namespace zuv::gui {

// The clock of the record wizard's start checks and proposals; unset, the
// PC's local time. Tests fix it.
extern std::function<TDateTime()> RecordWizardClockZUV880;
// Saves the configuration file of Finish; unset, the family's file save.
extern std::function<bool(const std::string& file, const TZUV880& copy)> RecordWizardSaveProcZUV880;

class TWizardSettingsRecordZUV880 : public TWizardZUV880 {
 public:
  TWizardSettingsRecordZUV880();

  void loadLanguageRes() override;
  bool setValues() override;
  int ApplyWizzard() override;
  bool validateCurrentPage() override;

  void startTimeChanged();
  void applyOptionsChanged();

  // The row widgets beside the rules' rows, in port order.
  struct TSamplePeriodRowWidgets {
    QComboBox* ComboBox = nullptr;
    std::vector<std::string> Periods;
  };
  std::vector<TSamplePeriodRowWidgets> FRows;

  QLabel* imgIntroInfo = nullptr;
  QWizardPage *wzpSamplePeriods = nullptr, *wzpMemoryBehavior = nullptr, *wzpStartTime = nullptr,
              *wzpApplyConfiguration = nullptr;
  QWidget* locSamplePeriods = nullptr;
  QGroupBox* locSamplePeriodsGroup_Root = nullptr;
  QScrollArea *sbxMemoryBehavior = nullptr, *sbxStartTime = nullptr, *sbxApplyConfiguration = nullptr;
  QRadioButton *rbContinueRecording = nullptr, *rbStopRecording = nullptr;
  QLabel *lblContinueRecordingHint = nullptr, *imgMemoryInfo = nullptr, *lblMemoryNotice = nullptr;
  QWidget* pnlMemoryNotice = nullptr;
  QWidget* pnlStart = nullptr;
  QCheckBox* chkSetStartTime = nullptr;
  QDateTimeEdit* dtEdtStartAt = nullptr;
  QLabel* lblStartTimeHelp = nullptr;
  QLabel* lblFinishInfo = nullptr;
  QCheckBox *chkApplySettings = nullptr, *chkStartRecordingNow = nullptr, *chkSaveSettings = nullptr;

 protected:
  shell::TApplicationSetting* SkipSetting() const override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  TDateTime Now() const;
  void BuildPortRows(const TZUV880& setup);
  void CreateSamplePeriodRow(const TSamplePeriodRowZUV880& row);
  std::vector<TSamplePeriodRowZUV880> chosenRows() const;
  // 0 when no start is scheduled or the edit is empty.
  TDateTime GetStartTime() const;
  bool startEditEmpty() const;
  void pnlStartResize();
  QScrollArea* scrollPage(QWizardPage* page, const char* name);

  std::string FStartDateFormat;
};

}  // namespace zuv::gui
