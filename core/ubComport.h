// Serial port access for every serial link of the desktop program: opening a
// port in one of the open modes, closing it, changing its rate, the baud
// index of the logger protocol and the CRC-8 that ends every packet.
//
// A port handle (THandle) owns one open port; nullptr is "no port". The
// handle is move-only, so exactly one holder closes it. Others that use the
// port for a while (the transport) keep a plain TComHandle* borrowed from
// the holder.
//
// The pauses of the link go through SleepMs (core/ubClasses.h) and its read
// time-outs through ComReadTimeoutMs, which tests replace so that the
// protocol's waits of 200 ms, 500 ms and 2000 ms cost nothing and can be
// checked.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <sys/types.h>

#include "platform/SerialPort.h"

namespace zuv {

// The open port behind a handle, with the time-outs of the mode it was
// opened in (the total time-outs of a COM port).
class TComHandle {
 public:
  SerialPort Port;
  int ReadTotalMultiplierMs = 0;  // per requested byte
  int ReadTotalConstantMs = 1000;
  int WriteTotalConstantMs = 100;

  // One read of up to `len` bytes within the read time-out of the mode.
  // Returns the count (0 when nothing came) or -1 on a read error.
  ssize_t Read(std::uint8_t* buf, std::size_t len);
  // The same wait for `len` bytes, taking up to `max` that are already
  // there (see SerialPort::readAtLeast).
  ssize_t ReadAhead(std::uint8_t* buf, std::size_t len, std::size_t max);
  // Writes `len` bytes within the write time-out and waits until they have
  // been sent; the count or -1.
  ssize_t Write(const std::uint8_t* buf, std::size_t len);
  // The port's error state: nothing is latched on termios, so this only
  // checks that the port is still usable.
  bool ClearError();
  // Empties the driver's receive buffer (the transmit buffer is always
  // empty: see Write).
  bool Purge();
};

using THandle = std::unique_ptr<TComHandle>;
// Called with a freshly opened handle whose set-up failed; it must close it.
using TCloseProc = std::function<void(THandle handle)>;

// Opens the port `name` (its device path) at `baud` in `mode`:
//   modes 1, 3: read time-out 1 ms per byte + 500 ms; other: 1000 ms total;
//   write time-out 100 ms in all modes; modes 0 and 2 raise RTS, then wait
//   500 ms. DTR is raised in every mode.
// Returns nullptr when the port cannot be opened or set up; a port that was
// opened but failed a later step has been handed to `closeProc` (or closed
// here when none is given).
THandle OpenComport(const std::string& name, std::uint32_t baud, std::uint8_t mode, const TCloseProc& closeProc);
// Closes the port (if any) and leaves the handle empty.
void CloseComport(THandle& handle);
// CRC-8/MAXIM of the first `count` bytes (0 for none).
std::uint8_t CalcCrc8(const std::uint8_t* bytes, std::size_t count);
// 0 = 9600, 1 = 19200, 2 = 38400, 3 = 57600, 4 = 115200, 5 = 230400; any
// other index gives 9600.
std::uint32_t IndexToBaudrate(std::uint8_t index);
// Waits 50 ms, changes only the rate, then empties both buffers. True when
// all of it worked.
bool SetComportBaudrate(TComHandle* handle, std::uint32_t baud);

// The read time-out actually used for a nominal one. Tests install a
// shorter one so that a silent device costs milliseconds, not half-seconds;
// nullptr restores the nominal time-outs. Set it while no link is active.
void SetComReadTimeoutProc(std::function<int(int nominalMs)> proc);
int ComReadTimeoutMs(int nominalMs);

}  // namespace zuv
