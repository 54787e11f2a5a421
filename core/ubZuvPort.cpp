#include "core/ubZuvPort.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>

#include "core/ubClasses.h"
#include "core/ubMessages.h"

namespace zuv {

TCliDetectPortProc CliDetectPortProc;

namespace {

std::atomic<std::uint32_t> g_nextThreadId{0};

// Device classes whose serial number is read with group 6.
bool SerialThroughGroup6(std::uint16_t c) { return c == 0x6400 || c == 0x6500 || c == 0x6600; }

// Device classes whose serial number is read with group 1 sub-code 3.
bool SerialThroughGroup1(std::uint16_t c) {
  switch (c) {
    case 0x6601: case 0x6602: case 0x6603: case 0x6604: case 0x6605: case 0x6606: case 0x6607: case 0x6608:
    case 0x660B: case 0x660C: case 0x660E: case 0x6610:
    case 0x6615: case 0x6616: case 0x6617: case 0x6618:
    case 0x661A: case 0x661E: case 0x661F: case 0x6627:
      return true;
    default:
      return false;
  }
}

// Known, but without a serial-number row of its own (see protocolPath).
constexpr std::uint16_t kClassWithoutSerialRow = 0x661C;

struct CloseState {
  std::mutex mutex;
  std::condition_variable cv;
  bool done = false;
};

}  // namespace

// ---- TZuvPort ---------------------------------------------------------------

void TZuvPort::copyFrom(const TZuvPort& source) {
  ID = source.ID;
  comport = source.comport;
  useCLI = source.useCLI;
  id_class = source.id_class;
  id_version = source.id_version;
  id_ver_pc = source.id_ver_pc;
  id_sn = source.id_sn;
  CliDetection = source.CliDetection;
  error = source.error;
  retry_counter = source.retry_counter;
  thread_id = source.thread_id;
  thread_time = source.thread_time;
}

void TZuvPort::takeHandleFrom(TZuvPort& source) {
  if (&source == this) return;
  comport_handle = std::move(source.comport_handle);
}

bool TZuvPort::closePort() {
  CloseComport(comport_handle);
  return comport_handle == nullptr;
}

// ---- background close ------------------------------------------------------

void BackgroundCloseComport(THandle handle, const std::atomic<bool>* terminated) {
  if (!handle) return;
  auto isTerminated = [&] { return terminated != nullptr && terminated->load(); };
  auto state = std::make_shared<CloseState>();
  // The port waits in a slot that only the closing thread empties once it
  // runs; a thread that fails to start leaves it with us for the next try.
  auto slot = std::make_shared<THandle>(std::move(handle));
  bool started = false;
  for (;;) {
    try {
      std::thread([state, slot] {
        slot->reset();
        std::lock_guard lock(state->mutex);
        state->done = true;
        state->cv.notify_all();
      }).detach();
      started = true;
      break;
    } catch (const std::system_error&) {
      if (isTerminated()) break;
      SleepMs(100);
      if (isTerminated()) break;
    }
  }
  if (!started) {
    // No thread to be had: close it here rather than lose it.
    slot->reset();
    return;
  }
  // From here on the slot is the closing thread's alone; it outlives this
  // call when the close hangs.
  std::unique_lock lock(state->mutex);
  while (!state->done) {
    if (state->cv.wait_for(lock, std::chrono::milliseconds(100), [&] { return state->done; })) break;
    if (isTerminated()) {
      state->cv.wait_for(lock, std::chrono::milliseconds(100), [&] { return state->done; });
      break;
    }
  }
}

// ---- TZuvPortThread --------------------------------------------------------

TZuvPortThread::TZuvPortThread(WindowHandle hWindow, TZuvPort* ZuvPort)
    : FhWindow(hWindow), FZuvPort(ZuvPort), FThreadID(++g_nextThreadId) {
  if (FThreadID == 0) FThreadID = ++g_nextThreadId;  // 0 means "no thread"
  FZuvPort->thread_id = FThreadID;
  FZuvPort->thread_time = GetTickCount64();
}

TZuvPortThread::~TZuvPortThread() {
  Terminate();
  WaitFor();
}

void TZuvPortThread::Start() { FThread = std::thread([this] { Execute(); }); }

void TZuvPortThread::WaitFor() {
  if (FThread.joinable()) FThread.join();
}

void TZuvPortThread::Execute() {
  SetCurrentThreadTerminationFlag(&FTerminated);
  try {
    if (FZuvPort->useCLI) cliPath();
    else protocolPath();
  } catch (...) {
    // The result is in the port record whatever happened.
  }
  PostMessageRetry(FhWindow, WM_ZUV_PORT_IDENTIFIED, 0, static_cast<LParam>(FZuvPort->ID), true, false);
  SetCurrentThreadTerminationFlag(nullptr);
}

void TZuvPortThread::closeOwnPort() {
  if (FZuvPort->comport_handle) BackgroundCloseComport(std::move(FZuvPort->comport_handle), &FTerminated);
  FZuvPort->comport_handle = nullptr;
}

bool TZuvPortThread::wakeUpRaw() {
  TComHandle* h = FZuvPort->comport_handle.get();
  if (isTerminated() || h == nullptr || !h->ClearError() || !h->Purge()) return false;
  const std::uint8_t zeros[8] = {};
  return h->Write(zeros, 8) == 8;
}

bool TZuvPortThread::exchangeRaw(std::uint8_t group, const std::uint8_t (&args)[6]) {
  TComHandle* h = FZuvPort->comport_handle.get();
  if (isTerminated() || h == nullptr || !h->ClearError() || !h->Purge()) return false;
  std::uint8_t req[8];
  req[0] = static_cast<std::uint8_t>((group & 0x3F) | 0x80);
  std::copy(std::begin(args), std::end(args), req + 1);
  req[7] = CalcCrc8(req, 7);
  if (h->Write(req, 8) != 8) return false;
  std::fill(std::begin(FacBuffer), std::end(FacBuffer), 0);
  const ssize_t n = h->Read(FacBuffer, 8);
  if (n < 8 || CalcCrc8(FacBuffer, 8) != 0) return false;
  if (std::all_of(std::begin(FacBuffer), std::end(FacBuffer), [](std::uint8_t b) { return b == 0; })) return false;
  // An answer of another group is a late answer to an earlier request (an
  // echo arriving during the class request), never the answer to this one.
  return FacBuffer[0] == (group & 0x3F);
}

bool TZuvPortThread::exchangeWithRetry(std::uint8_t group, const std::uint8_t (&args)[6]) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (exchangeRaw(group, args)) return true;
    if (isTerminated()) return false;
    SleepMs(200);
    if (isTerminated()) return false;
    wakeUpRaw();
    wakeUpRaw();
  }
  return false;
}

