// The record wizard of the serial families, built once: start notice,
// rates per measuring task, the limits choice and grid, start and stop,
// and the finish choice. A family derives from it, fills and stores its
// own TRecordWizardModel and may add pages of its own (ids between the
// fixed ones). The widgets only show the page models; every rule is in
// shell/setup/ubRecordWizard.h.
#pragma once
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QWizardPage>
#include <vector>

#include "core/gui/ubWizard.h"
#include "core/ucLanguage.h"
#include "shell/setup/ubRecordWizard.h"

namespace zuv::gui {

class TWizardSettingsRecord : public TBaseWizard {
 public:
  // Page ids in page order; a family's pages take the free ids between.
  enum TPageId : int {
    pgWizardStart = 0,
    pgChannels = 10,
    pgFamilyOptions = 20,
    pgLimitsUse = 30,
    pgLimitsEdit = 40,
    pgRecord = 60,
    pgWizardFinish = 70,
  };
  explicit TWizardSettingsRecord(TRecordWizardModel& model, QWidget* parent = nullptr);

  bool setValues() override;
  int ApplyWizzard() override;
  void accept() override;
  int nextId() const override;
  bool validateCurrentPage() override;
  void loadLanguageRes() override;

  TRecordWizardModel& Model() const { return FModel; }

  // Start page.
  QPlainTextEdit* memWizardInfo;
  QCheckBox* chkSkipFirstPage;
  // Channels page: one rate combo and fast-peak box per task slot.
  QGroupBox* locSensorList;
  std::vector<QComboBox*> FMXTaskComboBoxes;
  std::vector<QCheckBox*> FMXTaskCheckBoxes;
  // Limits.
  QLabel* lblUseLimits;
  QRadioButton* rbtnUseLimitsNoAll;
  QRadioButton* rbtnUseLimitsEdit;
  QTableWidget* qgTableLimits;
  QGroupBox* cbgLimitAlarmOutput;
  QLabel* lblLimitAlarmOutput;
  QComboBox* cbxLimitAlarmOutput;
  QPushButton* btnResetLimitsToDefault;
  QPlainTextEdit* memLimitsInfo;
  // Record page.
  QLabel* lblRecordOptionsHeading;
  QGroupBox* logStartOptions;
  QRadioButton* rbnRecStart0;
  QRadioButton* rbnRecStart1;
  QDateTimeEdit* dtEdtStartAt;
  QCheckBox* chkStopTime;
  QDateTimeEdit* dtEdtStopAt;
  QRadioButton* rbnRecStart2;
  QCheckBox* chkOnlyStart;
  QRadioButton* rbnRecStart3;
  QComboBox* cbxRecLevel;
  QCheckBox* chkRecLimits;
  QPlainTextEdit* memRecordInfo;
  // Finish page.
  QLabel* lblFinishInfo;
  QCheckBox* chkApplySettings;
  QCheckBox* chkApplySettingsAndStart;
  QCheckBox* chkSaveSettings;

 protected:
  // The family's model from and into the private copy.
  virtual void fillModel(TDateTime now) = 0;
  virtual void storeModel() = 0;
  // A family's own pages: shown from and read into its model.
  virtual void showFamilyPages() {}
  virtual void readFamilyPages() {}
  // The record page's notice (families tell more or less).
  virtual QString recordInfoText() const;
  // Whether Next goes to the page `id`: the limits pages by the logger and
  // the choice; a family's pages by its logger.
  virtual bool pageShown(int id) const;
  // Every page's widgets into the models.
  void readWidgets();

  QWizardPage* addWizardPage(int id, const QString& name);
  void setPageTexts(int id, TLangString title, TLangString subTitle);

 private:
  void buildStartPage();
  void buildChannelsPage();
  void buildLimitsPages();
  void buildRecordPage();
  void buildFinishPage();
  void showRates();
  void showLimits();
  void showRecord();
  void readLimits();
  void updateRecordControls();
  // Shows the message of a failed time check; true when the times hold.
  bool checkTimes();
  bool checkLimitFields();

  TRecordWizardModel& FModel;
  QButtonGroup* FStartGroup;
};

// A wizard time edit shows the logger's wall-clock time as it stands.
QDateTime WizardDateTimeToQt(TDateTime t);
TDateTime WizardDateTimeFromQt(const QDateTime& d);

}  // namespace zuv::gui
