/*
 * Emulates the logger on the master end of a pseudo-terminal. One thread, run(), collects bytes,
 * cuts them into checksummed frames and passes each to handle(), which records it, asks an
 * installed handler or the built-in answer(), applies pending test faults and writes the result. A
 * second thread, onlineLoop(), sends the online packets while online mode is on. Both threads and
 * SendUnsolicited() go through write(), whose own mutex keeps frames whole; a separate mutex
 * guards the logger data, handlers and records.
 */
#include "tests/sim/zuv880/sim.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <stdexcept>

#include "platform/crc.h"

namespace zuvsim {

namespace {

// Builds a payload by appending to b; numbers go out low byte first.
class Out {
 public:
  void u8(std::uint8_t v) { b.push_back(v); }
  void u16(std::uint16_t v) { le(v, 2); }
  void u32(std::uint32_t v) { le(v, 4); }
  void u64(std::uint64_t v) { le(v, 8); }
  void f32(float v) {
    std::uint32_t x;
    // Copies the float's bit pattern, so 1.0f becomes 00 00 80 3F.
    std::memcpy(&x, &v, 4);
    u32(x);
  }
  void bytes(const void* p, std::size_t n) {
    auto c = static_cast<const std::uint8_t*>(p);
    b.insert(b.end(), c, c + n);
  }
  // Fills exactly n bytes: a longer string is cut, a shorter one is padded with zeros, and one of
  // full length has no terminator.
  void fixed(const std::string& s, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) b.push_back(i < s.size() ? static_cast<std::uint8_t>(s[i]) : 0);
  }
  // One length byte and then the text, so strings must stay within 255 bytes.
  void pstr(const std::string& s) {
    u8(static_cast<std::uint8_t>(s.size()));
    bytes(s.data(), s.size());
  }
  // Written column by column: all symbols, then all names, units and accuracies. The number of
  // channels is not included, so the caller has to send it beforehand.
  void channels(const std::vector<Channel>& cs) {
    for (auto& c : cs) pstr(c.symbol);
    for (auto& c : cs) pstr(c.name);
    for (auto& c : cs) pstr(c.unit);
    for (auto& c : cs) u8(c.accuracy);
  }
  std::vector<std::uint8_t> b;

