// Orders of a registered family's controller, run end to end through the
// worker: acceptance rules, the task's model copies, the format branch and
// the recording-change helpers.
#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

#include "core/ubController.h"
#include "core/ubTask.h"
#include "tests/core/fake_family.h"
#include "tests/core/framework_support.h"

namespace zuv {
namespace {

using test::FakeController;
using test::FakeTask;
using test::kFakeClass;

struct TaskTest : ::testing::Test {
  TControllerList list;
  test::GuiLoop gui{[this](int id) -> TBaseController* { return list.findController(id); }};
  MessageQueue& frame = gui.newWindow();
  MessageQueue& tile = gui.newWindow();
  FakeController* c = nullptr;

  void SetUp() override {
    test::RegisterFakeFamily();
    TZuvPort p;
    p.comport = "/dev/ttyUSB0";
    p.id_class = kFakeClass;
    p.id_ver_pc = 0x0105;
    p.id_sn = 42;
    p.comport_handle = std::make_unique<TComHandle>();
    bool isNew = false;
    c = dynamic_cast<FakeController*>(list.addZuv(p, isNew));
    ASSERT_NE(c, nullptr);
    c->GUI()->Datalogger = tile.handle();
  }
  void TearDown() override {
    TopLevelWindowEnabledProc = nullptr;
    ProtectionCheckHook = nullptr;
    ApplicationClosing = false;
  }

