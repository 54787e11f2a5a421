/*
 * Plays a serial logger on the master side of a pseudo-terminal, from one thread that sleeps in
 * poll() until bytes arrive, a queued answer falls due or stop() signals stopFd_. Bytes pass from
 * run() through onBytes() and framesInside() to onFrame(), which classifies each frame, asks
 * answer() for a reply, applies a fault and writes or queues the result. One non-recursive mutex
 * guards the settings, queues and log. The thread holds it while commands run, so functions called
 * from there must not lock it again; public accessors do lock it and are meant for other threads.
 */
#include "tests/sim/SerialLoggerSim.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include "platform/crc.h"

namespace zuv::sim {

namespace {

// An incomplete frame is dropped after this pause, as the logger's UART
// resynchronises on a gap.
constexpr int kFragmentGapMs = 100;

// Due times and gaps are measured on the steady clock, so a change of the system time cannot
// stretch or shorten them.
std::int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Low byte first: 0x0102 is stored as 02 01. The vector must already reach at + 1, as nothing
// grows here.
void PutLE16(std::vector<std::uint8_t>& b, std::size_t at, std::uint16_t v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void PutLE32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

// The serial number of these old classes is read through group 6.
bool ReadsSerialThroughGroup6(std::uint16_t classId) {
  return classId == 0x6400 || classId == 0x6500 || classId == 0x6600;
}

// The simulator whose thread this is, if any.
thread_local const SerialLoggerSim* t_serving = nullptr;

}  // namespace

// An index outside 0 to 5 gives 9600, so the result can always be compared with a port rate; index
// 4 gives 115200.
std::uint32_t SerialLoggerSim::BaudOfIndex(int index) {
  static constexpr std::uint32_t kRates[] = {9600, 19200, 38400, 57600, 115200, 230400};
  return index >= 0 && index < 6 ? kRates[index] : 9600;
}

SerialLoggerSim::SerialLoggerSim(SimLogger logger) : logger_(logger) {}

SerialLoggerSim::~SerialLoggerSim() { stop(); }

bool SerialLoggerSim::start() {
  // Makes a second start() a restart: the old thread is joined and its descriptors are closed
  // before new ones are made.
  stop();
  if (!pty_.open()) return false;
  stopFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (stopFd_ < 0) {
    pty_.close();
    return false;
  }
  {
    std::lock_guard lock(mutex_);
    // Set before the thread exists. If the thread set it itself, a waitIdle() right after start()
    // could find running_ false and report an idle line too early.
    running_ = true;
    polling_ = false;
  }
  thread_ = std::thread([this] { run(); });
  return true;
}

// Can be called repeatedly or without a start(). The mutex is not held during join(), because the
// thread needs it to finish its round, and the descriptors are closed only after join(), because
// the thread polls them until then.
void SerialLoggerSim::stop() {
  if (thread_.joinable()) {
    // An eventfd takes an 8-byte value. Once written it stays readable, so the thread sees the
    // signal even if it is not in poll() at this moment.
    const std::uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(stopFd_, &one, sizeof one);
    thread_.join();
  }
  {
    std::lock_guard lock(mutex_);
    running_ = false;
    polling_ = false;
  }
  if (stopFd_ >= 0) ::close(stopFd_);
  stopFd_ = -1;
  pty_.close();
}

void SerialLoggerSim::addCommandSet(std::unique_ptr<SimCommandSet> set) {
  std::lock_guard lock(mutex_);
  sets_.push_back(std::move(set));
}

SimLogger SerialLoggerSim::logger() const {
  std::lock_guard lock(mutex_);
  return logger_;
}

void SerialLoggerSim::setLogger(const SimLogger& logger) {
  std::lock_guard lock(mutex_);
  logger_ = logger;
}

void SerialLoggerSim::scriptFaults(const std::vector<Fault>& faults) {
  std::lock_guard lock(mutex_);
  // Replaces what is left of an earlier script rather than adding to it.
  script_.assign(faults.begin(), faults.end());
}

void SerialLoggerSim::setDefaultFault(Fault fault) {
  std::lock_guard lock(mutex_);
  defaultFault_ = fault;
}

void SerialLoggerSim::setDelayMs(int ms) {
  std::lock_guard lock(mutex_);
  // Read when an answer is queued, so answers already in timed_ keep their old due time.
  delayMs_ = ms;
}

void SerialLoggerSim::setBaudIndex(int index) {
  std::lock_guard lock(mutex_);
  baudIndex_ = index;
}

int SerialLoggerSim::baudIndex() const {
  std::lock_guard lock(mutex_);
  return baudIndex_;
}

// Idle means that the thread is in its poll phase and the master end has nothing to read. An
// answer still waiting in timed_, or an incomplete frame in pending_, does not count as busy.
bool SerialLoggerSim::waitIdle(int timeoutMs) const {
  // Commands run on the simulator's thread: there the line is being served.
  if (t_serving == this) return true;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  std::unique_lock lock(mutex_);
  for (;;) {
    // With no thread there is nothing to wait for, so the log stays readable at once before
    // start() and after stop().
    if (!running_) return true;
    if (polling_) {
      // A poll of the master end also pushes bytes the kernel still holds
      // in its flip buffers, so a frame just written is seen here.
      pollfd p{pty_.masterFd(), POLLIN, 0};
      // The mutex is held here, and the thread must take it to clear polling_ before it reads.
      // Bytes it has been woken for but not yet read are therefore still visible to this poll.
      if (::poll(&p, 1, 0) == 0) return true;
    }
    if (std::chrono::steady_clock::now() >= deadline) return false;
    // The thread announces each return to waiting; new bytes on the line
    // do not, hence the short slices.
    changed_.wait_for(lock, std::chrono::milliseconds(2));
  }
}

std::vector<SimFrame> SerialLoggerSim::frames() const {
  // The result is ignored: after a timeout the caller gets the log as far as it has come. The wait
  // comes before the lock because waitIdle() takes the same mutex.
  waitIdle();
  std::lock_guard lock(mutex_);
  return log_;
}

void SerialLoggerSim::clearLog() {
  std::lock_guard lock(mutex_);
  log_.clear();
}

int SerialLoggerSim::count(SimFrame::Kind kind) const {
  waitIdle();
  std::lock_guard lock(mutex_);
  return static_cast<int>(std::count_if(log_.begin(), log_.end(), [&](const SimFrame& f) { return f.kind == kind; }));
}

int SerialLoggerSim::countRequests(int group, int sub) const {
  waitIdle();
  std::lock_guard lock(mutex_);
  return static_cast<int>(std::count_if(log_.begin(), log_.end(), [&](const SimFrame& f) {
    // The kind is tested first, so only full 8-byte frames are matched by group; the mask removes
    // the request bit, turning 0x81 into group 1.
    return f.kind == SimFrame::request && (f.bytes[0] & 0x7F) == group && (sub < 0 || f.bytes[1] == sub);
  }));
}

bool SerialLoggerSim::waitFor(const std::function<bool(const std::vector<SimFrame>&)>& pred, int timeoutMs) const {
  std::unique_lock lock(mutex_);
  // The predicate runs with the mutex held, so it must look only at the log it is given and not
  // call frames() or count().
  return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return pred(log_); });
}