void TZuvPortThread::protocolPath() {
  TZuvPort& p = *FZuvPort;
  p.error = mpePORT;
  p.comport_handle = nullptr;
  THandle h = OpenComport(p.comport, 9600, 3, [this](THandle failed) {
    BackgroundCloseComport(std::move(failed), &FTerminated);
  });
  if (!h) return;
  p.comport_handle = std::move(h);
  p.error = mpeCOM;

  auto run = [&]() -> bool {
    wakeUpRaw();
    wakeUpRaw();
    if (!exchangeWithRetry(0, {6, 1, 11, 21, 31, 41})) return false;
    if (FacBuffer[2] != 2 || FacBuffer[3] != 12) return false;
    if (!exchangeWithRetry(1, {1, 0, 0, 0, 0, 1})) return false;
    p.id_class = static_cast<std::uint16_t>((FacBuffer[2] << 8) | FacBuffer[3]);
    p.id_ver_pc = static_cast<std::uint16_t>((FacBuffer[4] << 8) | FacBuffer[5]);
    const std::uint16_t c = p.id_class;
    if (!SerialThroughGroup6(c) && !SerialThroughGroup1(c) && c != kClassWithoutSerialRow) {
      p.error = mpeCLASS;
      return false;
    }
    // The serial number belongs to the logger now on the port: never keep
    // the one of a logger seen there before.
    p.id_sn = 0;
    if (SerialThroughGroup6(c)) {
      if (!exchangeWithRetry(6, {0, 0, 16, 0, 0, 0})) return false;
      p.id_sn = static_cast<std::uint32_t>(FacBuffer[3]) | (static_cast<std::uint32_t>(FacBuffer[4]) << 8) |
                (static_cast<std::uint32_t>(FacBuffer[5]) << 16) | (static_cast<std::uint32_t>(FacBuffer[6]) << 24);
    } else {
      const bool got = exchangeWithRetry(1, {3, 0, 0, 0, 0, 0});
      if (got) {
        p.id_sn = static_cast<std::uint32_t>(FacBuffer[1]) | (static_cast<std::uint32_t>(FacBuffer[2]) << 8) |
                  (static_cast<std::uint32_t>(FacBuffer[3]) << 16) | (static_cast<std::uint32_t>(FacBuffer[4]) << 24);
      } else if (c != kClassWithoutSerialRow) {
        return false;
      }
      // A 0x661C logger that does not give its number stays identified
      // with serial number 0.
    }
    return true;
  };
  if (run()) {
    p.error = mpeOK;
    return;
  }
  closeOwnPort();
}

