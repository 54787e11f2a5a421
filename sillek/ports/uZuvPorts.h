// Loggers on the PC's serial ports: which USB ports carry one, and its
// class code, PC version, serial number and name, asked with one of the two
// short framed protocols (CRC-8 frames at 9600 baud, CRC-16 frames at
// 115200 baud for the older loggers).
//
// Only the USB ports with the serial families' adapter ids are probed, each
// opened exclusively: a port in use elsewhere (Dovrane identifying it, say)
// is skipped, and no other device gets frames or modem-line changes.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/MessageTarget.h"
#include "platform/SerialPort.h"
#include "platform/UsbDevices.h"

namespace sillek {

enum TZuvPortError { mpeUNKNOWN, mpePORT, mpeCOM, mpeCLASS, mpeOK };
enum TZuvPortThreadMode { mptSEARCH_ALL, mptSEARCH_FAST, mptSEARCH_LIST, mptLIST };

struct TValidZuvClass {
  std::uint16_t id_class = 0, id_app = 0, id_ver_pc_from = 0, id_ver_pc_until = 0;
};
using TValidZuvClasses = std::vector<TValidZuvClass>;
// The allow-list; empty (every class admitted) unless something fills it.
TValidZuvClasses& ValidZuvClasses();

// The settings' prototype PC version (-1: no prototype is accepted).
void SetPrototypeVersionPC(int version);
int GetPrototypeVersionPC();

struct TZuvPort {
  std::string port;  // the device path
  bool vcp = false;
  bool search = false;
  std::uint16_t id_class = 0, id_app = 0, id_version = 0, id_ver_pc = 0;
  std::uint32_t id_sn = 0;
  std::string id_name;
  std::atomic<TZuvPortError> error{mpeUNKNOWN};

  bool IsAllowedClass(bool checkApp) const;
};

// The end message of a probe thread: wParam the mode, lParam the index.
constexpr std::uint32_t kMsgPortThreadDone = zuv::WM_USER + 2;

// One probe over one open port. The frames are 8 bytes each way.
class TZuvProbe {
 public:
  explicit TZuvProbe(TZuvPort& port, TZuvPortThreadMode mode = mptSEARCH_ALL) : FPort(port), FMode(mode) {}
  void ProbePort8();
  void ProbePort16();

  // The frame buffer of the last answer.
  std::array<std::uint8_t, 8> FacBuffer{};

 private:
  bool OpenComPort(std::uint32_t baud, int mode);
  bool Exchange(const std::uint8_t* frame, bool answer);
  bool SendCmd8(std::uint8_t command, std::uint8_t p1, std::uint8_t p2, std::uint8_t p3, std::uint8_t p4,
                std::uint8_t p5, std::uint8_t p6);
  void SendSync8();
  bool SendCmd16(std::uint8_t command, std::uint8_t p1, std::uint8_t p2, std::uint8_t p3, std::uint8_t p4,
                 std::uint8_t p5);
  bool SendCmd16Checked(std::uint8_t command, std::uint8_t p1, std::uint8_t p2, std::uint8_t p3, std::uint8_t p4,
                        std::uint8_t p5);
  bool Name8(std::initializer_list<std::pair<int, int>> queries, bool dropFF);

  TZuvPort& FPort;
  TZuvPortThreadMode FMode;
  zuv::SerialPort FhPort;
  int FReadTimeoutMs = 1000;
};

// The ports and their probe threads; one instance for the program.
class TZuvPortList {
 public:
  ~TZuvPortList();
  // Lists the serial-family USB ports of `source`, then starts the threads
  // of `mode`; their end messages go to `window`. Once per run: later
  // calls start nothing and return 0.
  int StartPortSearch(zuv::UsbDeviceSource& source, zuv::WindowHandle window, TZuvPortThreadMode mode);
  void WaitFor();
  int Count() const { return static_cast<int>(FItems.size()); }
  TZuvPort* GetItem(int i) const {
    return i >= 0 && i < Count() ? FItems[static_cast<std::size_t>(i)].get() : nullptr;
  }

 private:
  void Run(zuv::WindowHandle window, TZuvPortThreadMode mode, int index);
  std::vector<std::unique_ptr<TZuvPort>> FItems;
  std::vector<std::thread> FThreads;
  bool FStarted = false;
};

}  // namespace sillek
