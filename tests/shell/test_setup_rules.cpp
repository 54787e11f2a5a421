// The Setup view's rules and those of its dialogs, apart from the widgets:
// follow-up orders, the serial number of a configuration file, the button
// states, the load-settings choice, the two-point calculation and the
// fields of the channel format dialog.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>

#include "core/ubZUV.h"
#include "core/ucLanguage.h"
#include "core/ubConvert.h"
#include "shell/setup/ubNumberField.h"
#include "shell/setup/ubChannelDialogs.h"
#include "shell/ubPreviewFiles.h"
#include "shell/ubSetupView.h"

using namespace zuv;
using namespace zuv::shell;

namespace {

// Runs tables of input and expected result through the functions behind the Setup view and its
// dialogs, then tries the preview-file helpers on a real temporary directory. Most functions just
// return a value, so a row states one rule in full. StoreFormatFields and ApplyTo write into an
// object, and there the tests also check what an earlier value becomes. The language and the
// decimal separator are shared settings, so the tests that change them put them back at their end.
TEST(SetupRules, FollowUpOfEachOrderAndResponse) {
  // The last member of expected is the order to send next, or nullopt for none. Combined orders
  // unfold one step at a time: orderWriteSetupAndStartAndSave yields orderStartAndSave, and that
  // yields orderStoreConfig once it is answered with msgOK.
  struct Case {
    TOrder order;
    TZuvMessage response;
    bool accepts;
    TSetupFollowUp expected;
  };
  // The kind of failure matters for orderStartAndSave: msgEXCEPTION still leads to
  // orderStoreConfig, while msgCLOSE ends the chain just as a failed orderStart does.
  const Case cases[] = {
      {orderStart, msgOK, true, {false, true, true, std::nullopt}},
      {orderStartAndSave, msgOK, true, {false, true, true, orderStoreConfig}},
      // A start that failed with an exception still saves, without copying.
      {orderStartAndSave, msgEXCEPTION, true, {false, false, true, orderStoreConfig}},
      {orderStart, msgEXCEPTION, true, {true, false, false, std::nullopt}},
      {orderStartAndSave, msgCLOSE, true, {true, false, false, std::nullopt}},
      {orderApplyConfigStopDevice, msgOK, true, {false, false, false, orderWriteSetup}},
      {orderApplyConfigStopDevice, msgEXCEPTION, true, {true, false, false, std::nullopt}},
      {orderWriteSetupAndSave, msgOK, true, {false, false, true, orderStoreConfig}},
      {orderWriteSetupAndStart, msgOK, true, {false, false, false, orderStart}},
      {orderWriteSetupAndStartAndSave, msgOK, true, {false, false, false, orderStartAndSave}},
      {orderReadKE, msgOK, true, {false, false, false, std::nullopt}},
      {orderReadCalValue, msgOK, true, {false, false, false, std::nullopt}},
      {orderWriteSetup, msgOK, true, {false, false, true, std::nullopt}},
      {orderLoadConfig, msgOK, true, {false, false, true, std::nullopt}},
      {orderReadSetup, msgOK, true, {false, false, true, std::nullopt}},
      // A logger that no longer takes orders starts nothing.
      {orderWriteSetupAndStart, msgOK, false, {true, false, false, std::nullopt}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SetupFollowUp(c.order, c.response, c.accepts), c.expected)
        << OrderToText(c.order) << " response " << int(c.response) << " accepts " << c.accepts;
}

// The number is compared as written, so 0777 does not match 777. It counts only inside [Info],
// with either line ending. An empty file does not match serial number 0, so a missing entry is not
// taken for a zero.
TEST(SetupRules, TheFileMustNameTheLoggersSerialNumberExactly) {
  const struct {
    const char* ini;
    std::uint32_t sn;
    bool match;
  } cases[] = {
      {"[Info]\r\nSN=777\r\n", 777, true},  {"[Info]\nSN=778\n", 777, false},
      {"[Info]\nSN=0777\n", 777, false},
      {"[Other]\nSN=777\n", 777, false},    {"", 0, false},
  };
  for (const auto& c : cases) EXPECT_EQ(ConfigFileMatchesLogger(c.ini, c.sn), c.match) << c.ini;
}

// The arguments are pending changes and a usable port. The first button needs both, the second and
// third follow the port, and the fourth follows the changes.
TEST(SetupRules, ButtonStates) {
  EXPECT_EQ(SetupButtonStates(false, true), (TSetupButtons{false, true, true, false}));
  EXPECT_EQ(SetupButtonStates(true, true), (TSetupButtons{true, true, true, true}));
  // The port is gone: nothing to write to, the changes still shown.
  EXPECT_EQ(SetupButtonStates(true, false), (TSetupButtons{false, false, false, true}));
  EXPECT_EQ(SetupButtonStates(false, false), (TSetupButtons{false, false, false, false}));
}

TEST(SetupRules, LoadChoiceTicksTheSectionsAndFinishNeedsOne) {
  TCfgManager m;
  // Set beforehand so that the test can see ApplyTo clear a section that is not ticked, and not
  // merely set the ticked ones.
  m.Device().enqLoad = true;
  EXPECT_FALSE(TLoadChoice{}.FinishEnabled());
  const TLoadChoice onlyCalibration{false, false, true};
  EXPECT_TRUE(onlyCalibration.FinishEnabled());
  onlyCalibration.ApplyTo(m);
  EXPECT_FALSE(m.Device().enqLoad);
  EXPECT_FALSE(m.RecordSection().enqLoad);
  EXPECT_TRUE(m.Calibration().enqLoad);
}

// The gain is (out2 - out1) / (in2 - in1) and the zero is out1 - gain * in1. In the first row that
// is 100 / 16 = 6.25 and 0 - 6.25 * 4 = -25; in the second 3.5 / 0.5 = 7 and -1.5 - 7 * 0.5 = -5.
TEST(ChannelDialogs, TwoPointGainAndZero) {
  // Both texts are finite as doubles, about 1e300 and 1e-301. Only their quotient, about 1e601,
  // exceeds the range, so the error has to come from checking the result and not the input.
  const std::string huge(300, '9'), tiny = "0." + std::string(300, '0') + "1";
  const struct {
    const char *out1, *in1, *out2, *in2;
    TCalcOutcome outcome;
    double gain, zero;
  } cases[] = {
      {"0", "4", "100", "20", TCalcOutcome::Computed, 6.25, -25},
      {"-1.5", ".5", "2.", "1", TCalcOutcome::Computed, 7, -5},
      {"1", "3", "2", "3", TCalcOutcome::Error, 0, 0},       // equal actual values
      {"1", "-", "2", "3", TCalcOutcome::Error, 0, 0},       // only a sign
      {"1", "2", ".", "3", TCalcOutcome::Error, 0, 0},       // only a point
      {"1", "2", "3", "-.", TCalcOutcome::Error, 0, 0},
      {"1", "2", "3", "1.2.3", TCalcOutcome::Error, 0, 0},   // not what the mask lets through
      {"", "2", "3", "4", TCalcOutcome::Incomplete, 0, 0},   // the dialog stays open, no word
      {"1", "2", "3", "", TCalcOutcome::Incomplete, 0, 0},
      // A gain too large for a double is no result.
      {"0", "0", huge.c_str(), tiny.c_str(), TCalcOutcome::Error, 0, 0},
  };
  for (const auto& c : cases) {
    const TCalcResult r = TwoPointGainZero(c.out1, c.in1, c.out2, c.in2);
    EXPECT_EQ(r.outcome, c.outcome) << c.out1 << " " << c.in1 << " " << c.out2 << " " << c.in2;
    // Gain and zero are compared for computed results only; the zeros in the other rows are
    // fillers.
    if (c.outcome != TCalcOutcome::Computed) continue;
    EXPECT_DOUBLE_EQ(r.gain, c.gain);
    EXPECT_DOUBLE_EQ(r.zero, c.zero);
  }
}

TEST(ChannelDialogs, FormatFieldsAreAllCheckedBeforeAnyIsStored) {
  // Each field gets a value that differs from the rejected rows, so a field stored too early would
  // show up in the comparison.
  TChannelFormatData before;
  before.sUserName = "T1    ";
  before.sUserUnit = "K     ";
  before.dGain = 2;
  before.dOfs = 3;
  before.nUserFmt = 1;
  const struct {
    TFormatFields fields;
    bool stored;
    const char *name, *unit;
    double gain, ofs;
  } cases[] = {
      {{"Temp", "m", 2, "1.5", "-2", true}, true, "Temp  ", "m     ", 1.5, -2},
      {{"Kühl12", "°C", 0, "1", "0", true}, true, "Kühl12", "°C    ", 1, 0},  // six characters, more bytes
      {{"", "", 0, "0", ".5", false}, true, "      ", "      ", 0, 0.5},
      {{"Temp", "m", 2, "", "0", true}, false, "", "", 0, 0},
      {{"Temp", "m", 2, "-", "0", true}, false, "", "", 0, 0},
      {{"Temp", "m", 2, "1", ".", true}, false, "", "", 0, 0},
      {{"Temp", "m", 7, "1", "0", true}, false, "", "", 0, 0},
  };
  for (const auto& c : cases) {
    // A new copy for each row keeps a stored row from changing the starting point of the next one.
    TChannelFormatData d = before;
    EXPECT_EQ(StoreFormatFields(c.fields, d), c.stored) << c.fields.name << " " << c.fields.gain;
    if (!c.stored) {
      EXPECT_EQ(d.sUserName, before.sUserName);
      EXPECT_EQ(d.sUserUnit, before.sUserUnit);
      EXPECT_EQ(d.nUserFmt, before.nUserFmt);
      EXPECT_EQ(d.dGain, before.dGain);
      EXPECT_EQ(d.dOfs, before.dOfs);
      // The rejected rows all ask for the custom name, so a flag that is still false proves that
      // it was not stored either.
      EXPECT_FALSE(d.bUserName);
      continue;
    }
    // Names and units are padded with blanks to six characters, counted as characters and not as
    // bytes: "°C" takes three bytes in UTF-8 but still gets four blanks.
    EXPECT_EQ(d.sUserName, c.name);
    EXPECT_EQ(d.sUserUnit, c.unit);
    EXPECT_EQ(d.nUserFmt, c.fields.fmt);
    EXPECT_EQ(d.dGain, c.gain);
    EXPECT_EQ(d.dOfs, c.ofs);
    EXPECT_EQ(d.bUserName, c.fields.useCustom);
  }
}

TEST(ChannelDialogs, FormatTextsAndModes) {
  SetLanguage(LANG_ENGLISH);
  EXPECT_EQ(DisplayFormatText(0), "0");
  EXPECT_EQ(DisplayFormatText(4), "0.0000");
  // The argument is the number of decimals. Values outside the range, here 5 and -1, fall back to
  // the format without decimals.
  EXPECT_EQ(DisplayFormatText(5), "0");
  EXPECT_EQ(DisplayFormatText(-1), "0");

  const TFormatDialogTexts base = FormatDialogTexts(0, 3);
  EXPECT_EQ(base.caption, "Custom base quantity settings");
  EXPECT_EQ(base.baseGroup, "Factory settings");
  EXPECT_EQ(base.showCheck, true);
  EXPECT_EQ(FormatDialogTexts(1, 0).baseGroup, "Output quantity");
  // The device quantity's texts are German in every language.
  const TFormatDialogTexts device = FormatDialogTexts(2, 3);
  // The channel index counts from 0, so index 3 is shown as channel 4.
  EXPECT_EQ(device.caption, "Gerätegrösse von Kanal 4 ändern");
  EXPECT_EQ(device.userGroup, "Neu");
  EXPECT_EQ(device.showCheck, false);
  // An unknown kind gets a placeholder caption, and its other texts stay unset, which is different
  // from being empty.
  const TFormatDialogTexts other = FormatDialogTexts(9, 0);
  EXPECT_EQ(other.caption, "??");
  EXPECT_FALSE(other.baseGroup || other.userGroup || other.showCheck);
  SetLanguage(GetDefaultLanguage());
}

TEST(ChannelDialogs, NumberFieldsShowWhatTheyParse) {
  // The list mixes plain doubles with widened singles, because the two are held to different
  // precision when they are read back.
  for (double v : {0.0, 1.0, -25.0, 6.25, 0.001, 1e-9, 123456789.0, 0.1, double(0.1f), double(-3.3f)}) {
    const std::string s = GainOffsetText(v);
    // A value such as 1e-9 has to be written out in plain digits.
    EXPECT_EQ(s.find_first_of("eE"), std::string::npos) << s;
    // An ASSERT, since the comparisons below dereference the parsed value.
    ASSERT_TRUE(ParseNumberField(s)) << s;
    // A value that is a single reads back as that single.
    if (double(float(v)) == v)
      EXPECT_EQ(float(*ParseNumberField(s)), float(v)) << s;
    else
      EXPECT_EQ(*ParseNumberField(s), v) << s;
  }
  // Widened to double, 0.1f is about 0.100000001. The text shows the short form of the single
  // instead of those extra digits.
  EXPECT_EQ(GainOffsetText(double(0.1f)), "0.1");
  // Under a comma the fields show and take the comma, and still a point.
  const char old = FormatSettings.DecimalSeparator;
  // This setting is shared by the whole program. The checks up to the restore are EXPECTs, which
  // do not leave the test on failure, so the old separator is put back.
  FormatSettings.DecimalSeparator = ',';
  EXPECT_EQ(GainOffsetText(12.5), "12,5");
  TChannelFormatData d;
  EXPECT_TRUE(StoreFormatFields({"T", "K", 1, GainOffsetText(12.5), "-0.25", true}, d));
  EXPECT_EQ(d.dGain, 12.5);
  EXPECT_EQ(d.dOfs, -0.25);
  EXPECT_EQ(TwoPointGainZero("0", "0", "2,5", "1").gain, 2.5);
  FormatSettings.DecimalSeparator = old;
}

}  // namespace

namespace {

namespace fs = std::filesystem;

// Gives each test a directory of its own. mkdtemp replaces the X characters in place and therefore
// needs a writable buffer. base ends in a slash because the tests append names to it directly.
class PreviewFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "zuvpreview.XXXXXX").string();
    base = std::string(mkdtemp(tmpl.data())) + "/";
  }
  void TearDown() override { fs::remove_all(base); }
  std::string base;
};

