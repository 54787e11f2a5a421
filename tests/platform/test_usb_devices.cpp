#include "platform/UsbDevices.h"

#include <gtest/gtest.h>

namespace {

using zuv::FakeUsbDeviceSource;
using zuv::UsbEvent;
using zuv::UsbSerialDevice;

UsbSerialDevice Dev(const char* node, std::uint16_t vid, std::uint16_t pid) {
  UsbSerialDevice d;
  d.devNode = node;
  d.vendorId = vid;
  d.productId = pid;
  return d;
}

TEST(FakeUsbDeviceSource, ReportsArrivalsAndRemovalsAndKeepsTheList) {
  FakeUsbDeviceSource src;
  std::vector<UsbEvent> seen;
  ASSERT_TRUE(src.watch([&](const UsbEvent& e) { seen.push_back(e); }));
  src.arrive(Dev("/dev/ttyUSB1", 0x0403, 0x6001));
  src.arrive(Dev("/dev/ttyUSB0", 0x37E3, 0x0015));
  auto replaced = Dev("/dev/ttyUSB1", 0x0403, 0x6015);
  src.arrive(replaced);
  src.leave("/dev/ttyUSB0");
  src.leave("/dev/ttyUSB9");  // unknown: nothing

  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].kind, UsbEvent::arrival);
  EXPECT_EQ(seen[3].kind, UsbEvent::removal);
  EXPECT_EQ(seen[3].device.vendorId, 0x37E3);  // a removal still names its ids
  const auto list = src.enumerate();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].productId, 0x6015);

  src.unwatch();
  src.arrive(Dev("/dev/ttyUSB2", 0x0403, 0x6001));
  EXPECT_EQ(seen.size(), 4u);
  src.setEnumerateFails(true);
  EXPECT_TRUE(src.enumerate().empty());
}

TEST(UdevDeviceSource, ListsOnlyUsbTtysWithDevicePaths) {
  // The machine's own devices: whatever is there must be a USB tty with a
  // device node. Watching starts and stops cleanly, or is refused where
  // there is no udev netlink (containers).
  auto src = zuv::CreateUdevDeviceSource();
  for (const auto& d : src->enumerate()) {
    EXPECT_EQ(d.devNode.rfind("/dev/", 0), 0u) << d.devNode;
    EXPECT_FALSE(d.sysPath.empty());
  }
  if (src->watch([](const UsbEvent&) {})) src->unwatch();
  src->unwatch();
}

}  // namespace