void SerialLoggerSim::switchBaudInside(int index) {
  // An index that is too high or negative leaves the rate as it is. With maxBaudIndex 3, index 3
  // selects 57600 and index 4 is ignored.
  if (index >= 0 && index <= logger_.maxBaudIndex && index < 6) baudIndex_ = index;
}

void SerialLoggerSim::run() {
  t_serving = this;
  // However the loop ends, waiters for an idle line stop waiting.
  struct Ended {
    SerialLoggerSim& sim;
    // Takes the mutex, so run() must not return from a scope that still holds it.
    ~Ended() {
      std::lock_guard lock(sim.mutex_);
      sim.running_ = false;
      sim.changed_.notify_all();
    }
  } ended{*this};
  std::int64_t lastByteMs = NowMs();
  for (;;) {
    // Stays -1, an endless wait, unless something is due; otherwise it becomes the nearest
    // deadline. A queued answer due in 40 ms and a fragment that is 70 ms old give min(40, 30) =
    // 30.
    int timeout = -1;
    {
      std::lock_guard lock(mutex_);
      const std::int64_t now = NowMs();
      for (const auto& t : timed_) {
        const int left = static_cast<int>(std::max<std::int64_t>(0, t.dueMs - now));
        timeout = timeout < 0 ? left : std::min(timeout, left);
      }
      if (!pending_.empty()) {
        const int left = static_cast<int>(std::max<std::int64_t>(0, lastByteMs + kFragmentGapMs - now));
        timeout = timeout < 0 ? left : std::min(timeout, left);
      }
      polling_ = true;
      changed_.notify_all();
    }
    pollfd fds[2] = {{pty_.masterFd(), POLLIN, 0}, {stopFd_, POLLIN, 0}};
    const int r = ::poll(fds, 2, timeout);
    {
      std::lock_guard lock(mutex_);
      // Must come before the read below: once the bytes are taken from the master end, only
      // polling_ tells waitIdle() that they are still being worked on.
      polling_ = false;
    }
    if (r < 0 && errno != EINTR) return;
    if ((fds[1].revents & POLLIN) != 0) return;
    if (r > 0 && (fds[0].revents & POLLIN) != 0) {
      std::uint8_t buf[512];
      // What does not fit in the buffer stays readable, so the next poll returns at once and
      // fetches it.
      const ssize_t n = ::read(pty_.masterFd(), buf, sizeof buf);
      if (n > 0) {
        lastByteMs = NowMs();
        onBytes(buf, static_cast<std::size_t>(n));
      }
    }
    std::lock_guard lock(mutex_);
    const std::int64_t now = NowMs();
    for (auto it = timed_.begin(); it != timed_.end();) {
      // For a whenBaud of 115200, an entry due while the port is at 9600 is looked at again 20 ms
      // later, for as long as that takes. The first match sets baudSeen, a second one 20 ms later
      // lets it be sent, and a mismatch in between starts the count again.
      if (it->dueMs <= now && it->whenBaud != 0 && !(it->baudSeen && pty_.slaveBaudrate() == it->whenBaud)) {
        // Seen at the rate twice, 20 ms apart: the switch (and the purge
        // that follows it on the program's side) is over.
        it->baudSeen = pty_.slaveBaudrate() == it->whenBaud;
        it->dueMs = now + 20;
        ++it;
      } else if (it->dueMs <= now) {
        send(it->bytes);
        it = timed_.erase(it);
      } else {
        ++it;
      }
    }
    // Dropping the rest restores frame alignment: after 3 stray bytes and a pause, the next 8
    // bytes form a frame of their own instead of being joined to the strays.
    if (!pending_.empty() && now - lastByteMs >= kFragmentGapMs) {
      SimFrame f;
      f.kind = SimFrame::fragment;
      f.bytes = pending_;
      f.baud = BaudOfIndex(baudIndex_);
      log_.push_back(std::move(f));
      pending_.clear();
      changed_.notify_all();
    }
  }
}

