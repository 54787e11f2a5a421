// The ZUV6x0WxD family end to end: a controller from the family registry
// runs its orders over a real pseudo-terminal against the simulated logger.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <unistd.h>

#include "core/ubComport.h"
#include "core/ubController.h"
#include "core/ubRecordInfo.h"
#include "core/ubZuvZip.h"
#include "drivers/zuv6x0wxd/uControllerZUV6x0WxD.h"
#include "tests/core/framework_support.h"
#include "tests/core/link_support.h"
#include "tests/sim/SimZUV6x0WxD.h"
#include "tests/drivers/zuv6x0wxd/e2e_fixture.h"

namespace zuv::test {
namespace {

TEST_F(E2E6x0, RegistryRangeAndDisplayName) {
  TLoggerSupportStatus s = lssSupported;
  TZuvPort p;
  p.id_class = 0x6617;
  // The range runs from 0x0200 to 0x021C with both ends included, and each end is tried together
  // with its neighbour outside. The version compared is the one of the PC interface, not that of
  // the firmware.
  for (auto [ver, taken] : {std::pair{0x01FF, false}, {0x0200, true}, {0x021C, true}, {0x021D, false}}) {
    p.id_ver_pc = static_cast<std::uint16_t>(ver);
    EXPECT_EQ(RegisteredZuvList().getController(p, s) == TControllerRef::of<TControllerZUV6x0WxD>(), taken) << ver;
  }
  EXPECT_EQ(c->getConfigFileExtension(), ".zuvcfg610wd");
  EXPECT_EQ(c->getDisplayName(), "ZUV610WD") << "before the initial read finds the module";
  ok(orderReadInitialInfo);
  EXPECT_EQ(c->getDisplayName(), "ZUV610W2D");
  TZUV6x0WxD& m = *c->ZUV();
  EXPECT_EQ(m.ID.VER, 0x022B);
  EXPECT_EQ(m.SN, 4711u);
  EXPECT_EQ(m.ZUVNAME, "ZUV6 sim");
  EXPECT_TRUE(m.hasWLAN());
  ASSERT_EQ(m.Channels().Count(), 12);
  EXPECT_EQ(m.Limits().Count(), 12);
  ASSERT_EQ(m.MTasks().Count(), 3);
  EXPECT_EQ(m.Channels()[9]->MTaskNo, 2);
  EXPECT_EQ(m.Channels()[0]->GetUnit(), "\u00B0C");
  EXPECT_EQ(m.Channels()[3]->VamoChannelSN, 12345u);
  EXPECT_TRUE(m.VALID_DIFFTIME);
  EXPECT_EQ(m.RTC_OFFSET, 1);
  EXPECT_EQ(m.KEWLANstate.modul_error_code, 7) << "the state read asks the module";

  // For a version without record information the answer comes from REC_CTRL and STATE: a REC_CTRL
  // of 1 counts as running until STATE becomes 1.
  auto rec = CreateObject<TZUV6x0WxD>();
  rec->ID.VER = 0x0200;  // no record information
  rec->REC_CTRL = 1;
  EXPECT_TRUE(c->isRecordRunning(*rec));
  rec->STATE = 1;
  EXPECT_FALSE(c->isRecordRunning(*rec));
}

TEST_F(E2E6x0, ReadOutNamesTheSensorChannelInItsOwnFileAndEndsAt9600) {
  // Times count 1024 units to the second, so this is 9000 days after the zero point.
  const std::int64_t start = 1024LL * 86400 * 9000;
  sim::Sim6Recording r{start, {}, {{3, 12345, "T12345", "\xB0" "C"}}};
  std::int64_t t = start;
  // The steps hold small and large jumps, steps back and a repeated time, so the stream as a whole
  // does not rise steadily. Samples of one channel are 12 steps apart, though, and 12 steps in a
  // row contain at least one of 1 << 27, so the times within a channel still rise.
  const std::int64_t steps[] = {1, 4095, -4096, 4096, 100000, -3, 1 << 27, 0};
  for (int i = 0; i < 900; ++i) {
    t += steps[i % 8];
    r.samples.push_back({i % 12, t, 0.25f * static_cast<float>(i) - 17.125f});
  }
  logger.loadRecordings({r});
  ok(orderReadInitialInfo);
  EXPECT_EQ(c->getDisplayName(), "ZUV610W2D");
  // This name is built from the logger's settings. The readout replaces it in the model with the
  // one from the recording, as checked at the end.
  EXPECT_EQ(c->ZUV()->Channels()[3]->getName(), "CH4 X12345");
  ok(orderRecordsList);
  TRecordInfoList& recs = *c->RecordInfoList();
  ASSERT_EQ(recs.Count(), 1);
  recs.Items(0)->bSelected = true;

  sim.clearLog();
  ok(orderRecordsReadout);
  ASSERT_EQ(c->ReadoutFileList().size(), 1u);
  EXPECT_EQ(sim.countRequests(2, 32), 2) << "to the top rate and back";
  EXPECT_EQ(sim.baudIndex(), 0);
  EXPECT_EQ(c->Transfer()->IdxBaudrate(), 0);

  TZuvZipReadFile z;
  ASSERT_TRUE(z.OpenFile(c->ReadoutFileList()[0]));
  z.ReadChannels();
  ASSERT_EQ(z.ChannelCount(), 12u);
  // The channels are collected by name with their unit and samples, so the comparison does not
  // depend on their order in the file.
  std::map<std::string, std::pair<std::string, std::vector<std::pair<std::int64_t, float>>>> got;
  for (std::size_t k = 0; k < z.ChannelCount(); ++k) {
    TZuvZipChannel& ch = *z.Channel(k);
    auto& slot = got[ch.GetName()];
    slot.first = ch.GetUnit();
    ch.BeginReadout();
    std::int64_t tt = 0;
    float v = 0;
    bool nb = false;
    while (ch.GetNextValue(tt, v, nb)) slot.second.push_back({tt, v});
  }
  // The count is checked before the name is looked up, because the index operator of a map would
  // add the missing entry.
  ASSERT_EQ(got.count("T X12345"), 1u) << "channel 3 takes the name its recording's first page gives";
  EXPECT_EQ(got["T X12345"].first, "\u00B0C");
  for (int ch = 0; ch < 12; ++ch) {
    const std::string name = ch == 3 ? "T X12345" : "CH" + std::to_string(ch + 1);
    std::vector<std::pair<std::int64_t, float>> want;
    // The expected list keeps the order of recording and passes through the simulator's own
    // conversions for time and value, which allows an exact comparison. A channel missing from the
    // file gives an empty list here and fails: each one has 75 of the 900 samples.
    for (const auto& s : r.samples)
      if (s.channel == ch) want.push_back({sim::SimZUV6x0WxD::UnitsToNs(s.time), sim::SimZUV6x0WxD::Recorded(s.value)});
    EXPECT_EQ(got[name].second, want) << "channel " << ch;
  }
  // The model takes the names on the GUI thread once the order is over.
  EXPECT_EQ(c->ZUV()->Channels()[3]->Info.sName, "T12345");
  EXPECT_EQ(c->ZUV()->Channels()[3]->GetUnit(), "\u00B0C");
}

TEST_F(E2E6x0, RecordOnlySetupWriteSendsSectionsInOrderThenClockThenReset) {
  ok(orderReadInitialInfo);
  ok(orderReadSetup);
  TZUV6x0WxD& s = *c->ZUVSetup();
  EXPECT_EQ(s.ViewTableList.Count(), 8) << "PC interface 2.05 has eight table lines";
  s.Task(1)->MeasRate = 4096;
  // The three settings share one byte: the recording condition in bits 0 to 2, the alarm condition
  // from bit 3 and the trigger in bit 6. That is 2 + 5 * 8 + 64 = 106, or 0x6A. The BLE condition
  // goes into a second byte.
  s.Limits()[2]->rec_condition = 2;
  s.Limits()[2]->alarm_condition = 5;
  s.Limits()[2]->global_trigger_enabled = true;
  s.Limits()[2]->ble_condition = 3;
  s.WLAN_TIME_FROM = 480;
  // Editing the fields does not mark the section; the write goes by this flag alone.
  s.ConfigSections().RecordSection().isChanged = true;
  sim.clearLog();
  ok(orderWriteSetup);

  EXPECT_EQ(writeOrder(), (std::vector<int>{1, 9, 7, 100, 0, 200}));
  const auto st = logger.settings();
  EXPECT_EQ(st.tasks[1].measRate, 4096u);
  EXPECT_EQ(st.channels[2].limitCtrl, 0x6A);
  EXPECT_EQ(st.channels[2].limitCtrl2, 3);
  EXPECT_EQ(st.wlanFrom, 480);
  EXPECT_NE(st.cfgTime, 0u);
  // The write clears the flag when it succeeds, which is why the same order finds nothing to do
  // further down.
  EXPECT_FALSE(c->ZUVSetup()->ConfigSections().RecordSection().isChanged);

  // Nothing changed: only the recording-state query goes out, and the
  // step reports that nothing was done.
  sim.clearLog();
  const Received r = run(orderWriteSetup);
  EXPECT_EQ(r.kind, msgEXCEPTION);
  EXPECT_EQ(r.value, tecINVALID_ZUV_EXCEPTION_CODE);
  // Neither the opening of a section nor the code that carries the clock settings may go out.
  EXPECT_EQ(sim.countRequests(2, 17), 0);
  EXPECT_EQ(sim.countRequests(4, 16), 0);
}

// The expected lists show which section belongs to which flag: 3 goes out for the calibration, 6,
// 4 and 5 come with the device flag, and 9 and 7 with the recording flag. Section 1 is also sent
// for the recording alone, as the test above shows. The end of the list is the same in both cases.
TEST_F(E2E6x0, SetupWritesSendTheChangedSectionsOnce) {
  ok(orderReadInitialInfo);
  ok(orderReadSetup);
  struct Case {
    bool dev, rec, cal;
    std::vector<int> sections;
  } cases[] = {
      {false, false, true, {3, 100, 0, 200}},
      {true, true, false, {1, 6, 4, 5, 9, 7, 100, 0, 200}},
  };
  for (const Case& k : cases) {
    TZUV6x0WxD& s = *c->ZUVSetup();
    s.ConfigSections().Device().isChanged = k.dev;
    s.ConfigSections().RecordSection().isChanged = k.rec;
    s.ConfigSections().Calibration().isChanged = k.cal;
    // Fields of the device and the calibration section are edited in every pass, whatever the
    // flags say. An edit in a section without its flag must not reach the logger.
    s.ZUVNAME = "Cellar 3";
    s.Channel(1)->DispInfo.sName = "Temp";
    s.Channel(1)->Cal.P2I = 2.5f;
    s.Channel(1)->Cal.bEnabled = true;
    sim.clearLog();
    ok(orderWriteSetup);
    EXPECT_EQ(writeOrder(), k.sections);
    const auto st = logger.settings();
    EXPECT_EQ(st.name == "Cellar 3", k.dev);
    EXPECT_EQ(st.channels[1].disp.name == "Temp", k.dev);
    EXPECT_EQ(st.channels[1].P2I == 2.5f && st.channels[1].calEnable == 1, k.cal);
    // The logger goes back to its default settings and the setup is read again, so the next pass
    // does not find the values of this one already in place. The read has to be asked for through
    // readSetup.
    logger.setSettings(sim::SimZUV6x0WxD().settings());
    ok(orderReadInitialInfo);
    c->ZUVSetup()->ConfigSections().readSetup = true;
    ok(orderReadSetup);
  }
}

TEST_F(E2E6x0, AWriteWithATextTheLoggerCannotHoldSendsNothing) {
  ok(orderReadInitialInfo);
  ok(orderReadSetup);
  // The superscript three is part of Latin-1 and could be sent; the euro sign is what makes the
  // text impossible. All texts have to be checked before the first section opens, or the logger
  // would be left with half a setup.
  c->ZUVSetup()->Channel(5)->DispInfo.sUnit = "m\u00B3/\u20AC";
  c->ZUVSetup()->ConfigSections().Device().isChanged = true;
  sim.clearLog();
  const Received r = run(orderWriteSetup);
  EXPECT_EQ(r.kind, msgEXCEPTION);
  EXPECT_EQ(sim.countRequests(2, 17), 0) << "no section was opened";
}

TEST_F(E2E6x0, AStartOnARecordingLoggerIsRefusedAndAWLANReadWaits) {
  ok(orderReadInitialInfo);
  // The recording starts after the initial read, so the orders have to ask the logger and cannot
  // rely on what the model holds.
  logger.setRecordCtrl(2);
  sim.clearLog();
  const Received r = run(orderStart);
  EXPECT_EQ(r.kind, msgEXCEPTION) << "nothing to do";
  EXPECT_EQ(sim.countRequests(2, 8), 0);
  c->ZUVSetup()->ConfigSections().readSetup = true;
  const Received w = run(orderReadSetup);
  EXPECT_EQ(w.kind, msgEXCEPTION);
  // A setup read and a format are both refused during a recording, but with different codes, so
  // the user can be told which case it is.
  EXPECT_EQ(w.value, tecRECORD_RUNNING_WLAN);
  const Received e = run(orderFormat);
  EXPECT_EQ(e.value, tecRECORD_RUNNING);
}

TEST_F(E2E6x0, EraseCountsBusyPausesAndFailsAtNineteen) {
  logger.loadRecordings({{0, {{0, 1, 1.0f}}, {}}});
  ok(orderReadInitialInfo);
  // The second number is how many times each sector answers busy. With 18, each of the 33 units
  // costs 18 pauses of 500 ms, 594 in all, and the format still succeeds.
  logger.setMemoryType(2, 18);
  ok(orderFormat);
  EXPECT_TRUE(logger.ringErased());
  EXPECT_EQ(logger.erasedUnits(), 33);
  EXPECT_EQ(clock.countSleeps(500), 33 * 18);

  // One more pause is too many, even though the sector would become ready: the number of pauses
  // decides, not the last answer. The first sector already fails, which brings the count of erased
  // units from 33 to 34.
  logger.setMemoryType(2, 19);
  sim.clearLog();
  const Received r = run(orderFormat);
  EXPECT_EQ(r.kind, msgEXCEPTION);
  EXPECT_EQ(r.value, tecFORMAT);
  EXPECT_EQ(logger.erasedUnits(), 34) << "the walk stops at the failed sector";
  EXPECT_EQ(sim.countRequests(10, 2), 1) << "the memory is put to sleep";

  // A sector that stays busy: twenty pauses, the flag asked once more.
  logger.setMemoryType(2, 100);
  sim.clearLog();
  // The wait ends by itself after twenty pauses, so memory that never becomes ready cannot hang
  // the order. Twenty queries come before the pauses and one after them, 21 in all.
  EXPECT_EQ(run(orderFormat).value, tecFORMAT);
  EXPECT_EQ(sim.countRequests(10, 3), 21);
}

TEST_F(E2E6x0, LiveValuesStartAndStop) {
  // The first and the last of the 12 channels are set, so a read that stops early or is shifted by
  // one shows up.
  logger.setLive(0, 21.5f);
  logger.setLive(11, -3.25f);
  ok(orderReadInitialInfo);
  ok(orderUpdateSensorData);
  EXPECT_EQ(c->ZUV()->Channels()[0]->fValue, 21.5f);
  EXPECT_EQ(c->ZUV()->Channels()[11]->fValue, -3.25f);

  ok(orderStart);
  // The start is checked on both sides: in the simulated logger and in the model that the
  // controller keeps.
  EXPECT_NE(logger.recordCtrl(), 0);
  EXPECT_TRUE(c->isRecordRunning(*c->ZUV()));
  EXPECT_EQ(c->ZUV()->getMemoryCapacity(), "100%");
  ok(orderStop);
  EXPECT_EQ(logger.recordCtrl(), 0);
}

TEST_F(E2E6x0, AnUpdateThatFindsMoreChannelsOrTasksFailsWithTheChannelError) {
  ok(orderReadInitialInfo);
  // The initial read found 12 channels and 3 tasks. Each case raises one of the two counts by one,
  // so both checks are tried separately. Lists built for the smaller counts must not be filled
  // with the larger ones.
  for (auto [channels, tasks] : {std::pair{13, 3}, {12, 4}}) {
    logger.reportCounts(channels, tasks);
    c->ZUVSetup()->ConfigSections().readSetup = true;
    const Received r = run(orderReadSetup);
    EXPECT_EQ(r.kind, msgEXCEPTION) << channels << " " << tasks;
    EXPECT_EQ(r.value, tecCHANNEL_INVALID);
  }
}

TEST_F(E2E6x0, ConfigurationFileRoundTripThroughTheOrders) {
  ok(orderReadInitialInfo);
  ok(orderReadSetup);
  c->ZUVSetup()->WLAN_CFG_PWD = "s3cret key";
  c->ZUVSetup()->Task(0)->MeasRate = 2048;
  // The file dialog is replaced by a function that supplies the path. It captures the fixture by
  // reference and is taken out again right after the order, because it must not outlive this test.
  SaveFileDialogProc = [&](const TSaveFileRequest& req, std::string& name) {
    EXPECT_EQ(req.DefaultExt, ".zuvcfg610wd");
    name = (dir / "saved.zuvcfg610wd").string();
    return true;
  };
  ok(orderStoreConfig);
  SaveFileDialogProc = nullptr;
  const fs::path file = dir / "saved.zuvcfg610wd";
  ASSERT_TRUE(fs::exists(file));
  EXPECT_FALSE(fs::exists(dir / "saved.tmpini"));
  EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);

  // The values are changed after storing, so finding the old ones again proves that they came from
  // the file.
  c->ZUVSetup()->Task(0)->MeasRate = 1024;
  c->ZUVSetup()->WLAN_CFG_PWD.clear();
  c->ZUVSetup()->ConfigSections().Device().enqLoad = true;
  c->ZUVSetup()->ConfigSections().RecordSection().enqLoad = true;
  c->SettingsFile = file.string();
  ok(orderLoadConfig);
  EXPECT_EQ(c->ZUVSetup()->Task(0)->MeasRate, 2048u);
  EXPECT_EQ(c->ZUVSetup()->WLAN_CFG_PWD, "s3cret key");
  EXPECT_TRUE(c->ZUVSetup()->ConfigSections().RecordSection().isChanged);

  c->SettingsFile = (dir / "missing.zuvcfg610wd").string();
  // A section is asked for again, so the error comes from the missing file and not from an empty
  // selection.
  c->ZUVSetup()->ConfigSections().Device().enqLoad = true;
  const Received r = run(orderLoadConfig);
  EXPECT_EQ(r.kind, msgEXCEPTION) << "a missing file is an error, not a success";
}

}  // namespace
}  // namespace zuv::test
