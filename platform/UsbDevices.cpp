/*
 * Finds USB serial ports through sysfs and libudev and reports their coming and going. A listing
 * walks the tty class folder, turns each path into a udev device and lets Describe fill the record
 * or reject a tty that is not on USB; the watcher thread passes its monitor events through the
 * same Describe before calling the sink. Listing and watching share no libudev context, so one may
 * run during the other. The fake source keeps its list, sink and failure flag under one mutex and
 * calls the sink after releasing it.
 */
#include "platform/UsbDevices.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <libudev.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>

namespace zuv {

namespace {

// Reads one to four hex digits without a prefix: "0403" gives 0x0403, or 1027. Null, empty text, a
// fifth digit or any other character gives 0, so a caller cannot tell a bad id from a real zero.
std::uint16_t ParseHex16(const char* text) {
  if (text == nullptr || *text == '\0') return 0;
  unsigned v = 0;
  int digits = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    const char c = *p;
    unsigned d;
    if (c >= '0' && c <= '9') d = static_cast<unsigned>(c - '0');
    else if (c >= 'a' && c <= 'f') d = static_cast<unsigned>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F') d = static_cast<unsigned>(c - 'A' + 10);
    else return 0;
    if (++digits > 4) return 0;
    v = v * 16 + d;
  }
  return static_cast<std::uint16_t>(v);
}

// libudev returns null for a missing attribute, and building a std::string from null is undefined.
std::string Str(const char* s) { return s != nullptr ? std::string(s) : std::string(); }

// Reads the USB ids of a tty. The USB parent's attributes come first; a
// device that is being removed may have no parent any more, so the udev
// properties (which the remove event still carries) are the fall-back.
// False when the tty is not on USB at all.
bool Describe(udev_device* tty, UsbSerialDevice& out) {
  const char* node = udev_device_get_devnode(tty);
  if (node == nullptr) return false;
  out.devNode = node;
  out.sysPath = Str(udev_device_get_syspath(tty));
  // The parent is borrowed from `tty` and goes away with it, so it gets no unref of its own.
  if (udev_device* usb = udev_device_get_parent_with_subsystem_devtype(tty, "usb", "usb_device")) {
    out.usbSysPath = Str(udev_device_get_syspath(usb));
    out.vendorId = ParseHex16(udev_device_get_sysattr_value(usb, "idVendor"));
    out.productId = ParseHex16(udev_device_get_sysattr_value(usb, "idProduct"));
    out.serialNumber = Str(udev_device_get_sysattr_value(usb, "serial"));
    out.product = Str(udev_device_get_sysattr_value(usb, "product"));
    out.manufacturer = Str(udev_device_get_sysattr_value(usb, "manufacturer"));
    return true;
  }
  // On this path usbSysPath stays empty, as there is no parent to ask.
  const char* bus = udev_device_get_property_value(tty, "ID_BUS");
  if (bus == nullptr || std::strcmp(bus, "usb") != 0) return false;
  out.vendorId = ParseHex16(udev_device_get_property_value(tty, "ID_VENDOR_ID"));
  out.productId = ParseHex16(udev_device_get_property_value(tty, "ID_MODEL_ID"));
  out.serialNumber = Str(udev_device_get_property_value(tty, "ID_SERIAL_SHORT"));
  out.product = Str(udev_device_get_property_value(tty, "ID_MODEL"));
  out.manufacturer = Str(udev_device_get_property_value(tty, "ID_VENDOR"));
  return true;
}

// Calls `add` with the sysfs path of every tty that sits on a device (the
// class folder's links), leaving out the virtual ones (consoles, ptmx,
// the tty0..63 of the kernel), which have no parent and so never a USB
// one. The kernel keeps dozens of those, and describing each through
// libudev (with a look into its database) was most of a device list's
// time. False when the class folder cannot be read.
template <typename Add>
bool ListPhysicalTtys(const Add& add) {
  const std::string cls = "/sys/class/tty/";
  DIR* dir = ::opendir(cls.c_str());
  if (dir == nullptr) return false;
  while (const dirent* e = ::readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    const std::string link = cls + e->d_name;
    char target[PATH_MAX];
    // readlink writes no terminator, so one byte is held back for it.
    const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
    if (n <= 0) continue;
    target[n] = '\0';
    if (std::strstr(target, "/devices/virtual/") != nullptr) continue;
    add(link.c_str());
  }
  ::closedir(dir);
  // A folder without physical ttys still counts as read, so the caller gets an empty list and does
  // not fall back to the udev scan.
  return true;
}

// monitor_ and stopFd_ are valid exactly while thread_ is joinable; watch() sets all three
// together and unwatch() clears them.
class UdevDeviceSource : public UsbDeviceSource {
 public:
  UdevDeviceSource() : udev_(udev_new()) {}
  ~UdevDeviceSource() override {
    // The thread must be gone before its context is released.
    unwatch();
    if (udev_ != nullptr) udev_unref(udev_);
  }

