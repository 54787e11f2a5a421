/*
 * Checks the models that keep their channels in a list: the names, units and ids they give for a
 * channel number, their device names, what they can do at a given version, and how they are
 * copied. A test fills the identity fields by hand, appends channels with AddChannel and then asks
 * the model. Channel numbers are column numbers: in many cases a channel covers four columns, so
 * the list index is the number divided by four and the remainder picks the column. The version
 * word can change that layout, so ID_VER must be set before a name or id is asked.
 */
#include <gtest/gtest.h>

#include "sillek/model/uZUVChannelModels.h"

using namespace sillek;
using sillek::chlist::TIntAllTask;
using sillek::chlist::TUnit;
using TChannel = sillek::chlist::TZuvChannel;
using TTask = sillek::chlist::TZuvTask;

namespace {

// Builds the channel with the unit of the model it goes into and hands it over to the model's
// list. The returned pointer is to the stored item, so tests can still change it, but the list
// owns it and the pointer must not outlive the model.
template <class M>
TChannel* AddChannel(M& z, const std::string& name, const std::string& unit, std::uint16_t chID = 0) {
  auto c = std::make_unique<TChannel>(z.Unit);
  c->Info.sName = name;
  c->Info.sUnit = unit;
  c->Info.chID = chID;
  return z.Channels.Add(std::move(c));
}

}  // namespace

TEST(ChannelListModels, ZUV6x0WNamesAndIdsByVersion) {
  TZUV610WxD z;
  z.ID_CLASS = 0x6617;
  z.ID_VER = Ver(1, 50);
  // No channel is in the list yet, so the answer is the number itself with a question mark, and
  // 0x3FFF stands for "no id".
  EXPECT_EQ(z.GetChName(5), "5?");
  EXPECT_EQ(z.GetChUnit(5), "5?");
  EXPECT_EQ(z.getChID(5), 0x3FFF);

  AddChannel(z, "T", "C", 3);
  AddChannel(z, "RH", "%", 12);
  // 7 / 4 = 1 picks the second channel and the remainder 3 its average. Likewise 4 is the value
  // itself and 5, remainder 1, the minimum.
  EXPECT_EQ(z.GetChName(7), "RH avg");
  EXPECT_EQ(z.GetChName(4), "RH");
  EXPECT_EQ(z.GetChName(5), "RH min");
  EXPECT_EQ(z.GetChUnit(6), "%");
  EXPECT_EQ(z.getChID(7), 12);
  // At 1.10 the id is the channel number itself, although the same list is still there; at 1.50 it
  // came from the list item.
  z.ID_VER = Ver(1, 10);
  EXPECT_EQ(z.getChID(7), 7);
  z.ID_VER = Ver(2, 0);  // version 2: one channel per number
  EXPECT_EQ(z.GetChName(1), "RH");
  // With one channel per number only 0 and 1 exist here, so 4, a valid column under version 1, now
  // has no channel.
  EXPECT_EQ(z.GetChName(4), "4?");
  EXPECT_EQ(z.getChID(1), 12);
}

