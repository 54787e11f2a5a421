// The simulator's answers byte by byte, as a logger's tables give them, so
// that the link tests stand on a simulator that is right itself.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <memory>
#include <vector>

#include "platform/SerialPort.h"
#include "platform/crc.h"
#include "tests/sim/SerialLoggerSim.h"

namespace {

using zuv::sim::Fault;
using zuv::sim::SerialLoggerSim;
using zuv::sim::SimFrame;

// Pads to seven bytes with zeros and puts the CRC in the eighth. More than seven bytes would be
// cut off by the resize.
std::vector<std::uint8_t> Request(std::vector<std::uint8_t> b) {
  b.resize(7, 0);
  b.push_back(zuv::Crc8Maxim(b.data(), 7));
  return b;
}

class SimTest : public ::testing::Test {
 protected:
  void SetUp() override {
    zuv::sim::SimLogger l;
    l.classId = 0x6617;
    l.version = 0x021C;
    l.versionPC = 0x2205;
    l.serial = 0x12345678;
    l.appId = 0x0102;
    l.maxBaudIndex = 3;
    sim.setLogger(l);
    ASSERT_TRUE(sim.start());
    ASSERT_TRUE(port.open(sim.path(), 9600));
  }
  // The answer to one request (empty when none came within 100 ms).
  std::vector<std::uint8_t> ask(const std::vector<std::uint8_t>& req, std::size_t want = 8) {
    // EXPECT, because ASSERT returns without a value and cannot be used in a function that has to
    // return one.
    EXPECT_EQ(port.write(req.data(), req.size(), 100), static_cast<ssize_t>(req.size()));
    std::vector<std::uint8_t> a(want);
    const ssize_t n = port.read(a.data(), want, 100);
    a.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return a;
  }

