#include "tarnic/pkg/serialcom/link.h"

#include <cerrno>

#include <fmt/format.h>

namespace tarnic::serialcom {

namespace {

// Collects a frame so that it reaches the port in one write.
class FrameBuffer : public ByteWriter {
 public:
  Error Write(const std::uint8_t* buf, std::size_t len) override {
    b.insert(b.end(), buf, buf + len);
    return {};
  }
  std::vector<std::uint8_t> b;
};

struct CancelOnExit {
  Context ctx;
  ~CancelOnExit() { ctx.Cancel(); }
};

}  // namespace

SerialPort::Option SerialPort::WithWaitForDSRReady() {
  return [](SerialPort& p) {
    p.waitReady_ = true;
    return Error{};
  };
}

SerialPort::Option SerialPort::WithLogger(std::shared_ptr<Logger> logger) {
  return [logger](SerialPort& p) {
    p.logger_ = logger;
    return Error{};
  };
}

Result<std::unique_ptr<SerialPort>> SerialPort::Open(const std::string& name, Opener opener,
                                                     std::vector<Option> opts) {
  std::unique_ptr<SerialPort> sp(new SerialPort());
  for (auto& o : opts) {
    if (Error e = o(*sp)) return e;
  }
  auto port = opener(name);
  if (!port) return port.err;
  sp->port_ = port.value;
  return sp;
}

SerialPort::~SerialPort() {
  if (!closed_) Close();
  if (reader_.joinable()) reader_.join();
  if (release_.joinable()) release_.join();
}

void SerialPort::log(const char* level, const std::string& text) {
  if (logger_) logger_->Log(level, text);
}

std::shared_ptr<Chan<RxPkg>> SerialPort::C() const {
  std::lock_guard<std::mutex> lk(stateMu_);
  return c_;
}

void SerialPort::StartReader(const Context& ctx) {
  std::lock_guard<std::mutex> lk(stateMu_);
  if (running_ || closed_ || closing_ || lost_) return;
  if (reader_.joinable()) reader_.join();
  if (resync_) {
    // The old stream broke inside a frame; whatever is still buffered belongs
    // to it, so parsing starts again on fresh bytes.
    port_->ResetInputBuffer();
    resync_ = false;
  }
  running_ = true;
  c_ = std::make_shared<Chan<RxPkg>>(kQueueSize);
  reader_ = std::thread(&SerialPort::readerMain, this, ctx, c_);
}

void SerialPort::readerMain(Context ctx, std::shared_ptr<Chan<RxPkg>> c) {
  BytePipe pipe(512);
  Context child = ctx.WithCancel();
  ChanReader cr(ctx, pipe);
  std::thread portTask(&SerialPort::portMain, this, child, std::ref(pipe));
  Error err;
  while (true) {
    auto r = ReadPkg(cr);
    if (!r) {
      err = r.err;
      break;
    }
    RxPkg& pkg = r.value;
    if (auto w = rsp_.Pop(MapKey{pkg.Hdr.Cmd, pkg.Hdr.SeqNumber})) {
      (*w)->Attach(std::move(pkg));
      continue;
    }
    std::string desc = logger_ ? pkg.Describe() : std::string();
    if (!c->TrySend(std::move(pkg))) log("debug", "Dropped: " + desc);
  }
  if (!err.IsEof()) log("error", "ReadPkg: " + err.text());
  child.Cancel();
  portTask.join();
  {
    std::lock_guard<std::mutex> lk(stateMu_);
    // A frame error leaves the stream at an unknown place.
    resync_ = !err.IsEof() && !err.IsCanceled() && !err.IsDeadline();
    running_ = false;
    stateCv_.notify_all();
  }
  // Closed only once the task counts as ended, so that a consumer that sees
  // the end of C can start the reader again at once.
  c->Close();
}

void SerialPort::portMain(Context ctx, BytePipe& pipe) {
  port_->SetReadTimeout(std::chrono::milliseconds(100));
  std::uint8_t buf[512];
  while (!ctx.Done()) {
    Error err;
    std::size_t n = port_->Read(buf, sizeof buf, err);
    if (err) {
      if (!port_->IsPortClosedError(err) && !closing_) {
        log("error", "Read: " + err.text());
        // The port is gone; waiting for it would only spin or time out.
        {
          std::lock_guard<std::mutex> lk(stateMu_);
          lostErr_ = err.Wrap("logger disconnected: ");
        }
        lost_ = true;
      }
      break;
    }
    if (n && pipe.Put(ctx, buf, n)) break;
  }
  pipe.Close();
}

Error SerialPort::Drain() {
  // Transient failures are retried; a bound keeps a broken port from
  // spinning for ever.
  Error e;
  for (int i = 0; i < 100; ++i) {
    e = port_->Drain();
    const int n = e.sysErrno();
    if (e.ok() || (n != EINTR && n != EAGAIN && n != EWOULDBLOCK && n != EMFILE && n != ETIMEDOUT)) return e;
  }
  return e;
}

Error SerialPort::waitForDSR(const Context& ctx, bool wanted) {
  while (true) {
    auto r = port_->GetDSR();
    if (!r) return r.err;
    if (r.value == wanted) return {};
    if (Error e = ctx.WaitDone(std::chrono::milliseconds(10))) return e;
  }
}

Error SerialPort::readyWait(const Context& ctx) {
  if (Error e = readyLock_.Lock(ctx)) {
    log("error", "ready: waiting for lock: " + e.text());
    return e;
  }
  // The task that released the lock is at its end now.
  if (release_.joinable()) release_.join();
  if (Error e = waitForDSR(ctx, true)) {
    readyLock_.Unlock();
    return e;
  }
  // The lock is given back when the logger drops DSR or the exchange ends.
  release_ = std::thread([this, ctx] {
    waitForDSR(ctx, false);
    readyLock_.Unlock();
  });
  return {};
}

Error SerialPort::Lost() const {
  if (!lost_) return {};
  std::lock_guard<std::mutex> lk(stateMu_);
  return lostErr_;
}

Exchange SerialPort::SendRecv(const Context& ctx, const Request& req, Response* rsp) {
  if (Error e = ctx.Err()) return {{}, false, e};
  if (Error e = Lost()) return {{}, false, e};
  Exchange x = exchange(ctx, req, rsp);
  // Whatever step noticed it first (readiness, write, wait), a port that
  // went away is reported as such.
  if (x.err && lost_) x.err = Lost();
  return x;
}

Exchange SerialPort::exchange(const Context& ctx, const Request& req, Response* rsp) {
  StartReader(ctx);
  Context ex = Timeout.count() > 0 ? ctx.WithTimeout(Timeout) : ctx.WithCancel();
  CancelOnExit guard{ex};
  const std::uint8_t seq = static_cast<std::uint8_t>(++seq_);
  if (waitReady_) {
    if (Error e = readyWait(ex)) return {{}, false, e.Wrap("waiting for readiness of peer: ")};
  }
  PkgHeader hdr;
  hdr.SeqNumber = seq;
  hdr.Length = static_cast<std::uint16_t>(req.Size());
  hdr.Cmd = req.Cmd();
  const MapKey key{static_cast<std::uint16_t>(hdr.Cmd | kResponseBit), seq};
  auto wv = std::make_shared<WaitValue<RxPkg>>();
  rsp_.Set(key, wv);
  struct DelOnExit {
    SyncMap<MapKey, std::shared_ptr<WaitValue<RxPkg>>>& m;
    MapKey k;
    ~DelOnExit() { m.Del(k); }
  } del{rsp_, key};

  FrameBuffer fb;
  if (Error e = WritePkg(fb, hdr, req)) return {{}, false, e};
  if (Error e = port_->Write(fb.b.data(), fb.b.size())) return {{}, false, e};
  if (Error e = Drain()) return {{}, false, e};

  auto got = wv->Wait(ex, &lost_);
  if (!got && lost_) return {{}, false, got.err};
  if (!got) {
    log("error", "Wait for response: " + got.err.text());
    return {{}, false, got.err.Wrap("waiting for response: ")};
  }
  const RxPkg& pkg = got.value;
  if (logger_) log("debug", "Received response: " + pkg.Describe());
  if (!pkg.Payload.empty() && rsp) {
    PayloadReader r(pkg.Payload);
    Error ue = rsp->Unpack(r);
    if (r.Pos() != pkg.Payload.size()) {
      return {{}, false,
              Error::New(fmt::format("too few bytes unpacked: expected {}, got {}", pkg.Payload.size(), r.Pos()))};
    }
    return {pkg.Hdr.Stat, true, ue};
  }
  return {pkg.Hdr.Stat, false, {}};
}

Error SerialPort::Close() {
  if (closed_ || !port_) return {};
  closing_ = true;
  if (Error e = port_->Close()) return e;
  closed_ = true;
  {
    std::unique_lock<std::mutex> lk(stateMu_);
    stateCv_.wait(lk, [&] { return !running_; });
  }
  if (reader_.joinable()) reader_.join();
  return {};
}

}  // namespace tarnic::serialcom
