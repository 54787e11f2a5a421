// Packet buffer, CRC-8 and baud index of the serial link (no device needed).
#include <gtest/gtest.h>

#include "core/ubComport.h"
#include "core/ubPacket.h"
#include "core/ubTransfer.h"

namespace zuv {
namespace {

// SetWordHL puts the high byte of 0x1234 first (0x12 at index 1, 0x34 at index 2), SetWordLH puts
// it second. Each getter must read back what its own setter wrote, so a swap in just one of a pair
// shows up here.
TEST(Packet, AccessorsNameTheirByteOrder) {
  TPacket p(8);
  p.SetWordHL(1, 0x1234);
  p.SetWordLH(3, 0x1234);
  EXPECT_EQ(p.Data, (std::vector<std::uint8_t>{0, 0x12, 0x34, 0x34, 0x12, 0, 0, 0}));
  EXPECT_EQ(p.GetWordHL(1), 0x1234);
  EXPECT_EQ(p.GetWordLH(3), 0x1234);
  p.Clear();
  p.SetDWordHL(0, 0x01020304);
  p.SetDWordLH(4, 0x01020304);
  EXPECT_EQ(p.Data, (std::vector<std::uint8_t>{1, 2, 3, 4, 4, 3, 2, 1}));
  EXPECT_EQ(p.GetDWordHL(0), 0x01020304u);
  EXPECT_EQ(p.GetDWordLH(4), 0x01020304u);
  EXPECT_EQ(p.GetChar(0), '\x01');
  // The pointer starts at index 1, past byte 0. A one-byte packet therefore has nothing to point
  // to and gives nullptr in the next test.
  EXPECT_EQ(p.GetPointer(), p.Data.data() + 1);
}

TEST(Packet, AccessOutsideThePacketTouchesNothing) {
  TPacket p(3);
  p.SetDWordLH(1, 0xAABBCCDD);  // only bytes 1 and 2 exist
  EXPECT_EQ(p.Data, (std::vector<std::uint8_t>{0, 0xDD, 0xCC}));
  // Byte 2 (0xCC) is the high half; index 3 does not exist and counts as 0.
  EXPECT_EQ(p.GetWordHL(2), 0xCC00);
  EXPECT_EQ(p.GetDWordHL(100), 0u);
  p.setSize(5);
  EXPECT_EQ(p.Data, (std::vector<std::uint8_t>{0, 0xDD, 0xCC, 0, 0}));
  TPacket q;
  q.CopyFrom(p);
  EXPECT_EQ(q.Data, p.Data);
  EXPECT_EQ(TPacket(1).GetPointer(), nullptr);
}

TEST(Crc8, CheckValueAndWholePacketTest) {
  const std::uint8_t digits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  EXPECT_EQ(CalcCrc8(digits, 9), 0xA1);
  EXPECT_EQ(CalcCrc8(digits, 0), 0);
  std::uint8_t packet[8] = {0x81, 3, 0, 0, 0, 0, 0, 0};
  // With the CRC of the first seven bytes stored in the eighth, the CRC over all eight comes out
  // as 0, so a packet can be checked without splitting off its last byte.
  packet[7] = CalcCrc8(packet, 7);
  EXPECT_EQ(CalcCrc8(packet, 8), 0);
}

TEST(BaudIndex, TableAndFallBackTo9600) {
  const std::uint32_t expected[] = {9600, 19200, 38400, 57600, 115200, 230400};
  for (std::uint8_t i = 0; i < 6; ++i) EXPECT_EQ(IndexToBaudrate(i), expected[i]);
  EXPECT_EQ(IndexToBaudrate(6), 9600u);
  EXPECT_EQ(IndexToBaudrate(255), 9600u);
}

TEST(Answer, ValidOnlyWithFullLengthGoodCrcAndNotAllZero) {
  std::uint8_t good[8] = {1, 2, 3, 4, 5, 6, 7, 0};
  good[7] = CalcCrc8(good, 7);
  std::uint8_t zeros[8] = {};
  std::uint8_t bad[8];
  std::copy(good, good + 8, bad);
  bad[7] ^= 1;
  EXPECT_TRUE(IsValidAnswer(good, 8, 8));
  EXPECT_FALSE(IsValidAnswer(good, 7, 8));
  EXPECT_FALSE(IsValidAnswer(bad, 8, 8));
  EXPECT_FALSE(IsValidAnswer(zeros, 8, 8));  // the CRC of zeros is zero
  // Received and expected length agree here, but a length of 0 is still no answer.
  EXPECT_FALSE(IsValidAnswer(good, 0, 0));
}

TEST(OpenComport, FailuresGiveNoHandleAndNeverCallTheCloseProcedure) {
  int closes = 0;
  auto closeProc = [&](THandle h) {
    ++closes;
    h.reset();
  };
  EXPECT_EQ(OpenComport("/dev/does-not-exist-zuv", 9600, 3, closeProc), nullptr);
  // This path exists but is no terminal, unlike the missing device above; both must end in
  // nullptr.
  EXPECT_EQ(OpenComport("/dev/null", 9600, 3, closeProc), nullptr);
  EXPECT_EQ(closes, 0);
  THandle none;
  CloseComport(none);
  EXPECT_EQ(none, nullptr);
  EXPECT_FALSE(SetComportBaudrate(nullptr, 9600));
}

}  // namespace
}  // namespace zuv

#include "core/ubClasses.h"
#include "platform/Pty.h"

namespace zuv {
namespace {

TEST(OpenComport, ModesSetTheirTimeOutsAndOnlyModes0And2PauseForRts) {
  PseudoTerminal pty;
  ASSERT_TRUE(pty.open());
  std::vector<int> sleeps;
  SetSleepProc([&](int ms) { sleeps.push_back(ms); });
  // Mode 7 gets the time-outs of modes 0 and 2 (0 ms per byte, 1000 ms constant) but not their 500
  // ms pause.
  struct Case {
    std::uint8_t mode;
    int perByte, constant;
    bool pauses;
  } cases[] = {{3, 1, 500, false}, {1, 1, 500, false}, {2, 0, 1000, true}, {0, 0, 1000, true}, {7, 0, 1000, false}};
  for (const auto& c : cases) {
    sleeps.clear();
    THandle h = OpenComport(pty.slavePath(), 9600, c.mode, nullptr);
    ASSERT_NE(h, nullptr) << int(c.mode);
    EXPECT_EQ(h->ReadTotalMultiplierMs, c.perByte) << int(c.mode);
    EXPECT_EQ(h->ReadTotalConstantMs, c.constant) << int(c.mode);
    EXPECT_EQ(h->WriteTotalConstantMs, 100);
    EXPECT_EQ(sleeps, c.pauses ? std::vector<int>{500} : std::vector<int>{}) << int(c.mode);
  }
  // The hook refers to the local vector and must be gone before that is destroyed.
  SetSleepProc(nullptr);
}

}  // namespace
}  // namespace zuv
