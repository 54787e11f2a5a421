// What the serial families' device wizards share beyond single pages: the
// channel page with its grid, the finish page with its two actions, the
// texts of the pages every device wizard has (start, name, channels,
// finish), the start page's skip setting, and the edit button of the
// channel grid, which opens the channel format dialog for a custom base or
// output quantity and writes the confirmed record back.
#pragma once
#include <QCheckBox>
#include <QLabel>
#include <QWizard>
#include <QWizardPage>

#include "drivers/serial/uSerialModel.h"
#include "shell/setup/gui/ubWizardPages.h"
#include "shell/setup/ubDeviceChannels.h"

namespace zuv::gui {

class TChannelGrid;
class TfrmChannelFormat;

// The name page's title and texts in the UI language (part of
// LoadDeviceWizardTexts).
void LoadDeviceNameTexts(const TDeviceNamePage& n);

struct TDeviceChannelPage {
  QWizardPage* wzpChannelSettings = nullptr;
  TChannelGrid* btvChannels = nullptr;
  // "wzpChannelSettings": the channel grid filling the page.
  void addChannelPage(QWizard* w);
  // The format dialog the grid's edit buttons open (made on first use, a
  // child of the wizard).
  TfrmChannelFormat* FormatDialog();
  // The edit button of column `column` in row `row` of the grid, which
  // shows `list`'s channels of `m`: nothing for a row without a channel, a
  // warning for a locked base quantity, else the format dialog. When that
  // is confirmed, the quantity is written back, the row redrawn and the
  // grid focused, and the result is true.
  bool editChannelRow(const shell::TDeviceChannelList& list, TZUVSerial& m, int row, int column);

 private:
  QWizard* FWizard = nullptr;
  TfrmChannelFormat* FFormat = nullptr;
};

struct TDeviceFinishPage {
  QWizardPage* wzpWizardFinish = nullptr;
  QCheckBox *chkApplySettings = nullptr, *chkSaveSettings = nullptr;
  QLabel* lblFinishInfo = nullptr;
  // "wzpWizardFinish": apply to the logger, save to a file, and the note.
  void addFinishPage(QWizard* w);
};
// Its title and texts in the UI language (part of LoadDeviceWizardTexts,
// for a device wizard without the other shared pages).
void LoadDeviceFinishTexts(const TDeviceFinishPage& f);

// The pages every serial device wizard has (start, name, channels, finish).
struct TDeviceWizardPages : TWizardStartPage, TDeviceNamePage, TDeviceChannelPage, TDeviceFinishPage {};
// The caption and the shared pages' texts in the UI language.
void LoadDeviceWizardTexts(QWizard& w, const TDeviceWizardPages& t);

// The start page's skip setting the device wizards share
// (skip_page_info_device); null without settings.
shell::TApplicationSetting* DeviceSkipSetting();

}  // namespace zuv::gui
