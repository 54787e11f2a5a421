// The ZUV610C device wizard's page models and the channel rows both device
// wizards share.
#include <gtest/gtest.h>

#include "core/ubConvert.h"
#include "core/ucLanguage.h"
#include "drivers/zuv610c/setup/uDevicePagesZUV610c.h"

namespace zuv {
namespace {

using shell::TGridCellKind;
using shell::TGridPicture;

// A model with a visible task 0 and a hidden task 1, and one channel per
// entry of `channels` (enabled flag, task position).
std::unique_ptr<TZUV610c> Model(const std::vector<std::pair<bool, int>>& channels) {
  auto m = CreateObject<TZUV610c>();
  for (int k = 0; k < 2; ++k) {
    auto t = CreateObject<TMTaskZUV610c>();
    t->task_config = static_cast<std::uint16_t>(k);  // bit 0: hidden
    m->MTasks().Add(std::move(t));
  }
  for (const auto& [enabled, task] : channels) {
    auto c = CreateObject<TChannelZUV610c>();
    c->Enabled = enabled;
    c->MTaskNo = task;
    c->DeviceInfo = {true, "Temp", "°C", 1, 0, 1, 0, 1};
    m->Channels().Add(std::move(c));
  }
  return m;
}

TEST(DeviceWizardZUV610c, ListsEnabledChannelsOfVisibleTasksByTheirPositions) {
  // enabled on task 0, disabled, enabled on the hidden task, enabled on a
  // task the list does not have, enabled on task 0
  auto m = Model({{true, 0}, {false, 0}, {true, 1}, {true, 9}, {true, 0}});
  TDeviceChannelPageZUV610c page;
  page.fill(*m);
  EXPECT_EQ(page.channels, (std::vector<int>{0, 3, 4}));
  std::vector<std::string> ids;
  for (const auto& row : page.rows(*m)) ids.push_back(row[shell::dcChannelID].text);
  EXPECT_EQ(ids, (std::vector<std::string>{"1", "4", "5"}));
  EXPECT_EQ(page.channelOfRow(1), 3);
  EXPECT_EQ(page.channelOfRow(3), -1);
  EXPECT_EQ(page.rowOfChannel(2), -1);
  EXPECT_EQ(page.rowOfChannel(4), 2);
}

TEST(DeviceWizardZUV610c, ChannelRowsFollowTheActiveQuantityAndTheAdjustment) {
  SetLanguage(LANG_ENGLISH);
  const TZuvChannelInfo base{true, "Druck ", "bar   ", 1, 0, 2, 0, 0};
  const TZuvChannelInfo disp{true, "Level ", "%     ", 1, 0, 0x0B, 0, 0};
  const struct {
    bool base, disp, cal;
    std::uint8_t option;
    const char *name, *unit, *fmt, *calibrated, *baseActive;
    TGridPicture baseActivePicture, baseEdit;
  } cases[] = {
      {false, false, false, 0, "Temp", "°C", "0.0", "No", "Disabled", TGridPicture::None, TGridPicture::Edit},
      {true, false, false, 0, "Druck ", "bar   ", "0.00", "No", "Enabled", TGridPicture::Enabled, TGridPicture::Edit},
      // the output quantity wins and locks the base; its format keeps three bits
      {true, true, false, 0, "Level ", "%     ", "0.000", "No", "Enabled", TGridPicture::Locked,
       TGridPicture::LockedEdit},
      {false, false, true, 0, "Temp", "°C", "0.0", "Yes", "Disabled", TGridPicture::None, TGridPicture::LockedEdit},
      // a channel that cannot be adjusted: its adjustment flag locks nothing
      {false, false, true, 3, "Temp", "°C", "0.0", "Not editable", "Disabled", TGridPicture::None,
       TGridPicture::Edit},
  };
  for (const auto& c : cases) {
    TChannelZUV610c ch;
    ch.DeviceInfo = {true, "Temp", "°C", 1, 0, 1, c.option, 1};
    ch.BaseInfo = base;
    ch.BaseInfo.bEnabled = c.base;
    ch.DispInfo = disp;
    ch.DispInfo.bEnabled = c.disp;
    ch.Cal.bEnabled = c.cal;
    const shell::TGridRow row = shell::DeviceChannelRow(ch, 6);
    SCOPED_TRACE(std::string(c.name) + " " + c.calibrated);
    EXPECT_EQ(row[shell::dcChannelID].text, "7");
    EXPECT_EQ(row[shell::dcChannelName].text, c.name);
    EXPECT_EQ(row[shell::dcUnit].text, c.unit);
    EXPECT_EQ(row[shell::dcFormat].text, c.fmt);
    EXPECT_EQ(row[shell::dcCalibration].text, c.calibrated);
    EXPECT_EQ(row[shell::dcCalibration].picture, c.cal && c.option == 0 ? TGridPicture::Adjusted : TGridPicture::None);
    EXPECT_EQ(row[shell::dcUserParameter].text, c.baseActive);
    EXPECT_EQ(row[shell::dcUserParameter].picture, c.baseActivePicture);
    EXPECT_EQ(row[shell::dcDisplayParameter].text, c.disp ? "Enabled" : "Disabled");
    EXPECT_EQ(row[shell::dcUserParameterEdit].kind, TGridCellKind::Button);
    EXPECT_EQ(row[shell::dcUserParameterEdit].picture, c.baseEdit);
    EXPECT_EQ(row[shell::dcDisplayParameterEdit].picture, TGridPicture::Edit);
    if (c.baseEdit == TGridPicture::LockedEdit) {
      EXPECT_EQ(shell::BaseQuantityLockedWarning(ch),
                LoadLangString(c.disp ? rsTheCustomBaseUnitCannot : rsThisChannelHasBeenAdjusted));
    }
  }
  // The edit-button columns have no caption; a screen reader hears their band and "Edit".
  const auto bands = shell::DeviceChannelBands();
  EXPECT_EQ(shell::GridColumnTitle(bands, shell::dcUserParameterEdit), "Custom base quantity Edit");
  EXPECT_EQ(shell::GridColumnTitle(bands, shell::dcDisplayParameterEdit), "Custom output quantity Edit");
}

TEST(DeviceWizardZUV610c, FormatDialogRecordsRoundTripAndNarrowOnStore) {
  TChannelZUV610c ch;
  ch.DeviceInfo = {true, "Temp", "°C", 1, 0, 1, 0, 1};
  ch.BaseInfo = {true, "Druck ", "bar   ", 0.1f, -3.3f, 2, 0, 0};
  ch.DispInfo = {false, "Level ", "%     ", 2.5f, 1, 3, 0, 0};
  for (int mode : {0, 1}) {
    const shell::TChannelFormatData d = shell::DeviceFormatData(ch, 2, mode);
    EXPECT_EQ(d.mode, mode);
    EXPECT_EQ(d.channel, 2);
    // The output quantity's reference is the active base quantity.
    EXPECT_EQ(d.sBaseName, mode == 0 ? "Temp" : "Druck ");
    TChannelZUV610c copy;
    copy.copyFrom(ch);
    shell::StoreDeviceFormatData(copy, d);  // confirmed without edits: nothing changes
    for (TZuvChannelInfo TChannelSerial::*q : {&TChannelSerial::BaseInfo, &TChannelSerial::DispInfo}) {
      EXPECT_EQ((copy.*q).sName, (ch.*q).sName);
      EXPECT_EQ((copy.*q).dGain, (ch.*q).dGain);
      EXPECT_EQ((copy.*q).dOfs, (ch.*q).dOfs);
      EXPECT_EQ((copy.*q).nDispFmt, (ch.*q).nDispFmt);
      EXPECT_EQ((copy.*q).bEnabled, (ch.*q).bEnabled);
    }
  }
  shell::TChannelFormatData d = shell::DeviceFormatData(ch, 2, 1);
  d.bUserName = true;
  d.nUserFmt = 0x0A;
  d.dGain = 0.1;
  shell::StoreDeviceFormatData(ch, d);
  EXPECT_TRUE(ch.DispInfo.bEnabled);
  EXPECT_EQ(ch.DispInfo.nDispFmt, 2);
  EXPECT_EQ(ch.DispInfo.dGain, 0.1f);
  EXPECT_EQ(ch.BaseInfo.dGain, 0.1f);  // the other quantity is left alone
}

TEST(DeviceWizardZUV610c, TheNameIsCheckedInTheLoggersBytes) {
  SetLanguage(LANG_ENGLISH);
  const struct {
    const char* name;
    bool ok;
  } cases[] = {
      {"", true},
      {"ABCDEFGHIJKL", true},                 // twelve
      {"ABCDEFGHIJKLM", false},               // thirteen
      {"Müller Kühlr", true},                 // twelve characters, each one Latin-1 byte
      {"äöüäöüäöüäöü", true},
      {"Kühlraum €", false},                  // beyond Latin-1
      {"ABCDEFGHIJKLMNOPQRSTUVWX", false},    // what the field takes
  };
  for (const auto& c : cases) {
    TDeviceNamePageZUV610c page;
    page.name = c.name;
    const auto error = page.validate();
    EXPECT_EQ(!error.has_value(), c.ok) << c.name;
    if (error) {
      EXPECT_NE(error->find("12"), std::string::npos) << *error;
    }
  }
  auto m = Model({});
  m->ZUVNAME = "Kühlraum";
  TDeviceNamePageZUV610c page;
  page.fill(*m);
  page.store(*m);
  EXPECT_EQ(m->ZUVNAME, "Kühlraum");
}

TEST(DeviceWizardZUV610c, FinishCodes) {
  EXPECT_EQ(shell::SetupWizardFinishCode(true, true), 444444);
  EXPECT_EQ(shell::SetupWizardFinishCode(true, false), 111111);
  EXPECT_EQ(shell::SetupWizardFinishCode(false, true), 222222);
  EXPECT_EQ(shell::SetupWizardFinishCode(false, false), 1);
}

}  // namespace
}  // namespace zuv