  std::vector<UsbSerialDevice> enumerate() override {
    std::vector<UsbSerialDevice> result;
    // A context of its own: the watcher thread uses udev_ meanwhile, and a
    // libudev context is not to be shared between threads.
    udev* u = udev_new();
    if (u == nullptr) return result;
    const auto add = [&](const char* syspath) {
      udev_device* dev = udev_device_new_from_syspath(u, syspath);
      // The device may have been unplugged since its link was read; it is then left out.
      if (dev == nullptr) return;
      UsbSerialDevice d;
      if (Describe(dev, d)) result.push_back(std::move(d));
      udev_device_unref(dev);
    };
    // The slower scan through libudev is used only when the class folder cannot be opened.
    if (!ListPhysicalTtys(add)) {
      udev_enumerate* en = udev_enumerate_new(u);
      if (en != nullptr) {
        udev_enumerate_add_match_subsystem(en, "tty");
        if (udev_enumerate_scan_devices(en) >= 0) {
          udev_list_entry* entry;
          udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(en)) add(udev_list_entry_get_name(entry));
        }
        udev_enumerate_unref(en);
      }
    }
    udev_unref(u);
    // Plain text order: /dev/ttyUSB10 comes before /dev/ttyUSB2.
    std::sort(result.begin(), result.end(),
              [](const UsbSerialDevice& a, const UsbSerialDevice& b) { return a.devNode < b.devNode; });
    return result;
  }

  bool watch(UsbEventSink sink) override {
    // The old watcher ends first, so if a later step fails, no sink is left active.
    unwatch();
    if (udev_ == nullptr) return false;
    // The "udev" group sends events after the udev daemon has handled them, so the properties
    // Describe reads are already filled in.
    udev_monitor* mon = udev_monitor_new_from_netlink(udev_, "udev");
    if (mon == nullptr) return false;
    if (udev_monitor_filter_add_match_subsystem_devtype(mon, "tty", nullptr) < 0 ||
        udev_monitor_enable_receiving(mon) < 0) {
      udev_monitor_unref(mon);
      return false;
    }
    // Gives unwatch() a way to wake the thread out of its endless poll.
    const int stop = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (stop < 0) {
      udev_monitor_unref(mon);
      return false;
    }
    // Both members are set before the thread starts, because run() reads them without a lock.
    monitor_ = mon;
    stopFd_ = stop;
    thread_ = std::thread([this, sink = std::move(sink)] { run(sink); });
    return true;
  }

  // Must not be called from the sink: that runs on the very thread joined here. Without a watcher
  // it does nothing, so repeated calls are harmless.
  void unwatch() override {
    if (!thread_.joinable()) return;
    const std::uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(stopFd_, &one, sizeof one);
    // The descriptor and the monitor may be released only after the join, since run() polls both
    // until it returns.
    thread_.join();
    ::close(stopFd_);
    stopFd_ = -1;
    udev_monitor_unref(monitor_);
    monitor_ = nullptr;
  }

