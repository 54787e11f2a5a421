// The packet transport and the command layer against the logger simulator.
#include <gtest/gtest.h>

#include "core/ubCommand.h"
#include "core/ubComport.h"
#include "core/ubExceptions.h"
#include "core/ubPacket.h"
#include "core/ubTransfer.h"
#include "tests/core/link_support.h"

namespace zuv {
namespace {

using sim::Fault;
using sim::SimFrame;

// A family's command set as far as the link needs one: the baud-rate
// request and the record-state read used by status mode.
class LinkCommand : public TComCommand {
 public:
  bool sendBaudrate(std::uint8_t idx) override {
    TxBaudrateRequest(idx);
    return true;
  }
  // Group 1 sub-code 32; status bytes 2 as the families use them.
  std::uint8_t ReadRecordState() {
    FPacketTx.Clear();
    FPacketTx.SetByte(1, 32);
    TransferCommand(1, FPacketTx, FPacketRx, 2);
    return FPacketRx.GetByte(5);
  }
  void EchoRaw() {
    FPacketTx.Clear();
    for (std::uint8_t i = 1; i <= 6; ++i) FPacketTx.SetByte(i, i);
    TransferCommand(0, FPacketTx, FPacketRx, 0);
  }
};

// Answers the record state with a running number in byte 5, so a test can
// tell which of several answers the transport kept.
class RecordStateSet : public sim::SimCommandSet {
 public:
  bool handle(sim::SerialLoggerSim&, const std::uint8_t* req, sim::SimReply& reply) override {
    if ((req[0] & 0x7F) != 1 || req[1] != 32) return false;
    reply.bytes = {1, 0x01, 50, 0, 0, ++counter, 0};
    return true;
  }
  std::uint8_t counter = 0;
};

// Answers the first `wrong` echoes with 2, 3, 4, 5, 6, 8.
class WrongEchoSet : public sim::SimCommandSet {
 public:
  explicit WrongEchoSet(int wrong) : wrong_(wrong) {}
  bool handle(sim::SerialLoggerSim&, const std::uint8_t* req, sim::SimReply& reply) override {
    if ((req[0] & 0x7F) != 0 || wrong_ <= 0) return false;
    --wrong_;
    reply.bytes = {0, 2, 3, 4, 5, 6, 8};
    return true;
  }

 private:
  int wrong_;
};

class IdleThread : public TBaseThread {
 public:
  IdleThread() : TBaseThread(nullptr) {}

 protected:
  void Execute() override {}
};

TZuvExceptionCode CodeOf(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const EZuv& e) {
    return e.ExceptionCode;
  }
  ADD_FAILURE() << "no EZuv raised";
  return tecNO_ZUV_EXCEPTION;
}

class TransferTest : public test::SimFixture {
 protected:
  void SetUp() override {
    SimFixture::SetUp();
    auto states = std::make_unique<RecordStateSet>();
    record = states.get();
    sim.addCommandSet(std::move(states));
    port = OpenComport(sim.path(), 9600, 3, nullptr);
    ASSERT_TRUE(port);
    transfer.openComport2(port.get());
    cmd.setTransfer(&transfer);
    transfer.setTxBaudrateProc([this](std::uint8_t i, bool& r) { cmd.setBaudrate(i, r); });
  }

  std::vector<SimFrame> requests() {
    std::vector<SimFrame> out;
    for (auto& f : sim.frames())
      if (f.kind == SimFrame::request) out.push_back(f);
    return out;
  }

