// The ZUV610C family end to end: a controller from the family registry runs
// its orders over a real pseudo-terminal against the simulated logger.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <unistd.h>

#include "core/ubComport.h"
#include "core/ubController.h"
#include "core/ubConvert.h"
#include "core/ubZuvZip.h"
#include "drivers/zuv610c/uControllerZUV610c.h"
#include "shell/setup/ubRateTable.h"
#include "tests/core/framework_support.h"
#include "tests/core/link_support.h"
#include "tests/drivers/serial_e2e.h"
#include "tests/sim/SimZUV610C.h"

namespace zuv::test {
namespace {

namespace fs = std::filesystem;

using E2E610 = SerialFamilyE2E<TControllerZUV610c, sim::SimZUV610C, 777, &RegisterZUV610c, 30000>;

TEST_F(E2E610, RegistryAndFileNames) {
  TLoggerSupportStatus s = lssSupported;
  TZuvPort p;
  p.id_class = 0x6601;
  // Version 0x0606 is still served by this controller, while 0x0607 is not, so an unknown newer
  // logger is not handled as a known one.
  p.id_ver_pc = 0x0606;
  EXPECT_TRUE(RegisteredZuvList().getController(p, s) == TControllerRef::of<TControllerZUV610c>());
  p.id_ver_pc = 0x0607;
  EXPECT_FALSE(RegisteredZuvList().getController(p, s) == TControllerRef::of<TControllerZUV610c>());
  EXPECT_EQ(c->getConfigFileExtension(), ".zuvcfg610");
  EXPECT_EQ(c->getConfigFileOpenMask(), "*.zuvcfg610;*.zuvcfg610c");
  EXPECT_EQ(c->getDisplayName(), "ZUV610");

  auto m = CreateObject<TZUV610c>();
  // The record control value alone means running, but a STATE of 1 overrides it.
  m->REC_CTRL = 2;
  EXPECT_TRUE(c->isRecordRunning(*m));
  m->STATE = 1;
  EXPECT_FALSE(c->isRecordRunning(*m));
}

TEST_F(E2E610, IdentifyReadSettingsAndLiveValues) {
  // 21.5 and 55.25 have exact binary forms, so the values can be compared for equality after their
  // way over the link.
  logger.setLive(0, 21.5f);
  logger.setLive(2, 55.25f);
  // `ok` runs an order that has to succeed. `run`, used where a failure is wanted, returns the
  // message the order ended with.
  ok(orderReadInitialInfo);
  TZUV610c& m = *c->ZUV();
  EXPECT_EQ(m.ID.MCLASS, 0x6601);
  EXPECT_EQ(m.SN, 777u);
  EXPECT_EQ(m.ZUVNAME, "ZUV610 sim");
  ASSERT_EQ(m.Channels().Count(), 3);
  EXPECT_EQ(m.Limits().Count(), 3);
  ASSERT_EQ(m.MTasks().Count(), 2);
  EXPECT_EQ(m.Task(1)->Name, "Humid");
  // The logger counts its intervals in 1/512 s: temperature every second,
  // humidity every two.
  EXPECT_EQ(RateTableZUV610c().Text(m.Task(0)->MeasRate), "1s");
  EXPECT_DOUBLE_EQ(m.Task(0)->getMeasureTime_s(), 1);
  EXPECT_DOUBLE_EQ(m.Task(1)->getMeasureTime_s(), 2);
  EXPECT_EQ(m.Channels()[2]->MTaskNo, 1);
  EXPECT_TRUE(m.VALID_DIFFTIME);
  EXPECT_TRUE(m.INT_CFG.contains(cINT_CFG_ACCU));

  ok(orderReadSetup);
  // `ZUVSetup()` is the work copy for the settings and is separate from `ZUV()`, the model of the
  // connected logger, which gets the live values below.
  TZUV610c& s = *c->ZUVSetup();
  EXPECT_EQ(s.Channel(2)->DispInfo.sName, "RH");
  EXPECT_FALSE(s.ConfigSections().readSetup);

  ok(orderUpdateSensorData);
  EXPECT_EQ(c->ZUV()->Channels()[0]->fValue, 21.5f);
  EXPECT_EQ(c->ZUV()->Channels()[2]->fValue, 55.25f);
}

TEST_F(E2E610, WriteANameAndARate) {
  ok(orderReadInitialInfo);
  ok(orderReadSetup);
  TZUV610c& s = *c->ZUVSetup();
  ASSERT_TRUE(s.setZuvName("Freezer 2"));
  s.Task(0)->MeasRate = 4096;
  // Edits alone send nothing; a section is written when it is marked as changed. The name belongs
  // to the device section, and both sections are marked here.
  s.ConfigSections().Device().isChanged = true;
  s.ConfigSections().RecordSection().isChanged = true;
  ok(orderWriteSetup);
  const auto st = logger.settings();
  EXPECT_EQ(st.name, "Freezer 2");
  EXPECT_EQ(st.tasks[0].measRate, 4096u);
  // The write also stamps the time of the configuration into the logger.
  EXPECT_NE(st.cfgTime, 0u);
  // After the write the main model shows the new name as well, and the mark is gone, so a further
  // write would not send the section again.
  EXPECT_EQ(c->ZUV()->ZUVNAME, "Freezer 2");
  EXPECT_FALSE(c->ZUV()->ConfigSections().Device().isChanged);

  // A record mode the logger refuses fails the write; the section stays
  // as it was.
  logger.setResults(3, 0);
  c->ZUVSetup()->REC_STARTMODE = 1;
  c->ZUVSetup()->ConfigSections().RecordSection().isChanged = true;
  const Received r = run(orderWriteSetup);
  EXPECT_EQ(r.kind, msgEXCEPTION);
  EXPECT_EQ(r.value, tecSETUP_WRITE_FAILED);
  // The simulated logger would take even a refused mode once its section is activated. That the
  // start mode is still 0 shows that the order stopped before the activation.
  EXPECT_EQ(logger.settings().startMode, 0);
}

TEST_F(E2E610, StartStopAndARefusedStart) {
  ok(orderReadInitialInfo);
  ok(orderStart);
  EXPECT_NE(logger.recordCtrl(), 0);
  EXPECT_TRUE(c->isRecordRunning(*c->ZUV()));
  ok(orderStop);
  EXPECT_EQ(logger.recordCtrl(), 0);
  EXPECT_FALSE(c->isRecordRunning(*c->ZUV()));

  // The second result belongs to the start request: 4 makes the logger refuse it, and the order
  // must report that and leave recording off.
  logger.setResults(0, 4);
  const Received r = run(orderStart);
  EXPECT_EQ(r.kind, msgEXCEPTION);
  EXPECT_EQ(r.value, tecRECORD_CHANGE_FAILED);
  EXPECT_EQ(logger.recordCtrl(), 0);
}

TEST_F(E2E610, Format) {
  logger.loadRecordings({{0, {{0, 1, 1}}}});
  ok(orderReadInitialInfo);
  // The second number says how long a sector stays busy. With 1, each of the 33 sectors costs one
  // wait of 500 ms, which gives the 33 sleeps below.
  logger.setMemoryType(2, 1);
  ok(orderFormat);
  EXPECT_TRUE(logger.ringErased());
  EXPECT_EQ(logger.erasedUnits(), 33);
  EXPECT_EQ(clock.countSleeps(500), 33);

  // A sector that stays busy: the format fails after putting the memory
  // to sleep, and no further sector is erased.
  logger.setMemoryType(2, 100);
  sim.clearLog();
  const Received r = run(orderFormat);
  EXPECT_EQ(r.kind, msgEXCEPTION);
  EXPECT_EQ(r.value, tecFORMAT);
  // 33 sectors from the first format and a single one from this attempt. Being busy for 100
  // queries, it outlasts the twenty that the order makes.
  EXPECT_EQ(logger.erasedUnits(), 34);
  EXPECT_EQ(sim.countRequests(10, 2), 1);
  EXPECT_EQ(sim.countRequests(10, 3), 20) << "the busy flag is asked twenty times";
}

// Samples over the three channels with steps of every kind: small steps,
// whole seconds, and jumps.
sim::Sim610Recording recording(std::int64_t start, int count, int seed) {
  sim::Sim610Recording r{start, {}};
  std::int64_t t = start;
  // In units of 1/512 s: 512 * 7 is seven seconds and 512 * 3000 is fifty minutes, while -5 steps
  // back in time and 0 repeats it. The seed shifts the entry point, so with seed 1 the first
  // sample lies 300 units after the start.
  const std::int64_t steps[] = {1, 300, -5, 512 * 7, 100000, 511, 512 * 3000, 0, 33};
  for (int i = 0; i < count; ++i) {
    t += steps[(i + seed) % 9];
    // The channels take turns, and the raw values stay between -10000 and 9999, well inside 16
    // bits.
    r.samples.push_back({i % 3, t, static_cast<std::int16_t>((i * 37 + seed) % 20000 - 10000)});
  }
  return r;
}

TEST_F(E2E610, ListAndReadOutTwoRecordings) {
  // Day 9000 is about 4 * 10^11 units, far beyond 32 bits, hence the LL.
  const std::int64_t day = 512LL * 86400;
  const auto first = recording(day * 9000, 700, 1);
  const auto second = recording(day * 9001, 120, 4);
  logger.loadRecordings({first, second});
  ok(orderReadInitialInfo);
  ok(orderRecordsList);
  TRecordInfoList& list = *c->RecordInfoList();
  ASSERT_EQ(list.Count(), 2);
  const auto pages = logger.recordingPages();
  // The list shows the newest recording first while the logger returns pages in the order of
  // loading, so the indexes are crossed. Both page numbers are inclusive, hence the + 1.
  EXPECT_EQ(list.Items(0)->getPageCount(), static_cast<std::uint32_t>(pages[1].second - pages[1].first + 1));
  EXPECT_EQ(list.Items(1)->getPageCount(), static_cast<std::uint32_t>(pages[0].second - pages[0].first + 1));
  // The read-out takes selected recordings, so both are marked.
  list.Items(0)->bSelected = true;
  list.Items(1)->bSelected = true;

  sim.clearLog();
  ok(orderRecordsReadout);
  ASSERT_EQ(c->ReadoutFileList().size(), 2u);
  // The logger was told of the switch to its highest rate and of the way back.
  EXPECT_EQ(sim.countRequests(2, 32), 2);
  EXPECT_EQ(sim.baudIndex(), 0);
  EXPECT_EQ(c->Transfer()->IdxBaudrate(), 0) << "back at 9600 after the read-out";

  // Each file holds exactly the recorded values of its recording.
  std::vector<const sim::Sim610Recording*> recs = {&second, &first};  // newest first
  const char* names[] = {"T1", "T2", "RH"};
  for (std::size_t f = 0; f < 2; ++f) {
    TZuvZipReadFile z;
    ASSERT_TRUE(z.OpenFile(c->ReadoutFileList()[f]));
    z.ReadChannels();
    ASSERT_EQ(z.ChannelCount(), 3u);
    std::map<std::string, std::vector<std::pair<std::int64_t, float>>> got;
    for (std::size_t k = 0; k < z.ChannelCount(); ++k) {
      TZuvZipChannel& ch = *z.Channel(k);
      // Puts the channel at its first value; GetNextValue then returns false after the last one.
      ch.BeginReadout();
      std::int64_t t = 0;
      float v = 0;
      bool nb = false;
      while (ch.GetNextValue(t, v, nb)) got[ch.GetName()].push_back({t, v});
    }
    for (int ch = 0; ch < 3; ++ch) {
      // Built in the order of recording and compared as a whole. The samples that step back in
      // time must therefore keep their place in the file and may not be sorted.
      std::vector<std::pair<std::int64_t, float>> want;
      for (const auto& s : recs[f]->samples)
        if (s.channel == ch) want.push_back({sim::SimZUV610C::UnitsToNs(s.time), logger.expectedValue(ch, s.raw)});
      EXPECT_EQ(got[names[ch]], want) << "file " << f << " channel " << ch;
    }
  }
}


TEST_F(E2E610, ClockDifferenceOfTenDaysIsNotTaken) {
  // The limit is ten days: 9 days and 23 hours is taken, 10 days and 5 seconds is not. The five
  // seconds keep the second case above the limit even if the clocks are read a moment apart.
  const std::pair<std::int64_t, bool> cases[] = {{9 * 86400 + 23 * 3600, true}, {10 * 86400 + 5, false}};
  for (auto [offset, valid] : cases) {
    logger.setClockOffset(offset);
    // A marker value that must survive when the difference is refused.
    c->ZUV()->DIFFTIME = 12345;
    ok(orderReadInitialInfo);
    EXPECT_EQ(c->ZUV()->VALID_DIFFTIME, valid) << offset;
    if (valid)
      EXPECT_NEAR(c->ZUV()->DIFFTIME, offset, 3);
    else
      EXPECT_EQ(c->ZUV()->DIFFTIME, 12345);
  }
}

TEST_F(E2E610, MoreChannelsThanTheModelHoldsIsAnError) {
  ok(orderReadInitialInfo);
  // Asks for the settings to be read from the logger again; the flag is cleared once that is done.
  c->ZUVSetup()->ConfigSections().readSetup = true;
  auto s = logger.settings();
  // The logger grows by a fourth channel after the model was built for three. The last task's
  // count is raised with it so that the new channel belongs to a task.
  s.channels.push_back(s.channels.back());
  s.tasks.back().count = 2;
  logger.setSettings(s);
  const Received r = run(orderReadSetup);
  EXPECT_EQ(r.kind, msgEXCEPTION);
  EXPECT_EQ(r.value, tecNO_ZUV_EXCEPTION);
  // The failed read leaves the model at its three channels and does not add one halfway.
  EXPECT_EQ(c->ZUVSetup()->Channels().Count(), 3);
  // A new initial read rebuilds the lists, limits included.
  ok(orderReadInitialInfo);
  EXPECT_EQ(c->ZUV()->Channels().Count(), 4);
  EXPECT_EQ(c->ZUV()->Limits().Count(), 4);
}

TEST_F(E2E610, ANameLongerThanTheLoggerKeepsIsRefusedBeforeAnythingIsSent) {
  ok(orderReadInitialInfo);
  // Assigned directly and not through `setZuvName`, so the thirteen characters reach the write
  // order, which has to check the length itself.
  c->ZUVSetup()->ZUVNAME = "Thirteen char";
  c->ZUVSetup()->ConfigSections().Device().isChanged = true;
  sim.clearLog();
  const Received r = run(orderWriteSetup);
  EXPECT_EQ(r.kind, msgEXCEPTION);
  // Request 2/17 clears a section, the first step of writing it. A refusal after that point would
  // leave the logger with a half-written section.
  EXPECT_EQ(sim.countRequests(2, 17), 0);
  EXPECT_EQ(sim.countRequests(4, 16), 0);
  EXPECT_EQ(logger.settings().name, "ZUV610 sim");
}

TEST_F(E2E610, StoreAndLoadAConfigurationFile) {
  ok(orderReadInitialInfo);
  ok(orderReadSetup);
  c->ZUVSetup()->ZUVNAME = "Stored";
  c->ZUVSetup()->Task(0)->MeasRate = 8192;
  const std::string target = (dir / "SN777").string();
  // Answers the save dialog in place of a user. The function holds references to locals of this
  // test, so it is taken out again right after the order.
  SaveFileDialogProc = [&](const TSaveFileRequest& req, std::string& name) {
    EXPECT_EQ(req.DefaultExt, ".zuvcfg610");
    name = target + ".zuvcfg610";
    return true;
  };
  ok(orderStoreConfig);
  SaveFileDialogProc = nullptr;
  ASSERT_TRUE(fs::exists(target + ".zuvcfg610"));
  EXPECT_FALSE(fs::exists(target + ".tmpini"));

  // Other values than the stored ones, so that the checks after loading can only pass with data
  // from the file.
  c->ZUVSetup()->ZUVNAME = "Other";
  c->ZUVSetup()->Task(0)->MeasRate = 1024;
  c->ZUVSetup()->ConfigSections().Device().enqLoad = true;
  c->ZUVSetup()->ConfigSections().RecordSection().enqLoad = true;
  c->SettingsFile = target + ".zuvcfg610";
  ok(orderLoadConfig);
  EXPECT_EQ(c->ZUVSetup()->ZUVNAME, "Stored");
  EXPECT_EQ(c->ZUVSetup()->Task(0)->MeasRate, 8192u);
  // Loading marks the section as changed, so a following write order sends it to the logger.
  EXPECT_TRUE(c->ZUVSetup()->ConfigSections().RecordSection().isChanged);

  // A missing file is an error, not a silent success.
  c->SettingsFile = target + "_gone.zuvcfg610";
  // The successful load took the section out of the queue, so it has to be queued again for the
  // second attempt.
  c->ZUVSetup()->ConfigSections().Device().enqLoad = true;
  const Received r = run(orderLoadConfig);
  EXPECT_EQ(r.kind, msgEXCEPTION);
  EXPECT_EQ(r.value, tecINVALID_ZUV_EXCEPTION_CODE);
}

// A unit "°C" is the bytes B0 43 in the logger and U+00B0 in UTF-8 in every
// file the program writes.
TEST_F(E2E610, ADegreeSignReachesTheDataFileAndTheConfigurationFileAsUtf8) {
  const std::string degC = "\xC2\xB0" "C";
  auto st = logger.settings();
  sim::Sim610Channel& t1 = st.channels[0];
  // The channel carries its unit in four places, and all of them get the raw byte.
  t1.unit = t1.device.unit = t1.base.unit = t1.disp.unit = "\xB0" "C";
  logger.setSettings(st);
  logger.loadRecordings({recording(512LL * 86400 * 9000, 30, 1)});
  ok(orderReadInitialInfo);
  ok(orderReadSetup);
  EXPECT_EQ(c->ZUV()->Channels()[0]->GetUnit(), degC);
  ok(orderRecordsList);
  ASSERT_EQ(c->RecordInfoList()->Count(), 1);
  c->RecordInfoList()->Items(0)->bSelected = true;
  ok(orderRecordsReadout);
  ASSERT_EQ(c->ReadoutFileList().size(), 1u);
  {
    TZuvZipReadFile z;
    ASSERT_TRUE(z.OpenFile(c->ReadoutFileList()[0]));
    z.ReadChannels();
    // Without this flag the loop would also pass if the file had no channel T1.
    bool found = false;
    for (std::size_t k = 0; k < z.ChannelCount(); ++k)
      if (z.Channel(k)->GetName() == "T1") {
        found = true;
        EXPECT_EQ(z.Channel(k)->GetUnit(), degC);
      }
    EXPECT_TRUE(found);
  }

  // The configuration file saves (its JSON parts need valid UTF-8) and loads.
  const std::string file = (dir / "SN777.zuvcfg610").string();
  SaveFileDialogProc = [&](const TSaveFileRequest&, std::string& name) {
    name = file;
    return true;
  };
  ok(orderStoreConfig);
  SaveFileDialogProc = nullptr;
  ASSERT_TRUE(fs::exists(file));
  TZUV610c& s = *c->ZUVSetup();
  // Replaces the unit so that the degree sign found after loading must have come from the file.
  s.Channel(0)->DispInfo.sUnit = "K";
  s.Channel(0)->BaseInfo.sUnit = "K";
  s.ConfigSections().Device().enqLoad = true;
  c->SettingsFile = file;
  ok(orderLoadConfig);
  EXPECT_EQ(c->ZUVSetup()->Channel(0)->DispInfo.sUnit, degC);
  EXPECT_EQ(c->ZUVSetup()->Channel(0)->BaseInfo.sUnit, degC);

  // Written back, the logger gets its one byte again.
  c->ZUVSetup()->ConfigSections().Device().isChanged = true;
  ok(orderWriteSetup);
  EXPECT_EQ(logger.settings().channels[0].disp.unit, "\xB0" "C");
  EXPECT_EQ(logger.settings().channels[0].base.unit, "\xB0" "C");
}

TEST_F(E2E610, NamesCountCharactersAndACharacterTheLoggerCannotHoldIsRefusedBeforeAnythingIsSent) {
  ok(orderReadInitialInfo);
  ok(orderReadSetup);
  // Twelve characters in fourteen bytes fit.
  ASSERT_TRUE(c->ZUVSetup()->setZuvName("K\xC3\xBChlraum \xC2\xB0" "C1"));
  c->ZUVSetup()->ConfigSections().Device().isChanged = true;
  ok(orderWriteSetup);
  // Twelve bytes in the logger, one for each character; the next read turns them back into the
  // fourteen bytes of UTF-8.
  EXPECT_EQ(logger.settings().name, "K\xFChlraum \xB0" "C1");
  ok(orderReadInitialInfo);
  EXPECT_EQ(c->ZUV()->ZUVNAME, "K\xC3\xBChlraum \xC2\xB0" "C1");

  const std::string wide[] = {"Freezer \xE2\x82\xAC", ""};
  // The first round puts a euro sign into the name, the second a per mille sign into the unit of
  // the last channel. Neither exists in Latin-1. The second case needs a check of the whole
  // section beforehand, since sending in order would reach that unit only after other data had
  // gone out.
  for (int which = 0; which < 2; ++which) {
    ok(orderReadSetup);
    TZUV610c& s = *c->ZUVSetup();
    if (which == 0)
      s.ZUVNAME = wide[0];
    else
      s.Channel(2)->DispInfo.sUnit = "\xE2\x80\xB0";  // per mille sign
    s.ConfigSections().Device().isChanged = true;
    sim.clearLog();
    const Received r = run(orderWriteSetup);
    EXPECT_EQ(r.kind, msgEXCEPTION) << which;
    EXPECT_EQ(sim.countRequests(2, 17), 0) << which;
    EXPECT_EQ(sim.countRequests(4, 16), 0) << which;
  }
  EXPECT_EQ(logger.settings().name, "K\xFChlraum \xB0" "C1");
  EXPECT_EQ(logger.settings().channels[2].disp.unit, "%");
}

TEST_F(E2E610, AFailedReadOutKeepsTheFinishedFileAndLeavesNoPartialOne) {
  const std::int64_t day = 512LL * 86400;
  const auto older = recording(day * 9000, 700, 2);
  const auto newer = recording(day * 9001, 50, 3);
  logger.loadRecordings({older, newer});
  ok(orderReadInitialInfo);
  ok(orderRecordsList);
  TRecordInfoList& list = *c->RecordInfoList();
  ASSERT_EQ(list.Count(), 2);
  list.Items(0)->bSelected = true;  // the newer one is read first
  list.Items(1)->bSelected = true;
  // The list shows the newer recording first, but page ranges follow the order of loading, so
  // index 0 is the older one. Its second page fails, which stops the read-out in the middle of
  // that recording, after the newer one is complete.
  logger.setUnreadablePage(logger.recordingPages()[0].first + 1);
  const Received r = run(orderRecordsReadout);
  EXPECT_EQ(r.kind, msgEXCEPTION);
  ASSERT_EQ(c->ReadoutFileList().size(), 1u);
  EXPECT_TRUE(fs::exists(c->ReadoutFileList()[0]));
  // Counts the regular files in the folder, each adding 1. A leftover temporary or partial file
  // would make it more than one.
  std::size_t files = 0;
  for (const auto& e : fs::directory_iterator(dir)) files += e.is_regular_file();
  EXPECT_EQ(files, 1u) << "nothing of the failed recording stays";
  // The link must return to its first rate after a failure too, or the next order would talk to
  // the logger at the wrong speed.
  EXPECT_EQ(c->Transfer()->IdxBaudrate(), 0);
}

TEST_F(E2E610, AReadOutWithoutADataFolderFailsBeforeTheLinkChanges) {
  logger.loadRecordings({recording(512LL * 86400 * 9000, 50, 1)});
  ok(orderReadInitialInfo);
  ok(orderRecordsList);
  c->RecordInfoList()->Items(0)->bSelected = true;
  sim.clearLog();
  // An empty folder name has to be noticed before the switch to the higher rate.
  EXPECT_EQ(run(orderRecordsReadout, std::make_shared<TReadoutConfiguration>("")).kind, msgEXCEPTION);
  EXPECT_TRUE(c->ReadoutFileList().empty());
  EXPECT_EQ(sim.countRequests(2, 32), 0) << "the link stayed at 9600";
  EXPECT_TRUE(fs::is_empty(dir));
}

// A progress form of the GUI layer as the controller finds it by name.
MessageQueue* gProgressWindow = nullptr;
class FakeProgressForm : public TObject, public IProgressWindow {
 public:
  explicit FakeProgressForm(TBaseController*) {}
  WindowHandle Window() const override { return gProgressWindow ? gProgressWindow->handle() : 0; }
};
// Can be created in the same way as the form above but lacks IProgressWindow, so the launch fails
// on the missing interface.
class NotAForm : public TObject {
 public:
  explicit NotAForm(TBaseController*) {}
};

TEST_F(E2E610, OrdersRunUnderTheRegisteredProgressForm) {
  ok(orderReadInitialInfo);
  MessageQueue& form = gui.newWindow();
  gProgressWindow = &form;
  // Must be registered before the order starts, as the controller looks the class up by name at
  // the launch.
  RegisterGuiClass(kProgressFormClass, TFrameRef::of<FakeProgressForm>());
  ok(orderReadSetup);
  const auto p = gui.at(form.handle(), WM_ZUV_PROGRESS);
  ASSERT_FALSE(p.empty());
  EXPECT_EQ(p.front().kind, msgSTART);
  EXPECT_EQ(p.front().order, orderReadSetup);

  // A class that is no progress form: the launch fails and the controller
  // is free again.
  RegisterGuiClass(kProgressFormClass, TFrameRef::of<NotAForm>());
  sim.clearLog();
  try {
    // Called directly because the exception comes out of the launch itself and not as a message of
    // a running order.
    c->startOrder(orderReadSetup, frame.handle());
    ADD_FAILURE() << "the launch must fail";
  } catch (const EZuv& e) {
    EXPECT_EQ(e.ExceptionCode, tecPROGRESSFORM_CREATE);
  }
  // If the failed launch left the controller busy, it could not take another order. No request may
  // have gone out either.
  EXPECT_FALSE(c->isOrderExecuting());
  EXPECT_EQ(sim.count(sim::SimFrame::request), 0);
  // Registration and pointer are global and would outlive this test, so both are reset for the
  // tests that follow.
  RegisterGuiClass(kProgressFormClass, {});
  gProgressWindow = nullptr;
}

}  // namespace
}  // namespace zuv::test