TEST(ChannelListModels, ZUV6x0WModelNamesAndFinders) {
  struct Case {
    std::uint16_t ver, ke;
    const char* name;
  };
  // The first and second case differ only in the version: with KE_TYPE 0, 1.50 still names the D
  // form and 1.80 the xD form. The other two show KE_TYPE choosing the name at 1.80.
  for (const Case& c : {Case{Ver(1, 50), 0, "ZUV610WD"}, Case{Ver(1, 80), 0, "ZUV610WxD"},
                        Case{Ver(1, 80), 2, "ZUV610W2D"}, Case{Ver(1, 80), 1, "ZUV610WD"}}) {
    TZUV610WxD z;
    z.ID_CLASS = 0x6617;
    z.ID_VER = c.ver;
    z.KE_TYPE = c.ke;
    EXPECT_EQ(z.GetName(), c.name) << c.ver << " " << c.ke;
  }
  // A class word that is not this model's own gives no name, in contrast to the 630 below.
  TZUV610WxD other;
  other.ID_CLASS = 0x6621;
  EXPECT_EQ(other.GetName(), "?");
  TZUV630WxD w;
  w.ID_CLASS = 0x1234;  // the 630 does not look at the class
  w.KE_TYPE = 1;
  EXPECT_EQ(w.GetName(), "ZUV630WD");
  w.KE_TYPE = 2;
  EXPECT_EQ(w.GetName(), "ZUV630W2D");
  w.KE_TYPE = 3;
  EXPECT_EQ(w.GetName(), "ZUV630WxD");

  struct Find {
    std::uint16_t cls, pc;
    bool known;
  };
  // The cases come mostly in pairs, the last version accepted and the one after it. Class 0x6617
  // has two separate ranges: 1.80 is the end of the first, 1.81 and 1.99 fall in the gap, and 2.28
  // ends the second. Raising a supported version in a model means moving its pair here too.
  for (const Find& f : {Find{0x6617, Ver(1, 0), true}, Find{0x6617, Ver(1, 80), true}, Find{0x6617, Ver(1, 81), false},
                        Find{0x6617, Ver(1, 99), false}, Find{0x6617, Ver(2, 28), true}, Find{0x6617, Ver(2, 29), false},
                        Find{0x6621, Ver(2, 0), true}, Find{0x6621, Ver(2, 1), false}, Find{0x6621, Ver(1, 12), true},
                        Find{0x6621, Ver(1, 13), false}, Find{0x6619, Ver(1, 12), true}, Find{0x6619, Ver(1, 13), false},
                        Find{0x6626, Ver(1, 80), true}, Find{0x6626, Ver(1, 81), false}, Find{0x6616, Ver(1, 0), true},
                        Find{0x6616, Ver(1, 1), false}, Find{0x6615, Ver(3, 86), true}, Find{0x6615, Ver(3, 87), false},
                        Find{0x6615, Ver(2, 99), false}}) {
    // The same path as for a real card: class word and version choose the family, then the factory
    // builds it. The result is used without a null check, so the factory has to return an object
    // for refused versions as well.
    auto z = CreateZUV(DeviceClassFromId(f.cls, f.pc), f.pc);
    EXPECT_EQ(z->IsKnownVersion(f.cls, f.pc), f.known) << std::hex << f.cls << " " << f.pc;
  }
}

TEST(ChannelListModels, ZUV6x0WCapabilitiesByVersion) {
  TZUV610WxD a;
  TZUV630WxD w;
  struct Case {
    std::uint16_t ver;
    bool v2, name, limits, fx, hasUtc;
  };
  // Each row lies in a different step of the 610's abilities: the name and UTC are there at 1.9
  // but not at 1.1, limits come with the 2.24 row, FX2 or FX3 with the 2.81 row.
  for (const Case& c : {Case{Ver(1, 1), false, false, false, false, false},
                        Case{Ver(1, 9), false, true, false, false, true},
                        Case{Ver(2, 24), true, true, true, false, true},
                        Case{Ver(2, 81), true, true, true, true, true}}) {
    a.ID_VER = c.ver;
    EXPECT_EQ(a.isVersion2(), c.v2) << c.ver;
    EXPECT_EQ(a.IsZuvNameAvaliable(), c.name) << c.ver;
    EXPECT_EQ(a.hasLimits(), c.limits) << c.ver;
    EXPECT_EQ(a.IsFX2orFX3Available(), c.fx) << c.ver;
    EXPECT_EQ(a.hasUTC(), c.hasUtc) << c.ver;
    w.ID_VER = c.ver;
    // The 630 is given the same versions, yet these four answers must not move with them.
    EXPECT_TRUE(w.isVersion2());
    EXPECT_FALSE(w.hasLimits());
    EXPECT_FALSE(w.isFastpeakAvailable());
    EXPECT_TRUE(w.hasUTC());
  }
  // Without a module interface a logger counts as BLE.
  a.ID_VER = Ver(1, 50);
  // KE_TYPE is already 2 here but is not looked at in 1.50. The same value means WLAN once the
  // version is 2.43, which is why only ID_VER changes between the two groups.
  a.KE_TYPE = 2;
  EXPECT_TRUE(a.hasBLE());
  EXPECT_FALSE(a.hasWLAN());
  a.ID_VER = Ver(2, 43);
  EXPECT_TRUE(a.hasWLAN());
  EXPECT_TRUE(a.hasWifiAutostartPOR());
  // External control needs both bit 5 of MODUL_CFG and a version that has it: with the bit still
  // set, 2.23 answers no.
  a.MODUL_CFG = 0x20;
  EXPECT_TRUE(a.hasExternalControl());
  a.ID_VER = Ver(2, 23);
  EXPECT_FALSE(a.hasExternalControl());
  // MODUL_CFG of the 630 has not been touched so far; its version is 2.81, left over from the last
  // row of the loop.
  EXPECT_TRUE(w.hasExternalControl() == false);
  w.MODUL_CFG = 0x20;
  EXPECT_TRUE(w.hasExternalControl());
}

