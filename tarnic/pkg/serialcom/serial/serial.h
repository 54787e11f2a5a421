// The ZUV880's port on the platform serial layer, and the list of USB
// serial ports with their USB details.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tarnic/pkg/serialcom/link.h"

namespace tarnic::serial {

// Opens the named port (the device path) at 9600 8N1 with DTR and RTS on.
// Failures read "Serial port busy", "Serial port not found" or "Invalid
// serial port".
Result<std::shared_ptr<serialcom::SerialPorter>> Open(const std::string& name);

// The port-closed error of ports opened here.
Error PortClosedError();

struct PortDetails {
  std::string Name;
  bool IsUSB = false;
  std::string VID, PID;  // four lower-case hexadecimal digits
  std::string SerialNumber;
  std::string Product;
};

using PortLister = std::function<Result<std::vector<PortDetails>>()>;
// Lists the USB serial ports through udev.
Result<std::vector<PortDetails>> GetDetailedPortsList();

}  // namespace tarnic::serial
