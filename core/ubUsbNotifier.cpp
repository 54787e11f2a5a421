/*
 * Turns USB device events into arrival and removal callbacks for the loggers' ports. Events from
 * the watch and from the scan thread are filtered by IsLoggerDevice and, if there is a notify
 * window, stored in FPending under FMutex. A posted message then leads the window to
 * HandleDeviceChange, which takes them out in order and passes them to deliver. Without a window,
 * watch events go to deliver directly.
 */
#include "core/ubUsbNotifier.h"

#include <cstdio>
#include <exception>

namespace zuv {

TUsbDeviceInfo UsbDeviceInfoOf(const UsbSerialDevice& device) {
  TUsbDeviceInfo info;
  info.DevicePath = device.sysPath;
  info.InstanceId = device.usbSysPath;
  char hw[32];
  // Ids are padded to four upper-case hex digits: 0x0403 and 0x6001 give USB\VID_0403&PID_6001, 21
  // characters.
  std::snprintf(hw, sizeof hw, "USB\\VID_%04X&PID_%04X", device.vendorId, device.productId);
  info.HardwareId = hw;
  info.RegistryPath = device.usbSysPath;
  info.ComPort = device.devNode;
  info.VID = device.vendorId;
  info.PID = device.productId;
  info.SerialNumber = device.serialNumber;
  info.Product = device.product;
  return info;
}

bool IsSerialFamilyDevice(const TUsbDeviceInfo& info) {
  return !info.ComPort.empty() && info.VID == kSerialFamilyVID && info.PID == kSerialFamilyPID;
}

bool IsZUV880Device(const TUsbDeviceInfo& info) {
  return !info.ComPort.empty() && info.VID == kZUV880VID && info.PID == kZUV880PID;
}

bool IsLoggerDevice(const TUsbDeviceInfo& info) { return IsSerialFamilyDevice(info) || IsZUV880Device(info); }

TUsbDeviceInfo LoggerDeviceInfo(const std::string& comport, bool zuv880) {
  UsbSerialDevice d;
  d.devNode = comport;
  d.vendorId = zuv880 ? kZUV880VID : kSerialFamilyVID;
  d.productId = zuv880 ? kZUV880PID : kSerialFamilyPID;
  return UsbDeviceInfoOf(d);
}

TUsbNotifier::TUsbNotifier(std::shared_ptr<UsbDeviceSource> source, WindowHandle notifyWindow)
    : FSource(source ? std::move(source) : std::shared_ptr<UsbDeviceSource>(CreateUdevDeviceSource())),
      FWindowHandle(notifyWindow) {
  // Started last, because events may come in on the source's thread at once and need the mutex and
  // queue ready.
  FWatching = FSource->watch([this](const UsbEvent& e) { onEvent(e); });
}

TUsbNotifier::~TUsbNotifier() {
  // The scan thread uses the source and the queue, so it must end before either goes; this can
  // wait for a whole device listing.
  if (FScanThread.joinable()) FScanThread.join();
  FSource->unwatch();
}

void TUsbNotifier::Scan() {
  for (const auto& d : FSource->enumerate()) {
    const TUsbDeviceInfo info = UsbDeviceInfoOf(d);
    // An exception from the callback reaches the caller here, unlike in deliver, and leaves
    // FScanned unset.
    if (IsLoggerDevice(info) && FOnUsbArrival) FOnUsbArrival(this, info);
  }
  FScanned = true;
}

void TUsbNotifier::StartScan() {
  // The thread stays joinable until the destructor, so a second call scans on the caller's thread.
  if (FWindowHandle == 0 || FScanThread.joinable()) {
    Scan();
    return;
  }
  // Arrivals seen by the watch meanwhile share the queue, so the window
  // runs every event in the order it was seen.
  FScanThread = std::thread([this] {
    for (const auto& d : FSource->enumerate()) {
      UsbEvent e;
      e.kind = UsbEvent::arrival;
      e.device = d;
      if (IsLoggerDevice(UsbDeviceInfoOf(d))) queue(e);
    }
    // Set after the last arrival is queued and before the post, so a handler that sees Scanned()
    // finds the complete list, even an empty one.
    FScanned = true;
    PostToWindow(FWindowHandle, WM_DEVICECHANGE, 0, 0);
  });
}

void TUsbNotifier::onEvent(const UsbEvent& event) {
  if (!IsLoggerDevice(UsbDeviceInfoOf(event.device))) return;
  if (FWindowHandle == 0) {
    deliver(event);
    return;
  }
  queue(event);
}

bool TUsbNotifier::Pending() const {
  std::lock_guard lock(FMutex);
  return !FPending.empty();
}

void TUsbNotifier::queue(const UsbEvent& event) {
  {
    std::lock_guard lock(FMutex);
    FPending.push_back(event);
  }
  PostToWindow(FWindowHandle, WM_DEVICECHANGE, 0, 0);
}

void TUsbNotifier::HandleDeviceChange() {
  for (;;) {
    UsbEvent e;
    {
      // The lock covers just the removal of one event, so a callback may call Pending() and new
      // events can be queued while it runs.
      std::lock_guard lock(FMutex);
      if (FPending.empty()) return;
      e = std::move(FPending.front());
      FPending.pop_front();
    }
    deliver(e);
  }
}

void TUsbNotifier::deliver(const UsbEvent& event) {
  const TUsbDeviceInfo info = UsbDeviceInfoOf(event.device);
  try {
    if (event.kind == UsbEvent::arrival) {
      if (FOnUsbArrival) FOnUsbArrival(this, info);
    } else if (FOnUsbRemoval) {
      FOnUsbRemoval(this, info);
    }
  } catch (const std::exception&) {
    // A failing handler must not end the watch.
  }
}

}  // namespace zuv