TEST(ChannelListModels, PlugInSensorNameVersionTextsAndTaskNames) {
  TZUV610WxD z;
  auto* c = AddChannel(z, "T1 1234", "C");
  c->VamoChannelType = 1;
  c->VamoChannelSN = 1234;
  // The serial number at the end of the stored name gives way to the sensor's own label. The blank
  // before the serial stays, hence two blanks in the result. With channel type 0 the stored name
  // comes back unchanged.
  EXPECT_EQ(c->GetName(), "T1  Vamo1234");
  c->VamoChannelType = 0;
  EXPECT_EQ(c->GetName(), "T1 1234");

  z.BLE_IF = 15;
  z.BLE_VER = 7;
  // The two forms differ in the minor part: with BLE_IF 15 the 7 is written without a leading
  // zero, with BLE_IF 0 the low byte 3 of 0x0203 becomes "03".
  EXPECT_EQ(z.getBLEVersionStr(), "0.7");
  z.BLE_IF = 0;
  z.BLE_VER = 0x0203;
  EXPECT_EQ(z.getBLEVersionStr(), "2.03");

  EXPECT_EQ(TIntAllTask::getName(40), "SE (40)");
  // A code without a name keeps the blank and the number, so the text is never empty.
  EXPECT_EQ(TIntAllTask::getName(6), " (6)");

  zuv::TKEBLEstateZUV6x0WxD s;
  // The texts are padded with blanks to the same eleven characters, so the trailing blanks belong
  // to the expected value. States 0 and 4 share one text.
  for (auto [state, text] : {std::pair<int, const char*>{2, "advertising"}, {3, "connected  "}, {5, "closing    "},
                             {0, "inactive   "}, {4, "inactive   "}}) {
    s.state = static_cast<std::uint8_t>(state);
    EXPECT_EQ(BLEStateText(s), text);
  }
}

