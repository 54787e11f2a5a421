// Which USB serial devices of the loggers are present, and when one arrives
// or goes away.
//
// The notifier lists the present devices (Scan) and watches a
// UsbDeviceSource for arrivals and removals. Only devices with a port and
// one of the loggers' USB id pairs are reported: 0403:6001 (serial
// families) and 37E3:0015 (the ZUV880).
//
// Events reach FOnUsbArrival / FOnUsbRemoval on the thread that should run
// them: with a notify window, the notifier keeps arrivals and removals in a
// queue and posts WM_DEVICECHANGE to that window, whose handler calls
// HandleDeviceChange() on its own thread; without one, they are called on
// the source's thread as they come (set them before events can arrive). Scan
// calls them on the caller's thread; StartScan lists the devices on a
// thread of its own and hands them to the notify window's queue like
// arrivals, so that a slow device list does not hold up the caller.
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "platform/MessageTarget.h"
#include "platform/UsbDevices.h"

namespace zuv {

struct TUsbDeviceInfo {
  std::string DevicePath;    // sysfs path of the tty
  std::string InstanceId;    // sysfs path of the USB device
  std::string HardwareId;    // "USB\VID_xxxx&PID_xxxx"
  std::string RegistryPath;  // where the device's description lives (the USB device's sysfs path)
  std::string ComPort;       // the port's device path, e.g. /dev/ttyUSB0
  std::uint16_t VID = 0;
  std::uint16_t PID = 0;
  std::string SerialNumber;  // USB serial number text
  std::string Product;       // USB product text
};

using TUsbNotifyProc = std::function<void(void* Sender, const TUsbDeviceInfo& device_info)>;

// The window message that tells the notify window to call HandleDeviceChange.
constexpr std::uint32_t WM_DEVICECHANGE = 0x0219;

// The loggers' USB id pairs.
constexpr std::uint16_t kSerialFamilyVID = 0x0403, kSerialFamilyPID = 0x6001;
constexpr std::uint16_t kZUV880VID = 0x37E3, kZUV880PID = 0x0015;

TUsbDeviceInfo UsbDeviceInfoOf(const UsbSerialDevice& device);
// A port, and one of the two logger id pairs.
bool IsLoggerDevice(const TUsbDeviceInfo& info);
// A port, and the id pair of the serial families (not the ZUV880).
bool IsSerialFamilyDevice(const TUsbDeviceInfo& info);
// A port, and the ZUV880's id pair: identified through the tool.
bool IsZUV880Device(const TUsbDeviceInfo& info);
// The device a logger of that kind on `comport` reports, for ports that
// have no USB ids of their own (simulators on pseudo-terminals).
TUsbDeviceInfo LoggerDeviceInfo(const std::string& comport, bool zuv880);

class TUsbNotifier {
 public:
  // Watches `source` (the udev source when none is given).
  explicit TUsbNotifier(std::shared_ptr<UsbDeviceSource> source = nullptr, WindowHandle notifyWindow = 0);
  ~TUsbNotifier();
  TUsbNotifier(const TUsbNotifier&) = delete;
  TUsbNotifier& operator=(const TUsbNotifier&) = delete;

  // Reports every present logger device to FOnUsbArrival.
  void Scan();
  // Lists the present devices on a thread of its own; each logger device
  // is queued as an arrival for the notify window, then Scanned() turns
  // true and the window is told once more. Without a notify window it is
  // Scan().
  void StartScan();
  // True once StartScan's list is queued (or Scan has run).
  bool Scanned() const { return FScanned.load(); }
  // Events queued for the notify window and not yet run.
  bool Pending() const;
  // Runs the arrivals and removals queued for the notify window.
  void HandleDeviceChange();
  // False when the source cannot watch (arrivals are then not seen).
  bool Watching() const { return FWatching; }

  TUsbNotifyProc FOnUsbArrival;
  TUsbNotifyProc FOnUsbRemoval;

 private:
  void onEvent(const UsbEvent& event);
  void queue(const UsbEvent& event);
  void deliver(const UsbEvent& event);

  std::shared_ptr<UsbDeviceSource> FSource;
  WindowHandle FWindowHandle;
  bool FWatching = false;
  mutable std::mutex FMutex;
  std::deque<UsbEvent> FPending;
  std::atomic<bool> FScanned{false};
  std::thread FScanThread;
};

}  // namespace zuv