TEST_F(PreviewFiles, TheFolderIsPrivateAndEachFileNew) {
  const std::string folder = PreviewFolder(base);
  EXPECT_EQ(folder, base + "SetupPreview/");
  // The mask leaves just the nine read, write and execute bits, so special bits on the folder do
  // not affect the comparison.
  EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(PreviewFolder(base), folder);  // found again as it is
  const std::string a = CreatePreviewFile(folder), b = CreatePreviewFile(folder);
  EXPECT_NE(a, b);
  for (const std::string& f : {a, b}) {
    // The 12 characters are 8 for the varying part of the name and 4 for ".pdf".
    EXPECT_EQ(f.size(), folder.size() + 12) << f;
    EXPECT_EQ(fs::path(f).extension(), ".pdf");
    EXPECT_EQ(fs::status(f).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  }
}

TEST_F(PreviewFiles, APlantedLinkOrAnOpenFolderIsRefused) {
  fs::create_directories(base + "elsewhere");
  // The link points to a real directory, so a check that follows links would accept it. The folder
  // has to be judged by the entry itself.
  fs::create_directory_symlink(base + "elsewhere", base + "SetupPreview");
  EXPECT_THROW(PreviewFolder(base), std::runtime_error);
  fs::remove(base + "SetupPreview");
  fs::create_directory(base + "SetupPreview");
  // The owner keeps full access here; the rights given to others are the reason for the refusal.
  fs::permissions(base + "SetupPreview", fs::perms::owner_all | fs::perms::others_all);
  EXPECT_THROW(PreviewFolder(base), std::runtime_error);
  fs::remove(base + "SetupPreview");
  { std::ofstream(base + "SetupPreview") << "x"; }
  EXPECT_THROW(PreviewFolder(base), std::runtime_error);
  // Nothing may have been created through the link before it was refused.
  EXPECT_TRUE(fs::is_empty(base + "elsewhere"));
}

}  // namespace
