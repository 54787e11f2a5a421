// The dialog rules behind every box and file dialog, answered by a script.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <deque>
#include <filesystem>
#include <fstream>

#include "core/ubMessages.h"
#include "core/ucMarkup.h"
#include "core/ucZuvDlg.h"

namespace fs = std::filesystem;
using namespace zuv;

namespace {

// Stands in for the real boxes and dialogs: it records each request for later checks and takes its
// answers from the two queues in order.
class ScriptedBackend : public IZuvDlgBackend {
 public:
  std::deque<int> boxAnswers;
  std::deque<std::string> fileAnswers;  // "" = cancel
  std::vector<TMsgBoxRequest> boxes;
  std::vector<TFileDlgRequest> dialogs;

  int ShowMsgBox(const TMsgBoxRequest& r) override {
    boxes.push_back(r);
    // An unscripted box counts as cancelled, so a test needs to queue answers only where the
    // result matters.
    if (boxAnswers.empty()) return mrCancel;
    const int a = boxAnswers.front();
    boxAnswers.pop_front();
    return a;
  }
  bool ShowFileDialog(const TFileDlgRequest& r, std::vector<std::string>& files) override {
    dialogs.push_back(r);
    // An empty answer is not taken off the queue, so further dialogs are cancelled as well until
    // the test assigns a new script.
    if (fileAnswers.empty() || fileAnswers.front().empty()) return false;
    files.push_back(fileAnswers.front());
    fileAnswers.pop_front();
    return true;
  }
  bool SelectFolder(const std::string&, const std::string&, std::string& folder) override {
    folder = "/tmp";
    return true;
  }
};

// Gives each test a fresh dialog object wired to its own scripted backend, and a temporary folder
// for tests that need real files.
class Dialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    dlg.SetBackend(&backend);
    std::string tmpl = (fs::temp_directory_path() / "zuvdlg.XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so it needs the writable buffer of tmpl and not a
    // literal.
    dir = mkdtemp(tmpl.data());
  }
  void TearDown() override {
    // The flag lives outside the fixture; left set, it would make the dialogs of later tests
    // answer themselves.
    ApplicationClosing = false;
    fs::remove_all(dir);
  }
  ScriptedBackend backend;
  TZuvDlg dlg;
  std::string dir;
};

// While the program closes, each call returns the result of its default button: No for
// ConfirmYesNo, Yes for ConfirmYesNoDefaultToYes, mrRetry for mbRetry. Help has no closing result
// and gives mrNone. File dialogs count as cancelled, and the backend is not reached at all.
TEST_F(Dialogs, ClosingProgramAnswersDefaultsWithoutABox) {
  ApplicationClosing = true;
  EXPECT_FALSE(dlg.ConfirmYesNo("", "?"));
  EXPECT_TRUE(dlg.ConfirmYesNoDefaultToYes("", "?"));
  EXPECT_EQ(dlg.ShowMsgBox("x", mtCustom, Btn(mbAbort) | Btn(mbRetry), mbRetry), mrRetry);
  EXPECT_EQ(dlg.ShowMsgBox("x", mtCustom, Btn(mbHelp), mbHelp), mrNone);
  std::string f;
  EXPECT_FALSE(dlg.SaveFile("t", dir + "/a.txt", ".txt", "Text|*.txt", f));
  EXPECT_FALSE(dlg.OpenFile("t", dir + "/", ".txt", "Text|*.txt", f));
  EXPECT_TRUE(backend.boxes.empty());
  EXPECT_TRUE(backend.dialogs.empty());
}