void SerialLoggerSim::onBytes(const std::uint8_t* data, std::size_t len) {
  // Held for the whole batch, including the command sets, so other threads see the log and
  // settings either before or after it.
  std::lock_guard lock(mutex_);
  for (auto it = sets_.rbegin(); it != sets_.rend(); ++it) {
    if ((*it)->wantsRaw()) {
      (*it)->onRaw(*this, data, len);
      changed_.notify_all();
      return;
    }
  }
  framesInside(data, len);
  changed_.notify_all();
}

void SerialLoggerSim::sendLaterInside(const std::vector<std::uint8_t>& bytes, int ms, std::uint32_t whenBaud) {
  // No wake-up is needed when this is called from a command: run() works out its timeout again
  // before it next sleeps.
  timed_.push_back({NowMs() + ms, bytes, whenBaud, false});
}

void SerialLoggerSim::framesInside(const std::uint8_t* data, std::size_t len) {
  pending_.insert(pending_.end(), data, data + len);
  // One read may hold several frames or part of one: 20 bytes give two frames and leave 4 in
  // pending_. Each frame is removed before it is handled, so a nested call cannot handle it twice.
  while (pending_.size() >= 8) {
    std::uint8_t frame[8];
    std::copy(pending_.begin(), pending_.begin() + 8, frame);
    pending_.erase(pending_.begin(), pending_.begin() + 8);
    onFrame(frame);
  }
}

