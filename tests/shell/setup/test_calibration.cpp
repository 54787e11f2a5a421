/*
 * Tests channel calibration from the setup grid to the edit dialog and the measuring of reference
 * points. Model builds small device models from ChannelSpec entries, and the grid, dialog and
 * edit-button tests run the calibration functions on them. The dialog tests follow the way a user
 * takes: fill the texts from a channel, change some, then store them in a TZuvChannelCal. The
 * measure test needs no model and drives TCalibrationMeasure by messages alone. Language and
 * decimal separator are global, so tests that depend on them set them first.
 */
#include <gtest/gtest.h>

#include "core/ubConvert.h"
#include "core/ucLanguage.h"
#include "shell/setup/ubCalibration.h"

namespace zuv {
namespace {

// Describes one channel by what differs from a plain one, so {} is an enabled device channel
// without adjustment. The flags base and disp switch on the further quantities, cal marks the
// channel as adjusted, and allowed decides whether the dialog lets its values be edited.
struct ChannelSpec {
  bool enabled = true;
  std::uint8_t vamo = 0;
  std::uint8_t option = 0;
  bool base = false, disp = false, cal = false, allowed = true;
};

// A model of serial channels named "D<i>"/"B<i>"/"O<i>" with units "du",
// "bu", "ou", two decimals on the device and one on the base quantity.
std::unique_ptr<TZUV> Model(const std::vector<ChannelSpec>& specs) {
  // The index i is zero-based and goes into the names, while the grid and the dialog caption count
  // from 1: channel 0 is "D0" with id "1".
  auto m = CreateObject<TZUV>();
  for (std::size_t i = 0; i < specs.size(); ++i) {
    auto ch = std::make_unique<TChannelSerial>();
    const ChannelSpec& s = specs[i];
    const std::string n = std::to_string(i);
    ch->Enabled = s.enabled;
    ch->VamoChannelType = s.vamo;
    ch->bCalAllowed = s.allowed;
    ch->DeviceInfo = {true, "D" + n, "du", 1, 0, 2, s.option, 0};
    ch->BaseInfo = {s.base, "B" + n, "bu", 1, 0, 1, 0, 0};
    ch->DispInfo = {s.disp, "O" + n, "ou", 1, 0, 3, 0, 0};
    // The four numbers are target and actual value of point 1, then of point 2. 0.1f has no exact
    // binary form, which makes the text checks meaningful.
    ch->Cal = {s.cal, 0.1f, 12.5f, -3, 100};
    m->Channels().Add(std::move(ch));
  }
  return m;
}

// Sets the global decimal separator for one scope. The destructor restores it even when a failed
// ASSERT leaves the test early.
struct SeparatorGuard {
  explicit SeparatorGuard(char c) : old(FormatSettings.DecimalSeparator) { FormatSettings.DecimalSeparator = c; }
  ~SeparatorGuard() { FormatSettings.DecimalSeparator = old; }
  char old;
};

TEST(CalibrationGrid, ListsAdjustableChannelsWithTheirQuantityAndValues) {
  SetLanguage(LANG_ENGLISH);
  struct Case {
    ChannelSpec spec;
    bool listed;
    const char *name, *unit;
    TCalState state;
    bool outputActive;
  } cases[] = {
      {{}, true, "D0", "du", TCalState::No, false},
      {{.cal = true}, true, "D0", "du", TCalState::Yes, false},
      {{.base = true}, true, "B0", "bu", TCalState::No, false},
      // The output quantity's name with the unit of the base quantity.
      {{.disp = true}, true, "O0", "du", TCalState::No, true},
      {{.base = true, .disp = true}, true, "O0", "bu", TCalState::No, true},
      {{.option = 3}, false, "", "", TCalState::NotEditable, false},
      {{.enabled = false}, false, "", "", TCalState::No, false},
      {{.vamo = 1}, false, "", "", TCalState::No, false},
      {{.vamo = 2}, false, "", "", TCalState::No, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.name << " option " << int(c.spec.option) << " vamo " << int(c.spec.vamo));
    auto m = Model({c.spec});
    const auto rows = CalibrationRows(*m, {});
    // Stops the test on a wrong count, because rows[0] is read below.
    ASSERT_EQ(rows.size(), c.listed ? 1u : 0u);
    // For a channel that is not listed only the row count is compared; its other expected fields
    // are placeholders.
    if (!c.listed) continue;
    const TCalibrationRow& r = rows[0];
    EXPECT_EQ(r.id, "1");
    EXPECT_EQ(r.name, c.name);
    EXPECT_EQ(r.unit, c.unit);
    EXPECT_EQ(r.state, c.state);
    EXPECT_EQ(r.outputActive, c.outputActive);
    // The singles as the shortest text that reads back as the same float.
    EXPECT_EQ(r.values, (std::array<std::string, 4>{"0.1", "12.5", "-3", "100"}));
  }
  // A channel that cannot be adjusted shows dashes in its own row.
  auto m = Model({{.option = 3}});
  // CalibrationRow still answers for a channel that CalibrationRows leaves out, and gives no row
  // for an index outside the model.
  EXPECT_EQ(CalibrationRow(*m, 0)->values[0], "---");
  EXPECT_FALSE(CalibrationRow(*m, 1));
  EXPECT_FALSE(CalibrationRow(*m, -1));
}

TEST(CalibrationGrid, KeepsChannelOrderAndAsksTheFamily) {
  // Channel 1 drops out through its option and channel 2 through the family's answer. The ids of
  // the others stay their channel numbers, 1 and 4, and are not renumbered.
  auto m = Model({{}, {.option = 1}, {}, {}});
  TCalibrationFamily family{[](const TZUV&, int ch) { return ch != 2; }};
  std::vector<std::string> ids;
  for (const auto& r : CalibrationRows(*m, family)) ids.push_back(r.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"1", "4"}));
}