TEST(ChannelListModels, CopyKeepsOwnModuleStatesAndListsCopyItems) {
  TZUV610WxD src;
  src.ID_CLASS = 0x6617;
  src.SN = 77;
  src.ZUVNAME = "Hall";
  src.STATE = 9;  // not copied
  src.KEBLEstate->state = 3;
  src.KEWLANstate->rssi = -40;
  auto* c = AddChannel(src, "T", "C", 5);
  c->Limit->limit_L1 = 2.5;
  c->Limit->bReaderRead = true;  // not copied
  c->VamoChannelSN = 99;
  auto t = std::make_unique<TTask>(TUnit::ZUV6x0W);
  t->ID = 4;
  t->AddChannel(0);
  // The list takes the task over; t is empty afterwards, so its fields have to be filled before
  // this line.
  src.Tasks.Add(std::move(t));
  src.ViewGraphicList1.ymin = 3;
  src.ViewGraphicList1.penwidth = 4;

  TZUV6x0W dst;
  // Remembered before the copy, to show that CopyFrom writes into the state object dst already has
  // instead of replacing it. Pointers to that object held elsewhere therefore stay good.
  auto* ble = dst.KEBLEstate.get();
  dst.CopyFrom(src);
  EXPECT_EQ(dst.KEBLEstate.get(), ble);
  EXPECT_EQ(dst.KEBLEstate->state, 3);
  EXPECT_EQ(dst.KEWLANstate->rssi, -40);
  EXPECT_EQ(dst.SN, 77u);
  EXPECT_EQ(dst.ZUVNAME, "Hall");
  EXPECT_EQ(dst.STATE, 0);
  // Stops the test here when the list was not copied, as the next lines use item 0 without a
  // check.
  ASSERT_EQ(dst.Channels.Count(), 1);
  EXPECT_EQ(dst.Channels.GetItem(0)->Limit->limit_L1, 2.5);
  EXPECT_FALSE(dst.Channels.GetItem(0)->Limit->bReaderRead);
  EXPECT_EQ(dst.Channels.GetItem(0)->VamoChannelSN, 99u);
  // The result is the position in the list, not the id: the task with id 4 sits at 0, and -1 means
  // not found.
  EXPECT_EQ(dst.Tasks.FindTaskID(4), 0);
  EXPECT_EQ(dst.Tasks.FindTaskID(5), -1);
  EXPECT_EQ(dst.Tasks.GetItem(0)->GetChannel(0), 0);
  EXPECT_EQ(dst.ViewGraphicList1.ymin, 3);
  // Of the two graphic settings changed in src only ymin arrives; penwidth keeps the value dst
  // had.
  EXPECT_EQ(dst.ViewGraphicList1.penwidth, 0);
  auto copy = src.CreateCopy();
  // typeid looks at the object behind the pointer: copying the derived TZUV610WxD yields an object
  // of the common class TZUV6x0W, so a cast of the copy back to the derived class would fail.
  EXPECT_EQ(typeid(*copy), typeid(TZUV6x0W));

  // Fast peak: bit 8 of reg_config makes it available, bit 0 of Options
  // switches it; a unit without it never has it.
  TTask fp(TUnit::ZUV71);
  fp.setFastPeak(true);
  EXPECT_FALSE(fp.isFastPeakActive());
  fp.reg_config = 0x100;
  fp.setFastPeak(true);
  EXPECT_TRUE(fp.isFastPeakActive());
  // Bit 8 is set as before, so the refusal can only come from the unit.
  TTask none(TUnit::ZUV620c);
  none.reg_config = 0x100;
  EXPECT_FALSE(none.isFastPeakAvailable());
}

TEST(ChannelListModels, ZUV620CZUV630WDZUV71Naming) {
  TZUV620C a;
  a.ID_CLASS = 0x6619;
  a.ID_VER = Ver(1, 20);
  AddChannel(a, "T", "C", 1);
  AddChannel(a, "RH", "%", 2);
  // Four columns per channel again, but here remainders 1 and 3 are state columns, which have no
  // unit. 5 and 6 both belong to channel 1: 5 is a state, 6 carries "%".
  EXPECT_EQ(a.GetChUnit(5), "");
  EXPECT_EQ(a.GetChUnit(6), "%");
  EXPECT_EQ(a.GetChName(7), "RH alarm state");
  EXPECT_EQ(a.GetChUnit(9), "");  // a state column, whether channel 2 exists or not
  // 10 / 4 = 2 asks for a third channel that is not in the list; remainder 2 is no state column,
  // so the missing channel shows.
  EXPECT_EQ(a.GetChUnit(10), "10?");
  EXPECT_EQ(a.GetChUnit(11), "");
  EXPECT_EQ(a.getChID(6), 2);
  EXPECT_EQ(a.GetName(), "ZUV905WD");

  TZUV630WD w;
  w.ID_CLASS = 0x6621;
  for (int i = 0; i < 4; ++i) AddChannel(w, "C" + std::to_string(i), "u", static_cast<std::uint16_t>(10 + i));
  // 1.8 has one name per number, 1.7 still four columns per channel, so number 3 changes from the
  // fourth channel to the average of the first. The id is 10, that of the first channel, under
  // both.
  w.ID_VER = Ver(1, 8);
  EXPECT_EQ(w.GetChName(3), "C3");
  EXPECT_EQ(w.getChID(3), 10);
  w.ID_VER = Ver(1, 7);
  EXPECT_EQ(w.GetChName(3), "C0 avg");
  EXPECT_EQ(w.getChID(3), 10);
  w.updateVamoChannel(2, 3, 40000, "P", "mbar");
  EXPECT_EQ(w.Channels.GetItem(2)->Info.chID, 14465);
  EXPECT_EQ(w.Channels.GetItem(2)->Info.sName, "P");
  w.updateVamoChannel(9, 1, 1, "X", "Y");  // beyond the channels: nothing
  EXPECT_EQ(w.GetName(), "ZUV630WD");
  // The count follows the class word and not the list, which holds four channels in both checks.
  EXPECT_EQ(w.getVamoChannels(), 5);
  w.ID_CLASS = 0x6624;
  EXPECT_EQ(w.GetName(), "pimRAX3");
  EXPECT_EQ(w.getVamoChannels(), 6);

  TZUV71 s;
  s.ID_CLASS = 0x6626;
  AddChannel(s, "T", "C");
  EXPECT_EQ(s.GetChName(2), "T max");
  EXPECT_EQ(s.GetName(), "ZUV71");
  EXPECT_TRUE(s.hasBLE());  // no module interface before 1.80
  s.ID_VER = Ver(1, 80);
  // From 1.80 KE_TYPE decides: 0 is neither, 1 is BLE, 2 is WLAN.
  EXPECT_FALSE(s.hasBLE());
  s.KE_TYPE = 1;
  EXPECT_TRUE(s.hasBLE());
  s.KE_TYPE = 2;
  EXPECT_TRUE(s.hasWLAN());
  EXPECT_FALSE(s.hasBLE());
}

