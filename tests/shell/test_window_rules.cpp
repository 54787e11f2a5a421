// The window rules that need no window: start modes, notice decisions, the
// endpoint's addresses, version compare, message texts, downloads, view
// switching, the progress dialog's state and the busy overlay.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "core/ucLanguage.h"
#include "shell/settings/ubRegistry.h"
#include "shell/ubExternalTools.h"
#include "shell/ubProgressState.h"
#include "shell/ubStartLogic.h"
#include "shell/ubViewSwitch.h"
#include "tests/shell/settings/registry_sandbox.h"

namespace fs = std::filesystem;
using namespace zuv;
using namespace zuv::shell;

namespace {

// Feeds fixed values into the shell's decision functions and state objects and compares the
// answers. The StartMode tests write a store inside the registry sandbox, let GetStartMode and
// ApplyStartMode work on it and read it back. The view switch, progress and overlay tests send one
// object a series of calls, so their order matters. The download and tool tests use temporary
// directories that they remove at the end.
class StartMode : public RegistrySandbox {
 protected:
  StartMode() : RegistrySandbox("zuvstart") {}
  // ApplyStartMode changes the current language, so the default is put back after the sandbox has
  // been taken down.
  void TearDown() override {
    RegistrySandbox::TearDown();
    SetLanguage(GetDefaultLanguage());
  }
  // Leaves the store as an earlier run would. LocDate is 3 because its default is 0, so the tests
  // can tell a kept value from a reset one. A failed ASSERT in here leaves only this helper, not
  // the calling test.
  void Store(const char* version, int installation, int language) {
    TZUVRegistry reg(RegistryContext.storePath);
    ASSERT_TRUE(reg.OpenKeyWrite(""));
    reg.WriteS("Version", version);
    reg.WriteI("Installation", installation);
    reg.WriteI("Language", language);
    reg.WriteI("LocDate", 3);
  }
  // Opens the store anew, so it sees what was really written and not the values held in
  // RegistrySettings. For LocDate the caller passes -1, which keeps a missing entry from passing
  // as the expected 0.
  int StoredInt(const char* name, int def) {
    TZUVRegistry reg(RegistryContext.storePath);
    reg.OpenKeyRead("");
    return reg.ReadI(name, def);
  }
};

// Mode 0 only loads, mode 1 depends on the user's answer, and mode 2 resets without a question.
// After a yes the stored values are loaded and just the version is written; after a no everything
// is reset and saved.
TEST_F(StartMode, ActionsPerModeAndAnswer) {
  EXPECT_TRUE(StartModeActions(0).loadStored);
  EXPECT_FALSE(StartModeActions(0).writeVersion);
  EXPECT_TRUE(StartModeActions(1).askKeepSettings);
  EXPECT_TRUE(StartModeActions(1, true).loadStored);
  EXPECT_TRUE(StartModeActions(1, true).writeVersion);
  EXPECT_FALSE(StartModeActions(1, true).saveAll);
  const TStartActions no = StartModeActions(1, false);
  EXPECT_TRUE(no.reset && no.writeVersion && no.saveAll && no.languageFromInstallIni);
  const TStartActions two = StartModeActions(2);
  EXPECT_TRUE(two.reset && two.writeVersion && two.saveAll);
}

TEST_F(StartMode, ModeOneAnsweredNoResetsValuesAndLanguage) {
  Store("1.04.00", 0, LANG_FRENCH);
  // The stream is a temporary that closes at the end of the statement, so the file is complete
  // before GetStartMode runs. Its Installation differs from the stored 0, which shows later that
  // the value came from here.
  std::ofstream(dir + "/bin/Dovrane_install.ini") << "[Settings]\nInstallation=2\nLanguage=9\n";
  const int mode = GetStartMode();
  ASSERT_EQ(mode, 1);
  int asked = 0;
  int languageWhenAsked = 0;
  // The callback stands in for the question box. It notes the language at that moment, since the
  // question is asked before the final language is settled.
  const int lang = ApplyStartMode(mode, [&] {
    ++asked;
    languageWhenAsked = GetCurrentLanguage();
    return false;
  });
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(languageWhenAsked, LANG_ENGLISH);  // the question comes in the install ini's language
  EXPECT_EQ(lang, LANG_ENGLISH);
  EXPECT_EQ(StoredInt("Language", 0), LANG_ENGLISH);
  EXPECT_EQ(StoredInt("LocDate", -1), 0);  // reset to its default and written
  EXPECT_EQ(StoredInt("Installation", 0), 2);
  TZUVRegistry reg(RegistryContext.storePath);
  reg.OpenKeyRead("");
  EXPECT_EQ(reg.ReadS("Version", ""), "1.05.03");
}

// The stored version is older, which gives mode 1. With a yes the French language and LocDate 3
// survive, but the version is still raised, so the next start does not ask again.
TEST_F(StartMode, ModeOneAnsweredYesKeepsStoredValues) {
  Store("1.04.00", 0, LANG_FRENCH);
  const int lang = ApplyStartMode(GetStartMode(), [] { return true; });
  EXPECT_EQ(lang, LANG_FRENCH);
  EXPECT_EQ(RegistrySettings.iRegLocDate, 3);
  TZUVRegistry reg(RegistryContext.storePath);
  reg.OpenKeyRead("");
  EXPECT_EQ(reg.ReadS("Version", ""), "1.05.03");
}

TEST_F(StartMode, ModesZeroAndTwo) {
  int asked = 0;
  // The store is still empty here, which gives mode 2. Once the current version is stored below,
  // the mode is 0.
  EXPECT_EQ(GetStartMode(), 2);
  // The comma expression counts the call and then answers yes. The count must still be 0 at the
  // end, as neither mode asks.
  EXPECT_EQ(ApplyStartMode(2, [&] { return ++asked, true; }), GetDefaultLanguage());
  EXPECT_EQ(StoredInt("Language", 0), GetDefaultLanguage());
  Store("1.05.03", 0, LANG_ITALIAN);
  EXPECT_EQ(GetStartMode(), 0);
  EXPECT_EQ(ApplyStartMode(0, [&] { return ++asked, true; }), LANG_ITALIAN);
  EXPECT_EQ(RegistrySettings.iRegLocDate, 3);
  EXPECT_EQ(asked, 0);
}

// A suppression holds for one text only. A different notice clears it and is shown; the same text
// in other letter case keeps it, along with the stored spelling.
TEST(Notice, Decisions) {
  struct Case {
    const char* notice;
    const char* stored;
    bool suppress;
    TNoticeDecision want;
  } cases[] = {
      {"Server down", "", true, {"Server down", false, true}},                 // new: shown again
      {"Server DOWN", "server down", true, {"server down", true, false}},      // same, any case: kept
      {"Server down", "Server down", false, {"Server down", false, true}},     // not suppressed: shown
      {"", "old", true, {"", true, false}},                                    // empty: suppressed, not shown
      {"", "", false, {"", true, false}},
  };
  for (const auto& c : cases) {
    const TNoticeDecision d = DecideNotice(c.notice, c.stored, c.suppress);
    EXPECT_EQ(d.latestSig, c.want.latestSig) << c.notice;
    EXPECT_EQ(d.suppress, c.want.suppress) << c.notice;
    EXPECT_EQ(d.show, c.want.show) << c.notice;
  }
}

TEST(Notice, AddressesAndStamp) {
  std::tm t{};
  t.tm_year = 2026 - 1900;
  t.tm_mon = 0;
  t.tm_mday = 2;
  t.tm_hour = 3;
  t.tm_min = 4;
  t.tm_sec = 5;
  // The stamp is 14 digits of date and time plus the milliseconds padded to three, so 7 becomes
  // 007 and the length is always 17. Month 0 of std::tm is printed as 01.
  const std::string stamp = NoCacheStamp(t, 7);
  EXPECT_EQ(stamp, "20260102030405007");
  EXPECT_EQ(stamp.size(), 17u);
  // This one uses the current time, so only its length can be checked.
  EXPECT_EQ(NoCacheStampNow().size(), 17u);
  // The base address is given once with and once without a final slash; both must yield exactly
  // one slash before the path.
  EXPECT_EQ(NoticeUrl("https://zuv.example/", "it", stamp),
            "https://zuv.example/wp-json/zuvx/v1/messages/important_message_it?nocache=20260102030405007");
  EXPECT_EQ(MessageListUrl("https://zuv.example", stamp),
            "https://zuv.example/wp-json/zuvx/v1/messages/?nocache=20260102030405007");
  EXPECT_EQ(NoticeUrl("", "en", stamp), "");
  EXPECT_EQ(MessageListUrl("", stamp), "");
  EXPECT_EQ(NoticeFromReply(R"({"value":"Hello"})"), "Hello");
  // An empty string is a valid answer, meaning that there is no notice. It has to stay distinct
  // from nullopt, which stands for a reply that cannot be used.
  EXPECT_EQ(NoticeFromReply(R"({"value":""})"), "");
  EXPECT_EQ(NoticeFromReply(R"({"value":5})"), std::nullopt);
  EXPECT_EQ(NoticeFromReply(R"({"other":"x"})"), std::nullopt);
  EXPECT_EQ(NoticeFromReply("[1,2]"), std::nullopt);
  EXPECT_EQ(NoticeFromReply("not json"), std::nullopt);
}

TEST(Notice, VersionCompare) {
  struct Case {
    const char* latest;
    bool newer;
  } cases[] = {{"2.0.0", true}, {"1.9.9", false}, {"1.9.10", true}, {"1.2", false}, {"1.10.0.4", true},
               {"1.x.0", false}, {"70000.0.0", false}, {"", false}, {"1..0", false}};
  // Parts are compared as numbers, so 1.9.10 is newer than 1.9.9 although it sorts lower as text.
  // A fourth part is tolerated. A malformed version counts as not newer, so it never triggers an
  // update notice.
  for (const auto& c : cases) EXPECT_EQ(IsNewerVersion(c.latest, {1, 9, 9}), c.newer) << c.latest;
  EXPECT_EQ(ParseVersion3("3.4.5"), (std::array<std::uint32_t, 3>{3, 4, 5}));
  // With fewer than three parts the whole version becomes 0.0.0 and not 3.4.0, which is why "1.2"
  // is never newer above.
  EXPECT_EQ(ParseVersion3("3.4"), (std::array<std::uint32_t, 3>{0, 0, 0}));
}

// The lookup tries the key with the wanted language, then with "en", and ends with an empty text.
// A list that is not a JSON object also gives the empty text.
TEST(Notice, MessageTextFallsBackToEnglish) {
  const auto list = nlohmann::json::parse(
      R"({"general_en":"Hello","general_de":"Hallo","important_message_it":7,"important_message_en":"Notice"})");
  EXPECT_EQ(MessageText(list, "general", "it"), "Hello");
  EXPECT_EQ(MessageText(list, "general", "de"), "Hallo");
  EXPECT_EQ(MessageText(list, "important_message", "it"), "Notice");  // not a string: missing
  EXPECT_EQ(MessageText(list, "software", "en"), "");
  EXPECT_EQ(MessageText(nlohmann::json::array(), "general", "en"), "");
  EXPECT_EQ(DownloadFileName("https://zuv.example/files/dovrane-2.0.0.zip"), "dovrane-2.0.0.zip");
  EXPECT_EQ(DownloadFileName("dovrane.zip"), "dovrane.zip");
}

TEST(Download, OnlyCompleteHttp200IsAccepted) {
  // The two numbers are the announced and the received size. An announced -1 means unknown, so 3
  // bytes are accepted there, while 9 of 10 are refused. Either flag refuses the download even
  // with status 200.
  struct Case {
    TDownloadResult r;
    bool ok;
  } cases[] = {
      {{200, false, false, 10, 10}, true},  {{200, false, false, -1, 3}, true},
      {{200, false, false, 10, 9}, false},  {{404, false, false, 5, 5}, false},
      {{200, true, false, -1, 0}, false},   {{200, false, true, -1, 0}, false},
      {{0, false, false, -1, 0}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(DownloadAccepted(c.r), c.ok) << c.r.httpStatus << " " << c.r.received;
}

TEST(Download, WritesBesideTheTargetAndRenames) {
  std::string tmpl = (fs::temp_directory_path() / "zuvdl.XXXXXX").string();
  const std::string dir = mkdtemp(tmpl.data());
  const std::string target = dir + "/new.zip";
  // An existing file makes this a test of replacing and not just of creating.
  std::ofstream(target) << "old";
  std::string error;
  ASSERT_TRUE(WriteFileReplacing(target, "new content", error)) << error;
  std::ifstream in(target);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(text, "new content");
  // One entry in the folder means that the temporary file became the target and was not left
  // beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
  // A folder that cannot take the temporary leaves nothing behind.
  EXPECT_FALSE(WriteFileReplacing(dir + "/missing/x.zip", "x", error));
  EXPECT_FALSE(error.empty());
  fs::remove_all(dir);
}

// Before the main host is ready, activate returns nothing and only remembers the view. The second
// call replaces the first, so the change runs from no view straight to 1.
TEST(ViewSwitch, HeldBackUntilReadyAndOnlyTheLastCounts) {
  TViewSwitchState s;
  EXPECT_EQ(s.activate(0, false), std::nullopt);
  EXPECT_EQ(s.activate(1, true), std::nullopt);
  EXPECT_EQ(s.pending(), 1);
  EXPECT_EQ(s.current(), kNoView);
  EXPECT_EQ(s.mainHostReady(), (TViewChange{kNoView, 1}));
  // The user flag is held back together with the view and takes effect when the switch happens.
  EXPECT_TRUE(s.viewChangedByUser());
  EXPECT_FALSE(s.canAutoActivate());
  EXPECT_EQ(s.mainHostReady(), std::nullopt);
}

TEST(ViewSwitch, CurrentAgainDoesNothingAndPreviousIsKept) {
  TViewSwitchState s;
  // Nothing is pending here; the call just opens the way, so later activations take effect at
  // once.
  s.mainHostReady();
  EXPECT_EQ(s.activate(0, false), (TViewChange{kNoView, 0}));
  EXPECT_TRUE(s.canAutoActivate());
  EXPECT_EQ(s.activate(0, true), std::nullopt);
  EXPECT_TRUE(s.canAutoActivate());  // nothing happened, so no user change either
  EXPECT_EQ(s.activate(3, true), (TViewChange{0, 3}));
  EXPECT_EQ(s.previous(), 0);
  EXPECT_FALSE(s.canAutoActivate());
  // A view that goes away must not remain as the one to return to.
  s.forget(0);
  EXPECT_EQ(s.previous(), kNoView);
  EXPECT_EQ(s.activate(kNoView, true), std::nullopt);
}

// forget also has to drop a view that is waiting, or mainHostReady would switch to one that no
// longer exists.
TEST(ViewSwitch, ForgottenPendingViewIsNotActivated) {
  TViewSwitchState s;
  s.activate(2, false);
  s.forget(2);
  EXPECT_EQ(s.mainHostReady(), std::nullopt);
}

TEST(ProgressState, Messages) {
  TProgressState s;
  auto text = [] { return std::string("Reading page 3"); };
  // A start with 0 carries no maximum, so 100 is used and the general caption is shown. A start
  // with a real maximum, 40 in the next test, hides it.
  EXPECT_EQ(ReduceProgress(s, msgSTART, 0, false, text, "Executing"), TProgressEffect::showModal);
  EXPECT_EQ(s.max, 100);
  EXPECT_TRUE(s.showText);
  EXPECT_EQ(s.text, "Executing");
  EXPECT_EQ(ReduceProgress(s, msgPROGRESS_UPDATE_MAX, 250, false, text, ""), TProgressEffect::none);
  EXPECT_EQ(s.max, 250);
  // The general caption goes once a real maximum is known. A caption from the worker survives the
  // same message further down.
  EXPECT_FALSE(s.showText);
  ReduceProgress(s, msgPROGRESS, 125, false, text, "");
  EXPECT_EQ(s.position, 125);
  ReduceProgress(s, msgPROGRESS_TEXT, 0, false, text, "");
  EXPECT_TRUE(s.showText);
  EXPECT_EQ(s.text, "Reading page 3");
  ReduceProgress(s, msgPROGRESS_UPDATE_MAX, 10, false, text, "");
  EXPECT_TRUE(s.showText);  // a worker caption stays
  // An exception leaves the dialog open, and closing it still cancels the order. Only after msgOK
  // does closing cancel nothing.
  EXPECT_EQ(ReduceProgress(s, msgEXCEPTION, 5, false, text, ""), TProgressEffect::none);
  EXPECT_TRUE(CloseCancelsOrder(s));
  EXPECT_EQ(ReduceProgress(s, msgOK, 0, false, text, ""), TProgressEffect::close);
  EXPECT_EQ(s.position, s.max);
  EXPECT_FALSE(CloseCancelsOrder(s));
  EXPECT_FALSE(CancelButtonCloses(s));
}

TEST(ProgressState, StartWithMaximumAndClosingProgram) {
  TProgressState s;
  ReduceProgress(s, msgSTART, 40, false, nullptr, "Executing");
  EXPECT_EQ(s.max, 40);
  EXPECT_FALSE(s.showText);
  TProgressState m;  // still a marquee: the first position switches it off
  ReduceProgress(m, msgPROGRESS, 7, false, nullptr, "");
  EXPECT_FALSE(m.marquee);
  EXPECT_EQ(m.max, 100);
  TProgressState c;
  // The fourth argument says that the program is closing. Then even a plain progress message
  // closes the dialog, and no order is cancelled by it.
  EXPECT_EQ(ReduceProgress(c, msgPROGRESS, 5, true, nullptr, ""), TProgressEffect::close);
  EXPECT_FALSE(CloseCancelsOrder(c));
  EXPECT_EQ(ReduceProgress(c, msgCLOSE, 0, false, nullptr, ""), TProgressEffect::close);
}

TEST(Overlay, ClampsAndMarquee) {
  TOverlayProgress o;
  o.SetMax(50);
  o.SetProgress(80);
  EXPECT_EQ(o.GetProgress(), 50);
  o.SetProgress(-3);
  EXPECT_EQ(o.GetProgress(), 0);
  o.StepBy(10.6);
  // The position is rounded to the nearest whole number: 0 + 10.6 gives 11.
  EXPECT_EQ(o.GetProgress(), 11);
  o.SetMarquee(true);
  EXPECT_EQ(o.GetMax(), 100);
  o.SetProgress(30);
  EXPECT_EQ(o.GetProgress(), 11);  // ignored during the marquee
  // A maximum of 0 stands for an unknown length and keeps the marquee on; a positive one switches
  // it off.
  o.SetMax(0);
  EXPECT_TRUE(o.Marquee());
  EXPECT_EQ(o.GetMax(), 0);
  o.SetMax(5);
  EXPECT_FALSE(o.Marquee());
}

TEST(WindowSize, MaximiseAndWelcomeLayout) {
  EXPECT_TRUE(MaximiseWithoutPlacement(1920));
  EXPECT_FALSE(MaximiseWithoutPlacement(1921));
  EXPECT_FALSE(WelcomeLayout(1849, 1800, 1700).slidesVisible);
  const TWelcomeLayout at1850 = WelcomeLayout(1850, 1830, 1700);
  EXPECT_TRUE(at1850.slidesVisible);
  // The formula of the next check would give (1830 - 1700) / 2 - 25 = 40 here, but at this width
  // the margin is still 0. At 1951 it applies: 231 / 2 is 115 in whole numbers, less 25 makes 90.
  EXPECT_EQ(at1850.sideMargin, 0);
  EXPECT_EQ(WelcomeLayout(1951, 1931, 1700).sideMargin, (1931 - 1700) / 2 - 25);
  EXPECT_EQ(WelcomeLayout(2400, 1700, 1700).sideMargin, 0);  // negative counts as 0
}

// Programs count in the folder itself and one level below, where the subfolder's name becomes the
// category. The file two levels down and the one without the execute bit must not appear, so two
// of the four remain.
TEST(ExternalTools, DirectFolderAndOneLevelBelow) {
  std::string tmpl = (fs::temp_directory_path() / "zuvtools.XXXXXX").string();
  const std::string dir = mkdtemp(tmpl.data());
  auto exe = [](const std::string& p) {
    fs::create_directories(fs::path(p).parent_path());
    std::ofstream(p) << "#!/bin/sh\n";
    ::chmod(p.c_str(), 0755);
  };
  exe(dir + "/Sillek.exe");
  exe(dir + "/Cards/reader");
  exe(dir + "/Cards/deep/hidden");
  std::ofstream(dir + "/readme.txt") << "not a program";
  const auto items = ListExternalTools(dir);
  ASSERT_EQ(items.size(), 2u);
  // The name is shown without its extension, and the tool from the folder itself comes before
  // those from subfolders.
  EXPECT_EQ(items[0].DisplayName, "Sillek");
  EXPECT_EQ(items[0].Category, "");
  EXPECT_EQ(items[1].DisplayName, "reader");
  EXPECT_EQ(items[1].Category, "Cards");
  EXPECT_TRUE(ListExternalTools(dir + "/none").empty());
  fs::remove_all(dir);
}

}  // namespace