// Called only once a reply exists, so wake-ups, damaged frames and unanswered commands do not use
// up the script.
Fault SerialLoggerSim::nextFault() {
  if (!script_.empty()) {
    const Fault f = script_.front();
    script_.pop_front();
    return f;
  }
  return defaultFault_;
}

void SerialLoggerSim::onFrame(const std::uint8_t* f) {
  SimFrame entry;
  entry.bytes.assign(f, f + 8);
  // Taken before the command runs, so a rate switch is logged with the rate it arrived at, not the
  // one it selects.
  entry.baud = BaudOfIndex(baudIndex_);
  if (pty_.slaveBaudrate() != entry.baud) {
    // The bytes came at another rate than the logger listens at: on a real
    // line they would be noise.
    entry.kind = SimFrame::baudMismatch;
    log_.push_back(std::move(entry));
    return;
  }
  // Must precede the CRC test: the CRC-8/MAXIM of eight zero bytes is 0, so a wake-up would
  // otherwise pass as a valid request.
  if (std::all_of(f, f + 8, [](std::uint8_t b) { return b == 0; })) {
    entry.kind = SimFrame::wakeUp;
    log_.push_back(std::move(entry));
    return;
  }
  // Running the CRC over the data and its own CRC byte gives 0 when the frame is intact.
  if (Crc8Maxim(f, 8) != 0) {
    entry.kind = SimFrame::badCrc;
    log_.push_back(std::move(entry));
    return;
  }
  entry.kind = SimFrame::request;
  SimReply reply = answer(f);
  if (!reply.answer) {
    log_.push_back(std::move(entry));
    return;
  }
  std::vector<std::uint8_t> out = reply.bytes;
  out.push_back(Crc8Maxim(out.data(), out.size()));
  const Fault fault = nextFault();
  entry.fault = fault;
  std::vector<std::uint8_t> wire;
  switch (fault) {
    case Fault::none:
    case Fault::lateAfterNext:
    case Fault::delayed:
      wire = out;
      break;
    case Fault::silence:
      break;
    case Fault::badCrc:
      wire = out;
      // Adding one wraps 0xFF to 0x00, so the byte differs from the right CRC in every case.
      wire.back() = static_cast<std::uint8_t>(wire.back() + 1);
      break;
    case Fault::allZero:
      wire.assign(out.size(), 0);
      break;
    case Fault::shortAnswer:
      wire.assign(out.begin(), out.begin() + std::min<std::size_t>(5, out.size()));
      break;
    case Fault::wrongGroup:
      wire = out;
      wire[0] = static_cast<std::uint8_t>(wire[0] + 1);
      // The CRC is made valid again, so only the group number can give this answer away.
      wire.back() = Crc8Maxim(wire.data(), wire.size() - 1);
      break;
    case Fault::staleFirst:
      // Empty before the first answer, in which case this one goes out alone.
      wire = previousAnswer_;
      wire.insert(wire.end(), out.begin(), out.end());
      break;
  }
  // Updated after the switch, so that staleFirst sends the earlier answer. It keeps the undamaged
  // bytes, even if a fault changed or suppressed them on the line.
  previousAnswer_ = out;
  if (fault == Fault::lateAfterNext) {
    // Held answers wait for the next one that is really written. If A is held back, B is silenced
    // and C is normal, the line carries C and then A.
    heldBack_.insert(heldBack_.end(), out.begin(), out.end());
    entry.answered = false;
  } else if (fault == Fault::delayed) {
    timed_.push_back({NowMs() + delayMs_, out});
    entry.answered = true;
  } else if (!wire.empty()) {
    // Answers held back from earlier requests follow this one.
    wire.insert(wire.end(), heldBack_.begin(), heldBack_.end());
    heldBack_.clear();
    send(wire);
    entry.answered = true;
  }
  log_.push_back(std::move(entry));
}

