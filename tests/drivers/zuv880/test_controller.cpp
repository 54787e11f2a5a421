// The ZUV880 family end to end: a controller from the family registry runs
// its orders through the real tool against the simulator with a recording
// store and a lock.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <map>

#include "core/ubController.h"
#include "core/ubZuvZip.h"
#include "drivers/serial/uSerialReadout.h"
#include "drivers/zuv880/uControllerZUV880.h"
#include "tests/core/framework_support.h"
#include "tests/drivers/zuv880/support.h"
#include "tests/sim/zuv880/flash/attach.h"
#include "tests/sim/zuv880/settings/settingsstore.h"
#include "tests/sim/zuv880/sim.h"

namespace zuv::test {
namespace {

namespace fs = std::filesystem;

// Runs whole orders against a simulated logger and checks three sides of each: the finish message
// in the GUI queue, the controller's model, and the requests or state the simulator holds. E2E880
// builds both ends anew for each test; run starts an order and pumps the message loop until no
// work is pending, and ok also demands success. The tests that use the controller begin with
// orderReadInitialInfo, so the later orders work on a filled model. Faults and logger states are
// set through settings.Edit, flash.Edit and sim.SetStatus, on the simulator's side of the link.
zuvsim::Logger ZUV880Logger() {
  zuvsim::Logger l = zuvsim::DefaultLogger();
  l.swNumber = kZUV880ClassID;
  return l;
}

class E2E880 : public ::testing::Test {
 protected:
  // The tool path and the family registration come before AddSimulated880, because the controller
  // is taken from the registry. The logger starts unlocked; a test that needs a lock sets it
  // later.
  void SetUp() override {
    zuv880test::RuntimeDir();
    TCliZUV880::SetToolPath(ZUV880_TARNIC);
    RegisterZUV880();
    settings.Edit([](zuvsim::SettingsState& s) {
      s.role = 2;
      s.locked = false;
    });
    // The process id and the test name keep test programs running at the same time out of each
    // other's folder.
    dir = fs::temp_directory_path() / ("zuv880e2e_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Process ids are reused, so a folder left by an earlier run may carry the same name; its
    // files would mix with this test's read-outs.
    fs::remove_all(dir);
    fs::create_directories(dir);
    c = zuv880test::AddSimulated880(list, port, sim.Path());
    ASSERT_NE(c, nullptr) << "the registry gives the ZUV880 controller";
  }
  void TearDown() override {
    // The controllers go first, so that the checks below see what remains after them.
    list.Clear();
    fs::remove_all(dir);
    // After every order: no tool child and no event socket remain.
    EXPECT_EQ(platform::LiveChildCount(), 0u);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test:
    // npos means the entry's name does not begin with "zuv880-".
    for (const auto& e : zuv880test::Entries(zuv880test::RuntimeDir()))
      EXPECT_EQ(e.rfind("zuv880-", 0), std::string::npos) << e;
  }
  // A read-out writes into the test's folder.
  Received run(TOrder order) {
    // Finish messages of earlier orders stay in the queue, so the count before the start is what
    // shows that this order adds exactly one.
    const std::size_t before = gui.at(frame.handle(), WM_ZUV_FINISHED).size();
    c->startOrder(order, frame.handle(),
                  order == orderRecordsReadout ? std::make_shared<TReadoutConfiguration>(dir.string() + "/") : nullptr);
    // EXPECT and not ASSERT: gtest's ASSERT macros return without a value and do not compile in a
    // function that returns one.
    EXPECT_TRUE(gui.pumpUntil([&] { return !c->HasPendingWork(); }, 60000)) << OrderToText(order);
    const auto f = gui.at(frame.handle(), WM_ZUV_FINISHED);
    EXPECT_EQ(f.size(), before + 1);
    return f.empty() ? Received{} : f.back();
  }
  // Runs an order that has to succeed. On a failure the message's value is printed, since it
  // carries the error code, and the child count is checked after each order rather than just at
  // the test's end.
  void ok(TOrder order) {
    const Received r = run(order);
    EXPECT_EQ(r.kind, msgOK) << OrderToText(order) << " code " << r.value;
    EXPECT_EQ(platform::LiveChildCount(), 0u) << OrderToText(order);
  }
  // Counts since the fixture was built and is not reset between orders. Compare with a count taken
  // earlier, or with the total the whole test should have caused.
  std::size_t FlashRequests(std::uint16_t cmd) const {
    std::size_t n = 0;
    for (const auto& f : flash.Requests())
      if (f.cmd == cmd) ++n;
    return n;
  }

  zuv880test::StretchedToolLimits stretched;
  // Member order matters from here on: settings and flash are built on sim, and members are
  // destroyed in reverse order, so sim outlives both.
  zuvsim::Simulator sim{ZUV880Logger()};
  zuvsim::SettingsAttachment settings{sim, zuvsim::SettingsState{}};
  zuvsim::FlashAttachment flash{sim, zuvsim::SampleStore()};
  TZuvPort port;
  TControllerList list;
  // The lookup runs when a message is handled, so it sees the controllers that are in the list at
  // that moment.
  GuiLoop gui{[this](int id) -> TBaseController* { return list.findController(id); }};
  // Refers to a window made by gui, so it has to be declared after it.
  MessageQueue& frame = gui.newWindow();
  TControllerZUV880* c = nullptr;
  fs::path dir;
};

}  // namespace

// The three orders build on each other: the initial info fills the channel names, the list gives
// the records, and the selection made in that list decides what is read out.
TEST_F(E2E880, ReadsTheLoggerListsAndReadsOutARecording) {
  ok(orderReadInitialInfo);
  EXPECT_EQ(c->ZUV()->ZUVNAME, "LAB");
  EXPECT_EQ(c->getDeviceName(), "LAB");
  EXPECT_EQ(c->ZUV()->SN, 123456u);
  ASSERT_GE(c->ZUV()->FInternalChannelList.Count(), 2);

  ok(orderRecordsList);
  TRecordInfoList& records = *c->RecordInfoList();
  ASSERT_EQ(records.Count(), 3);
  // Newest first; the tool's first entry is record number 1.
  auto* newest = dynamic_cast<TRecordInfoZUV880*>(records.Items(0));
  auto* middle = dynamic_cast<TRecordInfoZUV880*>(records.Items(1));
  auto* oldest = dynamic_cast<TRecordInfoZUV880*>(records.Items(2));
  // dynamic_cast gives null for an entry of another type; the test stops here before such a
  // pointer is used.
  ASSERT_TRUE(newest && middle && oldest);
  EXPECT_EQ(oldest->CliRecordNo, 1);
  EXPECT_EQ(middle->CliRecordNo, 2);
  EXPECT_EQ(newest->CliRecordNo, 3);
  EXPECT_EQ(oldest->getFirstPage(), 10u);

  // One selected record of three leads to exactly one file below.
  middle->bSelected = true;
  ok(orderRecordsReadout);
  ASSERT_EQ(c->ReadoutFileList().size(), 1u);
  EXPECT_EQ(fs::path(c->ReadoutFileList()[0]).extension(), ".zuvrec");

  // The middle recording: 500 rows every 0.5 s of the internal channels 0
  // and 1 and the Vamo sensor's two channels; value = row + index * 0.5,
  // one NaN at row 7 of the first Vamo channel.
  const zuvsim::FlashStore store = zuvsim::SampleStore();
  // Index 1 counts from zero in the store's order, oldest first, and is the recording with
  // CliRecordNo 2. The expected data come from a second SampleStore call, so the test relies on it
  // giving the same content as the fixture's store.
  const zuvsim::SimRecording& rec = store.Recordings()[1];
  // Adds the device's epoch to the start, shifts the sum by a fixed offset and scales seconds to
  // nanoseconds. The LL suffixes keep the arithmetic in 64 bits.
  const std::int64_t startNs = (zuvsim::kDeviceEpochUnix + rec.startSec - 946684800LL) * 1000000000LL;
  // The record list counts in the data file's unit.
  EXPECT_EQ(middle->getStartTime(), startNs);
  const auto& ic = c->ZUV()->FInternalChannelList;
  // The first two names are taken from the model read earlier, not written out here, so the file
  // has to agree with what the logger reported.
  const std::string names[4] = {ic.GetChannel(0)->Name, ic.GetChannel(1)->Name, "X1234 Temperature",
                                "X1234 Humidity"};
  TZuvZipReadFile z;
  ASSERT_TRUE(z.OpenFile(c->ReadoutFileList()[0]));
  z.ReadChannels();
  ASSERT_EQ(z.ChannelCount(), 4u);
  // Keyed by name, so the order of the channels in the file does not matter.
  std::map<std::string, std::vector<std::pair<std::int64_t, float>>> got;
  for (std::size_t k = 0; k < z.ChannelCount(); ++k) {
    TZuvZipChannel& ch = *z.Channel(k);
    ch.BeginReadout();
    std::int64_t t = 0;
    float v = 0;
    bool nb = false;
    while (ch.GetNextValue(t, v, nb)) got[ch.GetName()].push_back({t, v});
  }
  for (std::size_t ch = 0; ch < 4; ++ch) {
    SCOPED_TRACE(names[ch]);
    // Checked before the lookup, because operator[] on a map would add an empty entry for a
    // missing name.
    ASSERT_TRUE(got.count(names[ch])) << "channel named " << names[ch];
    const auto& values = got[names[ch]];
    // One channel has a single NaN row that is left out, so 499 of the 500 rows is the least a
    // channel may hold.
    ASSERT_GE(values.size(), rec.rows - 1);
    std::size_t k = 0;
    // row counts the recorded rows and k the values in the file. They part at a NaN: in the first
    // Vamo channel row 7 is skipped, so values[7] is compared with row 8, whose time is startNs +
    // 8 * 5 * 100000000, 4 s after the start.
    for (std::uint32_t row = 0; row < rec.rows; ++row) {
      const float want = rec.value(row, ch);
      if (std::isnan(want)) continue;  // the tool leaves a NaN sample out
      // Ends the test before a read past the last value when the file is too short.
      ASSERT_LT(k, values.size());
      EXPECT_EQ(values[k].first, startNs + std::int64_t(row) * rec.periodTenths * 100000000LL) << row;
      EXPECT_EQ(values[k].second, want) << row;
      ++k;
    }
    // Both counters have to end together; a value left over would be one the recording does not
    // have.
    EXPECT_EQ(k, values.size());
  }
}

TEST_F(E2E880, ALockedLoggerRefusesTheRecordListBeforeAnyListRequest) {
  ok(orderReadInitialInfo);
  // The lock is set after the initial info was read, so the refusal is the list order's own and
  // the model is already filled.
  settings.Edit([](zuvsim::SettingsState& s) {
    s.role = -1;
    s.locked = true;
  });
  const std::size_t before = FlashRequests(40);
  const Received r = run(orderRecordsList);
  EXPECT_EQ(r.kind, msgEXCEPTION);
  EXPECT_EQ(r.value, tecLOGGER_LOCKED);
  EXPECT_EQ(FlashRequests(40), before) << "no list request reaches the logger";
}

}  // namespace zuv::test

namespace zuv::test {

TEST_F(E2E880, ALiveRefreshTakesValuesAndFreshOnlineValuesIntoTheModel) {
  ok(orderReadInitialInfo);
  const int n = c->ZUV()->Channels().Count();
  ASSERT_GE(n, 4) << "three internal channels and the Vamo sensor's";
  // A refused start returns false and leaves nothing pending, so the next start is free to go.
  EXPECT_FALSE(c->StartRealtimeRefresh(orderUpdateSensorData, frame.handle(), {}, true)) << "no channels: refused";
  // Channel 0 is given twice and 99 is far beyond the few channels expected; neither may keep the
  // refresh from starting or from ending with msgOK.
  ASSERT_TRUE(c->StartRealtimeRefresh(orderUpdateSensorData, frame.handle(), {0, 0, 99}, true));
  // This order does not go through run, so the test pumps the loop itself until the work is done.
  EXPECT_TRUE(gui.pumpUntil([&] { return !c->HasPendingWork(); }, 30000));
  const auto f = gui.at(frame.handle(), WM_ZUV_FINISHED);
  ASSERT_FALSE(f.empty());
  EXPECT_EQ(f.back().kind, msgOK) << f.back().value;
  EXPECT_FALSE(gui.at(frame.handle(), WM_ZUV_LIVE_VALUES).empty()) << "the viewer is told";
  const TChannelZUV880* t = c->ZUV()->Channel(0);
  EXPECT_NE(t->MeasureTimeUTC, 0);
  // The stream may already be off or still on at this moment; either shows that it was switched
  // on.
  EXPECT_TRUE(sim.OnlineOffCount() >= 1 || sim.Online()) << "the online stream ran";
  EXPECT_FLOAT_EQ(t->fValue, 22.25f) << "the fresh online value reached the current model";
  EXPECT_FALSE(t->RTSkipPoint);
}

}  // namespace zuv::test

namespace zuv::test {
namespace {

// Record control requests of one kind (0 status, 1 start, 2 stop).
std::size_t ControlRequests(const zuvsim::FlashAttachment& flash, std::uint8_t kind) {
  std::size_t n = 0;
  // An empty payload is ruled out before its first byte is read as the kind.
  for (const auto& f : flash.Requests())
    if (f.cmd == 41 && !f.payload.empty() && f.payload[0] == kind) ++n;
  return n;
}

// Reads the simulator's own flag, so a test can compare what the logger does with what the model
// claims.
bool StoreActive(zuvsim::FlashAttachment& flash) {
  bool a = false;
  flash.Edit([&](zuvsim::FlashStore& s) { a = s.active; });
  return a;
}

}  // namespace

TEST_F(E2E880, StartAndStopChangeTheRecordingAndTheStateReadShowsIt) {
  ok(orderReadInitialInfo);
  EXPECT_FALSE(c->ZUV()->FRecState);

  ok(orderStart);
  EXPECT_TRUE(StoreActive(flash));
  EXPECT_TRUE(c->ZUV()->FRecState) << "the start's answer is the new state";
  EXPECT_FALSE(c->ZUV()->FRecArmed);
  EXPECT_NE(c->ZUV()->FRecStartTime, 0);
  EXPECT_EQ(ControlRequests(flash, 1), 1u);

  // The start has already set the state from its own answer; this separate read shows that the
  // logger reports the same.
  ok(orderUpdateLoggerState);
  EXPECT_TRUE(c->ZUV()->FRecState) << "status shows the recording";
  EXPECT_TRUE(c->isRecordRunning(*c->ZUV()));

  ok(orderStop);
  EXPECT_FALSE(StoreActive(flash));
  EXPECT_FALSE(c->ZUV()->FRecState);
  EXPECT_FALSE(c->ZUV()->FRecArmed) << "a stopped recording has an end: not armed";
  ok(orderUpdateLoggerState);
  EXPECT_FALSE(c->isRecordRunning(*c->ZUV()));
}

TEST_F(E2E880, TheOrdersForSeveralLoggersSendNothingWhenTheStateIsAlreadyReached) {
  ok(orderReadInitialInfo);
  // The sample store begins with no recording running, so the stop finds its goal reached and
  // still ends with msgOK.
  ok(orderStopMultiple);
  EXPECT_EQ(ControlRequests(flash, 2), 0u) << "already stopped: no stop goes out";

  ok(orderStartMultiple);
  EXPECT_EQ(ControlRequests(flash, 1), 1u);
  EXPECT_TRUE(c->ZUV()->FRecState);
  EXPECT_EQ(c->ZUV()->RecordingStatus, rsKnown) << "the change is confirmed";
  ok(orderStartMultiple);
  // The count covers the whole test, so 1 here means that the second order added nothing.
  EXPECT_EQ(ControlRequests(flash, 1), 1u) << "already recording: no second start";

  ok(orderStopMultiple);
  EXPECT_EQ(ControlRequests(flash, 2), 1u);
  EXPECT_FALSE(StoreActive(flash));
  EXPECT_FALSE(c->ZUV()->FRecState);
}

TEST_F(E2E880, AFailedStartOrStopEndsWithAnErrorAndNotWithSuccess) {
  ok(orderReadInitialInfo);
  // The logger refuses every record control command.
  sim.SetStatus(41, -5);
  // orderStopMultiple is absent: on a stopped logger it sends no stop, so the refusal set above
  // would not reach it.
  for (TOrder o : {orderStart, orderStop, orderStartMultiple}) {
    const Received r = run(o);
    EXPECT_EQ(r.kind, msgEXCEPTION) << OrderToText(o);
    EXPECT_EQ(platform::LiveChildCount(), 0u) << OrderToText(o);
  }
  EXPECT_FALSE(c->ZUV()->FRecState);
}

TEST_F(E2E880, FormatEmptiesTheRecordStoreAndIsRefusedWhileRecording) {
  ok(orderReadInitialInfo);
  ok(orderRecordsList);
  ASSERT_EQ(c->RecordInfoList()->Count(), 3);

  // The refusal must leave the recording running, which is why the stop below succeeds and the
  // format after it is the first to reach the logger.
  ok(orderStart);
  Received r = run(orderFormat);
  EXPECT_EQ(r.kind, msgEXCEPTION);
  EXPECT_EQ(r.value, tecRECORD_RUNNING);
  EXPECT_EQ(FlashRequests(42), 0u) << "no format reaches a recording logger";
  EXPECT_TRUE(c->ZUV()->FRecState) << "the current model shows the running state";
  EXPECT_EQ(platform::LiveChildCount(), 0u);

  ok(orderStop);
  ok(orderFormat);
  EXPECT_EQ(FlashRequests(42), 1u);
  ok(orderRecordsList);
  EXPECT_EQ(c->RecordInfoList()->Count(), 0) << "the formatted store holds no recording";
}

TEST_F(E2E880, AFormatThatFailsHalfwayEndsWithAnError) {
  ok(orderReadInitialInfo);
  // The fault sits in the store and not in the command's status, so the format fails while it is
  // being carried out.
  flash.Edit([](zuvsim::FlashStore& s) { s.formatError = -5; });
  const Received r = run(orderFormat);
  EXPECT_EQ(r.kind, msgEXCEPTION);
  EXPECT_EQ(r.value, tecCOMMAND_ANSWER);
  EXPECT_EQ(platform::LiveChildCount(), 0u);
}

TEST_F(E2E880, SetTimeSetsTheLoggersClockAndReportsAFailure) {
  // The command is driven directly here, without the controller. cmd keeps using link, so link is
  // declared first and destroyed last.
  TTransferZUV880 link;
  link.SetComport(sim.Path());
  TCommandZUV880 cmd;
  cmd.setTransfer(&link);
  // The two clock reads bracket the call, and one second of slack on each side allows for rounding
  // to whole seconds.
  const std::int64_t before = std::int64_t(::time(nullptr));
  ASSERT_TRUE(cmd.SetTime());
  const std::int64_t after = std::int64_t(::time(nullptr));
  ASSERT_TRUE(sim.LastSetTime().has_value());
  const std::int64_t set = *sim.LastSetTime();
  // The logger gets our clock in seconds since 1970.
  EXPECT_GE(set, before - 1);
  EXPECT_LE(set, after + 1);
  EXPECT_EQ(platform::LiveChildCount(), 0u);

  sim.SetStatus(10, -5);
  EXPECT_FALSE(cmd.SetTime()) << "a refused clock is no success";
  EXPECT_FALSE(cmd.Messages().empty()) << "the tool's error is kept for the message";
  EXPECT_EQ(platform::LiveChildCount(), 0u);
}

}  // namespace zuv::test

namespace zuv::test {
namespace {

// A progress form of the GUI layer as the controller finds it by name.
MessageQueue* gProgressWindow880 = nullptr;
// The controller creates the form itself from the registered class, so the test cannot hand it a
// window; the form finds it through gProgressWindow880 and reports handle 0 when none is set.
class FakeProgressForm880 : public TObject, public IProgressWindow {
 public:
  explicit FakeProgressForm880(TBaseController*) {}
  WindowHandle Window() const override { return gProgressWindow880 ? gProgressWindow880->handle() : 0; }
};
// Can be created like a form but does not implement IProgressWindow, which is the case the
// controller has to refuse.
class NotAForm880 : public TObject {
 public:
  explicit NotAForm880(TBaseController*) {}
};

TEST_F(E2E880, SetupOrdersRunUnderTheProgressForm) {
  ok(orderReadInitialInfo);
  MessageQueue& form = gui.newWindow();
  // Set before the order starts, because the form looks the window up through this pointer.
  gProgressWindow880 = &form;
  RegisterGuiClass(kProgressFormClass, TFrameRef::of<FakeProgressForm880>());
  ok(orderStart);
  EXPECT_TRUE(StoreActive(flash));
  const auto p = gui.at(form.handle(), WM_ZUV_PROGRESS);
  ASSERT_FALSE(p.empty());
  EXPECT_EQ(p.front().kind, msgSTART) << "the form hears of the start first";
  EXPECT_EQ(p.front().order, orderStart);

  // A class that is no progress form: the launch fails before any tool runs.
  RegisterGuiClass(kProgressFormClass, TFrameRef::of<NotAForm880>());
  const std::size_t requests = sim.Requests().size();
  try {
    // Called directly and not through run: the launch throws, so no finish message would come.
    c->startOrder(orderStop, frame.handle());
    ADD_FAILURE() << "the launch must fail";
  } catch (const EZuv& e) {
    EXPECT_EQ(e.ExceptionCode, tecPROGRESSFORM_CREATE);
  }
  EXPECT_FALSE(c->isOrderExecuting());
  EXPECT_EQ(platform::LiveChildCount(), 0u);
  EXPECT_EQ(sim.Requests().size(), requests) << "nothing reached the logger";
  EXPECT_TRUE(StoreActive(flash));
  // The class registration and the pointer are global and outlast the fixture, while the window
  // belongs to gui; both are cleared so that a later test does not meet them.
  RegisterGuiClass(kProgressFormClass, {});
  gProgressWindow880 = nullptr;
}

TEST_F(E2E880, TheSettingsVersionIsPublishedOnlyWhileTheConnectionIsTheOrders) {
  ok(orderReadInitialInfo);
  c->PublishSettingsVersion(2);
  EXPECT_EQ(c->ZUV()->FSettingsVersion, 2u);
  // The version is kept in two models, the current one and the one for the setup, and both have to
  // follow each publication together.
  ASSERT_NE(c->ZUVSetup(), nullptr);
  EXPECT_EQ(c->ZUVSetup()->FSettingsVersion, 2u);
  // Once the logger is gone, a late publication changes nothing.
  c->setActivePort(false);
  c->PublishSettingsVersion(3);
  EXPECT_EQ(c->ZUV()->FSettingsVersion, 2u);
  EXPECT_EQ(c->ZUVSetup()->FSettingsVersion, 2u);
}

}  // namespace
}  // namespace zuv::test
