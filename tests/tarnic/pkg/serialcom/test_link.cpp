/*
 * Runs the serial link against a simulated logger, covering exchanges, timeouts, queueing and
 * recovery. SendRecv waits for the peer to be ready, sends a request and takes the answer with the
 * same sequence number, while a reader thread puts other frames into a bounded queue available
 * through C. The simulator is told beforehand how to misbehave, and the tests then look at the
 * exchange result, the recorded requests and the collected log lines.
 */
#include <gtest/gtest.h>

#include <future>
#include <set>

#include "tarnic/pkg/serialcom/link.h"
#include "tarnic/pkg/serialcom/serial/serial.h"
#include "tests/sim/zuv880/sim.h"

using namespace tarnic;
using namespace tarnic::serialcom;
using namespace std::chrono_literals;

namespace {

// Collects log lines as level, space, text. The reader thread may log while a test counts, hence
// the lock in both methods.
class Lines : public Logger {
 public:
  void Log(const std::string& level, const std::string& text) override {
    std::lock_guard<std::mutex> lk(m);
    lines.push_back(level + " " + text);
  }
  int Count(const std::string& prefix) {
    std::lock_guard<std::mutex> lk(m);
    int n = 0;
    // True only for a match at position 0, and adds 1 for each such line.
    for (auto& l : lines) n += l.rfind(prefix, 0) == 0;
    return n;
  }
  std::mutex m;
  std::vector<std::string> lines;
};

class Rsp : public Response {
 public:
  Error Unpack(PayloadReader& r) override {
    // Takes at most take bytes. A small value leaves part of the payload unread, which lets a test
    // provoke the link's own length check.
    data.resize(std::min<std::size_t>(r.Len(), take));
    return r.ReadFull(data.data(), data.size());
  }
  std::size_t take = 10000;
  std::vector<std::uint8_t> data;
};

// A port whose DSR line the test sets; everything else goes to the real one.
class DsrPort : public SerialPorter {
 public:
  explicit DsrPort(std::shared_ptr<SerialPorter> p) : p_(std::move(p)) {}
  Error Close() override { return p_->Close(); }
  Error Drain() override { return p_->Drain(); }
  Result<bool> GetDSR() override { return dsr.load(); }
  bool IsPortClosedError(const Error& e) const override { return p_->IsPortClosedError(e); }
  std::size_t Read(std::uint8_t* b, std::size_t n, Error& e) override { return p_->Read(b, n, e); }
  Error ResetInputBuffer() override { return p_->ResetInputBuffer(); }
  Error ResetOutputBuffer() override { return p_->ResetOutputBuffer(); }
  Error SetDTR(bool on) override { return p_->SetDTR(on); }
  Error SetReadTimeout(std::chrono::milliseconds t) override { return p_->SetReadTimeout(t); }
  Error Write(const std::uint8_t* b, std::size_t n) override { return p_->Write(b, n); }
  // Atomic because a test may change it while the link is polling the line from another thread.
  std::atomic<bool> dsr{true};

 private:
  std::shared_ptr<SerialPorter> p_;
};

class LinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    lines = std::make_shared<Lines>();
    auto r = SerialPort::Open(sim.Path(), serial::Open,
                              {SerialPort::WithWaitForDSRReady(), SerialPort::WithLogger(lines)});
    ASSERT_TRUE(r) << r.err.text();
    link = std::move(r.value);
    // Short enough that the tests waiting for a timeout stay quick.
    link->Timeout = 300ms;
    link->StartReader(ctx);
  }
  void TearDown() override {
    // TearDown also runs when SetUp stopped at a failed assertion, and then there is no link to
    // close.
    if (link) {
      EXPECT_TRUE(link->Close().ok());
    }
  }
  // Declared before the link and so destroyed after it: the port's other end outlives the link.
  zuvsim::Simulator sim;
  Context ctx = Context::Background();
  std::shared_ptr<Lines> lines;
  std::unique_ptr<SerialPort> link;
};

TEST_F(LinkTest, ExchangeUnpacksWholePayload) {
  Rsp rsp;
  auto x = link->SendRecv(ctx, EmptyReq(1), &rsp);
  ASSERT_TRUE(x.err.ok()) << x.err.text();
  EXPECT_TRUE(x.unpacked);
  EXPECT_EQ(rsp.data.size(), 90u);
  // The sequence numbers count from 1.
  auto reqs = sim.Requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].seq, 1);
  EXPECT_EQ(reqs[0].cmd, 1);

  rsp.take = 20;
  // 20 of the 90 bytes are read. A response that leaves bytes over is an error, so the record and
  // the answer can't drift apart unnoticed.
  x = link->SendRecv(ctx, EmptyReq(1), &rsp);
  EXPECT_EQ(x.err.text(), "too few bytes unpacked: expected 90, got 20");
  EXPECT_FALSE(x.unpacked);
}