  // Runs one order to its finish; the finish message's kind and value.
  std::pair<TZuvMessage, int> run(TOrder order, TOrderConfigurationPtr cfg = nullptr) {
    gui.log.clear();
    EXPECT_TRUE(c->startOrder(order, frame.handle(), std::move(cfg))) << int(order);
    EXPECT_TRUE(gui.pumpUntil([&] { return !c->HasPendingWork(); }));
    auto f = gui.at(frame.handle(), WM_ZUV_FINISHED);
    if (f.size() != 1) return {msgCLOSE, -1};
    return {f[0].kind, f[0].value};
  }
  int progressSteps() {
    int n = 0;
    for (auto& m : gui.at(tile.handle(), WM_ZUV_PROGRESS))
      if (m.kind == msgPROGRESS) ++n;
    return n;
  }
  test::FakeModel& current() { return static_cast<test::FakeModel&>(*c->ZUVCurrent()); }
  test::FakeModel& setup() { return static_cast<test::FakeModel&>(*c->ZUVSetup()); }
};

TEST_F(TaskTest, StepsWorkOnTheRightCopies) {
  // Order 0 reads into the work copy taken from the current one; the result
  // goes to current and setup.
  c->script.step = [](FakeTask& t, const char*) {
    t.work().ZUVNAME = "read";
    return true;
  };
  EXPECT_EQ(run(orderReadInitialInfo), std::make_pair(msgOK, 0));
  ASSERT_FALSE(gui.at(tile.handle(), WM_ZUV_PROGRESS).empty());
  EXPECT_EQ(gui.at(tile.handle(), WM_ZUV_PROGRESS).front().kind, msgSTART);  // the tile shows progress
  EXPECT_EQ(current().ZUVNAME, "read");
  EXPECT_EQ(setup().ZUVNAME, "read");

  // A step that raises leaves current and setup as they were.
  c->script.step = [](FakeTask& t, const char*) -> bool {
    t.work().ZUVNAME = "partial";
    throw EZuv(tecPORT_ERROR);
  };
  EXPECT_EQ(run(orderReadInitialInfo), std::make_pair(msgEXCEPTION, int(tecPORT_ERROR)));
  EXPECT_EQ(current().ZUVNAME, "read");

  // Writing the setup goes from the setup copy to both.
  setup().ZUVNAME = "edited";
  c->script.step = [](FakeTask&, const char*) { return true; };
  EXPECT_EQ(run(orderWriteSetup), std::make_pair(msgOK, 0));
  EXPECT_EQ(current().ZUVNAME, "edited");

  // No file chosen for the configuration: no step, failure code 1.
  bool called = false;
  c->script.step = [&](FakeTask&, const char*) { return called = true; };
  c->SettingsFile.clear();
  EXPECT_EQ(run(orderStoreConfig), std::make_pair(msgEXCEPTION, int(tecINVALID_ZUV_EXCEPTION_CODE)));
  EXPECT_FALSE(called);
  // An order the family does not handle fails with code 1.
  EXPECT_EQ(run(orderReadKE), std::make_pair(msgEXCEPTION, int(tecINVALID_ZUV_EXCEPTION_CODE)));
}

TEST_F(TaskTest, OnlyTheGuiThreadWritesTheModelsItReads) {
  // The test thread plays the GUI thread and reads the current and setup
  // models on every turn, as tiles do on progress; the worker's results
  // reach those models on this thread, also when the worker is stopped.
  const std::thread::id guiThread = std::this_thread::get_id();
  std::mutex m;
  std::vector<std::thread::id> writers;
  auto note = [&] {
    std::lock_guard l(m);
    writers.push_back(std::this_thread::get_id());
  };
  current().copied = note;
  setup().copied = note;
  std::size_t seen = 0;
  gui.onCompletion = [&](TBaseController*, TOrder, TZuvMessage, std::uint16_t) {
    seen = current().ZUVNAME.size() + setup().ZUVNAME.size();
  };
  auto runReading = [&](TOrder order, const std::string& name, bool stop) {
    c->script.step = [name, stop](FakeTask& t, const char*) {
      t.work().ZUVNAME = name;
      if (stop) t.worker()->Terminate();
      return true;
    };
    gui.log.clear();
    EXPECT_TRUE(c->startOrder(order, frame.handle()));
    EXPECT_TRUE(gui.pumpUntil([&] { return current().ZUVNAME.size() + setup().ZUVNAME.size() < 1000 && !c->HasPendingWork(); }));
  };
  const std::string longName(64, 'n');
  runReading(orderReadInitialInfo, longName, false);
  EXPECT_EQ(current().ZUVNAME, longName);
  EXPECT_EQ(setup().ZUVNAME, longName);
  runReading(orderUpdateLoggerState, longName + "u", false);
  EXPECT_EQ(current().ZUVNAME, longName + "u");
  runReading(orderReadSetup, longName + "s", false);
  EXPECT_EQ(setup().ZUVNAME, longName + "s");
  // Stopped while it runs: its result still arrives, before the finish is handled.
  runReading(orderUpdateLoggerState, longName + "x", true);
  EXPECT_EQ(current().ZUVNAME, longName + "x");
  EXPECT_EQ(seen, 2 * longName.size() + 2);
  std::lock_guard l(m);
  ASSERT_FALSE(writers.empty());
  for (const auto& id : writers) EXPECT_EQ(id, guiThread);
}

TEST_F(TaskTest, CalibrationMeasuresTheChannelItsOrderNamesOnTheWorkCopyAsItIs) {
  setup().calTaskChannel = 0;  // what the setup copy would put back
  setup().ZUVNAME = "setup";
  // The calibration wizard's edits, handed to the work copy before the order.
  c->ZUVWork()->ZUVNAME = "wizard";
  int channel = -1;
  std::uint16_t mask = 0;
  std::string seen;
  c->script.step = [&](FakeTask& t, const char*) {
    channel = t.work().calTaskChannel;
    mask = t.work().calTaskMask;
    seen = t.work().ZUVNAME;
    t.work().ZUVNAME = "measured";
    return true;
  };
  EXPECT_EQ(run(orderReadCalValue, std::make_shared<TCalibrationConfiguration>(3, 0x0004)),
            std::make_pair(msgOK, 0));
  EXPECT_EQ(channel, 3);
  EXPECT_EQ(mask, 0x0004);
  // The step saw the wizard's edits; what it wrote stays in the work copy,
  // and the setup copy is the one the wizard may still discard.
  EXPECT_EQ(seen, "wizard");
  EXPECT_EQ(c->ZUVWork()->ZUVNAME, "measured");
  EXPECT_EQ(setup().ZUVNAME, "setup");
  EXPECT_EQ(setup().calTaskChannel, 0);
  EXPECT_EQ(run(orderReadCalValue), std::make_pair(msgEXCEPTION, int(tecCHANNEL_INVALID)));
}

TEST_F(TaskTest, FormatTurnsAFailedStateReadIntoStatusFailed) {
  c->script.step = [](FakeTask&, const char* s) -> bool {
    if (std::string(s) == "UpdateLoggerState") throw EZuv(tecPORT_ERROR);
    return true;
  };
  EXPECT_EQ(run(orderFormat), std::make_pair(msgEXCEPTION, int(tecRECORD_STATUS_FAILED)));
  c->script.step = [](FakeTask& t, const char* s) -> bool {
    if (std::string(s) == "UpdateLoggerState") {
      while (!t.terminated()) std::this_thread::yield();
      throw EZuv(tecCANCEL);  // as the transport does after a cancel
    }
    return true;
  };
  ASSERT_TRUE(c->startOrder(orderFormat, frame.handle()));
  gui.log.clear();
  c->cancelOrder();
  ASSERT_TRUE(gui.pumpUntil([&] { return !c->HasPendingWork(); }));
  EXPECT_EQ(gui.at(frame.handle(), WM_ZUV_FINISHED)[0].value, tecCANCEL);
  // A state read that only says "no" fails the format too.
  c->script.step = [](FakeTask&, const char* s) { return std::string(s) != "UpdateLoggerState"; };
  EXPECT_EQ(run(orderFormat), std::make_pair(msgEXCEPTION, int(tecRECORD_STATUS_FAILED)));
}

// The multi-logger start and stop: state check, command, confirmation.
TEST_F(TaskTest, RecordingChangesOnSeveralLoggers) {
  struct Case {
    const char* name;
    TOrder order;
    bool runningBefore;
    bool commandLosesAnswer;
    int confirmFailures;     // confirmation reads that fail with a port error
    bool runningAfter;       // what the confirmation read shows
    int commands;            // commands sent
    int code;                // finish value (msgOK when 0... see kind)
    TZuvMessage kind;
    TRecordingStatus currentState;
    bool currentRunning;
  } cases[] = {
      {"already recording", orderStartMultiple, true, false, 0, true, 0, 0, msgOK, rsKnown, true},
      {"started", orderStartMultiple, false, false, 0, true, 1, 0, msgOK, rsKnown, true},
      {"answer lost, confirmed", orderStartMultiple, false, true, 0, true, 1, 0, msgOK, rsKnown, true},
      {"confirmation lost", orderStartMultiple, false, true, 2, true, 1, tecRECORD_CHANGE_UNCONFIRMED, msgEXCEPTION,
       rsChangeUnconfirmed, false},
      {"one lost confirmation", orderStartMultiple, false, false, 1, true, 1, 0, msgOK, rsKnown, true},
      {"still running", orderStopMultiple, true, false, 0, true, 1, tecRECORD_CHANGE_FAILED, msgEXCEPTION, rsKnown,
       true},
  };
  for (const auto& cs : cases) {
    current().running = cs.runningBefore;
    current().RecordingStatus = rsKnown;
    int commands = 0, confirmReads = 0;
    c->script.command = [&](FakeTask&) { ++commands; };
    c->script.writeRecording = [&](FakeTask&, const TRecordingCommandProc& cmd, bool& dispatched) {
      cmd();
      dispatched = true;
      if (cs.commandLosesAnswer) throw EZuv(tecCOMMAND_ANSWER);
    };
    c->script.status = [&](FakeTask& t, TStatusReadPurpose p) {
      if (p == srConfirmRecording && confirmReads++ < cs.confirmFailures) throw EZuv(tecPORT_ERROR);
      t.work().running = p == srConfirmRecording ? cs.runningAfter : cs.runningBefore;
      t.work().RecordingStatus = rsKnown;
    };
    auto [kind, value] = run(cs.order);
    EXPECT_EQ(kind, cs.kind) << cs.name;
    EXPECT_EQ(value, cs.code) << cs.name;
    EXPECT_EQ(commands, cs.commands) << cs.name;
    EXPECT_EQ(gui.at(tile.handle(), WM_ZUV_PROGRESS).front().kind, msgSTART) << cs.name;
    EXPECT_EQ(progressSteps(), cs.commands == 0 || cs.kind != msgOK ? (cs.commands ? 1 : 0) : 2) << cs.name;
    EXPECT_EQ(current().RecordingStatus, cs.currentState) << cs.name;
    EXPECT_EQ(current().running, cs.currentRunning) << cs.name;
  }
}

TEST_F(TaskTest, AcceptanceRulesOfTheController) {
  // The lock query needs the hook and a ZUV880-style lock state.
  EXPECT_FALSE(c->startOrder(orderCheckProtection, frame.handle()));
  ProtectionCheckHook = [](const std::string& com, TBaseThread*, const std::function<bool()>&) {
    if (com != "/dev/ttyUSB0") throw std::runtime_error("wrong port");
    return cpdLoggerLocked;
  };
  EXPECT_FALSE(c->startOrder(orderCheckProtection, frame.handle()));
  c->ZuvPort().CliDetection = cpdLoggerUnlocked;
  gui.onCompletion = nullptr;
  EXPECT_EQ(run(orderCheckProtection), std::make_pair(msgOK, int(cpdLoggerLocked)));
  ProtectionCheckHook = [](const std::string&, TBaseThread*, const std::function<bool()>&) -> TCliPortDetection {
    throw std::runtime_error("tool missing");
  };
  EXPECT_EQ(run(orderCheckProtection), std::make_pair(msgOK, int(cpdCommunicationError)));

  // Order 13 waits for modal dialogs to close; others do not look.
  TopLevelWindowEnabledProc = [](WindowHandle) { return false; };
  EXPECT_FALSE(c->startOrder(orderUpdateLoggerState, frame.handle()));
  TopLevelWindowEnabledProc = nullptr;

  // Until the initial read succeeded only order 0 runs.
  c->InitialReadPending = true;
  EXPECT_FALSE(c->startOrder(orderReadSetup, frame.handle()));
  EXPECT_EQ(run(orderReadInitialInfo).first, msgOK);
  c->InitialReadPending = false;

  // An unconfirmed recording change blocks read-out and format.
  current().RecordingStatus = rsChangeUnconfirmed;
  EXPECT_EQ(c->ReadoutFormatEligibility(), rfeUnavailable);
  EXPECT_FALSE(c->startOrder(orderRecordsList, frame.handle()));
  current().RecordingStatus = rsKnown;
  current().running = true;
  EXPECT_EQ(c->ReadoutFormatEligibility(), rfeRecording);
  EXPECT_FALSE(c->startOrder(orderRecordsReadout, frame.handle()));
  current().running = false;
  EXPECT_EQ(c->ReadoutFormatEligibility(), rfeAllowed);
}

TEST_F(TaskTest, LockedAnswerMarksTheControllerAndCancelsItsQueue) {
  c->ZuvPort().CliDetection = cpdLoggerUnlocked;
  c->script.step = [](FakeTask&, const char*) -> bool { throw EZuv(tecLOGGER_LOCKED); };
  gui.beforeCompletion = [](TBaseController* b, TOrder o, TZuvMessage k, std::uint16_t v) {
    static_cast<TController*>(b)->ObserveProtectionCompletion(o, k, v);
  };
  ASSERT_TRUE(c->startOrder(orderReadSetup, frame.handle()));
  EXPECT_FALSE(c->startOrder(orderStop, tile.handle()));  // queued
  ASSERT_TRUE(gui.pumpUntil([&] { return !c->HasPendingWork(); }));
  EXPECT_EQ(c->ZuvPort().CliDetection, cpdLoggerLocked);
  EXPECT_TRUE(c->ReplacementPending);
  EXPECT_EQ(c->SupportStatus(), lssUnsupportedLocked);
  // The queued stop was cancelled by the status change: answered, not run.
  auto t = gui.at(tile.handle(), WM_ZUV_FINISHED);
  ASSERT_EQ(t.size(), 1u);
  EXPECT_EQ(t[0].kind, msgCLOSE);
  EXPECT_EQ(t[0].value, tecCANCEL);

  // A result that belongs to a connection that has since changed is ignored.
  TController* d = c;
  d->ReplacementPending = false;
  d->setSupportStatus(lssSupported);
  d->ZuvPort().CliDetection = cpdLoggerUnlocked;
  ASSERT_TRUE(d->startOrder(orderReadSetup, frame.handle()));
  d->incConnectionRevision();
  ASSERT_TRUE(gui.pumpUntil([&] { return !d->HasPendingWork(); }));
  EXPECT_EQ(d->ZuvPort().CliDetection, cpdLoggerUnlocked);
  EXPECT_FALSE(d->ReplacementPending);
}

}  // namespace
}  // namespace zuv

