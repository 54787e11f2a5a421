// USB serial devices: which are present, and which arrive and leave.
//
// UsbDeviceSource is the one interface the programs use. The real source
// (CreateUdevDeviceSource) lists every tty whose device sits on USB, with
// the USB vendor id, product id, serial number and product text, and
// watches udev for ttys arriving and leaving. Tests and tools inject a
// FakeUsbDeviceSource instead, since a pseudo-terminal has no USB ids.
//
// Events are delivered to the sink given to watch(): by the udev source on
// a thread of its own, by the fake source on the thread that calls
// arrive()/leave(). A sink that must run on a particular thread hands the
// event over itself (see the core's USB notifier, which posts a message).
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace zuv {

struct UsbSerialDevice {
  std::string devNode;       // the port's device path, e.g. /dev/ttyUSB0
  std::string sysPath;       // sysfs path of the tty device
  std::string usbSysPath;    // sysfs path of the USB device the tty belongs to
  std::uint16_t vendorId = 0;
  std::uint16_t productId = 0;
  std::string serialNumber;  // the USB serial number text, empty if none
  std::string product;       // the USB product text, empty if none
  std::string manufacturer;  // the USB manufacturer text, empty if none
};

struct UsbEvent {
  enum Kind { arrival, removal };
  Kind kind = arrival;
  UsbSerialDevice device;  // on removal only what udev still reports
};

using UsbEventSink = std::function<void(const UsbEvent&)>;

class UsbDeviceSource {
 public:
  virtual ~UsbDeviceSource() = default;
  // The USB serial devices present now, in device-path order. Empty when
  // the list cannot be read.
  virtual std::vector<UsbSerialDevice> enumerate() = 0;
  // Starts delivering arrivals and removals to `sink`; a second call
  // replaces the sink. False when watching is not possible here.
  virtual bool watch(UsbEventSink sink) = 0;
  // Stops delivery; when it returns, the sink is no longer running and is
  // never called again.
  virtual void unwatch() = 0;
};

// The source on libudev. Its watcher thread is joined by unwatch() and by
// the destructor.
std::unique_ptr<UsbDeviceSource> CreateUdevDeviceSource();

// A source whose devices the caller sets. arrive() and leave() change the
// list and call the sink on the calling thread.
class FakeUsbDeviceSource : public UsbDeviceSource {
 public:
  std::vector<UsbSerialDevice> enumerate() override;
  bool watch(UsbEventSink sink) override;
  void unwatch() override;

  // Adds (or replaces by devNode) a device and reports its arrival.
  void arrive(const UsbSerialDevice& device);
  // Removes the device with this path and reports its removal (nothing
  // when there is none).
  void leave(const std::string& devNode);
  // When set, enumerate() fails (returns nothing) as a broken udev would.
  void setEnumerateFails(bool fails);

 private:
  std::mutex mutex_;
  std::vector<UsbSerialDevice> devices_;
  UsbEventSink sink_;
  bool enumerateFails_ = false;
};

}  // namespace zuv
