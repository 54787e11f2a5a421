/*
 * Adds a page with four check boxes to the shared record wizard and ties it to FModel610.options.
 * Values travel in two steps each way: fillModel loads the logger model into FModel610 and
 * showFamilyPages sets the boxes from it, then readFamilyPages takes the boxes back and storeModel
 * writes FModel610 out. A box that is read after storeModel would not reach the logger model.
 */
#include "drivers/zuv610c/gui/uWizardSettingsRecordZUV610c.h"

#include <QVBoxLayout>

#include "core/ucLanguage.h"
#include "drivers/zuv610c/gui/uWizardsZUV610c.h"
#include "shell/gui/ubQtText.h"

namespace zuv::gui {
namespace {
QString Text(TLangString r) { return Tr(r).trimmed(); }
}  // namespace

TWizardSettingsRecordZUV610c::TWizardSettingsRecordZUV610c(QWidget* parent)
    : TWizardSettingsRecord(FModel610, parent) {
  setObjectName("WizardSettingsRecordZUV610c");
  QWizardPage* p = addWizardPage(pgFamilyOptions, "wzpRecOptions");
  auto* l = new QVBoxLayout(p);
  cgbRecOptions = new QGroupBox(p);
  cgbRecOptions->setObjectName("cgbRecOptions");
  auto* g = new QVBoxLayout(cgbRecOptions);
  // Each pair holds the address of a member, so the loop both creates the box and sets its field.
  // The order of the pairs is the order on the page.
  for (auto [box, name] : {std::pair{&chRecLED, "chRecLED"}, {&chMarker, "chMarker"}, {&chRingMem, "chRingMem"},
                           {&chMarkerAlarm, "chMarkerAlarm"}}) {
    *box = new QCheckBox(cgbRecOptions);
    (*box)->setObjectName(name);
    g->addWidget(*box);
  }
  l->addWidget(cgbRecOptions);
  l->addStretch();
  loadLanguageRes();
}

void TWizardSettingsRecordZUV610c::loadLanguageRes() {
  TWizardSettingsRecord::loadLanguageRes();
  setPageTexts(pgFamilyOptions, rsRecordingOptions, rsSetHowTheDataLogger);
  // The group box pointer starts as null while the check box pointers have no initial value, so
  // this is the one that can be tested.
  if (cgbRecOptions == nullptr) return;  // during the base's construction
  cgbRecOptions->setTitle(Text(rsRecordingOptions));
  chRecLED->setText(Text(rsBlueLEDFlashesDuringRecording));
  chMarker->setText(Text(rsUseBlueButtonAsMarker));
  chRingMem->setText(Text(rsOverwriteOldDataWhenMemory));
  chMarkerAlarm->setText(Text(rsAcknowledgeAlarmsWithBlueButton));
  for (QCheckBox* b : {chRecLED, chMarker, chRingMem, chMarkerAlarm}) b->setAccessibleName(b->text());
}

QString TWizardSettingsRecordZUV610c::recordInfoText() const { return Text(rsStandbyStartNote); }

void TWizardSettingsRecordZUV610c::fillModel(TDateTime now) {
  // Without a model of this family FModel610 keeps the values it had.
  if (const TZUV610c* m = WorkAs<TZUV610c>()) FModel610.Fill(*m, now);
}

void TWizardSettingsRecordZUV610c::storeModel() {
  if (TZUV610c* m = WorkAs<TZUV610c>()) FModel610.Store(*m);
}

void TWizardSettingsRecordZUV610c::showFamilyPages() {
  const TRecordOptionsPageZUV610c& o = FModel610.options;
  chRecLED->setChecked(o.led);
  chMarker->setChecked(o.marker);
  chRingMem->setChecked(o.ringMemory);
  chMarkerAlarm->setChecked(o.markerAlarm);
}

void TWizardSettingsRecordZUV610c::readFamilyPages() {
  TRecordOptionsPageZUV610c& o = FModel610.options;
  o.led = chRecLED->isChecked();
  o.marker = chMarker->isChecked();
  o.ringMemory = chRingMem->isChecked();
  o.markerAlarm = chMarkerAlarm->isChecked();
}

TWizardRef WizardSettingsRecordZUV610c() { return TWizardRef::of<TWizardSettingsRecordZUV610c>(); }

}  // namespace zuv::gui
