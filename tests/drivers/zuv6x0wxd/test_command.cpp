// The command set byte for byte against the simulator over a pty: the
// request bytes each method sends and how it reads the answers.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "core/ubComport.h"
#include "core/ubTransfer.h"
#include "drivers/zuv6x0wxd/uCommandZUV6x0WxD.h"
#include "drivers/zuv6x0wxd/uZUV6x0WxD.h"
#include "tests/core/link_support.h"
#include "tests/sim/SimZUV6x0WxD.h"

namespace zuv::test {
namespace {

// The fixture puts the command class on a real port with the simulator at the other end. The
// simulator has to run before the port opens its path, and the transfer needs the open port before
// the command object gets it. Teardown goes the other way: the port closes first and the clock
// lets go of the simulator before that stops.
class Command6x0 : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sim.start());
    clock.attach(&sim);
    port = OpenComport(sim.path(), 9600, 1, nullptr);
    ASSERT_TRUE(port);
    // The transfer gets a plain pointer; the handle stays with the fixture, which closes it in
    // TearDown.
    transfer.openComport2(port.get());
    cmd.setTransfer(&transfer);
  }
  void TearDown() override {
    CloseComport(port);
    clock.attach(nullptr);
    sim.stop();
  }
  // Bytes 0..6 of the last request.
  std::vector<std::uint8_t> last() {
    // The search runs from the newest frame back, because the log also holds frames that are not
    // requests. An empty result means that no request was logged and matches none of the expected
    // byte lists.
    const auto f = sim.frames();
    for (auto it = f.rbegin(); it != f.rend(); ++it)
      if (it->kind == sim::SimFrame::request) return {it->bytes.begin(), it->bytes.begin() + 7};
    return {};
  }

  FastLinkClock clock;
  sim::SerialLoggerSim sim{sim::SimZUV6x0WxD::Identity()};
  // Attach takes the simulator declared above, so this member has to stay below it: members are
  // initialised in the order of their declaration.
  sim::SimZUV6x0WxD& logger = sim::SimZUV6x0WxD::Attach(sim);
  THandle port;
  TComTransfer transfer;
  TCommandZUV6x0WxD cmd;
};

using B = std::vector<std::uint8_t>;

// Byte 0 is 0x80 plus the function number and byte 1 the code, so F4_13 starts with 0x84, 13. A
// name travels in pieces of four characters from the given offset, filled with blanks past its
// end. The UTC offset travels in half hours: 3 becomes 6, -2 becomes 0xFC, and 30 is limited to 24
// and becomes 48. The flag of that call is bit 7 of the next byte, which gives 0x81 for rule 1.
// "Temp" needs two requests, one with "Tem" and one with "p".
TEST_F(Command6x0, RequestBytes) {
  struct Case {
    const char* what;
    std::function<void()> send;
    B want;
  } cases[] = {
      {"name at 0", [&] { cmd.F4_13_setZuvName(0, "Cellar 3"); }, {0x84, 13, 0, 'C', 'e', 'l', 'l'}},
      {"name at 4", [&] { cmd.F4_13_setZuvName(4, "Cellar 3"); }, {0x84, 13, 4, 'a', 'r', ' ', '3'}},
      {"name at 8", [&] { cmd.F4_13_setZuvName(8, "Cellar 3"); }, {0x84, 13, 8, ' ', ' ', ' ', ' '}},
      {"name in Latin-1", [&] { cmd.F4_13_setZuvName(0, "K\u00FChl"); }, {0x84, 13, 0, 'K', 0xFC, 'h', 'l'}},
      {"UTC offset", [&] { cmd.F4_16_1_setRtcUTC(3, 1, true); }, {0x84, 16, 1, 6, 0x81, 0, 0}},
      {"UTC offset limited", [&] { cmd.F4_16_1_setRtcUTC(30, 0, false); }, {0x84, 16, 1, 48, 0, 0, 0}},
      {"negative UTC offset", [&] { cmd.F4_16_1_setRtcUTC(-2, 17, false); }, {0x84, 16, 1, 0xFC, 1, 0, 0}},
      {"limit settings", [&] { cmd.F8_20_setLimitSettings(2, 0x6A, 3); }, {0x88, 20, 2, 0x6A, 3, 0, 0}},
      {"BLE PIN of two characters", [&] { cmd.F4_80_3_setBLEPassword(PasswordToWord("12")); }, {0x84, 80, 3, '1', '2', ' ', ' '}},
      {"empty BLE PIN", [&] { cmd.F4_80_3_setBLEPassword(PasswordToWord("")); }, {0x84, 80, 3, '0', '0', '0', '0'}},
      {"display format and name", [&] { cmd.F8_QuantityFormatName(8, 1, false, 0x83, "Temp"); }, {0x88, 8, 1, 0x83, 'T', 'e', 'm'}},
      {"display cfg and name", [&] { cmd.F8_QuantityCfgName(9, 1, 7, "Temp"); }, {0x88, 9, 1, 7, 'p', ' ', ' '}},
      {"calibration P2I enabled", [&] { cmd.F8_35_36_SetChannelCalP2I(0, true, 1.0f); }, {0x88, 36, 0, 0, 0, 0x80, 0x3F}},
      {"graphic channels", [&] { cmd.F4_37_setViewGraphicChannels(1, 1, 4, 5, 6, 7); }, {0x84, 37, 0x11, 4, 5, 6, 7}},
      {"measurement", [&] { float v; cmd.F1_48_getMeasurement(9, v); }, {0x81, 48, 0, 9, 0, 0, 0}},
      {"start tasks", [&] { cmd.F2_6_startTasks(0xFFFF); }, {0x82, 6, 0, 0xFF, 0xFF, 0, 0}},
      {"WLAN state", [&] { std::uint16_t s; std::uint8_t a, b, e; std::int16_t r; cmd.F2_40_controlWLAN(1, s, a, b, r, e); }, {0x82, 40, 1, 0, 0, 0, 0}},
  };
  for (const Case& k : cases) {
    // Without this, a method that sends nothing would be compared with the request of the case
    // before it.
    sim.clearLog();
    k.send();
    EXPECT_EQ(last(), k.want) << k.what;
  }
  // A character a logger cannot hold is refused before anything is sent.
  sim.clearLog();
  EXPECT_ANY_THROW(cmd.F4_13_setZuvName(0, "\u20AC"));
  EXPECT_EQ(sim.count(sim::SimFrame::request), 0);
}