void TZuvPortThread::cliPath() {
  TZuvPort& p = *FZuvPort;
  p.error = mpePORT;
  p.comport_handle = nullptr;
  THandle h = OpenComport(p.comport, 9600, 3, [this](THandle failed) {
    BackgroundCloseComport(std::move(failed), &FTerminated);
  });
  if (!h) return;
  p.error = mpeCOM;
  // The tool opens the port itself.
  BackgroundCloseComport(std::move(h), &FTerminated);
  if (isTerminated()) return;
  TZuvPortIdentity identity;
  TCliPortDetection result = cpdNone;
  if (CliDetectPortProc) result = CliDetectPortProc(p.comport, *this, identity);
  p.id_class = identity.ClassID;
  p.CliDetection = result;
  if (result == cpdCommunicationError) return;
  if (result == cpdNone) {
    p.error = mpeCLASS;
    return;
  }
  p.id_ver_pc = identity.Version;
  p.id_sn = identity.SN;
  p.error = mpeOK;
}

// ---- TZuvPortList ----------------------------------------------------------

TZuvPortList::~TZuvPortList() { StopPortThreads(); }

TZuvPort* TZuvPortList::addZuvPort(std::unique_ptr<TZuvPort> ZuvPort) {
  ZuvPort->ID = static_cast<std::int32_t>(++FLastID);
  FItems.push_back(std::move(ZuvPort));
  return FItems.back().get();
}

int TZuvPortList::findComPort(const std::string& sComPort) const {
  for (std::size_t i = 0; i < FItems.size(); ++i) {
    if (FItems[i]->comport == sComPort) return static_cast<int>(i);
  }
  return -1;
}

TZuvPort* TZuvPortList::getItem(int Index) const {
  if (Index < 0 || Index >= Count()) return nullptr;
  return FItems[static_cast<std::size_t>(Index)].get();
}

int TZuvPortList::StartPortThread(WindowHandle window, const std::string& comport, bool useCLI) {
  if (FClosing) return 0;
  TZuvPort* port;
  const int idx = findComPort(comport);
  if (idx < 0) {
    auto p = std::make_unique<TZuvPort>();
    p->comport = comport;
    p->useCLI = useCLI;
    port = addZuvPort(std::move(p));
  } else {
    port = getItem(idx);
    if (port->thread_id != 0) return -2;
    // Device paths are handed out again: the node a serial-family logger
    // had may now belong to a ZUV880, so the caller's kind counts, not the
    // one stored with the path.
    port->useCLI = useCLI;
  }
  // An identification starts from a closed port: a handle still held here
  // (from an earlier success that no controller took) is closed first.
  if (port->comport_handle) {
    const std::atomic<bool> noWait{true};
    BackgroundCloseComport(std::move(port->comport_handle), &noWait);
  }
  port->comport_handle = nullptr;
  ++port->retry_counter;
  FThreads.push_back(std::make_unique<TZuvPortThread>(window, port));
  try {
    FThreads.back()->Start();
  } catch (...) {
    FThreads.pop_back();
    port->thread_id = 0;
    throw;
  }
  return 1;
}

bool TZuvPortList::FinishPortThread(LParam lparam, TZuvPort*& port) {
  port = nullptr;
  if (FClosing) return false;
  for (auto& p : FItems) {
    if (static_cast<LParam>(static_cast<std::uint32_t>(p->ID)) == lparam) {
      port = p.get();
      break;
    }
  }
  if (port == nullptr) return false;
  for (auto it = FThreads.begin(); it != FThreads.end();) {
    if ((*it)->Port() == port) {
      (*it)->WaitFor();
      it = FThreads.erase(it);
    } else {
      ++it;
    }
  }
  port->thread_id = 0;
  if (port->error == mpeOK) {
    port->retry_counter = 0;
    return true;
  }
  return false;
}

int TZuvPortList::RescanPorts(WindowHandle window) {
  int started = 0;
  for (auto& p : FItems) {
    // A port whose thread still runs is that thread's to write: not even
    // its result is read here.
    if (p->thread_id != 0) continue;
    if ((p->error == mpePORT || p->error == mpeCOM) && p->retry_counter < 10) {
      if (StartPortThread(window, p->comport, p->useCLI) == 1) ++started;
    }
  }
  return started;
}

void TZuvPortList::StopPortThreads() {
  if (FClosing) return;
  FClosing = true;
  for (auto& t : FThreads) t->Terminate();
  for (auto& t : FThreads) {
    t->WaitFor();
    TZuvPort* p = t->Port();
    if (p->comport_handle) {
      const std::atomic<bool> stop{true};
      BackgroundCloseComport(std::move(p->comport_handle), &stop);
    }
    p->comport_handle = nullptr;
    p->thread_id = 0;
  }
  FThreads.clear();
}

TZuvPortList& ZuvPorts() {
  static TZuvPortList list;
  return list;
}

int StartPortThread(WindowHandle window, const std::string& comport, bool useCLI) {
  return ZuvPorts().StartPortThread(window, comport, useCLI);
}

bool FinishPortThread(LParam lparam, TZuvPort*& port) { return ZuvPorts().FinishPortThread(lparam, port); }

int RescanPorts(WindowHandle window) { return ZuvPorts().RescanPorts(window); }

void StopPortThreads() { ZuvPorts().StopPortThreads(); }

}  // namespace zuv
