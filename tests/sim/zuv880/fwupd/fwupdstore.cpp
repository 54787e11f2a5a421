/*
 * Plays the logger's firmware update by installing handlers for commands 90, 91 and 2 on a
 * Simulator. Command 90 opens a transfer, 91 appends data to it, and 90 again checks it and marks
 * the stored image ready. A reset with code 2 then starts a thread that silences the simulator,
 * waits, installs the ready images and brings the logger back. The handlers, that thread and the
 * public methods share one Shared block under its mutex.
 */
#include "tests/sim/zuv880/fwupd/fwupdstore.h"

#include <chrono>

#include "platform/crc.h"

namespace zuvsim {

namespace {

// Bytes past the end of the payload count as zero, so callers check the length themselves.
std::uint64_t LE(const std::vector<std::uint8_t>& p, std::size_t off, int n) {
  std::uint64_t v = 0;
  for (int i = 0; i < n && off + i < p.size(); ++i) v |= static_cast<std::uint64_t>(p[off + i]) << (8 * i);
  return v;
}

Frame Reply(std::vector<std::uint8_t> payload = {}, std::int16_t status = 0) {
  Frame f;
  f.status = status;
  f.payload = std::move(payload);
  return f;
}

}  // namespace

FwupdAttachment::FwupdAttachment(Simulator& sim, FwupdState state) : sim_(sim), s_(std::make_shared<Shared>()) {
  s_->state = std::move(state);
  sim_.SetHandler(90, [s = s_](const Frame& req) -> std::optional<Frame> {
    std::lock_guard<std::mutex> lk(s->mu);
    const auto& p = req.payload;
    if (p.empty()) return Reply({}, -22);
    const auto image = static_cast<std::int16_t>(LE(p, 1, 2));
    switch (p[0]) {
      case 0:  // init
        if (p.size() != 7 || (image != 0 && image != 1)) return Reply({}, -22);
        s->image = image;
        s->size = static_cast<std::uint32_t>(LE(p, 3, 4));
        s->buf.clear();
        // A new init drops whatever an unfinished transfer had collected.
        return Reply({0, 0, 0, 0});
      case 1: {  // done
        if (p.size() != 12 || image != s->image) return Reply({}, -22);
        const auto size = static_cast<std::uint32_t>(LE(p, 4, 4));
        const auto crc = static_cast<std::uint32_t>(LE(p, 8, 4));
        const bool ok = p[3] != 0 && size == s->size && s->buf.size() == size &&
                        zuv::Crc32Ieee(s->buf.data(), s->buf.size()) == crc;
        // The transfer is closed whether or not the check passes, so a failed image has to start
        // again with init.
        s->image = -1;
        if (!ok) {
          ++s->state.crcFailures;
          return Reply({}, -5);
        }
        s->state.images[image] = s->buf;
        return Reply();
      }
      case 2:  // mark ready
        if (p.size() != 3 || !s->state.images.count(image)) return Reply({}, -2);
        s->state.ready.insert(image);
        return Reply();
      default:
        return Reply({}, -22);
    }
  });
  sim_.SetHandler(91, [s = s_](const Frame& req) -> std::optional<Frame> {
    std::lock_guard<std::mutex> lk(s->mu);
    if (s->image < 0) return Reply({}, -22);
    // A frame that would pass the declared size is refused whole: with 900 of 1000 bytes held, 100
    // more fit and 101 do not.
    if (s->buf.size() + req.payload.size() > s->size) return Reply({}, -27);
    s->buf.insert(s->buf.end(), req.payload.begin(), req.payload.end());
    ++s->state.dataFrames;
    return Reply();
  });
  sim_.SetHandler(2, [this](const Frame& req) -> std::optional<Frame> {
    if (req.payload.size() != 1) return Reply({}, -22);
    if (req.payload[0] == 2) {
      bool any;
      {
        std::lock_guard<std::mutex> lk(s_->mu);
        any = !s_->state.ready.empty();
      }
      // Called after the lock is released, because restart() takes the same mutex.
      if (any) restart();
    }
    return Reply();
  });
}

FwupdAttachment::~FwupdAttachment() {
  {
    std::lock_guard<std::mutex> lk(s_->mu);
    s_->stop = true;
  }
  s_->cv.notify_all();
  std::lock_guard<std::mutex> lk(threadsMu_);
  for (auto& t : threads_) t.join();
  // Clearing the handlers brings back the simulator's built-in answers. This and the unmuting
  // follow the joins, so no restart thread can silence the simulator again.
  for (std::uint16_t c : {90, 91, 2}) sim_.SetHandler(c, nullptr);
  sim_.SetSilent(false);
}

// The answer to the reset still goes out (the handler returns it before the
// link notices); from then on the logger is silent and off the bus.
void FwupdAttachment::restart() {
  {
    std::lock_guard<std::mutex> lk(s_->mu);
    s_->present = false;
  }
  std::lock_guard<std::mutex> lk(threadsMu_);
  threads_.emplace_back([this] {
    // Let the reset's answer leave before going quiet.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    sim_.SetSilent(true);
    std::unique_lock<std::mutex> lk(s_->mu);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(s_->state.awayMs);
    // The wait releases the mutex, so State() and Edit() keep working while the logger is away;
    // only stop ends it early.
    s_->cv.wait_until(lk, until, [&] { return s_->stop; });
    if (s_->stop || s_->state.stayAway) return;
    FwupdState& st = s_->state;
    {
      std::lock_guard<std::mutex> sl(sim_.mutex());
      Logger& l = sim_.logger();
      // The set is ordered, so image 0 is installed before image 1.
      for (std::int16_t img : st.ready) {
        st.taken.push_back(img);
        if (img == 0) {
          l.version = st.appVersionAfter;
          l.verMajor = st.appMajorAfter;
          l.verMinor = st.appMinorAfter;
          l.verPatch = st.appPatchAfter;
        } else {
          l.netHave = st.netVersionAfter ? st.netVersionAfter : l.netWant;
        }
      }
    }
    st.ready.clear();
    // Answers are switched on before present is set, so a caller woken from WaitPresent() finds a
    // logger that responds.
    sim_.SetSilent(false);
    s_->present = true;
    s_->cv.notify_all();
  });
}

bool FwupdAttachment::Present() const {
  std::lock_guard<std::mutex> lk(s_->mu);
  return s_->present;
}

bool FwupdAttachment::WaitPresent(int ms) const {
  std::unique_lock<std::mutex> lk(s_->mu);
  return s_->cv.wait_for(lk, std::chrono::milliseconds(ms), [&] { return s_->present; });
}

FwupdState FwupdAttachment::State() const {
  std::lock_guard<std::mutex> lk(s_->mu);
  return s_->state;
}

}  // namespace zuvsim