TEST_F(Dialogs, BoxCaptionsButtonsAndDefault) {
  // Three answers serve the first three boxes; the fourth finds the queue empty and gets mrCancel.
  backend.boxAnswers = {mrYes, mrCancel, mrNo};
  EXPECT_TRUE(dlg.ConfirmYesNo("", "Replace?"));
  // This reference points into the vector and holds only until the next box is recorded, so the
  // checks through it come before the next dialog call.
  const TMsgBoxRequest& r = backend.boxes[0];
  EXPECT_EQ(r.Caption, DialogTypeCaption(mtConfirmation));
  EXPECT_EQ(r.Type, mtConfirmation);
  ASSERT_EQ(r.ButtonTexts.size(), 2u);
  EXPECT_EQ(r.ButtonTexts[0].first, mbYes);
  EXPECT_TRUE(r.HasDefault);
  // The default is the answer that changes nothing, here No, and Cancel for the box below.
  EXPECT_EQ(r.DefaultButton, mbNo);
  EXPECT_FALSE(dlg.ConfirmYesCancel("Mine", "Go?"));  // closed or cancelled: False
  EXPECT_EQ(backend.boxes[1].Caption, "Mine");
  EXPECT_EQ(backend.boxes[1].DefaultButton, mbCancel);
  dlg.ShowWrnMsg("careful");
  EXPECT_EQ(backend.boxes[2].Caption, DialogTypeCaption(mtWarning));
  EXPECT_EQ(backend.boxes[2].Text, "careful");
  // A default button that is not offered is no default.
  dlg.ShowMsgBox("x", mtInformation, Btn(mbOK), mbYes);
  EXPECT_FALSE(backend.boxes[3].HasDefault);
}

// The typed a.txt becomes a.zuvcfg, which exists, so a box asks about it. The scripted No opens
// the dialog again, where b.txt becomes b.zuvcfg. That name is free, so one box and two dialogs
// are the whole exchange.
TEST_F(Dialogs, ForcedExtensionOverExistingFileAnsweredNoAsksAgain) {
  std::ofstream(dir + "/a.zuvcfg") << "keep";
  backend.fileAnswers = {dir + "/a.txt", dir + "/b.txt"};
  backend.boxAnswers = {mrNo};
  std::string f;
  ASSERT_TRUE(dlg.SaveFile("Save", dir + "/x.zuvcfg", ".zuvcfg", "Cfg|*.zuvcfg", kOptionsO, false, f, true));
  EXPECT_EQ(f, dir + "/b.zuvcfg");
  ASSERT_EQ(backend.boxes.size(), 1u);
  // The question must name the file that would really be overwritten, not the a.txt that was
  // picked.
  EXPECT_NE(backend.boxes[0].Text.find(dir + "/a.zuvcfg"), std::string::npos);
  ASSERT_EQ(backend.dialogs.size(), 2u);
  // The program asks itself, so the dialog does not; the second round
  // proposes the refused name.
  EXPECT_EQ(backend.dialogs[0].Options & ofOverwritePrompt, 0);
  EXPECT_EQ(backend.dialogs[1].FileName, "a.zuvcfg");
  EXPECT_EQ(backend.dialogs[0].DefaultExt, "zuvcfg");
  EXPECT_EQ(backend.dialogs[0].FileName, "x.zuvcfg");
}

// Yes accepts the existing file at once, without a second dialog. A cancelled dialog ends the call
// with False before a question is asked.
TEST_F(Dialogs, ForcedExtensionAnsweredYesAndCancel) {
  std::ofstream(dir + "/a.zuvcfg") << "keep";
  backend.fileAnswers = {dir + "/a.txt"};
  backend.boxAnswers = {mrYes};
  std::string f;
  EXPECT_TRUE(dlg.SaveFile("Save", dir + "/", ".zuvcfg", "Cfg|*.zuvcfg", kOptionsO, false, f, true));
  EXPECT_EQ(f, dir + "/a.zuvcfg");
  backend.fileAnswers = {""};
  EXPECT_FALSE(dlg.SaveFile("Save", dir + "/", ".zuvcfg", "Cfg|*.zuvcfg", kOptionsO, false, f, true));
}