  // Declared before the port and so destroyed after it: the port closes while the simulator still
  // exists.
  SerialLoggerSim sim;
  zuv::SerialPort port;
};

// Each answer starts with the request's group byte without its top bit. The echo adds one to the
// bytes after it (6 comes back as 7). Class and version words come high byte first, serial number
// and appId low byte first: 0x12345678 is 78 56 34 12.
TEST_F(SimTest, AnswersTheCommonCommandsAsTheTablesSay) {
  struct Case {
    std::vector<std::uint8_t> req;
    std::vector<std::uint8_t> answer;  // without the CRC byte
  } cases[] = {
      {{0x80, 6, 1, 11, 21, 31, 41}, {0, 7, 2, 12, 22, 32, 42}},               // echo
      {{0x81, 0}, {1, 0x22, 0x66, 0x17, 0x02, 0x1C, 0x05}},                    // class, firmware word
      {{0x81, 1, 0, 0, 0, 0, 1}, {1, 1, 0x66, 0x17, 0x22, 0x05, 0}},           // class, interface word
      {{0x81, 2}, {1, 0, 0, 3, 0, 0, 0}},                                      // highest baud index
      {{0x81, 3}, {1, 0x78, 0x56, 0x34, 0x12, 0x02, 0x01}},                    // serial number
  };
  for (const auto& c : cases) {
    auto expected = c.answer;
    expected.push_back(zuv::Crc8Maxim(expected.data(), 7));
    EXPECT_EQ(ask(Request(c.req)), expected) << int(c.req[1]);
  }
  EXPECT_EQ(sim.count(SimFrame::request), 5);
}

TEST_F(SimTest, OldClassesGiveTheirSerialNumberThroughGroup6) {
  auto l = sim.logger();
  l.classId = 0x6500;
  sim.setLogger(l);
  auto a = ask(Request({0x86, 0, 0, 16}));
  // Bytes 3 to 6 are read below, so a shorter answer has to stop the test here.
  ASSERT_EQ(a.size(), 8u);
  EXPECT_EQ(std::vector<std::uint8_t>(a.begin() + 3, a.begin() + 7), (std::vector<std::uint8_t>{0x78, 0x56, 0x34, 0x12}));
}

TEST_F(SimTest, WakeUpsBadCrcAndUnknownCommandsGetNoAnswer) {
  EXPECT_TRUE(ask(std::vector<std::uint8_t>(8, 0)).empty());
  auto bad = Request({0x80, 1, 2, 3, 4, 5, 6});
  bad[7] ^= 0x55;
  EXPECT_TRUE(ask(bad).empty());
  // The frame is well formed, so it counts as a request although nothing answers it.
  EXPECT_TRUE(ask(Request({0x8E, 99})).empty());
  EXPECT_EQ(sim.count(SimFrame::wakeUp), 1);
  EXPECT_EQ(sim.count(SimFrame::badCrc), 1);
  EXPECT_EQ(sim.count(SimFrame::request), 1);
}

TEST_F(SimTest, FollowsTheBaudSwitchUpToItsHighestIndex) {
  EXPECT_TRUE(ask(Request({0x82, 32, 3})).empty());
  // The switch gets no answer to wait for, so the test waits until the simulator has recorded the
  // frame before it looks at the baud index.
  ASSERT_TRUE(sim.waitFor([](auto& f) { return f.size() == 1; }, 10000));
  EXPECT_EQ(sim.baudIndex(), 3);
  // Still at 9600 here: the logger hears noise.
  EXPECT_TRUE(ask(Request({0x80, 1, 2, 3, 4, 5, 6})).empty());
  EXPECT_EQ(sim.count(SimFrame::baudMismatch), 1);
  ASSERT_TRUE(port.setBaudrate(57600));
  EXPECT_EQ(ask(Request({0x80, 1, 2, 3, 4, 5, 6})).size(), 8u);
  // An index above the logger's highest is ignored.
  ask(Request({0x82, 32, 5}));
  // Four frames by now: the switch, the noise, the echo and the ignored switch.
  ASSERT_TRUE(sim.waitFor([](auto& f) { return f.size() == 4; }, 10000));
  EXPECT_EQ(sim.baudIndex(), 3);
}

TEST_F(SimTest, ScriptedFaultsShapeTheAnswers) {
  const auto echo = Request({0x80, 1, 2, 3, 4, 5, 6});
  auto good = ask(echo);
  ASSERT_EQ(good.size(), 8u);
  // One fault is used up per request, in this order; afterwards the simulator answers normally
  // again.
  sim.scriptFaults({Fault::silence, Fault::badCrc, Fault::allZero, Fault::shortAnswer, Fault::wrongGroup,
                    Fault::staleFirst, Fault::lateAfterNext});
  EXPECT_TRUE(ask(echo).empty());
  auto a = ask(echo);
  // Run over an answer together with its own CRC byte, the CRC comes out as 0 when it is right.
  EXPECT_NE(zuv::Crc8Maxim(a.data(), a.size()), 0);
  EXPECT_EQ(ask(echo), std::vector<std::uint8_t>(8, 0));
  EXPECT_EQ(ask(echo).size(), 5u);
  a = ask(echo);
  EXPECT_EQ(a[0], 1);
  EXPECT_EQ(zuv::Crc8Maxim(a.data(), 8), 0);
  EXPECT_EQ(ask(echo, 16).size(), 16u);   // the previous answer, then this one
  EXPECT_TRUE(ask(echo).empty());         // held back ...
  EXPECT_EQ(ask(echo, 16).size(), 16u);   // ... and sent after the next answer
  // Longer than the 100 ms ask waits, shorter than the 1000 ms of the last read, which picks the
  // answer up.
  sim.setDelayMs(300);
  sim.scriptFaults({Fault::delayed});
  EXPECT_TRUE(ask(echo).empty());
  std::uint8_t late[8];
  EXPECT_EQ(port.read(late, 8, 1000), 8);
}

// A family set can take the line over (a transparent mode) and hand it back.
TEST_F(SimTest, ARawModeTakesTheBytesUntilItEnds) {
  class Transparent : public zuv::sim::SimCommandSet {
   public:
    bool handle(SerialLoggerSim&, const std::uint8_t* req, zuv::sim::SimReply& reply) override {
      // Other requests are passed on by returning false, which lets the echo at the end be
      // answered as usual.
      if ((req[0] & 0x7F) != 2 || req[1] != 48) return false;
      raw = true;
      reply.answer = false;
      return true;
    }
    bool wantsRaw() const override { return raw; }
    void onRaw(SerialLoggerSim& sim, const std::uint8_t* data, std::size_t len) override {
      for (std::size_t i = 0; i < len; ++i) {
        if (data[i] == 0xFF) raw = false;
        else sim.sendInside({static_cast<std::uint8_t>(data[i] ^ 0x5A)});
      }
    }
    bool raw = false;
  };
  sim.addCommandSet(std::make_unique<Transparent>());
  EXPECT_TRUE(ask(Request({0x82, 48, 1})).empty());
  // Each byte comes back XORed with 0x5A, without any framing: 00 gives 5A, 5A gives 00, 01 gives
  // 5B.
  EXPECT_EQ(ask({0x00, 0x5A, 0x01}, 3), (std::vector<std::uint8_t>{0x5A, 0x00, 0x5B}));
  EXPECT_TRUE(ask({0xFF}, 1).empty());
  EXPECT_EQ(ask(Request({0x80, 1, 2, 3, 4, 5, 6})).size(), 8u);
}

}  // namespace