TEST(CalibrationGrid, CellsOfARow) {
  SetLanguage(LANG_ENGLISH);
  auto m = Model({{.cal = true}, {.disp = true}});
  const auto bands = CalibrationBands();
  ASSERT_EQ(shell::GridColumnCount(bands), ccColumnCount);
  EXPECT_EQ(shell::GridColumnIndex(bands, "tbcP2I"), ccP2I);
  EXPECT_EQ(shell::GridColumnTitle(bands, ccP1S), "P1 Target value ");
  EXPECT_EQ(shell::GridColumnTitle(bands, ccEdit), "Edit");
  const shell::TGridRow adjusted = CalibrationGridRow(*CalibrationRow(*m, 0));
  EXPECT_EQ(adjusted[ccCalibration].text, "Yes");
  EXPECT_EQ(adjusted[ccCalibration].picture, shell::TGridPicture::Adjusted);
  EXPECT_EQ(adjusted[ccEdit], shell::TGridCell::Button("", shell::TGridPicture::Edit, true));
  const shell::TGridRow output = CalibrationGridRow(*CalibrationRow(*m, 1));
  EXPECT_EQ(output[ccCalibration], shell::TGridCell::Text("No"));
  // An active output quantity locks the button's picture; CalibrationEditAction answers Warn for
  // such a channel.
  EXPECT_EQ(output[ccEdit], shell::TGridCell::Button("", shell::TGridPicture::LockedEdit, false));
}

TEST(CalibrationGrid, EditButtonOpensWarnsOrDoesNothing) {
  auto m = Model({{}, {.disp = true}, {.option = 2}});
  // Channel 2 exists but cannot be adjusted, while 3 and -1 lie outside the model. All three must
  // do nothing.
  struct Case {
    int channel;
    TCalEditAction action;
  } cases[] = {{0, TCalEditAction::Open}, {1, TCalEditAction::Warn}, {2, TCalEditAction::None},
               {3, TCalEditAction::None}, {-1, TCalEditAction::None}};
  for (const auto& c : cases) EXPECT_EQ(CalibrationEditAction(*m, c.channel), c.action) << c.channel;
}

// Tasks 0 to 15 map to their own bit, so task 3 gives 8. Tasks 16 to 63 have no bit in a 16-bit
// mask and give 0, while negative numbers and those from 64 on give 1. These are the results of
// PowerOfTwo cut to its low 16 bits.
TEST(CalibrationRules, TaskMask) {
  const std::pair<int, std::uint16_t> masks[] = {{-1, 1},  {0, 1},  {3, 8},     {15, 0x8000},
                                                 {16, 0},  {63, 0}, {64, 1},    {1000, 1}};
  for (const auto& [task, mask] : masks) EXPECT_EQ(CalibrationTaskMask(task), mask) << task;
}

TEST(CalibrationDialog, FillsFromTheBaseQuantityInTheProgramsFormat) {
  SetLanguage(LANG_ENGLISH);
  SeparatorGuard comma(',');
  // The first channel is adjusted but locked: the dialog shows its calibration as in use and keeps
  // the value fields disabled.
  auto m = Model({{.cal = true, .allowed = false}, {.base = true}});
  const auto d = CalibrationDialogFill(*m, 0);
  ASSERT_TRUE(d);
  // The device quantity has two decimals, so 0.1 appears as "0,10". The second channel's base
  // quantity has one, which gives "12,5".
  EXPECT_EQ(d->fmt, 2);
  EXPECT_EQ(d->texts, (std::array<std::string, 4>{"0,10", "12,50", "-3,00", "100,00"}));
  EXPECT_EQ(d->caption, "Channel calibration 1 : D0");
  EXPECT_EQ(d->unit, "du");
  EXPECT_TRUE(d->useCal);
  EXPECT_FALSE(d->valuesEnabled);
  const auto b = CalibrationDialogFill(*m, 1);
  EXPECT_EQ(b->caption, "Channel calibration 2 : B1");
  EXPECT_EQ(b->texts[1], "12,5");
  EXPECT_EQ(b->unit, "bu");
  EXPECT_TRUE(b->valuesEnabled);
  EXPECT_FALSE(CalibrationDialogFill(*m, 2));
  EXPECT_EQ(CalibrationFieldName(cfP2I), "Reference point 2: Actual value");
}