namespace zuv {
namespace {

// A wizard that answers a fixed result code and hands over its settings.
std::atomic<int> gWizardResult{0};
class CodeWizard : public TObject, public IControllerWizard {
 public:
  int ShowModalZuvCfg(TController* c) override {
    cfg = std::make_shared<TOrderConfiguration>(*c->ZUVSetupBase());
    return gWizardResult.load();
  }
  int ShowModal() override { return 7; }
  TOrderConfigurationPtr TransferConfiguration() const override { return cfg; }
  TOrderConfigurationPtr cfg;
};

TEST_F(TaskTest, WizardResultsBecomeOrders) {
  MessageQueue& setupView = gui.newWindow();
  c->GUI()->Setup = setupView.handle();
  TOrderConfigurationPtr seen;
  c->script.step = [&](FakeTask&, const char*) { return true; };
  gui.beforeCompletion = [&](TBaseController* b, TOrder, TZuvMessage, std::uint16_t) {
    if (!seen) seen = b->OrderConfiguration();
  };
  const std::pair<int, TOrder> cases[] = {{111111, orderWriteSetup},
                                          {333333, orderWriteSetupAndStart},
                                          {444444, orderWriteSetupAndSave},
                                          {555555, orderWriteSetupAndStartAndSave}};
  for (auto [code, order] : cases) {
    gui.log.clear();
    seen = nullptr;
    gWizardResult = code;
    EXPECT_EQ(c->StartWizard(TWizardRef::of<CodeWizard>()), code);
    ASSERT_TRUE(gui.pumpUntil([&] { return !c->HasPendingWork(); }));
    auto f = gui.at(setupView.handle(), WM_ZUV_FINISHED);
    ASSERT_EQ(f.size(), 1u) << code;
    EXPECT_EQ(f[0].order, order);
    // Only the plain writes carry the wizard's settings.
    EXPECT_EQ(seen != nullptr, code == 111111 || code == 333333) << code;
  }
  gWizardResult = 1;  // a plain modal result starts nothing
  EXPECT_EQ(c->StartWizard(TWizardRef::of<CodeWizard>()), 1);
  EXPECT_FALSE(c->isOrderExecuting());
  EXPECT_EQ(c->StartWizard(TWizardRef::of<TObject>()), 2);  // not a wizard: cancel
  EXPECT_EQ(list.startGenericWizard(TWizardRef::of<CodeWizard>()), 7);
  EXPECT_EQ(list.startGenericWizard(TWizardRef::of<TObject>()), 0);
}

TEST_F(TaskTest, StoringAConfigurationAsksForItsFileFirst) {
  // The proposed name lies in the logger-configuration folder: keep it in
  // the build tree.
  const std::string docs = std::string(ZUV_BINARY_DIR) + "/tests/core/task_documents";
  setenv("XDG_DOCUMENTS_DIR", docs.c_str(), 1);
  TSaveFileRequest asked;
  SaveFileDialogProc = [&](const TSaveFileRequest& r, std::string& name) {
    asked = r;
    name = "/tmp/cfg/SN42_20260101.zuvcfg";
    return true;
  };
  std::string file;
  c->script.step = [&](FakeTask& t, const char* s) {
    if (std::string(s) == "StoreConfiguration") file = static_cast<TController&>(*t.worker()->Controller()).SettingsFile;
    return true;
  };
  setup().SN = 42;
  EXPECT_EQ(run(orderStoreConfig), std::make_pair(msgOK, 0));
  SaveFileDialogProc = nullptr;
  unsetenv("XDG_DOCUMENTS_DIR");
  EXPECT_EQ(asked.FileName.rfind(docs, 0), 0u);
  EXPECT_EQ(file, "/tmp/cfg/SN42_20260101.tmpini");
  EXPECT_NE(asked.FileName.find("SN42_"), std::string::npos);
  EXPECT_EQ(asked.FileName.size() - asked.FileName.find("SN42_"), 13u);  // SN42_YYYYMMDD
  EXPECT_EQ(asked.Filter, "ZUV logger configuration files (*.zuvcfg)|*.ZUVCFG");
  EXPECT_EQ(asked.DefaultExt, ".zuvcfg");
}

}  // namespace
}  // namespace zuv
