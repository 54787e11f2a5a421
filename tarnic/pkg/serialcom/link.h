// The device link to one ZUV880: a reader task turns the byte stream into
// frames and hands each response to the request waiting for it; frames the
// logger sends on its own go to the queue C. Exchanges run one at a time,
// each after the logger has raised DSR, under a time-out of one second.
#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include "tarnic/pkg/chanreader/chan.h"
#include "tarnic/pkg/ctxmutex/ctxmutex.h"
#include "tarnic/pkg/serialcom/frame.h"

namespace tarnic::serialcom {

// What the link needs of a port.
class SerialPorter {
 public:
  virtual ~SerialPorter() = default;
  // Ends the port; a Read blocked in another task returns the port-closed
  // error soon after.
  virtual Error Close() = 0;
  virtual Error Drain() = 0;
  virtual Result<bool> GetDSR() = 0;
  virtual bool IsPortClosedError(const Error& e) const = 0;
  // Returns after the read time-out with what has arrived, possibly nothing.
  virtual std::size_t Read(std::uint8_t* buf, std::size_t len, Error& err) = 0;
  virtual Error ResetInputBuffer() = 0;
  virtual Error ResetOutputBuffer() = 0;
  virtual Error SetDTR(bool on) = 0;
  virtual Error SetReadTimeout(std::chrono::milliseconds t) = 0;
  virtual Error Write(const std::uint8_t* buf, std::size_t len) = 0;
};

using Opener = std::function<Result<std::shared_ptr<SerialPorter>>(const std::string& name)>;

// Levels: "error", "warn", "info", "debug".
class Logger {
 public:
  virtual ~Logger() = default;
  virtual void Log(const std::string& level, const std::string& text) = 0;
};

template <class K, class V>
class SyncMap {
 public:
  void Set(const K& k, V v) {
    std::unique_lock lk(m_);
    m_map[k] = std::move(v);
  }
  std::optional<V> Get(const K& k) const {
    std::shared_lock lk(m_);
    auto it = m_map.find(k);
    if (it == m_map.end()) return std::nullopt;
    return it->second;
  }
  std::optional<V> Pop(const K& k) {
    std::unique_lock lk(m_);
    auto it = m_map.find(k);
    if (it == m_map.end()) return std::nullopt;
    V v = std::move(it->second);
    m_map.erase(it);
    return v;
  }
  void Del(const K& k) {
    std::unique_lock lk(m_);
    m_map.erase(k);
  }

 private:
  mutable std::shared_mutex m_;
  std::map<K, V> m_map;
};

// A value delivered once.
template <class T>
class WaitValue {
 public:
  void Attach(T v) {
    {
      std::lock_guard<std::mutex> lk(m_);
      v_ = std::move(v);
    }
    cv_.notify_all();
  }
  // Also gives up, with an empty error, once *abandon is set.
  Result<T> Wait(const Context& ctx, const std::atomic<bool>* abandon = nullptr) {
    std::unique_lock<std::mutex> lk(m_);
    while (!v_) {
      if (Error e = ctx.Err()) return e;
      if (abandon && abandon->load()) return Error::New("abandoned");
      cv_.wait_for(lk, std::chrono::milliseconds(10));
    }
    return *v_;
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  std::optional<T> v_;
};

struct MapKey {
  std::uint16_t Cmd;
  std::uint8_t Seq;
  bool operator<(const MapKey& o) const { return Cmd != o.Cmd ? Cmd < o.Cmd : Seq < o.Seq; }
};

struct Exchange {
  Status status;
  bool unpacked = false;
  Error err;
};

class SerialPort {
 public:
  using Option = std::function<Error(SerialPort&)>;
  static Option WithWaitForDSRReady();
  static Option WithLogger(std::shared_ptr<Logger> logger);

  // Applies the options in order, then opens the port through the opener.
  static Result<std::unique_ptr<SerialPort>> Open(const std::string& name, Opener opener,
                                                  std::vector<Option> opts = {});
  ~SerialPort();
  SerialPort(const SerialPort&) = delete;
  SerialPort& operator=(const SerialPort&) = delete;

  // Starts the reader task unless one runs.
  void StartReader(const Context& ctx);
  // One exchange; a negative status is returned unchanged for the caller.
  Exchange SendRecv(const Context& ctx, const Request& req, Response* rsp);
  // The queue of frames no request waited for; closed when the reader ends.
  std::shared_ptr<Chan<RxPkg>> C() const;
  // Closes the port and returns once the reader task has ended.
  Error Close();
  Error Drain();
  Error ResetInputBuffer() { return port_->ResetInputBuffer(); }
  // Set once the port has gone away under the link (the logger unplugged):
  // "logger disconnected: ..."; every exchange from then on fails with it at
  // once, and the queue C is closed for good.
  Error Lost() const;
  // Close has been called.
  bool Closing() const { return closing_; }
  SerialPorter& port() { return *port_; }

  // Duration of one exchange; zero means no time-out.
  std::chrono::milliseconds Timeout{1000};
  static constexpr std::size_t kQueueSize = 50;

 private:
  SerialPort() = default;
  void log(const char* level, const std::string& text);
  void readerMain(Context ctx, std::shared_ptr<Chan<RxPkg>> c);
  void portMain(Context ctx, BytePipe& pipe);
  Error waitForDSR(const Context& ctx, bool wanted);
  Error readyWait(const Context& ctx);
  Exchange exchange(const Context& ctx, const Request& req, Response* rsp);

  std::shared_ptr<SerialPorter> port_;
  mutable std::mutex stateMu_;
  std::condition_variable stateCv_;
  bool running_ = false;
  bool resync_ = false;
  std::thread reader_;
  std::shared_ptr<Chan<RxPkg>> c_;
  std::atomic<std::uint32_t> seq_{0};
  SyncMap<MapKey, std::shared_ptr<WaitValue<RxPkg>>> rsp_;
  bool waitReady_ = false;
  CtxMutex readyLock_;
  std::thread release_;
  std::atomic<bool> closing_{false};
  std::atomic<bool> lost_{false};
  Error lostErr_;  // under stateMu_
  bool closed_ = false;
  std::shared_ptr<Logger> logger_;
};

}  // namespace tarnic::serialcom