TEST_F(Command6x0, AnswerDecoding) {
  auto s = logger.settings();
  // As a signed byte 0xFD is -3 half hours. The rule byte 0x83 splits into rule 3 and the sync
  // flag in bit 7.
  s.utcByte = 0xFD;
  s.rtcRule = 0x83;
  s.channels[0].enabled = true;
  s.channels[0].vamo = 1;
  // Both channels carry the same id, so the enabled flag and the sensor type have to come from
  // their own bits of the answer and not from the id.
  s.channels[0].id = 5;
  s.channels[1].enabled = false;
  s.channels[1].vamo = 2;
  s.channels[1].id = 5;
  // All bits set is a NaN as a float. The same pattern goes into a live value and a calibration
  // value because the two reads treat it differently.
  s.channels[2].live = std::bit_cast<float>(0xFFFFFFFFu);
  s.channels[2].P1I = std::bit_cast<float>(0xFFFFFFFFu);
  // The literal is split because a hex escape takes in every hex digit that follows, and the C
  // would become part of it.
  s.channels[2].name = "\xB0" "C\x01";
  logger.setSettings(s);

  std::int16_t off = 0;
  std::uint8_t rule = 0;
  bool sync = false;
  EXPECT_TRUE(cmd.F3_16_1_getRtcUTC(off, rule, sync));
  EXPECT_EQ(off, -1) << "-3 / 2 truncated toward zero";
  EXPECT_EQ(rule, 3);
  EXPECT_TRUE(sync);

  std::uint16_t id = 0;
  // The flags start with the opposite of what channel 0 should give, so a read that leaves them
  // alone fails the test.
  bool en = false, math = true;
  std::uint8_t vamo = 0;
  float gain = 0;
  cmd.F7_4_GetChannelCtrlGain(0, id, en, math, vamo, gain);
  EXPECT_EQ(id, 5);
  EXPECT_TRUE(en);
  EXPECT_FALSE(math);
  EXPECT_EQ(vamo, 1);
  cmd.F7_4_GetChannelCtrlGain(1, id, en, math, vamo, gain);
  EXPECT_FALSE(en);
  EXPECT_EQ(vamo, 2);

  // The 5 makes sure that the 0 below is written by the read.
  float v = 5;
  cmd.F1_48_getMeasurement(2, v);
  EXPECT_EQ(v, 0.0f) << "four 0xFF bytes read as 0";
  cmd.F7_33_GetChannelCalP1I(2, v);
  EXPECT_TRUE(std::isnan(v)) << "the offset of point 1 is taken as it is";

  std::string name;
  cmd.F7_2_GetChannelName(2, name);
  EXPECT_EQ(name, "\u00B0C") << "Latin-1 decoded, control characters blank, trimmed";

  // The second number is how often the memory answers busy after an erase. With 1, the first query
  // finds bit 7 of the answer clear and the second finds it set.
  logger.setMemoryType(2, 1);
  cmd.F10_1_WakeUp();
  cmd.F10_6_EraseSector(0);
  EXPECT_TRUE(cmd.F10_3_IsBusy()) << "answer byte 1 = 0x00";
  EXPECT_FALSE(cmd.F10_3_IsBusy()) << "answer byte 1 = 0x80";
}

}  // namespace
}  // namespace zuv::test