// Forcing replaces a different extension, while without it an extension is added only where none
// was given. The extension may be passed with or without its dot. A path whose name is nothing but
// the extension, such as /d/.csv, proposes no name.
TEST_F(Dialogs, SaveNameRules) {
  EXPECT_EQ(ApplyDefaultExtension("/d/a.txt", ".zuvcfg", true), "/d/a.zuvcfg");
  EXPECT_EQ(ApplyDefaultExtension("/d/a.txt", ".csv", false), "/d/a.txt");
  EXPECT_EQ(ApplyDefaultExtension("/d/a", ".csv", false), "/d/a.csv");
  EXPECT_EQ(ApplyDefaultExtension("/d/a", "csv", true), "/d/a.csv");
  EXPECT_EQ(ProposedSaveName("/d/.csv", false), "");
  EXPECT_EQ(ProposedSaveName("/d/r.csv", false), "r.csv");
  EXPECT_EQ(ProposedSaveName("/d/r.csv", true), "");
  // Without forcing the dialog checks overwriting itself.
  backend.fileAnswers = {dir + "/a.txt"};
  std::string f;
  // The chosen a.txt keeps its extension although .csv is the default, as forcing is off here. The
  // start path is split: the folder goes to InitialDir, and the bare ".csv" leaves FileName empty.
  EXPECT_TRUE(dlg.SaveFile("t", dir + "/.csv", ".csv", "Text|*.csv", f));
  EXPECT_EQ(f, dir + "/a.txt");
  EXPECT_NE(backend.dialogs[0].Options & ofOverwritePrompt, 0);
  EXPECT_EQ(backend.dialogs[0].FileName, "");
  EXPECT_EQ(backend.dialogs[0].InitialDir, dir + "/");
}

TEST_F(Dialogs, FolderPickerAddsDelimiter) {
  std::string out;
  // The backend answers "/tmp"; the trailing slash is added by SelectDir, so callers can append a
  // file name directly.
  EXPECT_TRUE(dlg.SelectDir("/home/", out));
  EXPECT_EQ(out, "/tmp/");
}

// A tag that is refused stays visible as escaped text instead of vanishing. Refused are link
// schemes such as javascript:, quotes in an address, colour values with extra style text, and
// closing tags that match no open one. A tag still open at the end is closed, so the output stays
// balanced.
TEST(Markup, ConvertsOwnTagsAndEscapesEverythingElse) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"[B]bold[/B]", "<b>bold</b>"},
      {"[B][URL=mailto:a@b.c][COLOR=#0033cc]a@b.c[/COLOR][/URL][/B]",
       "<b><a href=\"mailto:a@b.c\"><span style=\"color:#0033cc\">a@b.c</span></a></b>"},
      {"<script>x</script> & \"q\"", "&lt;script&gt;x&lt;/script&gt; &amp; &quot;q&quot;"},
      {"[URL=javascript:alert(1)]x[/URL]", "[URL=javascript:alert(1)]x[/URL]"},
      {"[URL=http://a\"onmouseover=x]y[/URL]", "[URL=http://a&quot;onmouseover=x]y[/URL]"},
      {"[COLOR=red;background:url(x)]t[/COLOR]", "[COLOR=red;background:url(x)]t[/COLOR]"},
      {"[/B]stray", "[/B]stray"},
      {"[B]open", "<b>open</b>"},
      {"[B]a[/URL]b[/B]", "<b>a[/URL]b</b>"},
      {"line1\r\nline2\nline3", "line1<br>line2<br>line3"},
      {"[b]lower[/b] [unknown]", "<b>lower</b> [unknown]"},
      {"unclosed [B", "unclosed [B"},
  };
  for (const auto& c : cases) EXPECT_EQ(MarkupToRichText(c.in), c.out) << c.in;
  // Plain escaping leaves markup tags as text; only MarkupToRichText turns them into formatting.
  EXPECT_EQ(EscapeRichText("[B]<i>"), "[B]&lt;i&gt;");
}

}  // namespace