TEST_F(LinkTest, NegativeStatusAndEmptyAnswerAreNotTransportErrors) {
  sim.SetStatus(1, -13);
  Rsp rsp;
  auto x = link->SendRecv(ctx, EmptyReq(1), &rsp);
  EXPECT_TRUE(x.err.ok());
  // The peer's refusal is carried in status while err stays empty, so callers have to check both.
  EXPECT_EQ(x.status.value, -13);
  sim.SetStatus(1, 0);
  x = link->SendRecv(ctx, EmptyReq(1), &rsp);
  EXPECT_TRUE(x.err.ok());
  // Success alone doesn't mean the response was filled in; unpacked has to be checked too.
  EXPECT_FALSE(x.unpacked);
}

TEST_F(LinkTest, SilenceTimesOut) {
  sim.SetSilent(true);
  // A null response is allowed when the caller doesn't want the payload.
  auto x = link->SendRecv(ctx, EmptyReq(1), nullptr);
  EXPECT_EQ(x.err.text(), "waiting for response: context deadline exceeded");
  EXPECT_EQ(lines->Count("error Wait for response: "), 1);
}

TEST_F(LinkTest, WrongSequenceIsQueuedNotTaken) {
  sim.WrongSeqNextResponses(1);
  auto x = link->SendRecv(ctx, EmptyReq(11), nullptr);
  // The answer does arrive, but its number doesn't match, so the exchange waits until its
  // deadline.
  EXPECT_TRUE(x.err.IsDeadline()) << x.err.text();
  auto c = link->C();
  auto f = c->Recv(ctx.WithTimeout(1s));
  ASSERT_TRUE(f);
  // An answer carries the command with the top bit set: 11 is 0x000B and comes back as 0x800B. The
  // request had number 1, the stray answer has 2.
  EXPECT_EQ(f->Hdr.Cmd, 0x800B);
  EXPECT_EQ(f->Hdr.SeqNumber, 2);
}

TEST_F(LinkTest, UnsolicitedFramesInterleaveAndOverflowIsDropped) {
  sim.FloodBeforeNextResponse(55, 0x4001);
  Rsp rsp;
  auto x = link->SendRecv(ctx, EmptyReq(11), &rsp);
  ASSERT_TRUE(x.err.ok()) << x.err.text();
  EXPECT_EQ(rsp.data.size(), 8u);
  EXPECT_EQ(link->C()->Size(), SerialPort::kQueueSize);
  // 55 frames come before the answer and 5 are dropped, so the queue holds 50. The answer itself
  // still reaches the exchange although the queue is full.
  EXPECT_EQ(lines->Count("debug Dropped: "), 5);
}

TEST_F(LinkTest, FrameErrorRestartsReaderWithFreshQueue) {
  // Kept from before the fault, because a restarted reader gets a new queue. Anyone holding the
  // old one must call C again.
  auto first = link->C();
  sim.CorruptNextResponses(1);
  auto x = link->SendRecv(ctx, EmptyReq(1), nullptr);
  EXPECT_FALSE(x.err.ok());
  // The broken stream ended the reader and closed its queue.
  EXPECT_FALSE(first->Recv(ctx.WithTimeout(1s)).has_value());
  EXPECT_TRUE(first->Closed());
  EXPECT_EQ(lines->Count("error ReadPkg: invalid CRC"), 1);
  // Junk in front of the next answer: the reader resynchronises and the
  // exchange after it works again.
  Rsp rsp;
  x = link->SendRecv(ctx, EmptyReq(1), &rsp);
  EXPECT_TRUE(x.err.ok()) << x.err.text();
  EXPECT_NE(link->C(), first);
}

TEST_F(LinkTest, GarbledBytesBeforeAnswer) {
  // Read as a header, this announces a payload of 0x0001 byte, so 7 + 1 + 2 = 10 bytes are taken
  // as one frame, exactly the junk. The first exchange fails on it and the next one succeeds.
  sim.GarbleBeforeNextResponse({0x55, 0x01, 0x00, 0x99, 0x88, 0x77, 0x66, 0x55, 0x44, 0x33});
  auto x = link->SendRecv(ctx, EmptyReq(1), nullptr);
  EXPECT_FALSE(x.err.ok());
  x = link->SendRecv(ctx, EmptyReq(1), nullptr);
  EXPECT_TRUE(x.err.ok()) << x.err.text();
}