  RecordStateSet* record = nullptr;
  THandle port;
  TComTransfer transfer;
  LinkCommand cmd;
};

TEST_F(TransferTest, ShortSourcePacketIsRefusedBeforeAnythingIsSent) {
  TPacket seven(7), answer(8);
  try {
    transfer.txRxPacket(seven, answer, 0);
    FAIL() << "accepted";
  } catch (const EZuv& e) {
    EXPECT_STREQ(e.what(), "Length SourcePacket wrong");
    EXPECT_EQ(e.ExceptionCode, tecNO_ZUV_EXCEPTION);
  }
  EXPECT_THROW(transfer.txPacket(seven), EZuv);
  EXPECT_FALSE(sim.waitFor([](auto& f) { return !f.empty(); }, 100));
}

TEST_F(TransferTest, BadAnswersAreRetriedAfterTwoWakeUps) {
  for (Fault fault : {Fault::badCrc, Fault::allZero, Fault::shortAnswer}) {
    sim.clearLog();
    sim.scriptFaults({fault});
    cmd.EchoRaw();
    EXPECT_EQ(cmd.PacketRx().GetByte(6), 7) << static_cast<int>(fault);
    EXPECT_EQ(sim.countRequests(0), 2) << static_cast<int>(fault);
    EXPECT_EQ(sim.count(SimFrame::wakeUp), 2) << static_cast<int>(fault);
    EXPECT_TRUE(transfer.LastExchangeOK());
  }
}

TEST_F(TransferTest, AnswerOfAnotherGroupIsACommandAnswerError) {
  sim.scriptFaults({Fault::wrongGroup});
  EXPECT_EQ(CodeOf([&] { cmd.EchoRaw(); }), tecCOMMAND_ANSWER);
  EXPECT_EQ(sim.countRequests(0), 1);
  // The request went out with the request flag.
  EXPECT_EQ(requests().at(0).bytes[0], 0x80);
}

TEST_F(TransferTest, SilentLoggerEndsTheNormalModeAfterBoundedRetries) {
  sim.setDefaultFault(Fault::silence);
  EXPECT_EQ(CodeOf([&] { cmd.EchoRaw(); }), tecCOMMAND_ANSWER);
  EXPECT_EQ(sim.countRequests(0), TComTransfer::kNormalMaxFailures);
  EXPECT_FALSE(transfer.LastExchangeOK());
}

TEST_F(TransferTest, FallBackTo9600AndReturnToTheTargetRate) {
  ASSERT_TRUE(transfer.changeBaudrate(4, true));
  ASSERT_TRUE(sim.waitFor([](auto& f) { return !f.empty(); }, 10000));
  EXPECT_EQ(sim.baudIndex(), 4);

  sim.clearLog();
  sim.scriptFaults({Fault::silence, Fault::silence, Fault::silence, Fault::silence});
  cmd.EchoRaw();
  // Four unanswered requests at 115200, the switch to index 0 at that rate,
  // one 2000 ms pause, then the answered request at 9600.
  auto reqs = requests();
  ASSERT_EQ(reqs.size(), 6u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(reqs[static_cast<std::size_t>(i)].baud, 115200u);
  EXPECT_EQ(reqs[4].bytes[0], 0x82);
  EXPECT_EQ(reqs[4].bytes[1], 32);
  EXPECT_EQ(reqs[4].bytes[2], 0);
  EXPECT_EQ(reqs[5].baud, 9600u);
  EXPECT_TRUE(reqs[5].answered);
  EXPECT_EQ(clock.countSleeps(2000), 1);
  EXPECT_EQ(transfer.IdxCurrentBaudrate(), 0);
  EXPECT_EQ(transfer.IdxBaudrate(), 4);

  // The next request first takes logger and port back to the target.
  sim.clearLog();
  cmd.EchoRaw();
  reqs = requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0].bytes[1], 32);
  EXPECT_EQ(reqs[0].bytes[2], 4);
  EXPECT_EQ(reqs[1].baud, 115200u);
  EXPECT_EQ(sim.baudIndex(), 4);
  EXPECT_EQ(transfer.IdxCurrentBaudrate(), 4);
}

TEST_F(TransferTest, SwitchToTheHighestRateCarriesOnExchanging) {
  ASSERT_TRUE(transfer.changeBaudrate(5, true));
  cmd.EchoRaw();
  auto reqs = requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[1].baud, 230400u);
  EXPECT_EQ(port->Port.baudrate(), 230400u);
  // Without a callback the transport cannot ask the logger and changes nothing.
  TComTransfer bare;
  bare.openComport2(port.get());
  EXPECT_FALSE(bare.changeBaudrate(0, true));
  EXPECT_EQ(port->Port.baudrate(), 230400u);
}

TEST_F(TransferTest, WriteRecordingMakesOneExchangeAndReportsDispatch) {
  sim.setDefaultFault(Fault::silence);
  bool dispatched = false;
  EXPECT_EQ(CodeOf([&] { transfer.WriteRecording([&] { cmd.EchoRaw(); }, dispatched); }), tecCOMMAND_ANSWER);
  EXPECT_TRUE(dispatched);
  EXPECT_EQ(sim.countRequests(0), 1);
  EXPECT_EQ(sim.count(SimFrame::wakeUp), 0);

  // A command that cannot be written was not dispatched.
  transfer.openComport2(nullptr);
  dispatched = true;
  EXPECT_EQ(CodeOf([&] { transfer.WriteRecording([&] { cmd.EchoRaw(); }, dispatched); }), tecPORT_ERROR);
  EXPECT_FALSE(dispatched);
  // Normal mode again afterwards.
  transfer.openComport2(port.get());
  sim.setDefaultFault(Fault::none);
  cmd.EchoRaw();
}

