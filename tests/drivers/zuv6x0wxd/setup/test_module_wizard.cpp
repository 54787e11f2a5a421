// The module wizards' rules headless: the order chains of both wizards
// against a fake controller, the network-key and BLE-password rules, and the
// pick lists whose entries carry their values.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "drivers/zuv6x0wxd/setup/uModuleWizardZUV6x0WxD.h"
#include "shell/settings/ubRegistry.h"

namespace zuv {
namespace {

// A controller that runs one order at a time: the test finishes it.
class FakePort : public IModuleOrderPort {
 public:
  // Success leaves `running` set until the test clears it, so a second start meanwhile returns
  // false and is not recorded. `started` therefore lists accepted orders only.
  bool startOrder(TOrder order) override {
    if (refuse || running) return false;
    started.push_back(order);
    running = true;
    return true;
  }
  bool orderRunning() const override { return running; }
  std::vector<TOrder> started;
  bool running = false, refuse = false;
};

// One step of a chain: a user or timer action, or the finish of the
// running order with `result`.
enum TAct { aActivate, aDeactivate, aWrite, aTick, aFinish, aFail, aRefuseNext };
// The state expected right after `act`. `startedAfter` is cumulative, so each step repeats the
// earlier orders and an order started too early, too late or twice fails at its own step.
struct TStep {
  TAct act;
  std::vector<TOrder> startedAfter;  // every order started so far
  bool enabledAfter;
  bool showState = false;
};

struct TChainCase {
  const char* name;
  TModuleKind kind;
  std::vector<TStep> steps;
  int stores = 0;  // how often the page was stored
};

// Plays one case on a fresh port and chain and checks orders, buttons and reaction after each
// step. The ASSERT leaves only this function, so the remaining cases still run.
void RunChain(const TChainCase& c) {
  FakePort port;
  TModuleOrderChain chain(c.kind, port);
  int stores = 0;
  for (std::size_t i = 0; i < c.steps.size(); ++i) {
    const TStep& s = c.steps[i];
    // Stays at its defaults unless the step finishes an order, so `showState` is also checked to
    // be false after plain user and timer actions.
    TModuleReaction r;
    switch (s.act) {
      case aActivate: chain.Activate(); break;
      case aDeactivate: chain.Deactivate(); break;
      // The comma expression counts the call and then reports success. Counting inside the
      // callback shows whether the chain called it at all, apart from whether an order was
      // started.
      case aWrite: chain.Write([&] { return ++stores, true; }); break;
      case aTick: chain.Tick(); break;
      // Nothing resets this flag, so the port refuses all later starts of the same case.
      case aRefuseNext: port.refuse = true; break;
      case aFinish:
      case aFail: {
        ASSERT_TRUE(port.running) << c.name << " step " << i;
        // Has to be cleared before `Completed`, which may start the next order of the chain at
        // once; the fake would refuse that start while it still counted as running.
        port.running = false;
        r = chain.Completed(port.started.back(), s.act == aFinish ? msgOK : msgEXCEPTION);
        EXPECT_EQ(r.updateTile, s.act == aFinish) << c.name << " step " << i;
        break;
      }
    }
    EXPECT_EQ(port.started, s.startedAfter) << c.name << " step " << i;
    EXPECT_EQ(chain.ButtonsEnabled(), s.enabledAfter) << c.name << " step " << i;
    EXPECT_EQ(r.showState, s.showState) << c.name << " step " << i;
  }
  // The page goes into the copies only while no order runs.
  EXPECT_EQ(stores, c.stores) << c.name;
}

// Short names keep the expected order lists in the table below readable.
constexpr TOrder k9 = orderStartKE, k10 = orderStopKE, k11 = orderReadKE, k12 = orderWriteSettingsKE;

TEST(ModuleOrderChain, BothWizardsChainTheirOrders) {
  // Activating on WLAN runs k9, then k11, and the buttons come back when the read finishes. After
  // a WLAN write nothing follows until the tick starts k11, and the buttons stay disabled in that
  // gap, while a BLE write goes on by itself through k9 and k11. A tick in an idle chain starts a
  // read without disabling the buttons. A write during a running order stores nothing, but one
  // whose start the port refuses has already stored the page, hence `stores` 1 in the last case.
  const std::vector<TChainCase> cases = {
      {"activate reads the state, then enables",
       mkWLAN,
       {{aActivate, {k9}, false}, {aFinish, {k9, k11}, false}, {aFinish, {k9, k11}, true, true}}},
      {"deactivate the same way", mkBLE,
       {{aDeactivate, {k10}, false}, {aFinish, {k10, k11}, false}, {aFinish, {k10, k11}, true, true}}},
      {"WLAN write waits for the timer's read",
       mkWLAN,
       {{aWrite, {k12}, false},
        {aFinish, {k12}, false},
        {aTick, {k12, k11}, false},
        {aFinish, {k12, k11}, true, true}},
       1},
      {"BLE write switches the module on, then reads",
       mkBLE,
       {{aWrite, {k12}, false},
        {aFinish, {k12, k9}, false},
        {aFinish, {k12, k9, k11}, false},
        {aFinish, {k12, k9, k11}, true, true}},
       1},
      {"write and tick while an order runs do nothing",
       mkBLE,
       {{aTick, {k11}, true}, {aWrite, {k11}, true}, {aTick, {k11}, true}, {aFinish, {k11}, true, true}}},
      {"a failed order starts nothing and enables the buttons again, even when the reads fail too",
       mkWLAN,
       {{aActivate, {k9}, false}, {aFail, {k9}, true}, {aTick, {k9, k11}, true}, {aFail, {k9, k11}, true}}},
      {"a failed or declined write ends the chain with the buttons enabled",
       mkWLAN,
       {{aWrite, {k12}, false}, {aFail, {k12}, true}},
       1},
      {"a failed step of the BLE chain ends it with the buttons enabled",
       mkBLE,
       {{aWrite, {k12}, false}, {aFinish, {k12, k9}, false}, {aFail, {k12, k9}, true}},
       1},
      {"a refused start keeps the buttons enabled", mkBLE,
       {{aRefuseNext, {}, true}, {aActivate, {}, true}, {aWrite, {}, true}},
       1},
  };
  for (const TChainCase& c : cases) RunChain(c);
}

TEST(ModuleOrderChain, ARefusedStoreStartsNoWrite) {
  FakePort port;
  TModuleOrderChain chain(mkWLAN, port);
  // The callback's false must stop the chain before it asks the port for anything, as this port
  // would have accepted the order.
  EXPECT_FALSE(chain.Write([] { return false; }));
  EXPECT_TRUE(port.started.empty());
  EXPECT_TRUE(chain.ButtonsEnabled());
}

TEST(WlanKey, LengthRuleByModuleLimit) {
  // `unlocked` is decided first: a locked field gives `wkNotWritten` even for the twelve
  // characters of "not unlocked". `pwd63` only moves the upper limit, so 28 characters are too
  // long without it and fine with it.
  struct Case {
    bool unlocked;
    std::string key;
    bool pwd63;
    TWlanKeyCheck want;
  };
  // Shows that the minimum counts characters, not bytes. Dropping the first two bytes leaves seven
  // characters in 14 bytes, which must still be too short.
  const std::string e8 = "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9";  // 8 x "é": 16 bytes
  const std::vector<Case> cases = {
      {false, "", false, wkNotWritten},          {false, "not unlocked", false, wkNotWritten},
      {true, "", false, wkNotWritten},           {true, "1234567", false, wkTooShort},
      {true, "12345678", false, wkWrite},        {true, std::string(27, 'k'), false, wkWrite},
      {true, std::string(28, 'k'), false, wkTooLong}, {true, std::string(28, 'k'), true, wkWrite},
      {true, std::string(63, 'k'), true, wkWrite}, {true, std::string(64, 'k'), true, wkTooLong},
      {true, e8, false, wkWrite},                {true, e8.substr(2), false, wkTooShort},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CheckWlanKey(c.unlocked, c.key, c.pwd63), c.want) << c.key.size() << " bytes, 63 " << c.pwd63;
  EXPECT_EQ(WlanKeyError(true), "The network key must have 8 to 63 characters.");
  EXPECT_EQ(WlanKeyError(false), "The network key must have 8 to 27 characters.");
}

TEST(WlanKey, StorePageWritesAKeyOnlyWhenItIsOne) {
  struct Case {
    const char* name;
    TWlanPageValues page;
    bool stored;
    // What the copy holds afterwards.
    std::string ssid, host, key;
    bool writeKey;
  };
  const std::vector<Case> cases = {
      {"unlocked but empty: the module keeps its key, the copy holds none",
       {"Cafe:5G", "", "192.168.1.5", true}, true, "Cafe:5G", "192.168.1.5", "", false},
      {"too short: refused, the copy untouched", {"New", "short", "h", true}, false, "Old", "old.host", "module-key", true},
      {"twelve characters, unlocked: written",
       {"A&B", "twelve-chars", "data.zuvotec.com", true}, true, "A&B", "data.zuvotec.com", "twelve-chars", true},
      {"locked: whatever the field holds is not written",
       {"Lab", "twelve-chars", "h", false}, true, "Lab", "h", "", false},
  };
  for (const Case& c : cases) {
    TZUV6x0WxD m;
    m.WLAN_CFG_SSID = "Old";
    m.WLAN_CFG_HOST = "old.host";
    // The copy starts with a key and with the write flag set, so a store that merely left them
    // alone would be noticed. An accepted page without a key to write must clear both; a refused
    // page must change none of the four fields.
    m.WLAN_CFG_PWD = "module-key";  // as read from the module
    m.WLAN_CFG_PWD_WRITE = true;
    EXPECT_EQ(StoreWlanPage(c.page, m), c.stored) << c.name;
    EXPECT_EQ(m.WLAN_CFG_SSID, c.ssid) << c.name;
    EXPECT_EQ(m.WLAN_CFG_HOST, c.host) << c.name;
    EXPECT_EQ(m.WLAN_CFG_PWD, c.key) << c.name;
    EXPECT_EQ(m.WLAN_CFG_PWD_WRITE, c.writeKey) << c.name;
  }
}

TEST(BlePassword, EmptyOrFourDigits) {
  // Length alone is not enough: " 123" has four characters but starts with a space, and the last
  // entry has four full-width digits, which are not the ASCII digits the rule accepts.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"", true}, {"1234", true}, {"0000", true}, {"123", false}, {"12a4", false},
      {"abcd", false}, {"12345", false}, {" 123", false}, {"１２３４", false},
  };
  for (const auto& [pin, ok] : cases) EXPECT_EQ(BlePasswordValid(pin), ok) << pin;
}

TEST(PickLists, EntriesCarryTheirValuesApartFromCaptions) {
  // Empty and repeated names are dropped and the first occurrence keeps its place. Names may
  // contain colons, so a value could not be cut out of its caption at a colon.
  EXPECT_EQ(SsidEntries({"Cafe:5G", "A&B", "", "Lab:Net:2", "Cafe:5G"}),
            (std::vector<TPickEntry>{{"Cafe:5G", "Cafe:5G"}, {"A&B", "A&B"}, {"Lab:Net:2", "Lab:Net:2"}}));
  EXPECT_EQ(HostEntries("data.zuvotec.com", {{"192.168.1.5", "eth0"}, {"10.0.0.7", "wlp2s0"}}),
            (std::vector<TPickEntry>{{"data.zuvotec.com", "data.zuvotec.com"},
                                     {"192.168.1.5: eth0", "192.168.1.5"},
                                     {"10.0.0.7: wlp2s0", "10.0.0.7"}}));
  // No store: the built-in host.
  shell::RegistryContext.storePath = (std::filesystem::temp_directory_path() / "zuv_no_such_registry.ini").string();
  EXPECT_EQ(WlanCloudHost(), kDefaultCloudHost);
  // The store path is global state, so it is reset here to keep the missing file from reaching
  // other tests in the same process.
  shell::RegistryContext.storePath.clear();
}

}  // namespace
}  // namespace zuv
