// The ZUV6x0WxD's Setup view and tile rules: the connection-test buttons by
// firmware and module, what pending changes block, which wizard follows the
// read of the module configuration, the tile's icons and lines, and the
// channels the calibration wizard lists.
#include <gtest/gtest.h>

#include "core/ubConvert.h"
#include "drivers/zuv6x0wxd/setup/uSetupViewZUV6x0WxD.h"

namespace zuv {
namespace {

// Builds a logger that has only its firmware version and module type set, so a test sets whatever
// else its rule reads. The version holds the major number in the high byte and the minor in the
// low one: 0x022B is 2.43, since 0x2B is 43.
std::unique_ptr<TZUV6x0WxD> Model(std::uint16_t version, std::uint16_t keType) {
  auto m = CreateObject<TZUV6x0WxD>();
  m->ID.VER = version;
  m->KE_TYPE = keType;
  return m;
}

TEST(SetupViewZUV6x0WxD, ConnectionTestButtonsByFirmwareAndModule) {
  using B = TModuleButtonsZUV6x0WxD;
  // The rows sit on both sides of two version limits. From 0x0108 to 0x0109 the first flag, the
  // BLE test button, comes on; from 0x014F to 0x0150 module type 2 moves the result from that
  // button to the second one, for WLAN.
  const struct {
    std::uint16_t version, keType;
    B buttons;
  } cases[] = {
      {0x0108, 0, {false, false}},  // BLE, not configurable yet
      {0x0109, 0, {true, false}},   // the first configurable BLE firmware
      {0x014F, 2, {true, false}},   // below 1.80 no module counts: BLE
      {0x0150, 2, {false, true}},   // 1.80 with a WLAN module
      {0x0150, 1, {true, false}},   // 1.80 with a BLE module
      {0x022B, 2, {false, true}},
      {0x022B, 0, {false, false}},  // a module of no known type
  };
  for (const auto& c : cases) {
    // std::hex stays in force for the rest of the message, so the module type is printed in hex
    // too.
    SCOPED_TRACE(::testing::Message() << std::hex << c.version << " type " << c.keType);
    EXPECT_EQ(ModuleButtonsZUV6x0WxD(*Model(c.version, c.keType)), c.buttons);
  }
}

// A pending calibration change by itself blocks the connection test but leaves the calibration
// open; a device or record change blocks both.
TEST(SetupViewZUV6x0WxD, PendingChangesBlockTheTestAlwaysAndTheCalibrationOnlyForDeviceAndRecord) {
  const struct {
    bool device, record, calibration;
    bool calibrationBlocked, testBlocked;
  } cases[] = {
      {false, false, false, false, false},
      {false, false, true, false, true},
      {true, false, false, true, true},
      {false, true, false, true, true},
      {true, true, true, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.device << c.record << c.calibration);
    // A fresh logger for each row keeps flags from carrying over, and its fixed version and module
    // type leave the three change flags as the only thing that varies.
    auto m = Model(0x022B, 2);
    TCfgManager& s = m->ConfigSections();
    s.Device().isChanged = c.device;
    s.RecordSection().isChanged = c.record;
    s.Calibration().isChanged = c.calibration;
    EXPECT_EQ(CalibrationBlockedZUV6x0WxD(s), c.calibrationBlocked);
    EXPECT_EQ(ConnectionTestBlockedZUV6x0WxD(s), c.testBlocked);
  }
}

TEST(SetupViewZUV6x0WxD, TheModuleWizardFollowsOnlyAFinishedRead) {
  using W = TModuleWizardZUV6x0WxD;
  using F = TConnectionTestFinishZUV6x0WxD;
  const struct {
    // The response outweighs the module: 0x022B with type 2 leads to the WiFi wizard after msgOK,
    // but to no wizard and no refresh after msgEXCEPTION.
    TZuvMessage response;
    std::uint16_t version, keType;
    F finish;
  } cases[] = {
      {msgOK, 0x022B, 2, {true, W::WiFi}},
      {msgOK, 0x022B, 1, {true, W::BLE}},
      {msgOK, 0x0109, 0, {true, W::BLE}},
      {msgOK, 0x022B, 0, {true, W::None}},  // neither module: no wizard, still a refresh
      {msgEXCEPTION, 0x022B, 2, {false, W::None}},
      {msgCLOSE, 0x022B, 1, {false, W::None}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << int(c.response) << " " << std::hex << c.version << " type " << c.keType);
    EXPECT_EQ(ConnectionTestFinishZUV6x0WxD(c.response, *Model(c.version, c.keType)), c.finish);
  }
}

TEST(TileZUV6x0WxD, IconsFollowTheModulesAndTheCardAndThePINStaysHidden) {
  auto wlan = Model(0x022B, 2);
  wlan->MODUL_CFG = 0x0004;
  // The extra parentheses are needed because the preprocessor does not group by braces and would
  // split the initializer at its commas into several macro arguments.
  EXPECT_EQ(TileIconsZUV6x0WxD(*wlan), (TTileIconsZUV6x0WxD{true, false, true, false}));
  auto ble = Model(0x0109, 0);
  EXPECT_EQ(TileIconsZUV6x0WxD(*ble), (TTileIconsZUV6x0WxD{false, true, false, false}));
}

TEST(TileZUV6x0WxD, RecordStatusAndLines) {
  const TDateTime start = EncodeDateTime(2027, 1, 1, 8, 0, 0, 0), stop = EncodeDateTime(2027, 1, 2, 8, 0, 0, 0);
  const std::string memory = "[B]Memory:[/B] 42% free", all = "[B]Memory:[/B] 100% free";
  const std::string startCaption = "[B]Start:[/B]", stopCaption = "[B]Stop:[/B]";
  const std::string full = "Stop when full", overwrite = "Overwrite when full";
  struct Case {
    const char* what;
    TRecordingStatus known;
    // Bit 0 of the state makes a logger inactive only below 0x0218: with ctrl 2 and state 1,
    // 0x0217 gives status 2 and 0x0218 gives status 1.
    std::uint16_t version, state;
    std::uint8_t ctrl, startMode, stopMode, opt;
    // A start time of 0 means not set, so start mode 2 then shows the waiting text in place of a
    // date.
    TDateTime startTime, stopTime;
    // 0 is unknown, 1 recording, 2 inactive and 3 armed.
    int status;
    // Unused lines are empty strings at the end. An armed logger has its start lines ahead of
    // memory and the text for a full memory. With a stop time as well, each caption shares a line
    // with its time, which keeps the total at four.
    std::array<std::string, 4> lines;
  };
  // Expected times go through FormatDateTimeKind as well, so the rows check where a time appears
  // and not how it is written.
  const Case cases[] = {
      {"never read", rsUnknown, 0x022B, 0, 2, 1, 0, 1, 0, 0, 0, {"[B]Memory:[/B] Unknown", full, "", ""}},
      {"old firmware, inactive bit", rsKnown, 0x0217, 1, 2, 1, 0, 0, 0, 0, 2, {memory, overwrite, "", ""}},
      // With recording information the state bit does not say inactive.
      {"new firmware, state bit and recording", rsKnown, 0x0218, 1, 2, 1, 0, 0, 0, 0, 1, {memory, overwrite, "", ""}},
      {"recording while armed", rsKnown, 0x022B, 0, 3, 2, 2, 1, start, stop, 1, {memory, full, "", ""}},
      {"armed, start and stop at times", rsKnown, 0x022B, 0, 1, 2, 2, 1, start, stop, 3,
       {startCaption + " " + FormatDateTimeKind(6, start), stopCaption + " " + FormatDateTimeKind(6, stop), memory,
        full}},
      {"armed, start at a time only", rsKnown, 0x022B, 0, 1, 2, 0, 0, start, 0, 3,
       {startCaption, FormatDateTimeKind(6, start), memory, overwrite}},
      {"armed, start time not set", rsKnown, 0x022B, 0, 1, 2, 0, 0, 0, 0, 3,
       {startCaption, "Waiting for start command", memory, overwrite}},
      {"armed, button", rsKnown, 0x022B, 0, 1, 3, 0, 6, 0, 0, 3,
       {startCaption, "Waiting for button press", memory, overwrite}},  // REC_OPT bits 1 and 2: overwrite
      {"armed, control input", rsKnown, 0x022B, 0, 1, 4, 0, 0, 0, 0, 3,
       {startCaption, "Waiting for external start signal", memory, overwrite}},
      {"armed, immediately", rsKnown, 0x022B, 0, 1, 1, 0, 0, 0, 0, 3,
       {startCaption, "Waiting for start command", memory, overwrite}},
      {"idle", rsKnown, 0x022B, 0, 0, 2, 2, 0, start, stop, 2, {all, overwrite, "", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto m = Model(c.version, 2);
    m->RecordingStatus = c.known;
    m->STATE = c.state;
    m->REC_CTRL = c.ctrl;
    // The same 42 is set for every row, yet the never-read logger must show "Unknown" and the idle
    // one "100% free".
    m->REC_CAP = 42;
    m->REC_STARTMODE = c.startMode;
    m->REC_STOPMODE = c.stopMode;
    m->REC_OPT = c.opt;
    m->REC_STARTTIME = c.startTime;
    m->REC_STOPTIME = c.stopTime;
    const shell::TTileStatus s = TileStatusZUV6x0WxD(*m);
    EXPECT_EQ(s.recordStatus, c.status);
    EXPECT_EQ(s.lines, c.lines);
  }
}

TEST(CalibrationZUV6x0WxD, ListsEveryEnabledAdjustableChannelOfTheLoggerItself) {
  // Unlike the ZUV610C the task does not matter: one task, hidden, and
  // channels that name tasks beyond it are listed all the same.
  struct Case {
    int task;
    bool enabled;
    // Either value can drop an enabled channel: vamo 1 or 2 does so with option 0, and option 3
    // does so with vamo 0.
    std::uint8_t vamo, option;
    bool listed;
  } cases[] = {
      {0, true, 0, 0, true},  {5, true, 0, 0, true},  {-1, true, 0, 0, true}, {0, false, 0, 0, false},
      {0, true, 1, 0, false}, {0, true, 2, 0, false}, {0, true, 0, 3, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "task " << c.task << " enabled " << c.enabled << " vamo " << int(c.vamo)
                                      << " option " << int(c.option));
    auto m = Model(0x022B, 2);
    auto t = CreateObject<TMTaskZUV6x0WxD>();
    // This hides the task, and the first row's channel, which belongs to it, must still be listed.
    t->task_config = 1;
    m->MTasks().Add(std::move(t));
    auto ch = CreateObject<TChannelZUV6x0WxD>();
    ch->Enabled = c.enabled;
    ch->MTaskNo = c.task;
    ch->VamoChannelType = c.vamo;
    ch->DeviceInfo.nOption = c.option;
    // The move hands the channel to the model and leaves ch empty, so its fields have to be set
    // before this.
    m->Channels().Add(std::move(ch));
    // The model holds a single channel, so the number of rows alone tells whether it was listed.
    EXPECT_EQ(CalibrationRows(*m, CalibrationFamilyZUV6x0WxD()).size(), c.listed ? 1u : 0u);
  }
}

}  // namespace
}  // namespace zuv
