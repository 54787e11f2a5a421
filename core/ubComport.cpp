#include "core/ubComport.h"

#include <mutex>

#include "core/ubClasses.h"

#include "platform/crc.h"

namespace zuv {

namespace {

std::mutex g_timeoutMutex;
std::function<int(int)> g_timeoutProc;

bool IsShortTimeoutMode(std::uint8_t mode) { return mode == 1 || mode == 3; }
bool RaisesRts(std::uint8_t mode) { return mode == 0 || mode == 2; }

}  // namespace

void SetComReadTimeoutProc(std::function<int(int nominalMs)> proc) {
  std::lock_guard lock(g_timeoutMutex);
  g_timeoutProc = std::move(proc);
}

int ComReadTimeoutMs(int nominalMs) {
  std::function<int(int)> proc;
  {
    std::lock_guard lock(g_timeoutMutex);
    proc = g_timeoutProc;
  }
  // Called outside the lock: a replacement may take its time without
  // holding up the reads of other ports.
  return proc ? proc(nominalMs) : nominalMs;
}

ssize_t TComHandle::Read(std::uint8_t* buf, std::size_t len) {
  const int nominal = ReadTotalConstantMs + ReadTotalMultiplierMs * static_cast<int>(len);
  return Port.read(buf, len, ComReadTimeoutMs(nominal));
}

ssize_t TComHandle::ReadAhead(std::uint8_t* buf, std::size_t len, std::size_t max) {
  const int nominal = ReadTotalConstantMs + ReadTotalMultiplierMs * static_cast<int>(len);
  return Port.readAtLeast(buf, len, max, ComReadTimeoutMs(nominal));
}

ssize_t TComHandle::Write(const std::uint8_t* buf, std::size_t len) {
  const ssize_t n = Port.write(buf, len, WriteTotalConstantMs);
  // A write counts as done once the bytes have left, as a synchronous COM
  // port write does; so there is never unsent output for Purge to drop.
  if (n > 0 && !Port.drain()) return -1;
  return n;
}

bool TComHandle::ClearError() { return Port.isOpen(); }

bool TComHandle::Purge() {
  // Only the input: every write has been drained, and flushing output on a
  // pseudo-terminal would discard what the other side has not read yet.
  return Port.purge(true, false);
}

THandle OpenComport(const std::string& name, std::uint32_t baud, std::uint8_t mode, const TCloseProc& closeProc) {
  auto handle = std::make_unique<TComHandle>();
  // Open and line settings (raw 8N1, no flow control) in one step: a port
  // that refuses the settings is closed again before anything else sees it.
  if (!handle->Port.open(name, baud)) return nullptr;
  // Driver buffer sizes (1600 or 2000 bytes) have no termios counterpart;
  // the kernel's buffers are larger than either.
  if (IsShortTimeoutMode(mode)) {
    handle->ReadTotalMultiplierMs = 1;
    handle->ReadTotalConstantMs = 500;
  } else {
    handle->ReadTotalMultiplierMs = 0;
    handle->ReadTotalConstantMs = 1000;
  }
  handle->WriteTotalConstantMs = 100;
  bool ok = handle->Port.setDTR(true);
  if (ok && RaisesRts(mode)) {
    ok = handle->Port.setRTS(true);
    if (ok) SleepMs(500);
  }
  if (!ok) {
    if (closeProc) closeProc(std::move(handle));
    return nullptr;
  }
  return handle;
}

void CloseComport(THandle& handle) { handle.reset(); }

std::uint8_t CalcCrc8(const std::uint8_t* bytes, std::size_t count) {
  return count == 0 ? 0 : Crc8Maxim(bytes, count);
}

std::uint32_t IndexToBaudrate(std::uint8_t index) {
  const std::uint32_t b = SerialPort::BaudFromIndex(index);
  return b != 0 ? b : 9600;
}

bool SetComportBaudrate(TComHandle* handle, std::uint32_t baud) {
  if (handle == nullptr) return false;
  // Let the last request (the logger's own switch command) leave the line
  // at the old rate first.
  SleepMs(50);
  if (!handle->Port.setBaudrate(baud)) return false;
  return handle->Purge();
}

}  // namespace zuv
