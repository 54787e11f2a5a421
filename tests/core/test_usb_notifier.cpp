// USB arrival and removal through an injected device source.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/ubUsbNotifier.h"
#include "platform/MessageTarget.h"

namespace zuv {
namespace {

// Serial number and product text are the same for each device built here, so tests tell devices
// apart by node and id pair only.
UsbSerialDevice Dev(const char* node, std::uint16_t vid, std::uint16_t pid) {
  UsbSerialDevice d;
  d.devNode = node;
  // node + 5 skips "/dev/", so "/dev/ttyUSB0" gives "/sys/class/tty/ttyUSB0". A node that is not
  // empty must have at least five characters; an empty one takes "none", because the pointer would
  // otherwise run past its end.
  d.sysPath = std::string("/sys/class/tty/") + (node[0] != '\0' ? node + 5 : "none");
  d.vendorId = vid;
  d.productId = pid;
  d.serialNumber = "FT1234";
  d.product = "ZUV logger";
  return d;
}

struct Seen {
  bool arrival;
  TUsbDeviceInfo info;
};

// Vendor and product must match as a pair: 0x37E3 with 0x6001 joins the vendor of one logger to
// the product of the other and is dropped. Reports do not follow arrival order, as ttyACM0 arrives
// third but is seen first.
TEST(UsbNotifier, ScanReportsOnlyTheLoggersIdPairs) {
  auto src = std::make_shared<FakeUsbDeviceSource>();
  src->arrive(Dev("/dev/ttyUSB0", 0x0403, 0x6001));
  src->arrive(Dev("/dev/ttyUSB1", 0x0403, 0x6015));  // another FTDI chip
  src->arrive(Dev("/dev/ttyACM0", 0x37E3, 0x0015));
  src->arrive(Dev("/dev/ttyACM1", 0x37E3, 0x6001));
  src->arrive(Dev("", 0x0403, 0x6001));              // no port
  TUsbNotifier n(src);
  std::vector<Seen> seen;
  n.FOnUsbArrival = [&](void* sender, const TUsbDeviceInfo& i) {
    EXPECT_EQ(sender, &n);
    seen.push_back({true, i});
  };
  n.Scan();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].info.ComPort, "/dev/ttyACM0");
  EXPECT_EQ(seen[0].info.VID, 0x37E3);
  EXPECT_EQ(seen[1].info.ComPort, "/dev/ttyUSB0");
  EXPECT_EQ(seen[1].info.HardwareId, "USB\\VID_0403&PID_6001");
  EXPECT_EQ(seen[1].info.SerialNumber, "FT1234");
  // A source that cannot list reports nothing.
  src->setEnumerateFails(true);
  seen.clear();
  n.Scan();
  EXPECT_TRUE(seen.empty());
}

// With a window handle, arrive() and leave() only queue a message. The handlers run later, inside
// HandleDeviceChange(), on the thread that empties the queue.
TEST(UsbNotifier, ArrivalAndRemovalReachTheNotifyWindowsThread) {
  auto src = std::make_shared<FakeUsbDeviceSource>();
  MessageQueue window;
  TUsbNotifier n(src, window.handle());
  EXPECT_TRUE(n.Watching());
  std::vector<Seen> seen;
  n.FOnUsbArrival = [&](void*, const TUsbDeviceInfo& i) { seen.push_back({true, i}); };
  n.FOnUsbRemoval = [&](void*, const TUsbDeviceInfo& i) { seen.push_back({false, i}); };

  src->arrive(Dev("/dev/ttyUSB3", 0x0403, 0x6001));
  src->arrive(Dev("/dev/ttyUSB4", 0x0403, 0x6015));  // not a logger: no message
  src->leave("/dev/ttyUSB3");
  EXPECT_TRUE(seen.empty());  // nothing runs on the source's thread

  int changes = 0;
  while (auto m = window.tryTake()) {
    EXPECT_EQ(m->msg, WM_DEVICECHANGE);
    ++changes;
    // The message carries no device here; the notifier keeps the waiting events itself and hands
    // them out in the order they happened.
    n.HandleDeviceChange();
  }
  EXPECT_EQ(changes, 2);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_TRUE(seen[0].arrival);
  EXPECT_FALSE(seen[1].arrival);
  EXPECT_EQ(seen[1].info.ComPort, "/dev/ttyUSB3");
}

// The devices are present before the notifier exists, so only the scan can find them.
TEST(UsbNotifier, StartScanListsOnItsOwnThreadAndReportsThroughTheWindow) {
  auto src = std::make_shared<FakeUsbDeviceSource>();
  src->arrive(Dev("/dev/ttyUSB1", 0x0403, 0x6001));
  src->arrive(Dev("/dev/ttyUSB2", 0x0403, 0x6015));  // not a logger
  src->arrive(Dev("/dev/ttyACM0", 0x37E3, 0x0015));
  MessageQueue window;
  TUsbNotifier n(src, window.handle());
  std::vector<std::string> seen;
  n.FOnUsbArrival = [&](void*, const TUsbDeviceInfo& i) { seen.push_back(i.ComPort); };
  n.StartScan();
  // Every arrival waits in the window's queue until the window runs it.
  while (!n.Scanned() || window.size() > 0) {
    // The limited wait makes a scan that never posts fail the test instead of hanging it.
    const auto m = window.take(5000);
    ASSERT_TRUE(m.has_value()) << "the scan never reported";
    EXPECT_EQ(m->msg, WM_DEVICECHANGE);
    n.HandleDeviceChange();
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"/dev/ttyACM0", "/dev/ttyUSB1"}));
}

// The handler runs directly inside arrive(). It throws on the first device and is still called for
// the second, so a failing handler neither reaches the source nor ends the reports.
TEST(UsbNotifier, WithoutAWindowEventsComeOnTheSourcesThreadAndStopWithTheNotifier) {
  auto src = std::make_shared<FakeUsbDeviceSource>();
  int arrivals = 0;
  {
    TUsbNotifier n(src);
    n.FOnUsbArrival = [&](void*, const TUsbDeviceInfo&) {
      ++arrivals;
      throw std::runtime_error("handler failed");  // swallowed
    };
    src->arrive(Dev("/dev/ttyUSB0", 0x0403, 0x6001));
    src->arrive(Dev("/dev/ttyUSB1", 0x0403, 0x6001));
  }
  // The notifier is gone but the source lives on, so this arrival must find no handler and the
  // count stays at 2.
  src->arrive(Dev("/dev/ttyUSB2", 0x0403, 0x6001));
  EXPECT_EQ(arrivals, 2);
}

}  // namespace
}  // namespace zuv