TEST(ChannelListModels, ZUV58AndZUV590C) {
  TZUV590C z;
  z.ID_CLASS = 0x6615;
  // Numbers from 64 on belong to the radio modules. Without a module the name is empty, not the
  // number with a question mark.
  EXPECT_EQ(z.GetChName(64), "");
  EXPECT_EQ(z.GetChName(97), "");
  EXPECT_EQ(z.GetName(), "ZUV590WD");
  for (std::uint16_t sn : {1234, 2, 3}) {
    auto m = std::make_unique<TRFSModul>(0, sn, 0x07, 0, 0, 5, 0);
    m->Initialize();
    z.FRFSModulList.Add(std::move(m));
  }
  EXPECT_EQ(z.GetChName(64), "P1");   // first module, channel 0 (kind 5)
  // Sixteen numbers per module: 97 - 64 = 33 = 2 * 16 + 1. In the same way 70 below is still in
  // the first module, while 63 lies just before the modules.
  EXPECT_EQ(z.GetChName(97), "T");   // third module, channel 1 (kind 4)
  EXPECT_EQ(z.GetChUnit(64), "mbar");
  EXPECT_EQ(z.GetModulName(70), "SM-1234");
  EXPECT_EQ(z.GetModulName(63), "");
  for (std::uint32_t ch : {0u, 5u, 64u, 200u}) EXPECT_EQ(z.getChID(ch), 0x3FFF);
  // The value text of a channel outside the (empty) list takes the general
  // format.
  EXPECT_EQ(z.GetValueStr(70, 0.5f), "0.5");
  AddChannel(z, "T", "C")->Info.nDispFmt = 2;
  EXPECT_EQ(z.GetValueStr(0, 0.5f), "0.50");

  struct Modem {
    std::uint16_t ver, app;
    bool modem;
  };
  // 3.8 has the modem whatever the list says about it, with APP_ID 0; at 3.86 APP_ID 0 means none
  // and 1 means there is one.
  for (const Modem& m : {Modem{Ver(3, 7), 0, false}, Modem{Ver(3, 8), 0, true}, Modem{Ver(3, 86), 0, false},
                         Modem{Ver(3, 86), 1, true}}) {
    z.ID_VER = m.ver;
    z.APP_ID = m.app;
    EXPECT_EQ(z.hasModem(), m.modem) << m.ver << " " << m.app;
  }
  z.KE_TYPE = 0;
  EXPECT_FALSE(z.hasBLE());  // here BLE needs the module interface

  TZUV58 f;
  f.ID_CLASS = 0x6616;
  EXPECT_EQ(f.GetChName(3), "3?");
  AddChannel(f, "T", "C");
  EXPECT_EQ(f.GetChName(3), "T avg");
  EXPECT_EQ(f.GetName(), "ZUV58");
  EXPECT_FALSE(f.hasUTC());
  EXPECT_EQ(f.LoggerName(), "");
  TZUV6x0W g;
  // The general format shows fifteen significant digits of the float widened to a double, so the
  // rounding error of 0.1f becomes visible.
  EXPECT_EQ(g.GetValueStr(0, 0.1f), "0.100000001490116");
}