TEST(CalibrationDialog, StoresFieldsOnlyWhenEveryOneReads) {
  SeparatorGuard comma(',');
  auto m = Model({{}});
  // 0.1234 shows as "0,12", so storing the text instead of the kept value would be noticed.
  m->Channels()[0]->Cal = {false, 0.1234f, 12.5f, -3, 100};
  const TCalibrationDialogData d = *CalibrationDialogFill(*m, 0);  // "0,12", "12,50", "-3,00", "100,00"
  using Texts = std::array<std::string, 4>;
  // A bad field is reported by its position, the first one winning: with "" and "x" in the first
  // two fields the answer is cfP1S. The second case also shows that "12.75" is read although the
  // separator is a comma.
  struct Case {
    Texts texts;
    std::optional<TCalField> bad;
    std::array<float, 4> stored;
  } cases[] = {
      // Untouched fields keep their value, not the two decimals they show.
      {d.texts, {}, {0.1234f, 12.5f, -3, 100}},
      {{"0,5", "12.75", "-3,00", "100,00"}, {}, {0.5f, 12.75f, -3, 100}},
      {{"0,12", "12,50", "-", "100,00"}, cfP2S, {}},
      {{"0,12", "12,50", "-3,00", ""}, cfP2I, {}},
      {{"", "x", "-3,00", "100,00"}, cfP1S, {}},
      {{"0,12", "1,2,3", "-3,00", "100,00"}, cfP1I, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.texts[0] + " " + c.texts[1] + " " + c.texts[2] + " " + c.texts[3]);
    // The sevens occur in no expected result, so a store that wrote some fields before meeting a
    // bad one would show up.
    TZuvChannelCal cal{false, 7, 7, 7, 7};
    EXPECT_EQ(CalibrationDialogStore(d, c.texts, true, cal), c.bad);
    if (c.bad) {
      EXPECT_EQ((std::array<float, 4>{cal.P1S, cal.P1I, cal.P2S, cal.P2I}), (std::array<float, 4>{7, 7, 7, 7}));
      EXPECT_FALSE(cal.bEnabled);
    } else {
      EXPECT_EQ((std::array<float, 4>{cal.P1S, cal.P1I, cal.P2S, cal.P2I}), c.stored);
      EXPECT_TRUE(cal.bEnabled);
    }
  }
  // A measured value is rounded to the dialog's two decimals.
  EXPECT_EQ(CalibrationMeasuredText(d, 21.456f), "21,46");
}

TEST(CalibrationMeasure, ButtonsComeBackOnTheEndAndEachResultKeepsItsPoint) {
  TCalibrationMeasure m;
  m.NewSession();
  // Controller 7, channel 2. A message must carry the same controller and the calibration order to
  // count for this run.
  ASSERT_TRUE(m.Begin(7, 2, calPointP2));
  EXPECT_FALSE(m.ButtonsEnabled());
  EXPECT_FALSE(m.Begin(7, 2, calPointP1));  // a second Measure while one runs
  // Progress, other orders and other controllers end nothing.
  EXPECT_FALSE(m.Message(7, orderReadCalValue, msgPROGRESS_UPDATE_MAX));
  EXPECT_FALSE(m.Message(7, orderReadCalValue, msgPROGRESS));
  EXPECT_FALSE(m.Message(7, orderUpdateLoggerState, msgOK));
  EXPECT_FALSE(m.Message(8, orderReadCalValue, msgOK));
  EXPECT_FALSE(m.ButtonsEnabled());
  // The end message returns the tag given to Begin, so the caller knows which point the result
  // belongs to.
  const auto tag = m.Message(7, orderReadCalValue, msgOK);
  ASSERT_TRUE(tag);
  EXPECT_EQ(tag->point, calPointP2);
  EXPECT_EQ(tag->channel, 2);
  EXPECT_TRUE(m.ButtonsEnabled());
  EXPECT_FALSE(m.Message(7, orderReadCalValue, msgOK));  // nothing runs any more

  // A failed order loads nothing; a refused one gives the buttons back.
  ASSERT_TRUE(m.Begin(7, 2, calPointP1));
  // The failure ends the run without a tag, so there is no result to load, yet the buttons return.
  EXPECT_FALSE(m.Message(7, orderReadCalValue, msgCLOSE));
  EXPECT_TRUE(m.ButtonsEnabled());
  ASSERT_TRUE(m.Begin(7, 2, calPointP1));
  // A refused order has to be reported by the caller so that the buttons come back without an end
  // message.
  m.Refused();
  EXPECT_TRUE(m.ButtonsEnabled());

  // The dialog closed and opened again: the old result lands nowhere.
  ASSERT_TRUE(m.Begin(7, 2, calPointP1));
  m.NewSession();
  EXPECT_FALSE(m.Message(7, orderReadCalValue, msgOK));
  EXPECT_TRUE(m.ButtonsEnabled());
}

}  // namespace
}  // namespace zuv