TEST_F(TransferTest, StatusModeGivesUpAfterFourExchangesAndSixWakeUps) {
  sim.setDefaultFault(Fault::silence);
  EXPECT_EQ(CodeOf([&] { transfer.ReadStatus([&] { cmd.ReadRecordState(); }); }), tecCOMMAND_ANSWER);
  EXPECT_EQ(sim.countRequests(1, 32), 4);
  EXPECT_EQ(sim.count(SimFrame::wakeUp), 6);
  EXPECT_EQ(clock.countSleeps(100), 1);
}

TEST_F(TransferTest, StatusModeTakesTheLateAnswerOfTheFirstAttempt) {
  // Attempt 1 is answered only after attempt 2: both answers carry the same
  // status bytes, and the later to arrive (the first attempt's) is kept.
  sim.scriptFaults({Fault::lateAfterNext, Fault::none});
  std::uint8_t n = 0;
  transfer.ReadStatus([&] { n = cmd.ReadRecordState(); });
  EXPECT_EQ(n, 1);
  EXPECT_EQ(sim.countRequests(1, 32), 2);
}

TEST_F(TransferTest, StatusModeNeverTakesAStaleAnswerForANewOne) {
  // The first attempt's answer never comes. The answers of the third and the
  // fourth attempt agree in their status bytes, so the fourth is taken.
  sim.scriptFaults({Fault::silence});
  std::uint8_t n = 0;
  transfer.ReadStatus([&] { n = cmd.ReadRecordState(); });
  EXPECT_EQ(sim.countRequests(1, 32), 4);
  EXPECT_EQ(n, record->counter);
}

TEST_F(TransferTest, CancelStopsBeforeTheNextExchange) {
  IdleThread thread;
  thread.Terminate();
  transfer.setThread(&thread);
  EXPECT_EQ(CodeOf([&] { cmd.EchoRaw(); }), tecCANCEL);
  // The command layer's own routines report a cancel as failure.
  std::uint16_t c = 1, v = 2, p = 3;
  EXPECT_FALSE(cmd.Echo());
  EXPECT_FALSE(cmd.DetectZUV(c, v, p));
  EXPECT_EQ(c, 1);
  EXPECT_EQ(sim.countRequests(0), 0);
  transfer.setThread(nullptr);
}

TEST_F(TransferTest, DetectZuvGivesClassAndVersionWords) {
  auto logger = sim.logger();
  logger.classId = 0x6617;
  logger.version = 0x021C;
  logger.versionPC = 0x2205;
  sim.setLogger(logger);
  std::uint16_t c = 0, v = 0, p = 0;
  ASSERT_TRUE(cmd.DetectZUV(c, v, p));
  EXPECT_EQ(c, 0x6617);
  EXPECT_EQ(v, 0x021C);
  EXPECT_EQ(p, 0x2205);
  EXPECT_EQ(sim.count(SimFrame::wakeUp), 2);
  EXPECT_EQ(requests().back().bytes[0], 0x81);
  EXPECT_EQ(requests().back().bytes[1], 0);
}

TEST_F(TransferTest, DetectZuvTriesFiveEchoes) {
  sim.addCommandSet(std::make_unique<WrongEchoSet>(4));
  std::uint16_t c = 0, v = 0, p = 0;
  ASSERT_TRUE(cmd.DetectZUV(c, v, p));
  EXPECT_EQ(sim.countRequests(0), 5);
  EXPECT_EQ(sim.countRequests(1, 0), 1);

  sim.clearLog();
  sim.addCommandSet(std::make_unique<WrongEchoSet>(5));
  c = 7;
  EXPECT_FALSE(cmd.DetectZUV(c, v, p));
  EXPECT_EQ(c, 7);
  EXPECT_EQ(sim.countRequests(0), 5);
  EXPECT_EQ(sim.countRequests(1), 0);
}

TEST_F(TransferTest, CommandLayerNeedsThePacketTransport) {
  TComCommand orphan;
  EXPECT_THROW(orphan.Reset(), std::bad_cast);
  class OtherTransfer : public TTransfer {} other;
  orphan.setTransfer(&other);
  TPacket p(8);
  EXPECT_THROW(orphan.TxCommand(1, p), std::bad_cast);
}

}  // namespace
}  // namespace zuv