 private:
  void run(const UsbEventSink& sink) {
    pollfd fds[2] = {{udev_monitor_get_fd(monitor_), POLLIN, 0}, {stopFd_, POLLIN, 0}};
    for (;;) {
      const int r = ::poll(fds, 2, -1);
      if (r < 0) {
        if (errno == EINTR) continue;
        return;
      }
      // Stop is looked at first, so device events still waiting are dropped once unwatch() has
      // asked.
      if ((fds[1].revents & POLLIN) != 0) return;
      if ((fds[0].revents & POLLIN) == 0) continue;
      udev_device* dev = udev_monitor_receive_device(monitor_);
      if (dev == nullptr) continue;
      const char* action = udev_device_get_action(dev);
      UsbEvent ev;
      // Other actions, such as "change", leave this false and are not reported.
      bool known = false;
      if (action != nullptr && std::strcmp(action, "add") == 0) {
        ev.kind = UsbEvent::arrival;
        known = true;
      } else if (action != nullptr && std::strcmp(action, "remove") == 0) {
        ev.kind = UsbEvent::removal;
        known = true;
      }
      // The event holds its own copies of the texts, so a sink may keep it after the device is
      // released.
      if (known && Describe(dev, ev.device) && sink) sink(ev);
      udev_device_unref(dev);
    }
  }

  // May be null when libudev gave no context; watch() then returns false, while enumerate() tries
  // one of its own.
  udev* udev_;
  udev_monitor* monitor_ = nullptr;
  int stopFd_ = -1;
  std::thread thread_;
};

}  // namespace

std::unique_ptr<UsbDeviceSource> CreateUdevDeviceSource() { return std::make_unique<UdevDeviceSource>(); }

std::vector<UsbSerialDevice> FakeUsbDeviceSource::enumerate() {
  std::lock_guard lock(mutex_);
  if (enumerateFails_) return {};
  auto list = devices_;
  std::sort(list.begin(), list.end(),
            [](const UsbSerialDevice& a, const UsbSerialDevice& b) { return a.devNode < b.devNode; });
  return list;
}

// Devices already in the list are not reported to a new sink; only later arrive() and leave()
// calls reach it.
bool FakeUsbDeviceSource::watch(UsbEventSink sink) {
  std::lock_guard lock(mutex_);
  sink_ = std::move(sink);
  return true;
}

void FakeUsbDeviceSource::unwatch() {
  std::lock_guard lock(mutex_);
  sink_ = nullptr;
}

void FakeUsbDeviceSource::arrive(const UsbSerialDevice& device) {
  // The sink is copied under the lock and called outside it, so it may call enumerate() or another
  // method here without locking the mutex twice.
  UsbEventSink sink;
  {
    std::lock_guard lock(mutex_);
    auto it = std::find_if(devices_.begin(), devices_.end(),
                           [&](const UsbSerialDevice& d) { return d.devNode == device.devNode; });
    // Arriving twice with one devNode keeps a single entry, with the newer data, but reports two
    // arrivals.
    if (it != devices_.end()) *it = device;
    else devices_.push_back(device);
    sink = sink_;
  }
  if (sink) sink(UsbEvent{UsbEvent::arrival, device});
}

void FakeUsbDeviceSource::leave(const std::string& devNode) {
  UsbEventSink sink;
  UsbSerialDevice gone;
  {
    std::lock_guard lock(mutex_);
    auto it = std::find_if(devices_.begin(), devices_.end(),
                           [&](const UsbSerialDevice& d) { return d.devNode == devNode; });
    if (it == devices_.end()) return;
    // Copied before the erase, which invalidates `it`, so that the removal event carries the full
    // record.
    gone = *it;
    devices_.erase(it);
    sink = sink_;
  }
  if (sink) sink(UsbEvent{UsbEvent::removal, gone});
}

// Affects enumerate() alone; the list is kept and events still flow.
void FakeUsbDeviceSource::setEnumerateFails(bool fails) {
  std::lock_guard lock(mutex_);
  enumerateFails_ = fails;
}

}  // namespace zuv
