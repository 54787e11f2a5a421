// Port identification: which logger sits on a serial port.
//
// The port list keeps one TZuvPort record per port ever seen. For each port
// that USB reports, a TZuvPortThread identifies the logger without blocking
// the GUI thread: for the serial families by a short raw exchange at 9600
// baud (echo, device class, serial number), for the ZUV880 family through
// the detection routine the ZUV880 support installs in CliDetectPortProc.
// The thread posts WM_USER+2 with the port id to the window that started it;
// that window's handler collects the result with FinishPortThread. An
// identified port stays open: its handle becomes the controller's link.
//
// Ownership: a port record owns its open port (comport_handle, move-only).
// copyFrom copies the identification but never the handle; a controller
// takes the handle over with takeHandleFrom. A handle that may block on
// close (USB serial drivers wait for unsent output) is closed on a
// short-lived thread of its own (BackgroundCloseComport), which then owns
// the descriptor alone.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/ubComport.h"
#include "platform/MessageTarget.h"

namespace zuv {

enum TZuvPortError : std::uint8_t {
  mpeUNKNOWN = 0,  // not tried yet
  mpePORT,         // the port could not be opened
  mpeCOM,          // opened, but no valid answer (ZUV880: communication error)
  mpeCLASS,        // a device answered but is no known logger
  mpeOK,           // identified
};

enum TCliPortDetection : std::uint8_t {
  cpdNone = 0,
  cpdLogger,
  cpdInterfaceTooNew,
  cpdLoggerUnlocked,
  cpdLoggerLocked,
  cpdCommunicationError,
};

struct TZuvPortIdentity {
  std::uint16_t ClassID = 0;
  std::uint32_t SN = 0;
  std::uint16_t Version = 0;
};

class TZuvPort {
 public:
  std::int32_t ID = 0;
  std::string comport;     // the port's device path
  THandle comport_handle;  // open after a successful identification
  bool useCLI = false;
  std::uint16_t id_class = 0;
  std::uint16_t id_version = 0;  // not filled by identification
  std::uint16_t id_ver_pc = 0;
  std::uint32_t id_sn = 0;
  TCliPortDetection CliDetection = cpdNone;
  TZuvPortError error = mpeUNKNOWN;
  std::int32_t retry_counter = 0;
  std::uint32_t thread_id = 0;     // identification thread running, 0 = none
  std::uint64_t thread_time = 0;   // tick count when that thread was created

  // Every field of source except the open port, which has one owner only.
  void copyFrom(const TZuvPort& source);
  // Moves source's open port into this record (closing any it had).
  void takeHandleFrom(TZuvPort& source);
  // Closes the open port now; true when none is open afterwards.
  bool closePort();
};

class TZuvPortThread;

// The ZUV880 detection: port name, the calling identification thread (its
// isTerminated() is to end the detection early) and the identity to fill.
using TCliDetectPortProc =
    std::function<TCliPortDetection(const std::string& comport, const TZuvPortThread& thread, TZuvPortIdentity& identity)>;
// Empty unless the ZUV880 support installs its routine at start-up.
extern TCliDetectPortProc CliDetectPortProc;

// Closes `handle` on a short-lived thread that owns it from then on. Waits
// for the close in 100 ms steps; when `terminated` becomes true the wait
// ends after 100 ms more and the closing thread finishes on its own. A
// thread that cannot be created is retried every 100 ms while not
// terminated; as a last resort the handle is closed here.
void BackgroundCloseComport(THandle handle, const std::atomic<bool>* terminated = nullptr);

class TZuvPortThread {
 public:
  TZuvPortThread(WindowHandle hWindow, TZuvPort* ZuvPort);
  ~TZuvPortThread();
  TZuvPortThread(const TZuvPortThread&) = delete;
  TZuvPortThread& operator=(const TZuvPortThread&) = delete;

  void Start();
  void Terminate() { FTerminated.store(true); }
  bool isTerminated() const { return FTerminated.load(); }
  void WaitFor();
  std::uint32_t ThreadID() const { return FThreadID; }
  TZuvPort* Port() const { return FZuvPort; }

 private:
  void Execute();
  void protocolPath();
  void cliPath();
  // The raw 8-byte exchanges of identification, on this thread's handle.
  bool wakeUpRaw();
  bool exchangeRaw(std::uint8_t group, const std::uint8_t (&args)[6]);
  bool exchangeWithRetry(std::uint8_t group, const std::uint8_t (&args)[6]);
  void closeOwnPort();

  WindowHandle FhWindow;
  TZuvPort* FZuvPort;
  std::uint8_t FacBuffer[8] = {};
  std::atomic<bool> FTerminated{false};
  std::uint32_t FThreadID;
  std::thread FThread;
};

// The ports and their identification threads. The program has one
// (ZuvPorts()); tests make their own. All calls come from one thread (the
// GUI thread); an identification thread writes only its own port record,
// which the GUI thread reads after FinishPortThread has waited for it.
class TZuvPortList {
 public:
  TZuvPortList() = default;
  ~TZuvPortList();
  TZuvPortList(const TZuvPortList&) = delete;
  TZuvPortList& operator=(const TZuvPortList&) = delete;

  // ID := last ID + 1, then the list owns the port.
  TZuvPort* addZuvPort(std::unique_ptr<TZuvPort> ZuvPort);
  int findComPort(const std::string& sComPort) const;
  TZuvPort* getItem(int Index) const;
  int Count() const { return static_cast<int>(FItems.size()); }
  // Identification threads started and not yet collected.
  int Running() const { return static_cast<int>(FThreads.size()); }

  // 0 once shut-down has begun; -2 when a thread already runs for the port;
  // 1 when a thread was started. The port is identified through the tool
  // when useCLI is set, also when its path was seen before as another kind.
  int StartPortThread(WindowHandle window, const std::string& comport, bool useCLI);
  // Collects the thread of the port with ID `lparam`; true when the port
  // was identified. `port` is the record (nullptr for an unknown ID).
  bool FinishPortThread(LParam lparam, TZuvPort*& port);
  // Restarts every port that failed to open or answer, up to ten attempts,
  // each as the kind it was last started as.
  int RescanPorts(WindowHandle window);
  // Ends every identification thread and closes the ports they left open.
  void StopPortThreads();

 private:
  std::vector<std::unique_ptr<TZuvPort>> FItems;
  std::uint32_t FLastID = 0;
  std::vector<std::unique_ptr<TZuvPortThread>> FThreads;
  bool FClosing = false;
};

// The program's port list.
TZuvPortList& ZuvPorts();
int StartPortThread(WindowHandle window, const std::string& comport, bool useCLI);
bool FinishPortThread(LParam lparam, TZuvPort*& port);
int RescanPorts(WindowHandle window);
void StopPortThreads();

}  // namespace zuv