TEST_F(LinkTest, ConcurrentExchangesDoNotOverlap) {
  std::vector<std::future<Exchange>> fs;
  for (int i = 0; i < 4; ++i) {
    fs.push_back(std::async(std::launch::async, [&] {
      // Each thread has its own response; only the link is shared.
      Rsp r;
      return link->SendRecv(ctx, EmptyReq(5), &r);
    }));
  }
  for (auto& f : fs) EXPECT_TRUE(f.get().err.ok());
  auto reqs = sim.Requests();
  ASSERT_EQ(reqs.size(), 4u);
  std::set<int> seqs;
  for (auto& r : reqs) seqs.insert(r.seq);
  // Four different numbers show that no two exchanges shared one, which would let an answer go to
  // the wrong caller.
  EXPECT_EQ(seqs.size(), 4u);
}

TEST_F(LinkTest, CancelledContextEndsWait) {
  sim.SetSilent(true);
  // Zero means no deadline here, so only the cancellation can end the wait.
  link->Timeout = 0ms;
  Context run = ctx.WithCancel();
  auto f = std::async(std::launch::async, [&] { return link->SendRecv(run, EmptyReq(1), nullptr); });
  // Gives the exchange time to send and start waiting. Cancelling earlier could end it at another
  // step with a different text.
  std::this_thread::sleep_for(50ms);
  run.Cancel();
  auto x = f.get();
  EXPECT_TRUE(x.err.IsCanceled());
  EXPECT_EQ(x.err.text(), "waiting for response: context canceled");
}

TEST(Link, DsrOffFailsReadiness) {
  zuvsim::Simulator sim;
  // The opener stores the port here, so the test can still change its DSR line once the link owns
  // it.
  std::shared_ptr<DsrPort> port;
  auto opener = [&](const std::string& n) -> Result<std::shared_ptr<SerialPorter>> {
    auto r = serial::Open(n);
    if (!r) return r.err;
    port = std::make_shared<DsrPort>(r.value);
    // Set before the link gets the port, so it never sees the line on.
    port->dsr = false;
    return std::shared_ptr<SerialPorter>(port);
  };
  auto r = SerialPort::Open(sim.Path(), opener, {SerialPort::WithWaitForDSRReady()});
  ASSERT_TRUE(r) << r.err.text();
  r.value->Timeout = 100ms;
  auto x = r.value->SendRecv(Context::Background(), EmptyReq(1), nullptr);
  EXPECT_EQ(x.err.text(), "waiting for readiness of peer: context deadline exceeded");
  // Readiness is checked before anything is written, so the simulator must not have received a
  // request.
  EXPECT_TRUE(sim.Requests().empty());
  port->dsr = true;
  // The same link recovers once the line is on, and the exchange works without this test having
  // called StartReader.
  x = r.value->SendRecv(Context::Background(), EmptyReq(1), nullptr);
  EXPECT_TRUE(x.err.ok()) << x.err.text();
  EXPECT_TRUE(r.value->Close().ok());
}

TEST(Link, OpenErrors) {
  auto r = SerialPort::Open("/nonexistent/tty", serial::Open);
  EXPECT_EQ(r.err.text(), "Serial port not found");
  // This path exists and can be opened but is no terminal, so the error differs from that of a
  // missing port.
  r = SerialPort::Open("/dev/null", serial::Open);
  EXPECT_EQ(r.err.text(), "Invalid serial port");
}

TEST(Link, CloseWhileReaderWaitsLogsNothing) {
  zuvsim::Simulator sim;
  auto lines = std::make_shared<Lines>();
  auto r = SerialPort::Open(sim.Path(), serial::Open, {SerialPort::WithLogger(lines)});
  ASSERT_TRUE(r);
  r.value->StartReader(Context::Background());
  // Lets the reader settle into its blocking read, so that Close has to interrupt it.
  std::this_thread::sleep_for(30ms);
  EXPECT_TRUE(r.value->Close().ok());
  EXPECT_TRUE(r.value->C()->Closed());
  // The read that Close interrupts is an expected end and must not be logged as an error.
  EXPECT_EQ(lines->Count("error Read: "), 0);
}

}  // namespace