 private:
  void le(std::uint64_t v, int n) {
    for (int i = 0; i < n; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
};

// Missing bytes count as zero, so a sensor info request with an empty payload looks for id 0.
std::uint64_t LE(const std::vector<std::uint8_t>& p, std::size_t off, int n) {
  std::uint64_t v = 0;
  for (int i = 0; i < n && off + i < p.size(); ++i) v |= static_cast<std::uint64_t>(p[off + i]) << (8 * i);
  return v;
}

Frame Reply(const Frame& req, std::vector<std::uint8_t> payload = {}, std::int16_t status = 0) {
  Frame f;
  f.seq = req.seq;
  // An answer carries the request's command with the top bit set: 1 becomes 0x8001.
  f.cmd = static_cast<std::uint16_t>(req.cmd | 0x8000);
  f.status = status;
  f.payload = std::move(payload);
  return f;
}

}  // namespace

// A frame is 7 header bytes (sequence number, length, command, status), the payload and a 2-byte
// CRC, so an empty payload gives 9 bytes. The length field has 16 bits, which limits the payload
// to 65535 bytes.
std::vector<std::uint8_t> EncodeFrame(const Frame& f) {
  std::vector<std::uint8_t> b;
  const auto len = static_cast<std::uint16_t>(f.payload.size());
  const auto st = static_cast<std::uint16_t>(f.status);
  b.reserve(9 + f.payload.size());
  for (std::uint8_t x : {f.seq, static_cast<std::uint8_t>(len), static_cast<std::uint8_t>(len >> 8),
                         static_cast<std::uint8_t>(f.cmd), static_cast<std::uint8_t>(f.cmd >> 8),
                         static_cast<std::uint8_t>(st), static_cast<std::uint8_t>(st >> 8)}) {
    b.push_back(x);
  }
  for (std::uint8_t x : f.payload) b.push_back(x);
  const std::uint16_t crc = zuv::Crc16CcittFalse(b.data(), b.size());
  // The CRC goes high byte first, unlike the other fields. A CRC run over the whole frame, these
  // two bytes included, then comes to zero, which is how run() checks it.
  b.push_back(static_cast<std::uint8_t>(crc >> 8));
  b.push_back(static_cast<std::uint8_t>(crc));
  return b;
}

Logger DefaultLogger() {
  Logger l;
  InternalSensor s;
  s.id = 1;
  s.name = "Climate";
  s.internalName = "sht4x";
  s.info = "internal climate sensor";
  s.baseChannel = 0;
  s.channels = {{"T", "Temperature", "°C", 0x0A}, {"RH", "Humidity", "%", 0x09}, {"p", "Pressure", "hPa", 0x09}};
  l.sensors.push_back(s);
  VamoSensor v;
  v.port = 0;
  v.serial = 1234;
  v.hash = {1, 2, 3, 4};
  v.swNumber = 17;
  v.swMajor = 2;
  v.swMinor = 3;
  v.name = "Light";
  v.connected = 36000;
  v.channels = {{"E", "Illuminance", "lx", 0x08}};
  l.vamos.push_back(v);
  // The first two values have serial 0 and belong to the internal channels; the third matches the
  // Vamo sensor by serial and hash.
  l.values = {{36000, 0, {}, 0, 21.5f}, {36000, 0, {}, 1, 45.25f}, {36000, 1234, {1, 2, 3, 4}, 0, 1e6f}};
  Frame m;
  m.cmd = 0x4001;
  Out o;
  o.u64(36010);
  o.u32(l.serial);
  o.bytes("\0\0\0\0", 4);
  o.u8(0);
  o.f32(22.25f);
  m.payload = o.b;
  l.onlinePackets.push_back(m);
  return l;
}

Simulator::Simulator(Logger logger) : logger_(std::move(logger)) {
  if (!pty_.open()) throw std::runtime_error("cannot create a pseudo-terminal");
  master_ = pty_.masterFd();
  // Writes must never block: with no program reading the slave the buffer
  // fills, and a blocked write would keep the simulator from stopping.
  ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
  path_ = pty_.slavePath();
  // The threads start last because they use the descriptor set above.
  thread_ = std::thread(&Simulator::run, this);
  onlineThread_ = std::thread(&Simulator::onlineLoop, this);
}

Simulator::~Simulator() {
  stop_ = true;
  online_ = false;
  // Both threads are joined before the terminal is closed, so neither can still be using the
  // descriptor.
  if (thread_.joinable()) thread_.join();
  if (onlineThread_.joinable()) onlineThread_.join();
  {
    // Taking the mutex ensures that a HangUp() caller which has just tested its condition is
    // already waiting when the notification comes.
    std::lock_guard<std::mutex> lk(writeMu_);
    hungUpCv_.notify_all();
  }
  pty_.close();
}

// Replaces any earlier handler for the command; an empty one brings back the built-in answer.
void Simulator::SetHandler(std::uint16_t cmd, Handler h) {
  std::lock_guard<std::mutex> lk(mu_);
  handlers_[cmd] = std::move(h);
}

// Works by installing a handler, so it displaces an existing one and is undone by SetHandler()
// with nullptr.
void Simulator::SetStatus(std::uint16_t cmd, std::int16_t status) {
  SetHandler(cmd, [status](const Frame& req) { return std::optional<Frame>(Reply(req, {}, status)); });
}

void Simulator::SilenceCommand(std::uint16_t cmd, bool on) {
  std::lock_guard<std::mutex> lk(mu_);
  silenced_[cmd] = on;
}

// The bytes are sent raw and once, ahead of the next answer that goes out; a second call before
// then replaces them.
void Simulator::GarbleBeforeNextResponse(std::vector<std::uint8_t> junk) {
  std::lock_guard<std::mutex> lk(mu_);
  junk_ = std::move(junk);
}

void Simulator::FloodBeforeNextResponse(int n, std::uint16_t cmd) {
  std::lock_guard<std::mutex> lk(mu_);
  floodN_ = n;
  floodCmd_ = cmd;
}

void Simulator::SendUnsolicited(const Frame& f) { write(EncodeFrame(f)); }

std::vector<Frame> Simulator::Requests() const {
  std::lock_guard<std::mutex> lk(mu_);
  return requests_;
}
std::vector<std::uint8_t> Simulator::ResetCodes() const {
  std::lock_guard<std::mutex> lk(mu_);
  return resets_;
}
std::optional<std::int64_t> Simulator::LastSetTime() const {
  std::lock_guard<std::mutex> lk(mu_);
  return setTime_;
}

void Simulator::HangUp() {
  hangUp_ = true;
  if (std::this_thread::get_id() == thread_.get_id()) return;  // run() closes the line after this frame
  std::unique_lock<std::mutex> lk(writeMu_);
  // Returns once run() has closed the line, so the caller can rely on the hang-up having happened.
  // On the run() thread itself this wait would block the only code that can end it.
  hungUpCv_.wait(lk, [&] { return hungUp_.load() || stop_.load(); });
}

void Simulator::write(const std::vector<std::uint8_t>& bytes) {
  // Held for the entire buffer, so an online packet cannot land in the middle of an answer.
  std::lock_guard<std::mutex> lk(writeMu_);
  std::size_t off = 0;
  while (off < bytes.size() && !stop_ && !hungUp_) {
    ssize_t n = ::write(master_, bytes.data() + off, bytes.size() - off);
    if (n > 0) {
      off += static_cast<std::size_t>(n);
    } else {
      // When the terminal takes no more, this waits up to 10 ms for room and then looks at the
      // stop and hang-up flags again.
      pollfd p{master_, POLLOUT, 0};
      poll(&p, 1, 10);
    }
  }
}

void Simulator::run() {
  std::vector<std::uint8_t> buf;
  std::uint8_t tmp[4096];
  while (!stop_) {
    if (hangUp_) {
      // Closing the master end hangs up the slave the program has open.
      // Done here, on the only thread that waits on the descriptor.
      std::lock_guard<std::mutex> lk(writeMu_);
      pty_.close();
      master_ = -1;
      hungUp_ = true;
      hungUpCv_.notify_all();
      return;
    }
    pollfd p{master_, POLLIN, 0};
    // The 20 ms limit bounds how long a stop or hang-up request goes unnoticed on an idle line.
    if (poll(&p, 1, 20) <= 0) continue;
    ssize_t n = read(master_, tmp, sizeof tmp);
    if (n <= 0) continue;
    buf.insert(buf.end(), tmp, tmp + n);
    // Take every whole frame; a frame with a bad checksum loses its first
    // byte so that parsing finds the next header.
    while (buf.size() >= 9) {
      const std::size_t len = buf[1] | (buf[2] << 8);
      // An incomplete frame stays in buf until later reads bring the rest.
      if (buf.size() < 9 + len) break;
      if (zuv::Crc16CcittFalse(buf.data(), 9 + len) != 0) {
        buf.erase(buf.begin());
        continue;
      }
      Frame f;
      f.seq = buf[0];
      f.cmd = static_cast<std::uint16_t>(buf[3] | (buf[4] << 8));
      f.status = static_cast<std::int16_t>(buf[5] | (buf[6] << 8));
      f.payload.assign(buf.begin() + 7, buf.begin() + 7 + static_cast<long>(len));
      buf.erase(buf.begin(), buf.begin() + 9 + static_cast<long>(len));
      handle(f);
    }
  }
}

void Simulator::handle(const Frame& req) {
  Handler h;
  bool silenced = false;
  {
    std::lock_guard<std::mutex> lk(mu_);
    requests_.push_back(req);
    auto it = handlers_.find(req.cmd);
    // The handler is copied and called after the lock is released, so it may use methods that take
    // this mutex, and replacing it meanwhile does not disturb the call.
    if (it != handlers_.end()) h = it->second;
    silenced = silenced_[req.cmd];
  }
  // The request has been recorded by now, so Requests() shows it even when it gets no answer.
  if (silent_ || silenced) return;
  std::optional<Frame> rsp = h ? h(req) : answer(req);
  if (!rsp) return;
  // Handlers may leave these two fields unset, as they are filled in here for every answer.
  rsp->seq = req.seq;
  rsp->cmd = static_cast<std::uint16_t>(req.cmd | 0x8000);
  std::vector<std::uint8_t> junk;
  int flood = 0;
  std::uint16_t floodCmd = 0;
  {
    // The pending junk and flood are taken only once there is an answer to send, so a silenced
    // request does not use them up.
    std::lock_guard<std::mutex> lk(mu_);
    junk.swap(junk_);
    flood = floodN_;
    floodCmd = floodCmd_;
    floodN_ = 0;
  }
  for (int i = 0; i < flood; ++i) {
    Frame u;
    u.cmd = floodCmd;
    u.seq = static_cast<std::uint8_t>(i);
    write(EncodeFrame(u));
  }
  if (!junk.empty()) write(junk);
  if (wrongSeq_ > 0) {
    --wrongSeq_;
    // Changed before encoding, so the frame has a valid checksum and only its sequence number is
    // wrong; 255 wraps to 0.
    rsp->seq = static_cast<std::uint8_t>(rsp->seq + 1);
  }
  auto bytes = EncodeFrame(*rsp);
  if (corrupt_ > 0) {
    --corrupt_;
    // Flipping the last byte after encoding spoils the CRC and leaves the contents intact.
    bytes.back() ^= 0xFF;
  }
  write(bytes);
}

std::optional<Frame> Simulator::answer(const Frame& req) {
  // Held for the whole answer, so the payload reflects one consistent state of the logger.
  std::lock_guard<std::mutex> lk(mu_);
  const Logger& l = logger_;
  Out o;
  switch (req.cmd) {
    case 1: {  // info
      o.u16(l.interfaceVersion);
      o.u16(l.swNumber);
      o.u16(l.hwNumber);
      o.u32(l.serial);
      o.fixed(l.name, 16);
      o.u16(l.verMajor);
      o.u16(l.verMinor);
      o.u16(l.verPatch);
      o.fixed(l.version, 32);
      o.u16(l.settingsVersion);
      o.u32(l.storageSize);
      o.u32(l.netHave);
      o.u32(l.netWant);
      o.u64(l.configTime);
      o.u32(l.freeSpace);
      // The fields above add up to 90 bytes. A smaller infoLength cuts the answer, 66 ending it
      // right after the settings version, and a larger one pads it with zeros.
      o.b.resize(l.infoLength);
      return Reply(req, o.b);
    }
    case 2:  // reset
      if (req.payload.size() != 1) return Reply(req, {}, -22);
      // The built-in reset only records the code; an installed handler for command 2 replaces
      // this, and the code is then not recorded.
      resets_.push_back(req.payload[0]);
      return Reply(req);
    case 5:  // sensor list
      o.u8(static_cast<std::uint8_t>(l.sensors.size()));
      for (auto& s : l.sensors) {
        o.u16(s.id);
        o.u8(s.ready ? 1 : 0);
        o.pstr(s.name);
      }
      return Reply(req, o.b);
    case 6: {  // sensor info
      const auto id = static_cast<std::uint16_t>(LE(req.payload, 0, 2));
      for (auto& s : l.sensors) {
        if (s.id != id) continue;
        o.u8(s.ready ? 1 : 0);
        o.u32(s.samplePeriod);
        o.u8(s.baseChannel);
        o.u8(static_cast<std::uint8_t>(s.channels.size()));
        o.pstr(s.name);
        o.pstr(s.internalName);
        o.channels(s.channels);
        o.pstr(s.info);
        return Reply(req, o.b);
      }
      return Reply(req, {}, -2);
    }
    case 10:  // set time
      if (req.payload.size() != 8) return Reply(req, {}, -22);
      // The time is kept for LastSetTime() only; get time goes on answering from the host clock
      // plus clockOffset.
      setTime_ = static_cast<std::int64_t>(LE(req.payload, 0, 8));
      return Reply(req);
    case 11:  // get time
      o.u64(static_cast<std::uint64_t>(static_cast<std::int64_t>(time(nullptr)) + l.clockOffset));
      return Reply(req, o.b);
    case 50: {  // online
      const std::uint8_t r = req.payload.empty() ? 0 : req.payload[0];
      if (r == 1) {
        // Online mode starts even if onlineOnStatus reports an error, and a packet may go out
        // before this answer does.
        online_ = true;
        return Reply(req, {}, l.onlineOnStatus);
      }
      if (r == 2) {
        online_ = false;
        ++onlineOff_;
        return Reply(req);
      }
      return Reply(req, {}, -22);
    }
    case 51:  // values
      // A 2-byte count and 21 bytes per value, so the three default values make 65 bytes.
      o.u16(static_cast<std::uint16_t>(l.values.size()));
      for (auto& v : l.values) {
        o.u64(v.time);
        o.u32(v.serial);
        o.bytes(v.hash.data(), 4);
        o.u8(v.channel);
        o.f32(v.value);
      }
      return Reply(req, o.b);
    case 60:  // vamo list
      o.u8(static_cast<std::uint8_t>(l.vamos.size()));
      for (auto& v : l.vamos) {
        o.u8(v.port);
        o.u32(v.serial);
        o.bytes(v.hash.data(), 4);
        o.u16(v.swNumber);
        o.pstr(v.name);
      }
      return Reply(req, o.b);
    case 61: {  // vamo info
      const auto serial = static_cast<std::uint32_t>(LE(req.payload, 0, 4));
      for (auto& v : l.vamos) {
        if (v.serial != serial) continue;
        // The hash is optional: a payload under 8 bytes or four zero bytes selects by serial
        // alone, and any other hash must match too.
        if (req.payload.size() >= 8 && std::memcmp(req.payload.data() + 4, "\0\0\0\0", 4) != 0 &&
            std::memcmp(req.payload.data() + 4, v.hash.data(), 4) != 0) {
          continue;
        }
        o.u8(v.port);
        o.u32(v.serial);
        o.bytes(v.hash.data(), 4);
        o.u32(v.samplePeriod);
        o.u64(v.connected);
        o.u16(v.swNumber);
        o.u16(v.swMinor);
        o.u16(v.swMajor);
        o.u8(static_cast<std::uint8_t>(v.channels.size()));
        o.u8(static_cast<std::uint8_t>(v.name.size()));
        o.bytes(v.name.data(), v.name.size());
        o.channels(v.channels);
        return Reply(req, o.b);
      }
      return Reply(req, {}, -2);
    }
    default:
      return Reply(req, {}, -88);  // Function not implemented
  }
}

void Simulator::onlineLoop() {
  while (!stop_) {
    if (!online_) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      continue;
    }
    std::vector<Frame> packets;
    int period;
    {
      std::lock_guard<std::mutex> lk(mu_);
      // Copied so that the lock is not held while writing; changes to the packets or the period
      // take effect in the next round.
      packets = logger_.onlinePackets;
      period = logger_.onlinePeriodMs;
    }
    for (auto& p : packets) {
      auto bytes = EncodeFrame(p);
      // Counts down to a single packet: a value of 3 lets two through and spoils the third.
      if (corruptOnline_ > 0 && --corruptOnline_ == 0) bytes.back() ^= 0xFF;
      write(bytes);
    }
    // Sleeps in 5 ms steps so that switching online mode off, or stopping, does not have to wait
    // out a long period.
    for (int i = 0; i < period && online_ && !stop_; i += 5) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace zuvsim
