// The settings model: capability tests at their thresholds, module state
// texts, channel names of plug-in sensors, the prediction and item JSON.
#include <gtest/gtest.h>

#include <functional>

#include "core/ucLanguage.h"
#include "drivers/serial/uSerialSensors.h"
#include "drivers/zuv6x0wxd/uZUV6x0WxD.h"

namespace zuv::test {
namespace {

// Builds a model from the words that the capability tests look at: the firmware version, the PC
// interface version, the KE type and the module configuration. The defaults stand for no module
// and PC interface 2.05.
std::unique_ptr<TZUV6x0WxD> model(std::uint16_t ver, std::uint16_t pc = 0x0205, std::uint16_t ke = 0,
                                  std::uint16_t modul = 0) {
  auto m = CreateObject<TZUV6x0WxD>();
  m->ID = {0x6617, ver, pc};
  m->KE_TYPE = ke;
  m->MODUL_CFG = modul;
  return m;
}

// Every test is tried one below its threshold, at it and one above. A version word holds the major
// number in the high byte and the minor number in the low byte, so 0x0150 is 1.80 and the value
// below it, 0x014F, is 1.79.
TEST(Model6x0, CapabilityTestsAtTheirThresholds) {
  struct Case {
    const char* name;
    std::function<bool(const TZUV6x0WxD&)> test;
    std::uint16_t threshold;  // first version word that passes
    // If set, the threshold applies to the PC interface word and the firmware stays at 0x0250;
    // otherwise the firmware word varies and the interface stays at 0x0205.
    bool onPC = false;
    // Conditions that have to hold besides the version. hasWLAN, for example, would fail at every
    // version without a KE type of 2.
    std::uint16_t ke = 0, modul = 0;
  } cases[] = {
      {"hasKE", [](auto& m) { return m.hasKE(); }, 0x0150},
      {"hasWLAN", [](auto& m) { return m.hasWLAN(); }, 0x0150, false, 2},
      {"hasKEState", [](auto& m) { return m.hasKEState(); }, 0x020B},
      {"hasExternalControl", [](auto& m) { return m.hasExternalControl(); }, 0x0218, false, 0, 0x20},
      {"hasLimits", [](auto& m) { return m.hasLimits(); }, 0x0218},
      {"hasRecordInfo", [](auto& m) { return m.hasRecordInfo(); }, 0x0218},
      {"hasUTC", [](auto& m) { return m.hasUTC(); }, 0x0109},
      {"hasLocalStart", [](auto& m) { return m.hasLocalStart(); }, 0x010B},
      {"hasSyncTime", [](auto& m) { return m.hasSyncTime(); }, 0x010D},
      {"hasWLANTimeHourly", [](auto& m) { return m.hasWLANTimeHourly(); }, 0x0150, false, 2},
      {"hasWifiAutostartPOR", [](auto& m) { return m.hasWifiAutostartPOR(); }, 0x022B, false, 2},
      {"isZuvNameAvaliable", [](auto& m) { return m.isZuvNameAvaliable(); }, 0x0102},
      {"isBLEConfigurable", [](auto& m) { return m.isBLEConfigurable(); }, 0x0109},
      {"isBLEBaseStationAvailable", [](auto& m) { return m.isBLEBaseStationAvailable(); }, 0x0111},
      {"isTaskOptionsAvailable", [](auto& m) { return m.isTaskOptionsAvailable(); }, 0x011B},
      {"areChannelsConfigurable", [](auto& m) { return m.areChannelsConfigurable(); }, 0x0108},
      {"isVamo2orVamo3Available", [](auto& m) { return m.isVamo2orVamo3Available(); }, 0x0251},
      {"hasCfgTime", [](auto& m) { return m.hasCfgTime(); }, 0x0205},
      {"hasHiddenChannels", [](auto& m) { return m.hasHiddenChannels(); }, 0x0111, true},
      {"hasFastVamoRate", [](auto& m) { return m.hasFastVamoRate(); }, 0x021B, true},
  };
  for (const Case& k : cases) {
    for (int d : {-1, 0, 1}) {
      const auto v = static_cast<std::uint16_t>(k.threshold + d);
      auto m = k.onPC ? model(0x0250, v, k.ke, k.modul) : model(v, 0x0205, k.ke, k.modul);
      EXPECT_EQ(k.test(*m), d >= 0) << k.name << " at 0x" << std::hex << v;
    }
  }
  // has8DisplayLines splits on the same word as hasFastVamoRate, the other way.
  EXPECT_TRUE(model(0x0250, 0x021A)->has8DisplayLines());
  EXPECT_FALSE(model(0x0250, 0x021B)->has8DisplayLines());
  // Without a module (below 1.80) a logger counts as BLE.
  EXPECT_TRUE(model(0x0146)->hasBLE());
  // The right type is not enough below the version that brought the module. One line further the
  // version is high enough, and type 2 then rules out BLE.
  EXPECT_FALSE(model(0x0146, 0x0205, 2)->hasWLAN());
  EXPECT_FALSE(model(0x0250, 0x0205, 2)->hasBLE());
  EXPECT_TRUE(model(0x0250, 0x0205, 0, 0x04)->hasSDCard());
  // The module bit is set, but the version is one below the 0x0218 needed.
  EXPECT_FALSE(model(0x0217, 0x0205, 0, 0x20)->hasExternalControl());
}

TEST(Model6x0, ModuleStateTexts) {
  TKEWLANstateZUV6x0WxD w;
  w.modul_state = 2;
  // While the module state stays 2, the text follows the bits of the state word: 0x00C0 reads as
  // ready, 0x0020 as joined and 0 as scanning. The blanks at the end belong to the text, and the
  // signal strength follows them.
  w.state = 0x00C0;
  w.rssi = -61;
  EXPECT_EQ(w.getModulStateStr(), "ready      -61");
  w.state = 0x0020;
  // A strength of -128 stands for no value and is left out.
  w.rssi = -128;
  EXPECT_EQ(w.getModulStateStr(), "joined     ");
  w.state = 0;
  EXPECT_EQ(w.getModulStateStr(), "scanning  ");
  EXPECT_EQ(w.getModulStateInt(), kKEStateBusy);
  w.modul_state = 4;
  EXPECT_EQ(w.getModulStateStr(), "get version");
  EXPECT_EQ(w.getModulStateInt(), kKEStateIdle);
  w.modul_error_code = 25;
  EXPECT_EQ(w.getModulResultStr(), "[25] Wrong SSID");
  // A code without a text still shows its number, followed by the blank that separates the two.
  w.modul_error_code = 40;
  EXPECT_EQ(w.getModulResultStr(), "[40] ");
  w.state = 0x00A3;
  EXPECT_EQ(w.getModulStateCodeStr(), "0x00A3");

  // Fixes the language for the BLE texts, whatever an earlier test in the process has set.
  SetLanguage(LANG_ENGLISH);
  TKEBLEstateZUV6x0WxD b;
  b.state = 4;
  EXPECT_EQ(b.getStateStr(), "Inactive ");
  EXPECT_EQ(b.getStateInt(), kKEStateIdle);
  b.state = 2;
  b.state2 = 9;
  b.modul_state = 513;
  EXPECT_EQ(b.getStateStr(), "Advertising");
  EXPECT_EQ(b.getStateInt(), kKEStateBusy);
  EXPECT_EQ(b.getStateCodeStr(), "2 : 9");
  EXPECT_EQ(b.getModulStateStr(), "513");

  auto wlan = model(0x0250, 0x0205, 2);
  // With KE type 2 the overall state is taken from the WLAN state. The model below has a version
  // under 0x020B, the first with a KE state, and therefore gives 0.
  wlan->KEWLANstate.modul_state = 1;
  EXPECT_EQ(wlan->getKEState(), kKEStateBusy);
  auto none = model(0x0150, 0x0205, 0);
  EXPECT_EQ(none->getKEState(), 0);
  auto copy = wlan->createCopy();
  // The copy comes back as a pointer to a base type. Casting to a reference throws if the copy has
  // lost its real type, where a pointer cast would give null.
  EXPECT_EQ(dynamic_cast<TZUV6x0WxD&>(*copy).KEWLANstate.modul_state, 1);
}

TEST(Model6x0, PlugInSensorNamesAndCapacity) {
  TChannelZUV6x0WxD c;
  c.Info.sName = "T12345";
  c.VamoChannelSN = 12345;
  EXPECT_EQ(c.getName(), "T12345") << "not a plug-in channel";
  c.VamoChannelType = 1;
  // For a plug-in sensor the serial number is taken out of the name and put at the end behind an
  // X. It is removed wherever it occurs: "12345a12345" leaves just "a".
  EXPECT_EQ(c.getName(), "T X12345");
  c.VamoChannelType = 2;
  c.Info.sName = "12345a12345";
  EXPECT_EQ(c.getName(), "a X12345");

  auto m = model(0x0250);
  // The capacity value counts only while REC_CTRL is set; without a recording the whole memory is
  // reported as free.
  m->REC_CAP = 40;
  EXPECT_EQ(m->getMemoryCapacity(), "100%");
  m->REC_CTRL = 1;
  EXPECT_EQ(m->getMemoryCapacity(), "40%");
  m->BLE_IF = 15;
  m->BLE_VER = 7;
  EXPECT_EQ(m->getBLEVersionStr(), "0.7");
  EXPECT_EQ(m->getTypeStr(), "ZUV610WD");
}

TEST(Model6x0, PredictionAndSensorCurrents) {
  EXPECT_DOUBLE_EQ(getSensorCurrent_uA(4, 0, 10, false), 150);
  // Doubling the third argument does not quite halve the current: 76 and not 75, so a part of it
  // does not depend on that argument.
  EXPECT_DOUBLE_EQ(getSensorCurrent_uA(4, 0, 20, false), 76);
  auto m = model(0x0250);
  for (int i = 0; i < 2; ++i) {
    auto ch = CreateObject<TChannelZUV6x0WxD>();
    ch->Enabled = true;
    m->Channels().Add(std::move(ch));
  }
  auto t = CreateObject<TMTaskZUV6x0WxD>();
  t->ID = 4;
  t->MeasRate = 1024;
  t->addChannel(0);
  t->addChannel(1);
  m->MTasks().Add(std::move(t));
  int err = 0;
  // The battery capacity is taken from the model, so the expected time follows if that value
  // changes. The two enabled channels of the single task lead to a total of 32 as the divisor.
  EXPECT_DOUBLE_EQ(m->calculatePredictionTime(0, err), m->getBatteryCapacity() * 1000 / (30 + 2));
  EXPECT_EQ(err, 1);
  EXPECT_EQ(m->calculatePredictionTime(1, err), 0);
  EXPECT_EQ(m->calculatePredictionTime(2, err), 0);
  // The return value of 0 does not tell the failures apart, so callers need the error number as
  // well.
  EXPECT_EQ(err, -3);
}

TEST(Model6x0, BlePinWords) {
  // The first character sits in the lowest byte: 0x31 and 0x32 are "1" and "2", and the two
  // missing characters are blanks, 0x20. Sent low byte first, the PIN travels in reading order.
  EXPECT_EQ(PasswordToWord("12"), 0x20203231u);
  EXPECT_EQ(PasswordToWord(""), PasswordToWord(TZUV6x0WxD::kNoBlePassword));
  // What follows the fourth character is dropped without an error, so reading the word back gives
  // just "1234".
  EXPECT_EQ(PasswordToWord("123456"), 0x34333231u) << "four characters travel";
  EXPECT_EQ(WordToPassword(0x34333231u), "1234");
  try {
    PasswordToWord("9\u20AC77");
    ADD_FAILURE() << "a character above U+00FF must be refused";
  } catch (const std::exception& e) {
    EXPECT_EQ(std::string(e.what()).find("9\u20AC77"), std::string::npos) << "the PIN is never shown";
  }
}

TEST(Model6x0, ItemListsKeepTheirLength) {
  auto m = model(0x0250);
  TLimitList three;
  for (int i = 0; i < 3; ++i) three.Add(std::make_unique<TZuvChannelLimit>())->limit_L1 = i + 0.5;
  three[2]->ble_condition = 3;
  const std::string text = ListToJSON(*m, three);
  TLimitList two;
  for (int i = 0; i < 2; ++i) two.Add(std::make_unique<TZuvChannelLimit>());
  // The length of the target list decides: the text holds three entries, two are taken over by
  // position and the third is dropped.
  ListFromJSON(*m, text, two);
  ASSERT_EQ(two.Count(), 2);
  EXPECT_EQ(two[1]->limit_L1, 1.5);

  TZuvViewGraphicList g;
  auto* a = g.Add(std::make_unique<TZuvViewGraphic>());
  a->channel = 3;
  a->color = 9;
  TZuvViewGraphicList h;
  // The target needs an entry of its own, because loading fills what is there and does not add to
  // the list.
  h.Add(std::make_unique<TZuvViewGraphic>());
  ListFromJSON(*m, ListToJSON(*m, g), h);
  EXPECT_EQ(h[0]->color, 9);
  // Valid JSON that is not a list is ignored without an exception, and the entry keeps the channel
  // from the load before.
  ListFromJSON(*m, "{\"not\":\"a list\"}", h);
  EXPECT_EQ(h[0]->channel, 3);
}

}  // namespace
}  // namespace zuv::test
