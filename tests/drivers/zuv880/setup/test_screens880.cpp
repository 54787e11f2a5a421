// The ZUV880's Setup view, tile and wizards without a toolkit: which
// buttons and notice the view shows, the tile's lines, the port rows, the
// memory and start choices, and Finish with its checks, save and hand-over
// at a fixed "now".
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <stdexcept>

#include "core/ubConvert.h"
#include "core/ubExceptions.h"
#include "core/ubController.h"
#include "core/ucZuvDlg.h"
#include "drivers/zuv880/setup/uDeviceWizardZUV880.h"
#include "drivers/zuv880/setup/uRecordWizardZUV880.h"
#include "drivers/zuv880/setup/uViewSetupRulesZUV880.h"
#include "drivers/zuv880/uConfigZUV880.h"
#include "drivers/zuv880/uControllerZUV880.h"

namespace zuv {
namespace {

// Checks the decisions behind the setup view, the tile and the two wizards by calling plain
// functions, so no window is needed. The RecordFinish fixture holds a virtual logger and the input
// of FinishRecordWizardZUV880, whose clock, file choice and save are callbacks into the fixture; a
// test can thus move time or make a save fail. RecordingDlg collects the message texts, which
// shows whether a refusal was reported. Finish has to do its checks, and the save if one is
// wanted, before it changes the logger's setup copy.
constexpr TDateTime kNow = 46000.5;  // a fixed "now" (2025-12-08 12:00)
// TDateTime counts in days, so a second is 1/86400 and kNow + 60 * kSecond is one minute past
// noon.
constexpr TDateTime kSecond = 1.0 / 86400;

// Every message box, its text kept; the default button answers.
class RecordingDlg : public IZuvDlgBackend {
 public:
  // The constructor and destructor tie the backend to the life of this object; without the reset
  // ZuvDlg() would keep a pointer to a destroyed one.
  RecordingDlg() { ZuvDlg().SetBackend(this); }
  ~RecordingDlg() override { ZuvDlg().SetBackend(nullptr); }
  int ShowMsgBox(const TMsgBoxRequest& r) override {
    texts.push_back(r.Text);
    return mrOk;
  }
  // The file and folder dialogs report that nothing was chosen. The record wizard tests choose
  // their file through in.selectFile instead.
  bool ShowFileDialog(const TFileDlgRequest&, std::vector<std::string>&) override { return false; }
  bool SelectFolder(const std::string&, const std::string&, std::string&) override { return false; }
  std::vector<std::string> texts;
};

TEST(SetupViewZUV880, WizardButtonsAndNoticeFollowVersionAndRecording) {
  // The buttons need version 1 and no running recording, while the notice depends on the version
  // alone. A running logger of version 1 therefore has its buttons disabled without a notice.
  struct Case {
    std::uint32_t version;
    bool running, enabled, notice;
  } cases[] = {{1, false, true, false}, {1, true, false, false}, {2, false, false, true}, {0, false, false, true}};
  for (const Case& k : cases) {
    const TSetupViewStateZUV880 s = SetupViewStateZUV880(k.version, k.running);
    EXPECT_EQ(s.wizardsEnabled, k.enabled) << k.version << k.running;
    EXPECT_EQ(s.noticeVisible, k.notice) << k.version << k.running;
  }
  EXPECT_EQ(SetupViewStateZUV880(2, false).notice,
            "This data logger uses settings version 2. Dovrane can only edit settings version 1, so the configuration "
            "wizards are disabled.");
}

TEST(SetupViewZUV880, OnlyAWriteAndStartOrAnAbortedWriteOfAnotherVersionSkipTheSharedCompletion) {
  // For orderWriteSetupAndStart neither result nor version matters in these cases. A plain write
  // skips the completion only if it both failed and met another version: version 1 with
  // msgEXCEPTION does not skip, nor does version 2 with msgOK.
  struct Case {
    TOrder order;
    TZuvMessage result;
    std::uint32_t version;
    bool skips;
  } cases[] = {{orderWriteSetupAndStart, msgOK, 1, true},     {orderWriteSetupAndStart, msgEXCEPTION, 1, true},
               {orderWriteSetup, msgEXCEPTION, 1, false},     {orderWriteSetup, msgEXCEPTION, 2, true},
               {orderWriteSetupAndSave, msgEXCEPTION, 2, true}, {orderWriteSetup, msgOK, 2, false},
               {orderReadSetup, msgEXCEPTION, 2, false}};
  for (const Case& k : cases)
    EXPECT_EQ(SkipsSharedCompletionZUV880(k.order, k.result, k.version), k.skips)
        << OrderToText(k.order) << " " << k.result << " v" << k.version;
}

TEST(TileZUV880, LinesAndRecordStatusFollowTheLoggerState) {
  const TDateTime start = EncodeDateTime(2025, 12, 8, 14, 30, 0, 0);
  const std::string memory = "[B]Memory:[/B] 42% free";
  // The first three input flags choose the status: the first gives 0, the second 1, the third 3,
  // and none of them 2. With the third flag the start takes two lines and pushes memory and store
  // mode down. If the flag before the memory text is false, "---" stands in for the percentage. An
  // unknown store mode leaves its line empty.
  struct Case {
    TTileInputZUV880 in;
    int status;
    std::array<std::string, 4> lines;
  } cases[] = {
      {{false, true, false, 0, true, "42%", rsmRing}, 1, {memory, "Overwrite when full", "", ""}},
      {{false, false, true, start, true, "42%", rsmLinearOnce},
       3,
       {"[B]Start:[/B]", FormatDateTimeKind(6, start), memory, "Stop when full"}},
      {{false, false, false, 0, true, "100%", rsmUnknown}, 2, {"[B]Memory:[/B] 100% free", "", "", ""}},
      {{false, true, false, 0, false, "", rsmLinear}, 1, {"[B]Memory:[/B] ---", "Stop when full", "", ""}},
      {{true, false, false, 0, true, "42%", rsmRing}, 0, {memory, "Overwrite when full", "", ""}},
  };
  for (const Case& k : cases) {
    const shell::TTileStatus s = TileStatusZUV880(k.in);
    EXPECT_EQ(s.recordStatus, k.status);
    EXPECT_EQ(s.lines, k.lines);
  }
  // From the model: a stopped logger has all its memory free.
  TZUV880 m;
  RunAfterConstruction(m);
  // The pages still counted from a recording must not lower the figure once nothing is running.
  m.FActiveRecordPages = 4000;
  m.FStorageSize = 4096 * 4096ull;
  EXPECT_EQ(TileStatusZUV880(m).lines[0], "[B]Memory:[/B] 100% free");
}

// Version 1 is the one the wizards can edit, so the tests using this model are not stopped by the
// version check.
std::unique_ptr<TZUV880> EditableModel() {
  auto m = std::make_unique<TZUV880>();
  RunAfterConstruction(*m);
  m->FSettingsVersion = 1;
  return m;
}

TEST(RecordWizardZUV880, PortRowsOfferThePresetsAndTheStoredPeriod) {
  // The selection is an index into ten presets, where 10s is item 3, 30s item 4 and 1m item 5. The
  // default period is used only if the port has no rule or one of 0s. A rule of 15s is added
  // behind the presets as item 10, and an unreadable rule is not replaced by the default.
  struct Case {
    const char* rule;  // nullptr: no rule for the port
    const char* fallback;
    int items, selected;
  } cases[] = {
      {"0s", "10s", 10, 3},  // off: the default, a preset
      {"0s", "", 10, 0},     // no default either: the first preset
      {nullptr, "30s", 10, 4},
      {"15s", "10s", 11, 10},  // not a preset: an eleventh item
      {"1m", "10s", 10, 5},
      {"abc", "10s", 10, -1},  // a rule that is no period: no selection
  };
  for (const Case& k : cases) {
    auto m = EditableModel();
    if (k.rule) m->FVamoPortRules.Set(2, k.rule);
    m->FDefaultVamoSamplePeriod = k.fallback;
    const auto rows = PortRowsZUV880(*m);
    ASSERT_EQ(rows.size(), 8u);
    SCOPED_TRACE(k.rule ? k.rule : "none");
    EXPECT_EQ(static_cast<int>(rows[2].periods.size()), k.items);
    EXPECT_EQ(rows[2].selected, k.selected);
    // The other seven ports have no rule and always get a selection, so the first row without one
    // is either the tested row or none, reported as -1.
    EXPECT_EQ(FirstRowWithoutPeriodZUV880(rows), k.selected < 0 ? 2 : -1);
  }
  auto m = EditableModel();
  m->FVamoPortRules.Set(0, "15s");
  EXPECT_EQ(PortRowsZUV880(*m)[0].periods.back(), "15s");
  // Captions: the port number, with the last sensor listed for the port.
  m->FVamoSensors.Add({11, "h1", "Temp", 3, "10s"});
  // Hum comes after Temp on the same port and so gives the caption. Port index 3 is shown as Port
  // 4, and Gone with index -1 appears in no caption.
  m->FVamoSensors.Add({12, "h2", "Hum", 3, "10s"});
  m->FVamoSensors.Add({13, "h3", "Gone", -1, ""});
  const auto rows = PortRowsZUV880(*m);
  EXPECT_EQ(rows[0].caption, "Port 1");
  EXPECT_EQ(rows[3].caption, "Port 4: Hum");
}

TEST(RecordWizardZUV880, MemoryChoiceAndTheStoreModeItGives) {
  // An unknown mode ticks neither choice and clears the third flag too. ChosenStoreModeZUV880
  // agrees with this: it returns rsmUnknown even when a choice is passed as ticked.
  EXPECT_EQ(MemoryChoiceZUV880(rsmUnknown), (TMemoryChoiceZUV880{false, false, false}));
  EXPECT_EQ(MemoryChoiceZUV880(rsmRing), (TMemoryChoiceZUV880{true, false, true}));
  EXPECT_EQ(MemoryChoiceZUV880(rsmLinearOnce), (TMemoryChoiceZUV880{false, true, true}));
  const std::string once = R"({"device":{"record_store_mode":"linear_once"}})";
  const std::string ring = R"({"device":{"record_store_mode":"ring"}})";
  // Going from ring to stopping, the settings text decides which linear mode results:
  // "linear_once" gives rsmLinearOnce, while "ring" or unreadable text gives rsmLinear. A mode
  // that already stops when full is kept, whatever the settings text says.
  struct Case {
    TRecordStoreModeZUV880 mode;
    bool cont, stop;
    std::string json;
    TRecordStoreModeZUV880 result;
  } cases[] = {
      {rsmUnknown, false, false, "", rsmUnknown}, {rsmUnknown, true, false, "", rsmUnknown},
      {rsmLinear, true, false, "", rsmRing},      {rsmRing, false, true, ring, rsmLinear},
      {rsmRing, false, true, once, rsmLinearOnce}, {rsmRing, false, true, "not json", rsmLinear},
      {rsmLinearOnce, false, true, ring, rsmLinearOnce}, {rsmLinear, false, true, once, rsmLinear},
  };
  for (const Case& k : cases)
    EXPECT_EQ(ChosenStoreModeZUV880(k.mode, k.cont, k.stop, k.json), k.result) << k.mode << k.cont << k.stop << k.json;
}

TEST(RecordWizardZUV880, StartProposalCheckAndFinishOptions) {
  // The second quarter-hour boundary: 12:00:00 gives 12:30, 12:07 gives 12:30.
  EXPECT_NEAR(DefaultStartZUV880(kNow), kNow + 30 * 60 * kSecond, 1e-9);
  EXPECT_NEAR(DefaultStartZUV880(kNow + 7 * 60 * kSecond), kNow + 30 * 60 * kSecond, 1e-9);
  // The seconds are cut off, not rounded: 90.5 seconds after noon gives 12:01.
  EXPECT_NEAR(WholeMinuteZUV880(kNow + 90.5 * kSecond), kNow + 60 * kSecond, 1e-9);
  // The start must lie about two minutes ahead: 90 seconds are too few, 121 are enough. A missing
  // start, given as 0, is refused even without a transfer, but a time in the past is accepted as
  // long as nothing is transferred.
  struct Case {
    bool scheduled;
    TDateTime start;
    bool transfer;
    TStartCheckZUV880 check;
  } cases[] = {
      {false, 0, true, scStartOk},
      {true, 0, false, scStartMissing},
      {true, kNow + 90 * kSecond, true, scStartTooEarly},
      {true, kNow + 121 * kSecond, true, scStartOk},
      {true, kNow + 30 * kSecond, true, scStartTooEarly},
      {true, kNow - 3600 * kSecond, false, scStartOk},  // kept without transfer
  };
  for (const Case& k : cases)
    EXPECT_EQ(CheckStartTimeZUV880(k.scheduled, k.start, k.transfer, kNow), k.check) << (k.start - kNow) / kSecond;
  EXPECT_FALSE(StartNowEnabledZUV880(true, true));
  EXPECT_TRUE(StartNowEnabledZUV880(true, false));
  EXPECT_FALSE(StartNowEnabledZUV880(false, false));
  // Without the first flag the result is 1, whatever the others say. With it, either of the other
  // two raises the result from 111111 to 333333.
  EXPECT_EQ(RecordWizardResultZUV880(true, true, false), 333333);
  EXPECT_EQ(RecordWizardResultZUV880(true, false, true), 333333);
  EXPECT_EQ(RecordWizardResultZUV880(true, false, false), 111111);
  EXPECT_EQ(RecordWizardResultZUV880(false, true, true), 1);
  const TDateTime start = EncodeDateTime(2025, 12, 8, 9, 5, 0, 0);
  EXPECT_EQ(TransferCaptionZUV880(start, LANG_ENGLISH),
            "Transfer configuration to the data logger and start recording on 08/12/2025 at 09:05");
  // A start of 0 means that none is planned, so the caption leaves out the recording part.
  EXPECT_EQ(TransferCaptionZUV880(0, LANG_ENGLISH), "Transfer configuration to the data logger");
  EXPECT_EQ(StartDateFormatZUV880(LANG_GERMAN), "dd.mm.yyyy");
}

// A virtual ZUV880 whose setup copy has version 1 and rules of its own.
class RecordFinish : public ::testing::Test {
 protected:
  void SetUp() override {
    // The class has to be registered before addZuv is asked for this class ID; if another
    // controller or none came back, the cast would give null and the assertion below would stop
    // the test.
    RegisterZUV880();
    port.comport = "virtual";
    port.id_class = kZUV880ClassID;
    port.id_ver_pc = 0x0104;
    port.id_sn = 4711;
    bool isNew = false;
    c = dynamic_cast<TControllerZUV880*>(list.addZuv(port, isNew, true));
    ASSERT_NE(c, nullptr);
    TZUV880& s = *c->ZUVSetup();
    s.FSettingsVersion = 1;
    s.FRecordStoreMode = rsmRing;
    // One port rule and one sensor rule are set so that tests can see Finish keep the first and
    // remove the second.
    s.FVamoPortRules.Set(0, "5s");
    s.FVamoSensorRules.Set(4242, "1m");
    // The rows take their selection from the model, so they are built after the port rule is set.
    // Built earlier, the row of port 1 would not stand on 5s.
    in.rows = PortRowsZUV880(s);
    in.continueChecked = true;
    // The callbacks read the fixture's fields when they are called, so a test can change now,
    // dialogMinutes or saveResult later without replacing them.
    in.now = [this] { return now; };
    in.selectFile = [this](std::string& file) {
      now += dialogMinutes * 60 * kSecond;  // the dialog stands open a while
      file = "/x/SN4711.zuvcfg880";
      return true;
    };
    in.saveFile = [this](const std::string& file, const TZUV880& copy) {
      // The values are noted during the call because the copy is only passed by reference and need
      // not outlive it.
      saved.push_back(file);
      savedStart = copy.FStartAt;
      savedSensorRules = copy.FVamoSensorRules.Count();
      return saveResult;
    };
  }
  void TearDown() override { list.Clear(); }

