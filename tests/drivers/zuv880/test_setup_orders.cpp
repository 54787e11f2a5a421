// The ZUV880 setup orders end to end: the real tool against the simulator's
// settings store, through a controller of the family registry, with the
// error boxes the orders show taken down by a stand-in dialog back end.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <filesystem>
#include <string>

#include "core/ubClasses.h"
#include "core/ubController.h"
#include "core/ubConvert.h"
#include "core/ucZuvDlg.h"
#include "drivers/zuv880/uControllerZUV880.h"
#include "drivers/zuv880/uSettingsFileZUV880.h"
#include "tests/core/framework_support.h"
#include "tests/drivers/zuv880/support.h"
#include "tests/sim/zuv880/flash/attach.h"
#include "tests/sim/zuv880/settings/settingsstore.h"
#include "tests/sim/zuv880/sim.h"

namespace zuv::test {
namespace {

namespace fs = std::filesystem;

// The key the tool signs settings blocks with when it has no key file.
const char kDefaultKey[] = "ZUV880 settings signing key!";
// 14 characters, 16 bytes in UTF-8: the longest name the logger takes.
const char kName16[] = "K\xc3\xbchlraum S\xc3\xbc" "d 1";

// Answers a message box at once with 1 and keeps its text, so an order that reports an error runs
// to its end without a user and the tests can check how many boxes came and what they said. Both
// choosers return false, which stands for nothing chosen.
class Boxes : public IZuvDlgBackend {
 public:
  int ShowMsgBox(const TMsgBoxRequest& r) override {
    texts.push_back(r.Text);
    return 1;
  }
  bool ShowFileDialog(const TFileDlgRequest&, std::vector<std::string>&) override { return false; }
  bool SelectFolder(const std::string&, const std::string&, std::string&) override { return false; }
  std::vector<std::string> texts;
};

// Only the software number differs from the simulator's default logger. It carries the class ID of
// the ZUV880 driver, so the logger identifies itself as the family the fixture registers.
zuvsim::Logger ZUV880Logger() {
  zuvsim::Logger l = zuvsim::DefaultLogger();
  l.swNumber = kZUV880ClassID;
  return l;
}

zuvsim::SettingsState Store() {
  zuvsim::SettingsState s;
  // The minus 1 drops the terminating zero of the literal. With it the store would hold a key one
  // byte longer than the text, and signatures made with the two would not agree.
  s.signingKey.assign(kDefaultKey, kDefaultKey + sizeof kDefaultKey - 1);
  s.role = 2;
  return s;
}

// Each test gets its own simulator, settings store, flash store and controller. The member order
// matters: both attachments take sim in their constructors, the gui lookup uses list, and frame
// refers to a window of gui, so each is declared after what it needs and destroyed before it.
class Setup880 : public ::testing::Test {
 protected:
  void SetUp() override {
    // The tool keeps its signing key under the configuration folder: a
    // private one of the test program, never the user's.
    const std::string config = zuv880test::RuntimeDir() + "/config";
    ::mkdir(config.c_str(), 0700);
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    TCliZUV880::SetToolPath(ZUV880_TARNIC);
    RegisterZUV880();
    // The back end is handed over as a plain pointer to a fixture member, so TearDown has to take
    // it back before boxes is destroyed.
    ZuvDlg().SetBackend(&boxes);
    c = zuv880test::AddSimulated880(list, port, sim.Path());
    ASSERT_NE(c, nullptr);
  }
  void TearDown() override {
    // The controllers go first, while the dialog back end is still set. Only after that can the
    // checks below expect no child process and no leftover zuv880- file. From here on c points to
    // nothing usable.
    list.Clear();
    ZuvDlg().SetBackend(nullptr);
    // A test may have installed a lambda that captures its own locals by reference. Those are gone
    // once the test body has ended, so the hook must not survive into the next test.
    SaveFileDialogProc = nullptr;
    EXPECT_EQ(platform::LiveChildCount(), 0u);
    // No event socket and no settings file outlive an order.
    for (const auto& e : zuv880test::Entries(zuv880test::RuntimeDir()))
      EXPECT_EQ(e.rfind("zuv880-", 0), std::string::npos) << e;
  }
  // Runs one order to its end: it starts the order, pumps the window's messages until the
  // controller has no pending work, and returns the newest finished message. If none came, the
  // result is a default Received, so the caller's checks fail instead of reading from an empty
  // list.
  Received run(TOrder order, TOrderConfigurationPtr cfg = nullptr) {
    // The window keeps the messages of earlier orders, so only the growth counts. After two orders
    // this is 2, and the third must make it exactly 3; a missing or doubled finish message fails.
    const std::size_t before = gui.at(frame.handle(), WM_ZUV_FINISHED).size();
    c->startOrder(order, frame.handle(), std::move(cfg));
    EXPECT_TRUE(gui.pumpUntil([&] { return !c->HasPendingWork(); }, 60000)) << OrderToText(order);
    const auto f = gui.at(frame.handle(), WM_ZUV_FINISHED);
    EXPECT_EQ(f.size(), before + 1);
    return f.empty() ? Received{} : f.back();
  }
  void ok(TOrder order, TOrderConfigurationPtr cfg = nullptr) {
    const Received r = run(order, std::move(cfg));
    EXPECT_EQ(r.kind, msgOK) << OrderToText(order) << " code " << r.value;
  }
  // What the record wizard does: its edits go into the setup copy with the
  // section marked, and a copy of them travels with the order.
  TOrderConfigurationPtr RecordSetup(const std::map<int, std::string>& ports) {
    TZUV880& s = *c->ZUVSetup();
    s.FVamoPortRules.Clear();
    for (const auto& [p, period] : ports) s.FVamoPortRules.Set(p, period);
    s.FVamoSensorRules.Clear();
    // The mark is set before the configuration is made from s, so the copy that travels with the
    // order already carries it. Any other edit meant for the same order must likewise be made
    // before this method is called.
    s.ConfigSections().RecordSection().isChanged = true;
    return std::make_shared<TOrderConfiguration>(s);
  }
  // Counts over the whole life of the simulator, so a test that wants the requests of one order
  // takes the number before it and compares afterwards. The comparison adds 1 for a matching
  // command and 0 otherwise.
  std::size_t Requests(std::uint16_t cmd) const {
    std::size_t n = 0;
    for (const auto& f : sim.Requests()) n += f.cmd == cmd;
    return n;
  }
  bool Recording() {
    bool a = false;
    // The flag is copied out inside the Edit callback and not read from the store directly, as the
    // simulator may be using the store at the same time.
    flash.Edit([&](zuvsim::FlashStore& s) { a = s.active; });
    return a;
  }

