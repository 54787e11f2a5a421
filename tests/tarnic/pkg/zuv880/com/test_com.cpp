/*
 * Feeds hand-built byte vectors to the answer records, compares packed requests with expected
 * bytes, and builds a logger model over a simulated serial link. The record tests need no device:
 * a PayloadReader wraps the bytes, Unpack consumes them, and the length left in the reader shows
 * how far it got. The model tests share a fixture that opens a port on the simulator's path before
 * the test body runs. They first change the simulator's sensors or status codes, then call
 * CreateZuv880 or GetLoggerInfo over that link.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "tarnic/pkg/serialcom/serial/serial.h"
#include "tarnic/pkg/zuv880/com/com.h"
#include "tests/sim/zuv880/sim.h"

using namespace tarnic;
using namespace tarnic::zuv880;
using namespace tarnic::zuv880::com;
using namespace std::chrono_literals;

namespace {

// The buffer starts at 90 bytes so the fixed offsets can be written whatever len is; resize then
// cuts it. Free space is filled in only for length 74, which is the 70 fixed bytes plus one 4-byte
// item.
std::vector<std::uint8_t> InfoPayload(std::size_t len, std::uint32_t freeSpace = 0) {
  std::vector<std::uint8_t> p(90, 0);
  p[6] = 0x40;  // serial 0x40
  std::memcpy(&p[10], "LAB", 3);
  p[66] = 0;
  // Byte 68 is the third byte of the little-endian number at 66, so 0x10 counts as 0x10 << 16 =
  // 0x100000.
  p[68] = 0x10;  // storage size 0x100000
  p.resize(len);
  if (len == 74) std::memcpy(&p[70], &freeSpace, 4);
  return p;
}

TEST(InfoRsp, OptionalItemsByLength) {
  {
    auto b = InfoPayload(70);
    serialcom::PayloadReader r(b);
    InfoRsp i;
    ASSERT_TRUE(i.Unpack(r).ok());
    EXPECT_EQ(i.Serial, 0x40u);
    EXPECT_EQ(i.Name, "LAB");
    EXPECT_EQ(i.InternalStorageSize, 0x100000u);
    EXPECT_EQ(i.NetCore.Have, 0u);
    EXPECT_EQ(i.ToJson()["config_time"], "0001-01-01T00:00:00Z");
  }
  {
    auto b = InfoPayload(74, 4096);
    serialcom::PayloadReader r(b);
    InfoRsp i;
    ASSERT_TRUE(i.Unpack(r).ok());
    EXPECT_EQ(i.FreeSpace, 4096u);
    EXPECT_EQ(r.Len(), 0u);
  }
  {
    // Three bytes after the fixed part fit no item and stay unread.
    auto b = InfoPayload(73);
    serialcom::PayloadReader r(b);
    InfoRsp i;
    ASSERT_TRUE(i.Unpack(r).ok());
    EXPECT_EQ(r.Len(), 3u);
  }
  {
    // One byte less than the fixed part: the storage size at 66 to 69 is cut off, and that is an
    // error, unlike a missing optional item.
    auto b = InfoPayload(69);
    serialcom::PayloadReader r(b);
    InfoRsp i;
    EXPECT_FALSE(i.Unpack(r).ok());
  }
}

TEST(Records, ListsAndChannelGroups) {
  // Vamo list: one connected on port 0, one not connected.
  std::vector<std::uint8_t> b = {2, 0, 0xD2, 0x04, 0, 0, 1, 2, 3, 4, 7, 0, 1, 'A',
                                 255, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  serialcom::PayloadReader r(b);
  VamoListRsp l;
  ASSERT_TRUE(l.Unpack(r).ok());
  ASSERT_EQ(l.Sensors.size(), 2u);
  EXPECT_EQ(l.Sensors[0].Port, 0);
  // The bytes 0xD2 0x04 0 0 read as 1234. The hash 1, 2, 3, 4 is written in base32 without
  // padding, which gives seven letters.
  EXPECT_EQ(l.Sensors[0].Uid.String(), "1234/AEBAGBA");
  // The port byte 255 is read as a signed value, so it becomes -1.
  EXPECT_EQ(l.Sensors[1].Port, -1);

  // Sensor info with no channels still reads the texts.
  std::vector<std::uint8_t> s = {1, 10, 0, 0, 0, 4, 0, 1, 'N', 1, 'i', 2, 'o', 'k'};
  serialcom::PayloadReader rs(s);
  SensorInfoRsp si;
  ASSERT_TRUE(si.Unpack(rs).ok());
  EXPECT_EQ(si.Info, "ok");
  EXPECT_EQ(si.ToJson()["channels"].dump(), "{}");
  // The period is counted in tenths of a second: the 10 after the first byte is shown as 1s.
  EXPECT_EQ(si.ToJson()["sample_period"], "1s");

  // A list cut off in its second entry fails; entries after it stay zero.
  std::vector<std::uint8_t> c = {2, 1, 0, 1, 1, 'x', 2};
  serialcom::PayloadReader rc(c);
  SensorListRsp sl;
  EXPECT_FALSE(sl.Unpack(rc).ok());
  EXPECT_EQ(sl.Sensors.size(), 2u);
  EXPECT_EQ(sl.Sensors[1].Name, "");

  // Vamo info name keeps a trailing NUL.
  std::vector<std::uint8_t> v(27, 0);
  v.push_back(0);  // channels
  v.push_back(2);  // name length
  v.push_back('L');
  v.push_back(0);
  serialcom::PayloadReader rv(v);
  VamoInfoRsp vi;
  ASSERT_TRUE(vi.Unpack(rv).ok());
  // The length is given explicitly because a plain literal would end at the NUL and compare as one
  // character.
  EXPECT_EQ(vi.Name, std::string("L\0", 2));
}

TEST(Records, RequestPayloads) {
  SetTimeReq t;
  // 1700000000 is 0x6553F100, sent low byte first in eight bytes. The 0.9 s are dropped, not
  // rounded up, or the first byte would be 0x01.
  t.time = Time::Unix(1700000000, 900000000);
  EXPECT_EQ(t.Size(), 8u);
  EXPECT_EQ(t.payload(), (std::vector<std::uint8_t>{0x00, 0xF1, 0x53, 0x65, 0, 0, 0, 0}));
  VamoInfoReq v;
  v.Uid = VamoSensorId{1234, VamoHash{{1, 2, 3, 4}}};
  EXPECT_EQ(v.payload(), (std::vector<std::uint8_t>{0xD2, 0x04, 0, 0, 1, 2, 3, 4}));
  EXPECT_EQ(ResetCode::FromJson("Warm").value.v, 2);
  EXPECT_EQ(ResetCode::FromJson(3).value.v, 3);
  EXPECT_EQ(ResetCode::FromJson("reboot").err.text(), "invalid ResetCode: reboot");
  EXPECT_EQ(ResetCode{7}.String(), "ResetCode(7)");
}

class ModelTest : public ::testing::Test {
 protected:
  // UTC keeps times independent of the machine's zone. A failed ASSERT here makes gtest skip the
  // test body, so link is not used while null.
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
    auto r = serialcom::SerialPort::Open(sim.Path(), serial::Open, {serialcom::SerialPort::WithWaitForDSRReady()});
    ASSERT_TRUE(r) << r.err.text();
    link = std::move(r.value);
    link->Timeout = 300ms;
  }
  zuvsim::Simulator sim;
  // Declared after sim, so it is destroyed first and the port is gone before the simulator.
  std::unique_ptr<serialcom::SerialPort> link;
  Context ctx = Context::Background();
};

TEST_F(ModelTest, CreateZuv880BuildsChannels) {
  {
    // The simulator's mutex guards the sensor list during the change; the block releases it before
    // CreateZuv880 starts its requests.
    std::lock_guard<std::mutex> lk(sim.mutex());
    sim.logger().sensors[0].baseChannel = 4;
    zuvsim::InternalSensor off = sim.logger().sensors[0];
    off.id = 2;
    off.ready = false;
    off.baseChannel = 40;
    sim.logger().sensors.push_back(off);
  }
  auto m = CreateZuv880(ctx, *link);
  ASSERT_TRUE(m) << m.err.text();
  EXPECT_EQ(m.value.Serial, 123456u);
  EXPECT_EQ(m.value.InterfaceVersion, 0);
  // Channels 4, 5 and 6 come from the first sensor. The second one is not ready, so nothing
  // appears from its base channel 40 on.
  ASSERT_EQ(m.value.Channels.size(), 3u);
  EXPECT_EQ(m.value.Channels.begin()->first, 4);
  EXPECT_EQ(m.value.Channels.at(6).Unit, "hPa");
  ASSERT_EQ(m.value.VamoSensors.size(), 1u);
  EXPECT_EQ(m.value.VamoSensors.begin()->second.SwMajor, 2);
  EXPECT_FALSE(m.value.VamoSensors.begin()->second.Port.has_value());
}

TEST_F(ModelTest, ErrorsOfTheSteps) {
  sim.SetStatus(6, -5);
  auto m = CreateZuv880(ctx, *link);
  EXPECT_EQ(m.err.text(), "error on logger: I/O error");
  sim.SetStatus(1, 0);
  auto i = GetLoggerInfo(ctx, *link);
  // Status 0 still ends in an error here, but with no reason after the prefix; negative codes are
  // errno numbers, so -16 adds the busy text.
  EXPECT_EQ(i.err.text(), "error on logger");
  sim.SetStatus(1, -16);
  i = GetLoggerInfo(ctx, *link);
  EXPECT_EQ(i.err.text(), "error on logger: Device or resource busy");
}

}  // namespace