  TZuvPort port;
  TControllerList list;
  TControllerZUV880* c = nullptr;
  RecordingDlg dlg;
  TRecordFinishZUV880 in;
  TDateTime now = kNow;
  int dialogMinutes = 0;
  std::vector<std::string> saved;
  // The value -1 means that no save has taken place; 0 would not do, as it is a valid start and a
  // valid rule count.
  TDateTime savedStart = -1;
  int savedSensorRules = -1;
  bool saveResult = true;
};

TEST_F(RecordFinish, TransferHandsOnACopyAndMarksTheSetupCopy) {
  in.rows[1].selected = 4;  // 30s
  in.transfer = true;
  in.stopChecked = true;
  in.continueChecked = false;
  const TRecordFinishResultZUV880 r = FinishRecordWizardZUV880(*c, in);
  EXPECT_EQ(r.result, 111111);
  ASSERT_NE(r.configuration, nullptr);
  const auto* sent = dynamic_cast<const TZUV880*>(r.configuration->GetSettings());
  ASSERT_NE(sent, nullptr);
  EXPECT_NE(sent, c->ZUVSetup()) << "the order gets a copy of its own";
  const TZUV880& s = *c->ZUVSetup();
  EXPECT_TRUE(s.SameRecordSetup(*sent));
  // Each row becomes a port rule: port 1 keeps its 5s, port 2 takes the chosen item 4, and port 8,
  // which had no rule, gets 1s.
  EXPECT_EQ(*s.FVamoPortRules.Find(0), "5s");
  EXPECT_EQ(*s.FVamoPortRules.Find(1), "30s");
  EXPECT_EQ(*s.FVamoPortRules.Find(7), "1s");
  EXPECT_EQ(s.FVamoSensorRules.Count(), 0) << "Finish removes the sensor rules";
  // The logger was in ring mode and stopping was chosen, so the mode changes to rsmLinear.
  EXPECT_EQ(s.FRecordStoreMode, rsmLinear);
  EXPECT_TRUE(s.ConfigSections().RecordSection().isChanged);
  EXPECT_TRUE(dlg.texts.empty());
}

TEST_F(RecordFinish, SavingOnlyWritesTheFileAtOnceAndAFailedSaveChangesNothing) {
  in.save = true;
  in.scheduled = true;
  in.start = kNow - 3600 * kSecond;  // without transfer any time passes
  TRecordFinishResultZUV880 r = FinishRecordWizardZUV880(*c, in);
  EXPECT_EQ(r.result, 1);
  EXPECT_EQ(r.configuration, nullptr);
  EXPECT_EQ(saved, std::vector<std::string>{"/x/SN4711.zuvcfg880"});
  EXPECT_EQ(savedStart, in.start);
  // The saved copy has already lost the sensor rule that SetUp put in the model, so the file
  // matches what Finish leaves in the setup copy.
  EXPECT_EQ(savedSensorRules, 0);
  EXPECT_EQ(c->ZUVSetup()->FStartAt, in.start);

  // Failures: false, a device-layer error (already reported), any other.
  const std::function<bool(const std::string&, const TZUV880&)> failures[] = {
      [](const std::string&, const TZUV880&) { return false; },
      [](const std::string&, const TZUV880&) -> bool { throw EZuv(tecSETUP_WRITE_FAILED); },
      [](const std::string&, const TZUV880&) -> bool { throw std::runtime_error("disk full"); }};
  // A result of false gives the plain message and an EZuv adds none, while the text of any other
  // exception follows after a line feed.
  const std::vector<std::string> messages[] = {{"The configuration could not be saved."},
                                               {},
                                               {"The configuration could not be saved.\ndisk full"}};
  for (int i = 0; i < 3; ++i) {
    // The successful finish above changed the start and removed the sensor rule. Both are put
    // back, as otherwise an untouched copy could not be told from a changed one.
    c->ZUVSetup()->FStartAt = 0;
    c->ZUVSetup()->FVamoSensorRules.Set(4242, "1m");
    dlg.texts.clear();
    in.saveFile = failures[i];
    r = FinishRecordWizardZUV880(*c, in);
    EXPECT_EQ(r.result, 0) << i;
    EXPECT_EQ(dlg.texts, messages[i]) << i;
    EXPECT_EQ(c->ZUVSetup()->FStartAt, 0) << i << " the setup copy stays as it was";
    EXPECT_EQ(c->ZUVSetup()->FVamoSensorRules.Count(), 1) << i;
  }
}

TEST_F(RecordFinish, TheSavedFileLoadsIntoAFreshModelWithTheSameRecordSetup) {
  // The process ID in the folder name keeps test runs at the same time from sharing files.
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("zuv880finish_" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const std::string file = (folder / "SN4711.zuvcfg880").string();
  in.save = true;
  in.scheduled = true;
  in.start = kNow + 3600 * kSecond;
  in.rows[3].selected = 9;  // 1h
  in.selectFile = [file](std::string& chosen) {
    chosen = file;
    return true;
  };
  in.saveFile = SaveRecordConfigurationZUV880;
  EXPECT_EQ(FinishRecordWizardZUV880(*c, in).result, 1);
  // GoogleTest evaluates the streamed text only on failure, so front() is not called on an empty
  // list.
  EXPECT_TRUE(dlg.texts.empty()) << dlg.texts.front();
  EXPECT_EQ(std::vector<std::filesystem::path>(std::filesystem::directory_iterator(folder), {}),
            std::vector<std::filesystem::path>{file})
      << "no temporary file stays";
  // A fresh model of a logger read with another store mode.
  auto fresh = EditableModel();
  // The mode differs from the saved one on purpose: the rsmRing expected below can then only come
  // from the file.
  fresh->FRecordStoreMode = rsmLinear;
  fresh->ConfigSections().RecordSection().enqLoad = true;
  EXPECT_TRUE(LoadConfigurationFileZUV880(file, *fresh, nullptr));
  EXPECT_TRUE(fresh->SameRecordSetup(*c->ZUVSetup()));
  EXPECT_EQ(fresh->FRecordStoreMode, rsmRing);
  EXPECT_EQ(*fresh->FVamoPortRules.Find(3), "1h");

  // A file that cannot be made says why, and the setup copy stays.
  const std::string unwritable = (folder / "gone" / "SN4711.zuvcfg880").string();
  in.selectFile = [unwritable](std::string& chosen) {
    chosen = unwritable;
    return true;
  };
  // The successful finish removed the sensor rule, so it is set again to show that the failed one
  // leaves it alone.
  c->ZUVSetup()->FVamoSensorRules.Set(4242, "1m");
  EXPECT_EQ(FinishRecordWizardZUV880(*c, in).result, 0);
  ASSERT_EQ(dlg.texts.size(), 1u) << "the failed save is reported once";
  // Searching backwards from position 0 can match only at the very start, which makes this a
  // prefix check.
  EXPECT_EQ(dlg.texts[0].rfind("The configuration could not be saved.\n", 0), 0u) << dlg.texts[0];
  EXPECT_NE(dlg.texts[0].find(unwritable), std::string::npos) << dlg.texts[0];
  EXPECT_EQ(c->ZUVSetup()->FVamoSensorRules.Count(), 1);
  std::filesystem::remove_all(folder);
}

TEST_F(RecordFinish, TheStartIsCheckedAgainstTheClockWhenApplying) {
  // Scheduled five minutes ahead when the wizard opened, and transferred.
  in.scheduled = true;
  in.transfer = true;
  in.start = kNow + 5 * 60 * kSecond;
  const std::string tooEarly =
      "The selected start time is invalid. Select a time that is at least two minutes in the future.";
  // The start lies five minutes after kNow and needs two minutes of lead. Four minutes lost, in
  // the wizard or in the save dialog, leave one and are refused; a dialog of two minutes leaves
  // three and passes.
  struct Case {
    TDateTime finishAt;  // the clock at Finish
    int dialogMinutes;   // how long the save dialog stood open (with a save)
    bool save;
    int result;
  } cases[] = {
      {kNow, 0, false, 333333},
      {kNow + 4 * 60 * kSecond, 0, false, 0},  // the wizard was left open
      {kNow, 4, true, 0},                      // the save dialog was
      {kNow, 2, true, 333333},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE((k.finishAt - kNow) / kSecond);
    c->ZUVSetup()->FStartAt = 0;
    dlg.texts.clear();
    saved.clear();
    // The clock is set anew for each case because selectFile moves it forward.
    now = k.finishAt;
    dialogMinutes = k.dialogMinutes;
    in.save = k.save;
    const TRecordFinishResultZUV880 r = FinishRecordWizardZUV880(*c, in);
    EXPECT_EQ(r.result, k.result);
    if (k.result == 0) {
      EXPECT_EQ(dlg.texts, std::vector<std::string>{tooEarly});
      EXPECT_EQ(r.page, rfpStartTime);
      EXPECT_EQ(r.configuration, nullptr);
      EXPECT_EQ(c->ZUVSetup()->FStartAt, 0) << "nothing is handed on";
      // In the case with a save, the file dialog was answered before the refusal, so the start is
      // checked again between the dialog and the write.
      EXPECT_TRUE(saved.empty()) << "nothing is saved";
    } else {
      EXPECT_EQ(c->ZUVSetup()->FStartAt, in.start);
    }
  }
}

TEST_F(RecordFinish, ChecksRefuseBeforeAnythingChanges) {
  struct Case {
    // The change goes either to a copy of the finish input or to the controller itself, which all
    // cases share.
    std::function<void(TRecordFinishZUV880&, TControllerZUV880&)> make;
    std::string message;
    TRecordFinishPageZUV880 page;
  } cases[] = {
      {[](TRecordFinishZUV880&, TControllerZUV880& ctl) { ctl.ZUVSetup()->FSettingsVersion = 2; },
       "This data logger uses settings version 2. Dovrane can only edit settings version 1.", rfpNone},
      {[](TRecordFinishZUV880& f, TControllerZUV880&) { f.rows[5].selected = -1; },
       "Choose a sampling rate for each Vamo port.", rfpSamplePeriods},
      {[](TRecordFinishZUV880& f, TControllerZUV880&) {
         f.scheduled = true;
         f.start = 0;
       },
       "Enter the start date and time.", rfpStartTime},
      {[](TRecordFinishZUV880& f, TControllerZUV880& ctl) {
         f.transfer = true;
         ctl.InitialReadPending = true;
       },
       "The data logger is unavailable for data transfer.", rfpNone},
  };
  for (const Case& k : cases) {
    TRecordFinishZUV880 f = in;
    k.make(f, *c);
    dlg.texts.clear();
    const TRecordFinishResultZUV880 r = FinishRecordWizardZUV880(*c, f);
    EXPECT_EQ(r.result, 0) << k.message;
    EXPECT_EQ(dlg.texts, std::vector<std::string>{k.message});
    EXPECT_EQ(r.page, k.page) << k.message;
    // The sensor rule from SetUp serves as a marker: a successful finish would have removed it.
    EXPECT_EQ(c->ZUVSetup()->FVamoSensorRules.Count(), 1) << k.message;
    // The copy f ends with each pass, but changes to the controller have to be undone by hand.
    // Otherwise version 2 from the first case would still be there in the next ones.
    c->ZUVSetup()->FSettingsVersion = 1;
    c->InitialReadPending = false;
  }
}

TEST(DeviceWizardZUV880, TheNameIsCountedInUtf8Bytes) {
  const std::string refused = "The device name must not exceed 16 UTF-8 bytes. Some characters use more than one byte.";
  // The 17-byte literal is split before the A because a hex escape takes in every hex digit that
  // follows, and A is one.
  struct Case {
    std::string name;
    bool ok;
  } cases[] = {
      {"", true},
      {"ABCDEFGHIJKLMNOP", true},                                    // 16 ASCII
      {"\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F", true},  // 8 x 2 bytes
      {"\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F\xC3\xA4\xC3\xB6\xC3\xBC\xC3\x9F" "A", false},  // 17 bytes
      {"\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC", false},  // 6 x 3 bytes
  };
  for (const Case& k : cases) {
    const auto error = DeviceNameErrorZUV880(k.name);
    EXPECT_EQ(error.has_value(), !k.ok) << k.name;
    if (error) {
      EXPECT_EQ(*error, refused);
    }
  }
  auto m = EditableModel();
  EXPECT_EQ(FinishDeviceWizardZUV880(*m, "", false, false), 1);
  EXPECT_EQ(m->FSettingsDeviceName, "");
  // The section counts as changed even when the name is empty.
  EXPECT_TRUE(m->ConfigSections().Device().isChanged);
  // The two flags are independent and give four results: none 1, the first 111111, the second
  // 222222 and both 444444.
  EXPECT_EQ(FinishDeviceWizardZUV880(*m, "Lab", true, true), 444444);
  EXPECT_EQ(FinishDeviceWizardZUV880(*m, "Lab", true, false), 111111);
  EXPECT_EQ(FinishDeviceWizardZUV880(*m, "Lab", false, true), 222222);
  EXPECT_EQ(SettingsVersionErrorZUV880(1), std::nullopt);
}

}  // namespace
}  // namespace zuv