SimReply SerialLoggerSim::answer(const std::uint8_t* req) {
  SimReply reply;
  for (auto it = sets_.rbegin(); it != sets_.rend(); ++it) {
    // The same reply object goes on to the next set, so a set that declines must leave it
    // untouched.
    if ((*it)->handle(*this, req, reply)) return reply;
  }
  const int group = req[0] & 0x7F;
  const int sub = req[1];
  // Seven bytes, to which onFrame() adds the CRC as the eighth; positions not set below go out as
  // zero.
  std::vector<std::uint8_t> a(7, 0);
  a[0] = static_cast<std::uint8_t>(group);
  if (group == 0) {
    // Echo: every argument byte plus one.
    for (int i = 1; i <= 6; ++i) a[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(req[i] + 1);
  } else if (group == 1 && sub == 0) {
    // The PC version is split around the other words. The default identity gives 01 02 66 17 02 1C
    // 05, with the class and firmware words high byte first.
    a[1] = static_cast<std::uint8_t>(logger_.versionPC >> 8);
    a[2] = static_cast<std::uint8_t>(logger_.classId >> 8);
    a[3] = static_cast<std::uint8_t>(logger_.classId);
    a[4] = static_cast<std::uint8_t>(logger_.version >> 8);
    a[5] = static_cast<std::uint8_t>(logger_.version);
    a[6] = static_cast<std::uint8_t>(logger_.versionPC);
  } else if (group == 1 && sub == 1) {
    a[1] = 1;
    a[2] = static_cast<std::uint8_t>(logger_.classId >> 8);
    a[3] = static_cast<std::uint8_t>(logger_.classId);
    a[4] = static_cast<std::uint8_t>(logger_.versionPC >> 8);
    a[5] = static_cast<std::uint8_t>(logger_.versionPC);
  } else if (group == 1 && sub == 2) {
    a[3] = logger_.maxBaudIndex;
  } else if (group == 1 && sub == 3) {
    // Low byte first, unlike the class code: serial number 123456 (0x0001E240) becomes 40 E2 01
    // 00.
    PutLE32(a, 1, logger_.serial);
    PutLE16(a, 5, logger_.appId);
  } else if (group == 6 && ReadsSerialThroughGroup6(logger_.classId) && req[3] == 16) {
    PutLE32(a, 3, logger_.serial);
  } else if (group == 2 && sub == 32) {
    // Takes effect at once, so the next frame is already checked against the new rate.
    switchBaudInside(req[2]);
    reply.answer = false;
    return reply;
  } else {
    // A command this logger does not know: it stays quiet.
    reply.answer = false;
    return reply;
  }
  reply.bytes = std::move(a);
  return reply;
}

void SerialLoggerSim::send(const std::vector<std::uint8_t>& bytes) {
  std::size_t off = 0;
  while (off < bytes.size()) {
    const ssize_t n = ::write(pty_.masterFd(), bytes.data() + off, bytes.size() - off);
    if (n > 0) {
      off += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      pollfd p{pty_.masterFd(), POLLOUT, 0};
      // If the program does not read and the buffer stays full for 100 ms, the rest is dropped, so
      // the thread cannot hang here with the mutex held.
      if (::poll(&p, 1, 100) <= 0) return;
    }
  }
}

}  // namespace zuv::sim
