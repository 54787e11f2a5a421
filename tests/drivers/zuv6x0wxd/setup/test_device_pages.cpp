/*
 * Checks the page models of the setup wizard for ZUV6x0WxD loggers. A page takes its values from
 * the logger model with fill, the test edits them as a user would, and store writes them back.
 * Logger builds the model, and Dump puts the fields a page may change into one string, so one
 * comparison shows whether anything moved. A value that a page cannot show must survive as long as
 * nobody chooses another.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <sstream>

#include "core/ubConvert.h"
#include "drivers/zuv6x0wxd/setup/uDevicePagesZUV6x0WxD.h"
#include "drivers/zuv6x0wxd/setup/uTransferCodecsZUV6x0WxD.h"

namespace zuv {
namespace {

// An aggregate, so a test can write {"B", false}; members left out keep the defaults given here.
struct ChannelSpec {
  const char* name;
  bool enabled = true;
  std::uint8_t vamo = 0;
};

// A WLAN logger (firmware 2.43) with the given channels, eight start-screen
// lines and two graphs of four curves.
std::unique_ptr<TZUV6x0WxD> Logger(std::initializer_list<ChannelSpec> channels = {{"A"}, {"B", false}, {"C"}}) {
  auto m = CreateObject<TZUV6x0WxD>();
  m->ID.VER = MakeVersion(2, 43);
  // With this VER_PC the logger hides disabled channels, so B of the default list is missing from
  // the channel choices.
  m->ID.VER_PC = MakeVersion(2, 5);
  m->KE_TYPE = 2;
  for (const ChannelSpec& c : channels) {
    auto ch = CreateObject<TChannelZUV6x0WxD>();
    ch->Enabled = c.enabled;
    ch->VamoChannelType = c.vamo;
    ch->DeviceInfo.sName = c.name;
    m->Channels().Add(std::move(ch));
  }
  m->ZUVNAME = "Hall 3";
  m->RTC_RULE = 1;
  m->ViewTimeOff = 30;
  m->ViewTimeLogo = 3;
  // Add returns the new entry, so its channel can be set in the same statement.
  for (int k = 0; k < 8; ++k) m->ViewTableList.Add(std::make_unique<TZuvViewTable>())->channel = kNoDisplayChannel;
  for (TZuvViewGraphicList* g : {&m->ViewGraphicList1, &m->ViewGraphicList2}) {
    for (int k = 0; k < 4; ++k) {
      auto* c = g->Add(std::make_unique<TZuvViewGraphic>());
      c->channel = kNoDisplayChannel;
    }
    g->penwidth = 1;
    g->yfmt = 1;
    g->ymin = 0;
    g->ystep = 10;
  }
  m->WLAN_CFG_SSID = "Cafe:5G";
  m->WLAN_CFG_HOST = "data.example.org";
  return m;
}

// Every field the wizard may touch, singles by their bits.
std::string Dump(const TZUV6x0WxD& m) {
  std::ostringstream o;
  // The casts make byte fields print as numbers; a stream would write them as characters.
  o << m.ZUVNAME << '|' << int(m.RTC_RULE) << '|' << int(m.ViewTimeOff) << '|' << int(m.ViewTimeLogo) << '|'
    << m.ViewCfg << '|';
  for (int k = 0; k < m.ViewTableList.Count(); ++k) o << int(m.ViewTableList[k]->channel) << ',';
  for (const TZuvViewGraphicList* g : {&m.ViewGraphicList1, &m.ViewGraphicList2}) {
    std::uint32_t lo = 0, st = 0;
    // The floats are compared by their bits. Printed with the stream's usual six digits, a value
    // changed in its last bits would look the same.
    std::memcpy(&lo, &g->ymin, 4);
    std::memcpy(&st, &g->ystep, 4);
    o << '|' << lo << ',' << st << ',' << int(g->yfmt) << ',' << int(g->penwidth);
    for (int k = 0; k < g->Count(); ++k) o << ';' << int((*g)[k]->channel) << ':' << int((*g)[k]->color);
  }
  o << '|' << m.WLAN_CFG_SSID << '|' << m.WLAN_CFG_HOST << '|' << m.WLAN_CFG_PWD << '|' << m.WLAN_CFG_PWD_WRITE << '|'
    << m.Sections().writeWLAN();
  for (int i = 0; i < m.Channels().Count(); ++i) {
    const TChannelZUV6x0WxD& ch = *m.Channel(i);
    o << '|' << ch.BaseInfo.sName << ch.BaseInfo.bEnabled << ch.DispInfo.sName << ch.DispInfo.bEnabled;
  }
  return o.str();
}

TEST(DevicePagesZUV6x0WxD, FillThenStoreWithoutEditsChangesNothing) {
  struct Case {
    const char* what;
    void (*edit)(TZUV6x0WxD&);
  } cases[] = {
      {"plain", [](TZUV6x0WxD&) {}},
      {"scheme the list lacks", [](TZUV6x0WxD& m) { m.RTC_RULE = 2; }},
      {"no scheme", [](TZUV6x0WxD& m) { m.RTC_RULE = 255; }},
      {"other display bits", [](TZUV6x0WxD& m) { m.ViewCfg = 6; }},
      {"alternative logo and more", [](TZUV6x0WxD& m) { m.ViewCfg = 0x8005; }},
      {"channels beyond the list", [](TZUV6x0WxD& m) {
         // The model has positions 0 to 2, so channel 7 has no entry to show, and colour 40 lies
         // outside the 16 colour names. Both must still come back from store.
         m.ViewTableList[2]->channel = 7;
         m.ViewGraphicList1[0]->channel = 7;
         m.ViewGraphicList1[0]->color = 5;
         m.ViewGraphicList2[3]->color = 40;
       }},
      {"listed channels", [](TZUV6x0WxD& m) {
         m.ViewTableList[0]->channel = 1;
         m.ViewGraphicList2[1]->channel = 0;
         m.ViewGraphicList2[1]->color = 15;
       }},
      {"unknown format and width", [](TZUV6x0WxD& m) {
         m.ViewGraphicList1.yfmt = 7;
         m.ViewGraphicList2.penwidth = 0;
       }},
      {"singles without a short text", [](TZUV6x0WxD& m) {
         // The page holds the axis values as text. Reading back an unedited text could change the
         // last bits of such numbers, so this shows whether store leaves them alone.
         m.ViewGraphicList1.ymin = 0.1f;
         m.ViewGraphicList1.ystep = 1e-7f;
         m.ViewGraphicList2.ymin = -20.5f;
         m.ViewGraphicList2.ystep = 3.4e38f;
       }},
      {"time-outs at the byte's ends", [](TZUV6x0WxD& m) {
         m.ViewTimeOff = 0;
         m.ViewTimeLogo = 255;
       }},
      {"short lists", [](TZUV6x0WxD& m) {
         // The page has a fixed eight lines and four curves per graph, more than these lists hold;
         // store must not lengthen them.
         m.ViewTableList.Clear();
         m.ViewTableList.Add(std::make_unique<TZuvViewTable>())->channel = 2;
         m.ViewGraphicList1.Clear();
       }},
      {"no WLAN module", [](TZUV6x0WxD& m) { m.KE_TYPE = 1; }},
      {"old firmware", [](TZUV6x0WxD& m) { m.ID.VER = MakeVersion(1, 1); }},
  };
  for (const Case& c : cases) {
    auto m = Logger();
    c.edit(*m);
    // Taken after the edit, so a difference can only come from fill and store.
    const std::string before = Dump(*m);
    TDeviceWizardModelZUV6x0WxD pages;
    pages.fill(*m);
    // The checks also run on pages nobody touched: a stored value missing from the choices is not
    // an input error.
    EXPECT_EQ(pages.basic.validate(), std::nullopt) << c.what;
    EXPECT_EQ(pages.display.badField(), dfNone) << c.what;
    EXPECT_EQ(pages.wlan.validate(), std::nullopt) << c.what;
    pages.store(*m);
    EXPECT_EQ(Dump(*m), before) << c.what;
  }
}

TEST(DevicePagesZUV6x0WxD, PagesFollowFirmwareAndModule) {
  struct Case {
    std::uint16_t ver, verPc, keType;
    bool name, channels, wlan;
  } cases[] = {
      {MakeVersion(2, 43), MakeVersion(2, 5), 2, true, true, true},
      {MakeVersion(1, 1), MakeVersion(1, 0), 0, false, false, false},
      {MakeVersion(1, 2), MakeVersion(1, 0), 0, true, false, false},
      {MakeVersion(1, 8), MakeVersion(1, 0), 0, true, true, false},
      {MakeVersion(1, 80), MakeVersion(2, 0), 1, true, true, false},
      {MakeVersion(1, 79), MakeVersion(2, 0), 2, true, true, false},  // no module before 1.80
  };
  // In these cases the name appears at 1.2 but not at 1.1, and the channel page at 1.8 but not at
  // 1.2. The WLAN page needs both KE_TYPE 2 and a late enough firmware. The minor version is a
  // whole number, so 1.8 is far older than 1.80.
  for (const Case& c : cases) {
    auto m = Logger();
    m->ID.VER = c.ver;
    m->ID.VER_PC = c.verPc;
    m->KE_TYPE = c.keType;
    TDeviceWizardModelZUV6x0WxD pages;
    // fill decides which parts are shown, so the version and module must be set before it.
    pages.fill(*m);
    EXPECT_EQ(pages.basic.nameShown, c.name) << c.ver;
    EXPECT_EQ(pages.channels.shown, c.channels) << c.ver;
    EXPECT_EQ(pages.wlan.shown, c.wlan) << c.ver;
    // A hidden name is still written back as it stands.
    pages.basic.name = "Typed";
    pages.store(*m);
    EXPECT_EQ(m->ZUVNAME, "Typed");
  }
}

TEST(DevicePagesZUV6x0WxD, ChannelRowsLeaveOutHiddenAndPlugInChannels) {
  auto m = Logger({{"A"}, {"B", false}, {"C", true, 1}, {"D", true, 2}, {"E", false, 2}});
  struct Case {
    std::uint16_t verPc;
    std::vector<int> rows;
  } cases[] = {
      {MakeVersion(2, 5), {0, 3}},        // the logger hides disabled channels
      {MakeVersion(1, 16), {0, 1, 3, 4}},  // it does not yet: all but the plug-in type 1
  };
  // C drops out by its type in both cases. B and E are disabled and drop out only where the logger
  // hides such channels, which leaves A and D at positions 0 and 3.
  for (const Case& c : cases) {
    m->ID.VER_PC = c.verPc;
    TDeviceChannelPageZUV6x0WxD page;
    page.fill(*m);
    EXPECT_EQ(page.channels, c.rows);
    const auto rows = page.rows(*m);
    // An assertion that stops the test, because back() below needs at least one row.
    ASSERT_EQ(rows.size(), c.rows.size());
    // The ID is the model position plus 1, so rows may skip numbers.
    EXPECT_EQ(rows.back()[shell::dcChannelID].text, std::to_string(c.rows.back() + 1));
    // One past the last row belongs to no channel and gives -1.
    EXPECT_EQ(page.channelOfRow(static_cast<int>(c.rows.size())), -1);
  }
}

TEST(DevicePagesZUV6x0WxD, FormatCellFollowsTheActiveOutputQuantity) {
  auto m = Logger({{"T"}});
  TChannelZUV6x0WxD& ch = *m->Channel(0);
  ch.DeviceInfo.nDispFmt = 1;
  ch.Info.nDispFmt = 1;
  // Clears the whole output quantity first, so only the three fields set below can affect the
  // rows.
  ch.DispInfo = {};
  ch.DispInfo.bEnabled = true;
  ch.DispInfo.sName = "Temp";
  ch.DispInfo.nDispFmt = 3;
  TDeviceChannelPageZUV6x0WxD page;
  // fill collects the channel positions that the rows are built from, so it comes first.
  page.fill(*m);
  const auto rows = page.rows(*m);
  EXPECT_EQ(rows[0][shell::dcChannelName].text, "Temp");
  // The enabled DispInfo wins over the format 1 of the other two, and its format 3 shows as three
  // decimals.
  EXPECT_EQ(rows[0][shell::dcFormat].text, "0.000");
}

TEST(DevicePagesZUV6x0WxD, DisplayChannelListsCountListedChannels) {
  auto m = Logger();  // A, B (disabled), C
  // Stored display channels count only the listed ones, so 1 means C although C is at model
  // position 2. The page's list has "---" in front, which moves C on to entry 2.
  m->ViewTableList[0]->channel = 1;
  m->ViewGraphicList1[0]->channel = 7;
  m->ViewGraphicList1[0]->color = 5;
  TDisplayPagesZUV6x0WxD d;
  d.fill(*m);
  EXPECT_EQ(d.channelEntries, (std::vector<std::string>{"---", "A", "C"}));
  EXPECT_EQ(d.lines[0].channel, 2);  // C
  EXPECT_EQ(d.graphs[0].curves[0].channel, 0);  // beyond the list: "---"
  EXPECT_EQ(d.graphs[0].curves[0].color, 0);
  // store takes the "---" entry off again: entry 1 becomes channel 0 and entry 2 becomes channel
  // 1.
  d.lines[0].channel = 1;  // A
  d.lines[1].channel = 2;  // C
  d.graphs[0].curves[0].channel = 1;
  d.store(*m);
  EXPECT_EQ(m->ViewTableList[0]->channel, 0);
  EXPECT_EQ(m->ViewTableList[1]->channel, 1);
  EXPECT_EQ(m->ViewGraphicList1[0]->channel, 0);
  EXPECT_EQ(m->ViewGraphicList1[0]->color, 0);  // the colour shown with the new channel
  // Back to "---" stores none.
  d.fill(*m);
  d.lines[0].channel = 0;
  d.store(*m);
  EXPECT_EQ(m->ViewTableList[0]->channel, kNoDisplayChannel);
}

TEST(DevicePagesZUV6x0WxD, RelabellingFollowsAnEditedOutputQuantity) {
  auto m = Logger();
  m->ViewTableList[3]->channel = 1;
  TDisplayPagesZUV6x0WxD d;
  d.fill(*m);
  // Channel counts every channel of the model, disabled ones too, so C is 2 here but 1 in the
  // display list above.
  TChannelZUV6x0WxD& c = *m->Channel(2);
  c.DispInfo.bEnabled = true;
  c.DispInfo.sName = "Druck";
  d.relabel(*m);
  EXPECT_EQ(d.channelEntries, (std::vector<std::string>{"---", "A", "Druck"}));
  EXPECT_EQ(d.lines[3].channel, 2);
}

TEST(DevicePagesZUV6x0WxD, ShortListsShowOnlyTheirLinesAndCurves) {
  auto m = Logger();
  m->ViewTableList.Clear();
  for (int k = 0; k < 3; ++k) m->ViewTableList.Add(std::make_unique<TZuvViewTable>())->channel = 0;
  m->ViewGraphicList2.Clear();
  for (int k = 0; k < 2; ++k) m->ViewGraphicList2.Add(std::make_unique<TZuvViewGraphic>());
  TDisplayPagesZUV6x0WxD d;
  d.fill(*m);
  // The page keeps all its lines and marks as shown those that have an entry in the model's list.
  for (int k = 0; k < 8; ++k) EXPECT_EQ(d.lines[k].shown, k < 3) << k;
  for (int k = 0; k < 4; ++k) EXPECT_EQ(d.graphs[1].curves[k].shown, k < 2) << k;
  // The hidden lines are changed as well, to prove that store writes the three existing entries
  // and adds none.
  for (auto& l : d.lines) l.channel = 2;
  d.store(*m);
  ASSERT_EQ(m->ViewTableList.Count(), 3);
  EXPECT_EQ(m->ViewTableList[2]->channel, 1);
}

TEST(DevicePagesZUV6x0WxD, TimeoutsLogoBitAndYAxis) {
  auto m = Logger();
  // The logo choice is bit 0 and the others must stay: 6 becomes 7 when it is set and 6 again when
  // it is cleared.
  m->ViewCfg = 6;
  m->ViewGraphicList1.yfmt = 9;
  TDisplayPagesZUV6x0WxD d;
  d.fill(*m);
  EXPECT_EQ(d.graphs[0].yfmt, -1);  // an empty choice, no error
  d.timeOff = "999";
  d.timeLogo = "0";
  d.altLogo = true;
  d.graphs[0].yfmt = 2;
  d.graphs[0].ymin = "12.5";
  d.graphs[1].penwidth = 2;
  d.store(*m);
  // A number above the byte range is limited, so 999 is stored as 255 and does not wrap to 231.
  EXPECT_EQ(m->ViewTimeOff, 255);
  EXPECT_EQ(m->ViewTimeLogo, 0);
  EXPECT_EQ(m->ViewCfg, 7);
  EXPECT_EQ(m->ViewGraphicList1.yfmt, 2);
  EXPECT_EQ(m->ViewGraphicList1.ymin, 12.5f);
  // The page counts pen widths from 0 and the model from 1, so choice 2 is stored as 3.
  EXPECT_EQ(m->ViewGraphicList2.penwidth, 3);
  d.fill(*m);
  d.altLogo = false;
  d.store(*m);
  EXPECT_EQ(m->ViewCfg, 6);

  const struct {
    const char* off;
    const char* step2;
    TDisplayField bad;
  } fields[] = {{"", "1", dfTimeOff}, {"12a", "1", dfTimeOff}, {"5", "", dfYStep2}, {"5", "-", dfYStep2},
                {"5", "2", dfNone}};
  for (const auto& f : fields) {
    // Filling again removes the texts of the previous case, so badField can only report what this
    // one enters.
    d.fill(*m);
    d.timeOff = f.off;
    d.graphs[1].ystep = f.step2;
    EXPECT_EQ(d.badField(), f.bad) << f.off << " / " << f.step2;
  }
  // The upper end lies six steps above the minimum: 10 + 6 * 5 = 40. The second case gives plain
  // 0.7 without binary rounding digits, and an empty field gives an empty text.
  EXPECT_EQ(YAxisMaximumText("10", "5"), "40");
  EXPECT_EQ(YAxisMaximumText("0.1", "0.1"), "0.7");
  EXPECT_EQ(YAxisMaximumText("", "5"), "");
}

TEST(DevicePagesZUV6x0WxD, YAxisMasksTakeTheSeparatorAndDecimals) {
  // The mask takes digits, one optional separator and up to the given number of decimals. Three
  // decimals, or -1 for no choice, have no mask.
  EXPECT_EQ(YAxisEditMask(1, '.'), "[0-9]+[\\.]?[0-9]?");
  EXPECT_EQ(YAxisEditMask(3, ','), std::nullopt);
  EXPECT_EQ(YAxisEditMask(-1, ','), std::nullopt);
  const struct {
    int decimals;
    char sep;
    const char* text;
    bool takes;
  } cases[] = {
      {2, ',', "12,5", true},  {2, ',', "12,55", true}, {2, ',', "12,555", false}, {2, ',', "-1", false},
      {2, ',', "12.5", false}, {2, '.', "12.5", true},  {2, '.', "12x5", false},   {0, '.', "12", true},
      {0, '.', "1.2", false},  {1, ',', "1,2", true},   {1, ',', "1,23", false},
  };
  for (const auto& c : cases) {
    // The dereference needs a mask to exist, so the table keeps to 0, 1 and 2 decimals.
    const std::regex mask(*YAxisEditMask(c.decimals, c.sep));
    EXPECT_EQ(std::regex_match(c.text, mask), c.takes) << c.text << " " << c.decimals << c.sep;
  }
}

TEST(DevicePagesZUV6x0WxD, SchemeAndName) {
  EXPECT_EQ(DstSchemeEntriesZUV6x0WxD(), (std::vector<std::string>{"off", "2000/84/EG"}));
  auto m = Logger();
  m->RTC_RULE = 2;
  TDeviceBasicPageZUV6x0WxD b;
  b.fill(*m);
  // Rule 2 is outside the two-entry list and shows as no choice, -1. Only a real choice, such as 0
  // below, replaces the stored rule.
  EXPECT_EQ(b.rtcRule, -1);
  b.rtcRule = 0;
  b.store(*m);
  EXPECT_EQ(m->RTC_RULE, 0);
  // 24 characters fit and 25 do not. The last name is short enough but is refused for its final
  // character, while the ü of the one before is accepted.
  const struct {
    const char* name;
    bool ok;
  } names[] = {{"", true}, {"ABCDEFGHIJKLMNOPQRSTUVWX", true}, {"ABCDEFGHIJKLMNOPQRSTUVWXY", false},
               {"Kühlraum", true}, {"Raum \xE2\x82\xAC", false}};
  for (const auto& n : names) {
    b.name = n.name;
    // validate returns a value when something is wrong, so an empty result means the name is
    // accepted.
    EXPECT_EQ(!b.validate().has_value(), n.ok) << n.name;
  }
}

TEST(DevicePagesZUV6x0WxD, NetworkKeyAndWhenTheModuleIsWritten) {
  struct Case {
    const char* what;
    const char* ssid;
    bool unlocked;
    const char* key;
    bool storedWrite;
    bool valid, write, writeWLAN;
  } cases[] = {
      {"untouched", "Cafe:5G", false, "", false, true, false, false},
      {"unlocked, left empty", "Cafe:5G", true, "", false, true, false, false},
      {"new network name", "Cafe", false, "", false, true, false, true},
      {"key typed", "Cafe:5G", true, "secret-key", false, true, true, true},
      {"key too short", "Cafe:5G", true, "1234567", false, false, false, false},
      {"key longer than 27", "Cafe:5G", true, "0123456789012345678901234567", false, false, false, false},
      {"a key due is dropped", "Cafe:5G", false, "", true, true, false, true},
  };
  // A key counts only when it is unlocked and not empty, and seven characters are too few. The
  // module is also marked for writing when the network name changes or when a key still waiting is
  // dropped; an untouched page leaves the mark off.
  for (const Case& c : cases) {
    auto m = Logger();
    m->WLAN_CFG_PWD_WRITE = c.storedWrite;
    if (c.storedWrite) m->WLAN_CFG_PWD = "old-secret";
    TDeviceWlanPageZUV6x0WxD w;
    w.fill(*m);
    EXPECT_TRUE(w.key.empty()) << c.what;  // never shown
    EXPECT_EQ(w.keyLimit(), 27);
    w.ssid = c.ssid;
    w.keyUnlocked = c.unlocked;
    w.key = c.key;
    EXPECT_EQ(!w.validate().has_value(), c.valid) << c.what;
    const std::string before = Dump(*m);
    // store runs the check itself, so an invalid page returns false and must leave the model as it
    // was.
    EXPECT_EQ(w.store(*m), c.valid) << c.what;
    if (!c.valid) {
      EXPECT_EQ(Dump(*m), before) << c.what;
      continue;
    }
    EXPECT_EQ(m->WLAN_CFG_SSID, c.ssid) << c.what;
    EXPECT_EQ(m->WLAN_CFG_PWD_WRITE, c.write) << c.what;
    // When no key is to be written, the stored one must be empty too, so "old-secret" of the last
    // case may not stay behind.
    EXPECT_EQ(m->WLAN_CFG_PWD, c.write ? c.key : "") << c.what;
    EXPECT_EQ(m->Sections().writeWLAN(), c.writeWLAN) << c.what;
  }
  // A module that takes 63 characters.
  auto m = Logger();
  m->WLAN_CFG_PWD63 = true;
  TDeviceWlanPageZUV6x0WxD w;
  w.fill(*m);
  EXPECT_EQ(w.keyLimit(), 63);
  w.keyUnlocked = true;
  w.key = std::string(63, 'k');
  EXPECT_EQ(w.validate(), std::nullopt);
  // writeWLAN is never cleared by a store without changes.
  m->Sections().setWriteWLAN(true);
  w.fill(*m);
  EXPECT_TRUE(w.store(*m));
  EXPECT_TRUE(m->Sections().writeWLAN());
}

TEST(DevicePagesZUV6x0WxD, ColoursAndQuotedLists) {
  const auto colours = DisplayColourNamesZUV6x0WxD();
  // Stops the test on a wrong count, because the indexed reads below would otherwise reach past
  // the list.
  ASSERT_EQ(colours.size(), 16u);
  EXPECT_EQ(colours.front(), "Black");
  EXPECT_EQ(colours[3], "Light blue");
  EXPECT_EQ(colours.back(), "Dark red");
  // A comma inside the quotes belongs to its entry, and an empty pair of quotes is an entry of its
  // own. A text whose closing quote is missing gives no entry.
  EXPECT_EQ(QuotedListEntries("\"a, b\",\"\",\"c\""), (std::vector<std::string>{"a, b", "", "c"}));
  EXPECT_EQ(QuotedListEntries("\"cut"), std::vector<std::string>{});
}

}  // namespace
}  // namespace zuv