  zuv880test::StretchedToolLimits stretched;
  zuvsim::Simulator sim{ZUV880Logger()};
  zuvsim::SettingsAttachment settings{sim, Store()};
  zuvsim::FlashAttachment flash{sim, zuvsim::SampleStore()};
  Boxes boxes;
  TZuvPort port;
  TControllerList list;
  GuiLoop gui{[this](int id) -> TBaseController* { return list.findController(id); }};
  MessageQueue& frame = gui.newWindow();
  TControllerZUV880* c = nullptr;
};

// All eight ports have a rule, which a write demands. Port 0 differs from the others, so periods
// written to the wrong port would show.
const std::map<int, std::string> kPorts = {{0, "30s"}, {1, "10s"}, {2, "10s"}, {3, "10s"},
                                           {4, "10s"}, {5, "10s"}, {6, "10s"}, {7, "10s"}};

}  // namespace

TEST_F(Setup880, WriteAndStartPutsTheNamePeriodsAndAnEmptySensorListOnTheLoggerAndRecords) {
  ok(orderReadInitialInfo);
  ok(orderReadSetup);
  TZUV880& s = *c->ZUVSetup();
  // The name is edited before RecordSetup is called below, because the order's copy is made there
  // from the whole setup. Both sections then go out with one order.
  s.FSettingsDeviceName = kName16;
  s.ConfigSections().Device().isChanged = true;
  ok(orderWriteSetupAndStart, RecordSetup(kPorts));

  EXPECT_TRUE(Recording()) << "the logger records";
  EXPECT_TRUE(c->ZUV()->FRecState);
  EXPECT_TRUE(sim.LastSetTime().has_value()) << "the clock was set";
  // Two sections were changed, yet the logger applied its settings once: the blocks are collected
  // first and take effect together.
  EXPECT_EQ(settings.State().applied, 1);
  // The logger's own blocks: the name in the device block, the periods in
  // the port block (per port 32 bits of tenths of a second, then the
  // channel group), and no sensor rule left.
  const auto blocks = settings.State().blocks;
  ASSERT_EQ(blocks.count(2), 1u);
  // The name fills all 16 bytes, with two of its 14 characters taking two bytes each, so no
  // terminating zero can be relied on and the length is given explicitly.
  EXPECT_EQ(std::string(blocks.at(2).begin(), blocks.at(2).begin() + 16), kName16);
  ASSERT_EQ(blocks.count(20), 1u);
  const auto& ports = blocks.at(20);
  // Eight ports of five bytes each make 40. The loop below indexes the raw data by this layout, so
  // a wrong size must stop the test here.
  ASSERT_EQ(ports.size(), 40u);
  for (int p = 0; p < 8; ++p) {
    const std::uint8_t* b = ports.data() + 5 * p;
    // The lowest byte comes first: 30 s is 300 tenths, hex 012C, stored as 2C 01 00 00. The top
    // byte is widened before the shift, since a value of 80 hex or more shifted by 24 would not
    // fit a signed int. The fifth byte is not looked at.
    const std::uint32_t tenths = b[0] | b[1] << 8 | b[2] << 16 | std::uint32_t(b[3]) << 24;
    EXPECT_EQ(tenths, p == 0 ? 300u : 100u) << "port " << p;
  }
  ASSERT_EQ(blocks.count(21), 1u);
  for (std::uint8_t b : blocks.at(21)) ASSERT_EQ(b, 0) << "the sensor list is empty";
  // Read back through the tool, the setup copy holds what the logger holds,
  // with nothing pending.
  const TZUV880& after = *c->ZUVSetup();
  EXPECT_EQ(after.FSettingsDeviceName, kName16);
  TSamplePeriodRulesZUV880 want;
  for (const auto& [p, period] : kPorts) want.Set(p, period);
  EXPECT_TRUE(after.FVamoPortRules.SameRules(want));
  EXPECT_EQ(after.FVamoSensorRules.Count(), 0);
  EXPECT_FALSE(after.ConfigSections().Device().isChanged);
  EXPECT_FALSE(after.ConfigSections().RecordSection().isChanged);
  EXPECT_TRUE(c->ZUV()->FVamoPortRules.SameRules(want));
  // The text after the check is evaluated only when the check fails, so front() is never called on
  // an empty list.
  EXPECT_TRUE(boxes.texts.empty()) << boxes.texts.front();
}

TEST_F(Setup880, AStoreModeChosenWithTheRecordSetupReachesTheLogger) {
  ok(orderReadInitialInfo);
  ok(orderReadSetup);
  ASSERT_EQ(c->ZUVSetup()->FRecordStoreMode, rsmRing);
  // The store mode has no mark of its own here. It is set before RecordSetup makes its copy and
  // goes to the logger with the record section.
  c->ZUVSetup()->FRecordStoreMode = rsmLinearOnce;
  ok(orderWriteSetup, RecordSetup(kPorts));
  EXPECT_EQ(c->ZUVSetup()->FRecordStoreMode, rsmLinearOnce) << "read back from the logger";
  EXPECT_EQ(c->ZUV()->FRecordStoreMode, rsmLinearOnce);
  EXPECT_EQ(c->ZUVSetup()->FSettingsDeviceName, "") << "the name was not touched";
}

TEST_F(Setup880, ARefusedPortWriteFailsNamingTheSectionAndTheChangeStaysPending) {
  ok(orderReadInitialInfo);
  ok(orderReadSetup);
  // The logger gets locked by its other link while the blocks go in; the
  // locked logger refuses the port block.
  settings.Edit([](zuvsim::SettingsState& st) {
    st.passwords[1].fill(7);
    // Block 20 is the port block, the one decoded in the first test. The message box further down
    // names it vamo_port.
    st.refuseWrite[-1] = {20};
    st.lockAtNextWrite = true;
  });
  const Received r = run(orderWriteSetup, RecordSetup(kPorts));
  EXPECT_EQ(r.kind, msgEXCEPTION);
  EXPECT_EQ(r.value, tecSETUP_WRITE_FAILED);
  ASSERT_EQ(boxes.texts.size(), 1u);
  // The caption is taken from the section itself, so the check does not depend on its wording. The
  // box must name both the section and, below, the block that was refused.
  const std::string caption = c->ZUVSetup()->ConfigSections().RecordSection().Caption;
  EXPECT_NE(boxes.texts[0].find("\"" + caption + "\" because of missing permissions"), std::string::npos)
      << boxes.texts[0];
  EXPECT_NE(boxes.texts[0].find("no permission to write: vamo_port"), std::string::npos) << boxes.texts[0];
  EXPECT_TRUE(c->ZUVSetup()->ConfigSections().RecordSection().isChanged) << "the change stays pending";
  EXPECT_EQ(settings.State().applied, 0) << "nothing was applied";
}

TEST_F(Setup880, ASetupThatCannotBeWrittenIsRefusedBeforeAnythingIsSent) {
  ok(orderReadInitialInfo);
  ok(orderReadSetup);
  struct Case {
    const char* what;
    std::string name;  // empty: the name is not changed
    std::map<int, std::string> ports;
    const char* box;
  };
  std::map<int, std::string> seven = kPorts;
  seven.erase(7);
  std::map<int, std::string> off = kPorts;
  // This map still has eight entries, so counting the rules would let it pass. A period of zero
  // has to be treated like a missing port, and both cases expect the same box.
  off[3] = "0s";
  // The character in the first case takes three bytes, so six of them make 18 bytes, over the
  // limit of 16. A check that counted characters would accept the name.
  const Case cases[] = {
      {"six three-byte characters", "\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac", kPorts,
       "UTF-8 bytes"},
      {"seven of eight ports", "", seven, "Choose a sampling rate for each Vamo port."},
      {"a port switched off", "", off, "Choose a sampling rate for each Vamo port."},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    boxes.texts.clear();
    TZUV880& s = *c->ZUVSetup();
    // A refused order leaves its change pending, so the mark of the first case would still be set
    // in the later ones. It is taken down here, otherwise the overlong name, which stays in the
    // setup copy, would be refused again instead of the ports.
    s.ConfigSections().Device().isChanged = !k.name.empty();
    if (!k.name.empty()) s.FSettingsDeviceName = k.name;
    const Received r = run(orderWriteSetup, RecordSetup(k.ports));
    EXPECT_EQ(r.kind, msgEXCEPTION);
    EXPECT_EQ(r.value, tecSETUP_WRITE_FAILED);
    ASSERT_EQ(boxes.texts.size(), 1u);
    EXPECT_NE(boxes.texts[0].find(k.box), std::string::npos) << boxes.texts[0];
  }
  // Checked once after the loop, so it covers all three cases: neither the store nor the request
  // log saw a write.
  EXPECT_TRUE(settings.State().writes.empty()) << "no block reached the logger";
  EXPECT_EQ(Requests(71), 0u);
}

TEST_F(Setup880, ALoggerOfAnotherSettingsVersionIsNotWrittenAndItsVersionIsPublished) {
  {
    // The lock covers only this edit. The braces release it before the order starts, because the
    // simulator needs its mutex to answer.
    std::lock_guard<std::mutex> lk(sim.mutex());
    sim.logger().settingsVersion = 2;
  }
  ok(orderReadInitialInfo);
  c->ZUVSetup()->FSettingsVersion = 1;  // a setup copy from before the logger changed
  c->ZUVSetup()->FSettingsDeviceName = "LAB2";
  c->ZUVSetup()->ConfigSections().Device().isChanged = true;
  // No configuration travels with this order, so the name marked in the controller's setup copy is
  // what is up for writing.
  const Received r = run(orderWriteSetup);
  EXPECT_EQ(r.kind, msgEXCEPTION);
  EXPECT_EQ(r.value, tecSETUP_WRITE_FAILED);
  ASSERT_EQ(boxes.texts.size(), 1u);
  EXPECT_NE(boxes.texts[0].find("settings version 2"), std::string::npos) << boxes.texts[0];
  EXPECT_EQ(c->ZUVSetup()->FSettingsVersion, 2u) << "the setup screens learn the version";
  EXPECT_TRUE(c->ZUVSetup()->ConfigSections().Device().isChanged);
  EXPECT_TRUE(settings.State().writes.empty());
}

TEST_F(Setup880, TheSetupIsReadInFullOnceThenOnlyChannelsAndValuesAreRefreshed) {
  ok(orderReadInitialInfo);
  EXPECT_EQ(c->ZUV()->FRecordStoreMode, rsmRing) << "the initial read knows the memory behaviour";
  ok(orderReadSetup);
  const TZUV880& s = *c->ZUVSetup();
  EXPECT_FALSE(s.ConfigSections().readSetup);
  EXPECT_FALSE(s.FSettingsJson.empty());
  EXPECT_EQ(s.FRecordStoreMode, rsmRing);
  ASSERT_EQ(s.FVamoSensors.Count(), 1);
  EXPECT_EQ(s.FVamoSensors[0].sn, 1234u);
  EXPECT_EQ(s.FVamoSensors[0].sName, "Light");
  EXPECT_EQ(s.FVamoSensors[0].sSamplePeriod, "1s");
  EXPECT_TRUE(s.FValidDiffTime);
  EXPECT_EQ(s.Channels().Count(), 4) << "three internal channels and the Vamo sensor's";
  // Taken after the full read, so the comparison below sees only what the second order adds.
  // Command 70 is the settings read.
  const std::size_t reads = Requests(70);
  ok(orderReadSetup);
  EXPECT_EQ(Requests(70), reads) << "no second settings read";
  // Still four and not eight: a refresh replaces the channel list and does not append to it.
  EXPECT_EQ(c->ZUVSetup()->Channels().Count(), 4);
}

TEST_F(Setup880, ASavedConfigurationLoadedIntoAFreshControllerGivesTheSameRecordSetup) {
  ok(orderReadInitialInfo);
  ok(orderReadSetup);
  // Called for its edits to the setup copy; the returned configuration is not needed, since
  // storing works on the controller's own setup.
  RecordSetup(kPorts);
  TZUV880& s = *c->ZUVSetup();
  s.FRecordStoreMode = rsmLinearOnce;
  s.FStartAt = EncodeDateTime(2031, 3, 1, 8, 30, 0);
  // A separate copy, because list.Clear() below destroys the controller together with the setup
  // that s refers to. The loaded setup is compared with this one.
  const auto saved = s.createCopy();
  // No save dialog hook is installed yet, so no file name can be chosen. The order must then end
  // with an exception code and not report success.
  const Received none = run(orderStoreConfig);
  EXPECT_EQ(none.kind, msgEXCEPTION) << "no file chosen: not done";
  EXPECT_EQ(none.value, tecINVALID_ZUV_EXCEPTION_CODE);
  const std::string dir = zuv880test::RuntimeDir() + "/configs";
  ::mkdir(dir.c_str(), 0700);
  SaveFileDialogProc = [&](const TSaveFileRequest&, std::string& name) {
    name = dir + "/lab.zuvcfg880";
    return true;
  };
  ok(orderStoreConfig);
  EXPECT_EQ(zuv880test::Entries(dir), std::vector<std::string>{"lab.zuvcfg880"}) << "no temporary file is left";

  list.Clear();
  c = zuv880test::AddSimulated880(list, port, sim.Path());
  ASSERT_NE(c, nullptr);
  ok(orderReadInitialInfo);
  ok(orderReadSetup);
  // Requests that this section be taken from the file. Loading uses up the request and marks the
  // section as changed, since the logger itself has not received it yet.
  c->ZUVSetup()->ConfigSections().RecordSection().enqLoad = true;
  c->SettingsFile = dir + "/lab.zuvcfg880";
  ok(orderLoadConfig);
  const TZUV880& loaded = *c->ZUVSetup();
  EXPECT_TRUE(loaded.SameRecordSetup(dynamic_cast<const TZUV880&>(*saved)));
  EXPECT_TRUE(loaded.ConfigSections().RecordSection().isChanged) << "loaded, not yet written";
  EXPECT_FALSE(loaded.ConfigSections().RecordSection().enqLoad);
}

TEST_F(Setup880, ASetupReadWithADraftReadsInFullAndKeepsTheDraftsEdits) {
  ok(orderReadInitialInfo);
  ok(orderReadSetup);
  auto draft = c->ZUVSetup()->createCopy();
  auto& d = dynamic_cast<TZUV880&>(*draft);
  d.FSettingsDeviceName = "Draft";
  d.ConfigSections().Device().isChanged = true;
  // Ownership moves to the controller, so d must not be used after this line. A draft that was not
  // accepted would leave SetupDraft() null.
  c->setSetupDraft(std::move(draft));
  ASSERT_NE(c->SetupDraft(), nullptr) << "the draft belongs to this logger";
  const std::size_t reads = Requests(70);
  // Without a draft this second read would only refresh channels and values and send no settings
  // read. The draft forces a full one, onto which its marked edits are then merged.
  ok(orderReadSetup);
  EXPECT_GT(Requests(70), reads) << "read in full";
  EXPECT_EQ(c->ZUVSetup()->FSettingsDeviceName, "Draft");
  EXPECT_TRUE(c->ZUVSetup()->ConfigSections().Device().isChanged);
  EXPECT_FALSE(c->HasAnySetupDraft()) << "the draft is used up";
}

TEST_F(Setup880, TheRealTimeOrderGivesTheChannelList) {
  ok(orderReadInitialInfo);
  // No setup read comes before this order, so the channel list must come from the real-time order
  // itself. Three internal channels take the places 0 to 2 and the sensor follows at 3.
  ok(orderStartRealTime);
  ASSERT_EQ(c->ZUV()->Channels().Count(), 4);
  EXPECT_EQ(c->ZUV()->Channel(3)->Serial, 1234u);
  EXPECT_EQ(c->ZUV()->Channel(3)->getName(), "X1234: Illuminance");
}

TEST_F(Setup880, ANameEditedInTheSetupScreenWhileTheWriteRunsStaysPending) {
  ok(orderReadInitialInfo);
  ok(orderReadSetup);
  // Started directly and not through run(), which would pump until the order has ended and leave
  // no moment for the edit. The order's copy is made here, with the device section still unmarked.
  c->startOrder(orderWriteSetup, frame.handle(), RecordSetup(kPorts));
  // The worker is under way; the user renames the logger meanwhile.
  c->ZUVSetup()->FSettingsDeviceName = "Renamed";
  c->ZUVSetup()->ConfigSections().Device().isChanged = true;
  ASSERT_TRUE(gui.pumpUntil([&] { return !c->HasPendingWork(); }, 60000));
  ASSERT_EQ(gui.at(frame.handle(), WM_ZUV_FINISHED).back().kind, msgOK);
  const TZUV880& s = *c->ZUVSetup();
  EXPECT_EQ(s.FSettingsDeviceName, "Renamed");
  EXPECT_TRUE(s.ConfigSections().Device().isChanged) << "the new name is still to be written";
  EXPECT_FALSE(s.ConfigSections().RecordSection().isChanged) << "the written record setup is not";
  EXPECT_EQ(c->ZUV()->FSettingsDeviceName, "") << "the logger kept its name";
}

// A model is complete only after the step that follows its constructor, so the rule tests below
// get theirs from here. They need neither a controller nor a simulator.
std::unique_ptr<TZUV880> NewModel() {
  auto m = std::make_unique<TZUV880>();
  RunAfterConstruction(*m);
  return m;
}

TEST(SetupRules880, TheClockDifferenceIsWholeSecondsOfLoggerMinusPcWithinTenDays) {
  // The answer is in nanoseconds and has the opposite sign: -12500000000 becomes +12.5 s and is
  // cut to 12. Ten days are 864,000 s, so 863,999 is accepted while 900,000 is not. For invalid
  // answers the diff column is not compared.
  struct Case {
    const char* answer;
    bool valid;
    std::int32_t diff;
  } cases[] = {
      {R"({"diff":-12500000000})", true, 12},  // truncated toward zero
      {R"({"diff":900000000})", true, 0},
      {R"({"diff":863999000000000})", true, -863999},
      {R"({"diff":900000000000000})", false, 0},  // 900,000 s
      {R"({"diff":"12"})", false, 0},
      {R"({})", false, 0},
  };
  for (const auto& k : cases) {
    auto m = NewModel();
    ApplyClockDiff(nlohmann::json::parse(k.answer), *m);
    EXPECT_EQ(m->FValidDiffTime, k.valid) << k.answer;
    if (k.valid) {
      EXPECT_EQ(m->FDiffTime, k.diff) << k.answer;
    }
  }
}

TEST(SetupRules880, ADraftBringsBackItsPendingEditsAndOnlyAStoreModeTheUserChose) {
  struct Case {
    const char* what;
    TRecordStoreModeZUV880 draftMode;  // the draft's logger said "linear"
    TRecordStoreModeZUV880 want;
  } cases[] = {
      {"mode chosen by the user", rsmLinearOnce, rsmLinearOnce},
      {"mode as the draft's logger had it", rsmLinear, rsmRing},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    auto setup = NewModel();
    setup->FRecordStoreMode = rsmRing;  // freshly read
    setup->FSettingsDeviceName = "LAB";
    auto draft = NewModel();
    // The draft carries the settings its logger gave it, and the merge compares its mode with
    // them. Linear-once differs from the "linear" here, so it is the user's choice and wins; plain
    // linear is equal, so the freshly read ring mode stays.
    draft->FSettingsJson = R"({"device":{"name":"LAB","record_store_mode":"linear"}})";
    draft->FRecordStoreMode = k.draftMode;
    draft->FVamoPortRules.Set(0, "30s");
    draft->FSettingsDeviceName = "Draft";
    draft->ConfigSections().RecordSection().isChanged = true;
    MergeSetupDraft(*setup, *draft);
    EXPECT_EQ(setup->FRecordStoreMode, k.want);
    ASSERT_NE(setup->FVamoPortRules.Find(0), nullptr);
    EXPECT_EQ(*setup->FVamoPortRules.Find(0), "30s");
    EXPECT_TRUE(setup->ConfigSections().RecordSection().isChanged);
    EXPECT_EQ(setup->FSettingsDeviceName, "LAB") << "an unmarked name stays";
    EXPECT_FALSE(setup->ConfigSections().Device().isChanged);
  }
  // The reverse of the cases above: the device section is marked and the record section is not, so
  // the name is taken and the port rule is left behind.
  auto setup = NewModel();
  auto draft = NewModel();
  draft->FSettingsDeviceName = "Draft";
  draft->ConfigSections().Device().isChanged = true;
  draft->FVamoPortRules.Set(0, "30s");  // not marked: not taken
  MergeSetupDraft(*setup, *draft);
  EXPECT_EQ(setup->FSettingsDeviceName, "Draft");
  EXPECT_TRUE(setup->ConfigSections().Device().isChanged);
  EXPECT_EQ(setup->FVamoPortRules.Count(), 0);
}

TEST(SettingsFile880, IsPrivateHoldsTheTextAndGoesAwayWithItsOwner) {
  const std::string dir = zuv880test::RuntimeDir();
  // Kept outside the block so that the path can still be tested once the object, and the file with
  // it, is gone.
  std::string path;
  {
    TSettingsFileZUV880 f("{\"device\":{}}", dir);
    path = f.Path();
    struct stat st {};
    // lstat does not follow a symbolic link, so a link at this path would fail the regular-file
    // check, even if it led to a regular file.
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::ifstream in(path);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "{\"device\":{}}");
  }
  EXPECT_FALSE(fs::exists(path));
  EXPECT_THROW(TSettingsFileZUV880("{}", dir + "/missing"), EZuv);
}

}  // namespace zuv::test
