// The WLAN module link and the module orders: frame rules on their own, and
// whole exchanges through the logger's transparent mode against the
// simulated module.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "core/ubExceptions.h"
#include "drivers/zuv6x0wxd/ucKE.h"
#include "platform/Pty.h"
#include "platform/crc.h"
#include "tests/drivers/zuv6x0wxd/e2e_fixture.h"

namespace zuv::test {
namespace {

// Tests the framing, checksum and text rules of the WLAN module link, then whole module orders.
// The first tests hand simulator-built frames straight to the KE functions, or push them through a
// pseudo terminal into a TKE, and compare results or thrown codes. The Module6x0 tests set a
// firmware version first, run orders through the driver, and compare the setup copy with what the
// simulated logger and module recorded. Two module orders close together bring up a cool-down
// question, so most of these tests pause before an order.
std::vector<std::uint8_t> Frame(int type, const std::vector<std::uint8_t>& data) {
  return sim::SimKEModule::Frame(type, data);
}

// Gives the code of the EZuv that fn throws, or -1 when it returns normally. An exception of
// another type passes through and fails the test.
int CodeOf(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const EZuv& e) {
    return e.ExceptionCode;
  }
  return -1;
}

std::string MessageOf(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const EZuv& e) {
    return e.what();
  }
  return {};
}

// A short frame costs three bytes besides its data and a long one, type 15, costs five: 1498 data
// bytes make 1503, and one byte more is refused as soon as the length can be read.
TEST(ModuleFrame, LengthsCrcAndOversizedLongFrames) {
  // A short frame with no data is complete after three bytes.
  const auto empty = Frame(7, {});
  EXPECT_EQ(empty.size(), 3u);
  EXPECT_EQ(KEFrameNeeds(empty.data(), 0), 3u);
  EXPECT_EQ(KEFrameNeeds(empty.data(), 3), 3u);
  EXPECT_TRUE(KEFrameCrcOK(empty.data(), 3));

  std::vector<std::uint8_t> big(1498, 0xA5);
  const auto longest = Frame(15, big);
  EXPECT_EQ(KEFrameNeeds(longest.data(), 1), 3u);
  EXPECT_EQ(KEFrameNeeds(longest.data(), 3), 1503u);
  EXPECT_TRUE(KEFrameCrcOK(longest.data(), longest.size()));
  big.push_back(0);
  const auto tooLong = Frame(15, big);
  EXPECT_EQ(CodeOf([&] { KEFrameNeeds(tooLong.data(), 3); }), tecKE_UNEXPECTED_ANSWER);

  auto bad = Frame(7, {41, 'a', 0});
  bad.back() ^= 1;
  EXPECT_FALSE(KEFrameCrcOK(bad.data(), bad.size()));

  // What we send: header = type shl 3, CRC-8 over header, length and data.
  std::uint8_t buf[kKETxBufferSize] = {};
  // The caller places the data from the third byte on; sealing fills in the two bytes before it
  // and the checksum behind it. Here 7 shl 3 is 0x38, and one data byte gives 4 bytes in all.
  buf[2] = 5;
  ASSERT_EQ(KESealFrame(7 << 3, 1, buf), 4u);
  EXPECT_EQ(buf[0], 0x38);
  EXPECT_EQ(buf[1], 1);
  EXPECT_EQ(buf[3], Crc8ModuleFrame(buf, 3));
}

TEST(ModuleFrame, FramesSentBackToBackAreReceivedOneByOne) {
  // One write of several frames: the receive reads past a frame's end and
  // must begin the next one with those bytes, a bad one included.
  PseudoTerminal pty;
  ASSERT_TRUE(pty.open());
  THandle port = OpenComport(pty.slavePath(), 57600, 3, nullptr);
  ASSERT_TRUE(port);
  std::vector<std::uint8_t> big(1498);
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i * 7);
  auto bad = Frame(7, {41, 'b'});
  bad.back() ^= 1;
  const std::vector<std::vector<std::uint8_t>> frames = {Frame(7, {41, 'a', 0}), Frame(15, big), Frame(15, big),
                                                         bad, Frame(7, {}), Frame(15, {1, 2, 3})};
  std::vector<std::uint8_t> stream;
  for (const auto& f : frames) stream.insert(stream.end(), f.begin(), f.end());
  // A write may take less than it is given, so the loop goes on from off. No receive has run yet,
  // so the terminal has to buffer the whole stream of 3028 bytes.
  std::size_t off = 0;
  while (off < stream.size()) {
    const ssize_t n = ::write(pty.masterFd(), stream.data() + off, stream.size() - off);
    ASSERT_GT(n, 0);
    off += static_cast<std::size_t>(n);
  }
  TKE ke(port.get());
  for (const auto& f : frames) {
    // The damaged frame is picked out by its address in the list, which works because f is a
    // reference. It has to raise the checksum error and still be consumed, or the empty frame
    // behind it would not be received next.
    if (&f == &frames[3]) {
      EXPECT_EQ(CodeOf([&] { ke.receive(); }), tecKE_CRC);
      continue;
    }
    ASSERT_EQ(ke.receive(), f.size());
    EXPECT_TRUE(std::equal(f.begin(), f.end(), ke.RxBuffer()));
  }
}

TEST(ModuleFrame, PowerOnTexts) {
  // Data length 7, 8, 9: frames of 10, 11 and 12 bytes give the hex form;
  // the 12-byte one too, since its B field would be the CRC byte.
  for (std::size_t n : {7u, 8u, 9u}) {
    std::vector<std::uint8_t> d{0x01, 0, 3, 0, 1, 0, 7, 0, 2};
    d.resize(n);
    const auto f = Frame(1, d);
    const std::string t = KEPowerOnText(f.data(), f.size());
    EXPECT_EQ(t.rfind("POR" + std::to_string(f.size()) + ": 08 ", 0), 0u) << t;
    EXPECT_EQ(t.size(), 3 + std::to_string(f.size()).size() + 2 + 3 * f.size());
    EXPECT_EQ(KEFormatVersionText(t), t);
  }
  // Two-byte fields come low byte first: 0x2C, 0x01 gives CL300. The single bytes 2 and 5 become
  // V2 and B5, and the bytes after them are the text in brackets.
  const auto full = Frame(1, {0x01, 0, 0x2C, 0x01, 1, 0, 7, 0, 2, 5, 'K', 'E'});
  const std::string t = KEPowerOnText(full.data(), full.size());
  EXPECT_EQ(t, "CL300 PF1 PR7 V2 B5 [KE]");
  EXPECT_EQ(KEFormatVersionText(t), "v2.05  : CL300 PF1 PR7 V2 B5 [KE]");
  // The B number is padded to at least two digits, so 5 became 05 above while 123 stays. A V of
  // 256 or a B without digits leaves the text unformatted.
  EXPECT_EQ(KEFormatVersionText("V12 B123 x"), "v12.123  : V12 B123 x");
  EXPECT_EQ(KEFormatVersionText("V256 B1"), "V256 B1");
  EXPECT_EQ(KEFormatVersionText("V1 Bx"), "V1 Bx");

  // Each frame breaks one condition: type 2 in place of 1, a first data byte of 0 in place of 1,
  // and six data bytes where seven are the fewest accepted above.
  const auto wrongType = Frame(2, {0x01, 0, 0, 0, 0, 0, 0, 0});
  const auto noFlag = Frame(1, {0x00, 0, 0, 0, 0, 0, 0, 0});
  const auto tooShort = Frame(1, {0x01, 0, 0, 0, 0, 0});
  for (const auto* f : {&wrongType, &noFlag, &tooShort})
    EXPECT_EQ(CodeOf([&] { KEPowerOnText(f->data(), f->size()); }), tecKE_POR);
}

TEST(ModuleFrame, ValuesTheModuleCannotHoldAreRefusedWithoutEchoingThem) {
  const std::string key(29, 'k');
  // The limits are 28 bytes for SSID and key and 56 for the host, which goes out in two parts of
  // 28. U+00E9 passes because its code point fits in one byte; U+20AC does not fit and is refused.
  struct Case {
    std::string ssid, key, host;
    bool writeKey, refused;
  } cases[] = {
      {std::string(28, 's'), std::string(28, 'k'), std::string(56, 'h'), true, false},
      {std::string(29, 's'), "", "", false, true},
      {"", "", std::string(57, 'h'), false, true},
      {"", key, "", true, true},
      {"", key, "", false, false},  // a key that is not written is not checked
      {"Caf\u00E9", "", "", false, false},
      {"Net\u20AC", "", "", false, true},
  };
  for (const Case& c : cases) {
    const std::string m = MessageOf([&] { KECheckWlanValues(c.ssid, c.key, c.host, c.writeKey); });
    EXPECT_EQ(!m.empty(), c.refused) << c.ssid << " " << c.host.size();
    // find returns 0 for an empty key, so only a case with a key can show whether the message
    // repeats it.
    if (!c.key.empty()) {
      EXPECT_EQ(m.find(c.key), std::string::npos);
    }
  }
}

// ---- whole exchanges ----------------------------------------------------------------------

class Module6x0 : public E2E6x0 {
 protected:
  void SetUp() override {
    E2E6x0::SetUp();
    ConfirmModuleOrderProcZUV6x0WxD = [this](const std::string& text) {
      ++asked;
      lastWarning = text;
      return answerYes;
    };
  }
  void TearDown() override {
    // The hook is global and its lambda captured this, so it must not outlive the fixture.
    ConfirmModuleOrderProcZUV6x0WxD = nullptr;
    E2E6x0::TearDown();
  }
  // Sets the version in the simulated logger and has the driver read it again, since the length of
  // the cool-down depends on it. The high byte is the major and the low byte the minor number:
  // 0x020B is 2.11.
  void firmware(std::uint16_t ver) {
    sim::SimLogger id = sim.logger();
    id.version = ver;
    sim.setLogger(id);
    ok(orderReadInitialInfo);
  }
  std::vector<sim::SimKEFrame> moduleLog() {
    sim.waitIdle();
    std::vector<sim::SimKEFrame> l;
    logger.withModule([&](sim::SimKEModule& m) { l = m.log; });
    return l;
  }
  void moduleFault(sim::SimKEFault f) {
    logger.withModule([&](sim::SimKEModule& m) { m.fault = f; });
  }
  // Every request since the log was cleared came at 9600 and was answered
  // as a packet; the last one was answered.
  void expectLinkAt9600() {
    sim.clearLog();
    ok(orderReadSetup);
    EXPECT_EQ(sim.count(sim::SimFrame::baudMismatch), 0);
    const auto f = sim.frames();
    ASSERT_FALSE(f.empty());
    EXPECT_EQ(f.back().baud, 9600u);
    EXPECT_TRUE(f.back().answered);
  }

  int asked = 0;
  // False is a refusal, so a test that expects no question ends its order with tecCANCEL if one
  // comes.
  bool answerYes = false;
  std::string lastWarning;
};

TEST_F(Module6x0, WriteThenReadTheWlanSettingsAndTheLinkIsBackAt9600) {
  firmware(0x020B);  // 2.11: the module reports its state
  const std::string host = "logger-server.example-lab.internal.net:80";
  ASSERT_EQ(host.size(), 41u);
  const std::string host40 = host.substr(0, 40);
  TZUV6x0WxD& s = *c->ZUVSetup();
  s.WLAN_CFG_SSID = "LabNet-3";
  s.WLAN_CFG_PWD = "k3y-of-the-lab";
  s.WLAN_CFG_PWD_WRITE = true;
  s.WLAN_CFG_HOST = host40;
  ok(orderWriteSettingsKE);
  EXPECT_EQ(s.WLAN_CFG_PWD, "") << "the key is not kept once the module has it";
  EXPECT_FALSE(s.WLAN_CFG_PWD_WRITE);

  const auto log = moduleLog();
  std::vector<std::vector<std::uint8_t>> params;
  for (const auto& f : log) {
    EXPECT_TRUE(f.crcOk);
    if (f.type() == 7) params.push_back(f.data());
  }
  ASSERT_EQ(log.size(), 6u);
  EXPECT_EQ(log[0].bytes, (std::vector<std::uint8_t>{0x08, 0, Crc8ModuleFrame(log[0].bytes.data(), 2)}))
      << "the power-on message is acknowledged with its own header";
  // Builds the data the module should get: the id, the bytes of the value and a closing zero if
  // asked for. The 40 host characters split into 28 and 12; the first part is full, so only the
  // second carries the zero.
  auto param = [](int id, const std::string& v, bool terminated) {
    std::vector<std::uint8_t> d{static_cast<std::uint8_t>(id)};
    for (char ch : v) d.push_back(static_cast<std::uint8_t>(ch));
    if (terminated) d.push_back(0);
    return d;
  };
  ASSERT_EQ(params.size(), 5u);
  EXPECT_EQ(params[0], param(40, "LabNet-3", true));
  EXPECT_EQ(params[1], param(42, "k3y-of-the-lab", true));
  EXPECT_EQ(params[2], param(50, host40.substr(0, 28), false));
  EXPECT_EQ(params[3], param(51, host40.substr(28), true));
  EXPECT_EQ(params[4], std::vector<std::uint8_t>{5});
  EXPECT_EQ(s.WLAN_CFG_POR, "v2.05  : CL3 PF1 PR7 V2 B5 [WLAN sim]");
  EXPECT_EQ(asked, 0);

  // The next module order right away falls into the cool-down; 5 s later
  // (firmware 2.11) it does not.
  SleepMs(5000);
  // Emptied so that the values compared below must have come from the module. The key was already
  // cleared by the write.
  s.WLAN_CFG_SSID.clear();
  s.WLAN_CFG_HOST.clear();
  s.WLAN_CFG_MAC.clear();
  ok(orderReadCfgKE);
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(s.WLAN_CFG_SSID, "LabNet-3");
  EXPECT_EQ(s.WLAN_CFG_HOST, host40);
  EXPECT_EQ(s.WLAN_CFG_PWD, "k3y-of-the-lab");
  EXPECT_EQ(s.WLAN_CFG_MAC, "00:1E:C0:4A:7B:21");
  EXPECT_EQ(s.WLAN_CFG_POR, "v2.05  : CL3 PF1 PR7 V2 B5 [WLAN sim]");
  expectLinkAt9600();
}

// The closing zero decides the number of host parts: 27 characters and the zero just fill
// parameter 50, while 28 leave no room and the zero goes alone into 51.
TEST_F(Module6x0, HostsAtThePartBoundaryAndAShortMacAnswer) {
  firmware(0x020B);
  TZUV6x0WxD& s = *c->ZUVSetup();
  for (std::size_t len : {27u, 28u}) {
    SleepMs(5000);
    logger.withModule([](sim::SimKEModule& m) { m.log.clear(); });
    s.WLAN_CFG_HOST = std::string(len, 'h');
    ok(orderWriteSettingsKE);
    std::vector<std::vector<std::uint8_t>> params;
    for (const auto& f : moduleLog())
      if (f.type() == 7) params.push_back(f.data());
    std::vector<std::uint8_t> p50{50};
    p50.insert(p50.end(), len, 'h');
    if (len == 27) {
      p50.push_back(0);
      ASSERT_EQ(params.size(), 3u);  // 40, 50, 5
      EXPECT_EQ(params[1], p50);
    } else {
      ASSERT_EQ(params.size(), 4u);  // 40, 50, 51, 5
      EXPECT_EQ(params[1], p50);
      EXPECT_EQ(params[2], (std::vector<std::uint8_t>{51, 0}));
    }
  }
  SleepMs(5000);
  // A MAC answer of another length does not end the order: the field gets a question mark and the
  // length, and the host is still read.
  logger.withModule([](sim::SimKEModule& m) { m.macLength = 4; });
  ok(orderReadCfgKE);
  EXPECT_EQ(s.WLAN_CFG_MAC, "? 4");
  EXPECT_EQ(s.WLAN_CFG_HOST, std::string(28, 'h'));
}

TEST_F(Module6x0, ValuesTheModuleCannotHoldFailBeforeTheLoggerIsSwitchedOver) {
  firmware(0x020B);
  TZUV6x0WxD& s = *c->ZUVSetup();
  for (auto [ssid, host] : {std::pair{std::string(29, 's'), std::string()}, {std::string("ok"), std::string(57, 'h')}}) {
    s.WLAN_CFG_SSID = ssid;
    s.WLAN_CFG_HOST = host;
    SleepMs(5000);
    const Received r = run(orderWriteSettingsKE);
    EXPECT_EQ(r.kind, msgEXCEPTION);
    EXPECT_EQ(logger.transparentRequests(), 0);
    EXPECT_EQ(s.WLAN_CFG_SSID, ssid) << "the setup copy stays as it was";
  }
}

TEST_F(Module6x0, AFailedSettingsWriteKeepsTheKeyInNoCopy) {
  firmware(0x020B);
  TZUV6x0WxD& s = *c->ZUVSetup();
  // Refused by the module's limits, and refused while a recording runs.
  for (bool recording : {false, true}) {
    // The first round fails in the value check; the second passes it and fails on the running
    // recording. So both ways out have to clear the key.
    s.WLAN_CFG_SSID = recording ? "LabNet-3" : std::string(29, 's');
    s.WLAN_CFG_PWD = "k3y-of-the-lab";
    s.WLAN_CFG_PWD_WRITE = true;
    if (recording) logger.setRecordCtrl(2);
    SleepMs(5000);
    const Received r = run(orderWriteSettingsKE);
    EXPECT_EQ(r.kind, msgEXCEPTION);
    for (const TZUV6x0WxD* m : {c->ZUVSetup(), c->ZUVWork()}) {
      EXPECT_EQ(m->WLAN_CFG_PWD, "") << "recording " << recording;
      EXPECT_FALSE(m->WLAN_CFG_PWD_WRITE) << "recording " << recording;
    }
  }
}

TEST_F(Module6x0, ModuleFaultsEndTheOrderAndTheLinkIsBackAt9600) {
  firmware(0x020B);
  struct Case {
    sim::SimKEFault fault;
    int code;  // -1: the order succeeds
  } cases[] = {
      {sim::SimKEFault::badCrc, tecKE_CRC},
      {sim::SimKEFault::split, -1},
      {sim::SimKEFault::oversized, tecKE_UNEXPECTED_ANSWER},
  };
  TZUV6x0WxD& s = *c->ZUVSetup();
  for (const Case& k : cases) {
    // Keeps each round clear of the cool-down of the one before. answerYes is false, so a question
    // would be refused and give tecCANCEL instead of the result under test.
    SleepMs(5000);
    moduleFault(k.fault);
    s.WLAN_CFG_SSID = "before";
    const Received r = run(orderReadCfgKE);
    if (k.code < 0) {
      EXPECT_EQ(r.kind, msgOK) << static_cast<int>(k.fault);
      EXPECT_EQ(s.WLAN_CFG_POR, "v2.05  : CL3 PF1 PR7 V2 B5 [WLAN sim]");
    } else {
      EXPECT_EQ(r.kind, msgEXCEPTION) << static_cast<int>(k.fault);
      EXPECT_EQ(r.value, k.code);
      EXPECT_EQ(s.WLAN_CFG_SSID, "before") << "a failed order leaves the setup copy alone";
    }
    moduleFault(sim::SimKEFault::none);
    expectLinkAt9600();
  }
}

TEST_F(Module6x0, ASilentModuleTimesOutAndTheLinkIsBackAt9600) {
  firmware(0x020B);
  moduleFault(sim::SimKEFault::silence);
  // Ten seconds of the link's clock pass in a fraction of that.
  const auto t0 = std::chrono::steady_clock::now();
  // The clock starts at 100000 and runs 40 times as fast as the steady clock, so 250 ms of real
  // time count as 10000 ms.
  SetTickCountProc([t0] {
    return static_cast<std::uint64_t>(
        100000 + 40 * std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count());
  });
  const Received r = run(orderReadCfgKE);
  EXPECT_EQ(r.kind, msgEXCEPTION);
  EXPECT_EQ(r.value, tecKE_TIMEOUT);
  moduleFault(sim::SimKEFault::none);
  expectLinkAt9600();
}

TEST_F(Module6x0, CoolDownAsksFirstAndARefusalEndsTheOrderAndRunsTheNextOne) {
  firmware(0x020A);  // 2.10: 40 s
  ok(orderReadCfgKE);
  SleepMs(10000);
  const int before = logger.transparentRequests();
  const std::size_t finished = gui.at(frame.handle(), WM_ZUV_FINISHED).size();
  answerYes = false;
  // Started without waiting for the end, so that the second order can queue up behind this one.
  EXPECT_TRUE(c->startOrder(orderReadCfgKE, frame.handle()));
  c->startOrder(orderReadKE, frame.handle());  // queued behind it
  ASSERT_TRUE(gui.pumpUntil([&] { return !c->HasPendingWork(); }, 60000));
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(lastWarning, "Warning");
  const auto f = gui.at(frame.handle(), WM_ZUV_FINISHED);
  ASSERT_EQ(f.size(), finished + 2);
  EXPECT_EQ(f[finished].order, orderReadCfgKE);
  EXPECT_EQ(f[finished].kind, msgEXCEPTION) << "refused: nothing done";
  EXPECT_EQ(f[finished].value, tecCANCEL);
  EXPECT_EQ(f[finished + 1].order, orderReadKE);
  EXPECT_EQ(f[finished + 1].kind, msgOK);
  EXPECT_EQ(logger.transparentRequests(), before);

  // Confirmed, it runs and starts the cool-down again; headless (no hook)
  // the default button refuses.
  answerYes = true;
  ok(orderReadCfgKE);
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(logger.transparentRequests(), before + 1);
  ConfirmModuleOrderProcZUV6x0WxD = nullptr;
  const Received r = run(orderWriteSettingsKE);
  EXPECT_EQ(r.kind, msgEXCEPTION);
  EXPECT_EQ(r.value, tecCANCEL);
  EXPECT_EQ(logger.transparentRequests(), before + 1);
  // With the hook gone a question would be refused, so the success of the next order shows that
  // the 40 s are over and nothing was asked.
  SleepMs(40000);
  ok(orderWriteSettingsKE);
  EXPECT_EQ(logger.transparentRequests(), before + 2);
}

TEST_F(Module6x0, ASetupWriteWithTheWlanFlagWritesTheModuleAndRefusesWhatItCannotHold) {
  firmware(0x020B);
  ok(orderReadSetup);
  TZUV6x0WxD& s = *c->ZUVSetup();
  // Marks a section as changed, so that there is something to write and the zero counts below mean
  // that the order ended before it.
  s.ConfigSections().Device().isChanged = true;
  s.Sections().setWriteWLAN(true);
  s.WLAN_CFG_SSID = std::string(29, 'x');
  sim.clearLog();
  const Received bad = run(orderWriteSetup);
  EXPECT_EQ(bad.kind, msgEXCEPTION);
  EXPECT_EQ(sim.countRequests(2, 17), 0) << "no section was touched";
  EXPECT_EQ(sim.countRequests(2, 48), 0);

  s.WLAN_CFG_SSID = "Cellar-AP";
  s.WLAN_CFG_HOST = "10.0.0.7";
  // Only the values are corrected here. The WLAN flag must still be set after the failed run, or
  // the module would not be written now.
  ok(orderWriteSetup);
  std::string ssid, host;
  logger.withModule([&](sim::SimKEModule& m) {
    ssid = m.settings.ssid;
    host = m.settings.host;
  });
  EXPECT_EQ(ssid, "Cellar-AP");
  EXPECT_EQ(host, "10.0.0.7");
  EXPECT_FALSE(s.Sections().writeWLAN());
  EXPECT_EQ(sim.count(sim::SimFrame::baudMismatch), 0) << "every packet after the exchange came at 9600";
}

TEST_F(Module6x0, BleLoggersAndRecordingChecks) {
  logger.setModule(1, 0);
  firmware(0x020B);
  ASSERT_TRUE(c->ZUV()->hasBLE());
  // Three orders without a pause would raise the question on a WLAN logger. Here they run without
  // the transparent mode, so its request count stays 0.
  ok(orderReadCfgKE);
  ok(orderWriteSettingsKE);
  ok(orderReadCfgKE);
  EXPECT_EQ(asked, 0) << "no cool-down for a BLE logger";
  EXPECT_EQ(logger.transparentRequests(), 0);

  logger.setRecordCtrl(2);
  EXPECT_EQ(run(orderWriteSettingsKE).value, tecRECORD_RUNNING);
  sim.clearLog();
  ok(orderReadKE);
  EXPECT_EQ(sim.countRequests(2, 40), 1) << "a BLE module is read while recording";
}

TEST_F(Module6x0, StopOnARecordingWlanLoggerSendsNoModuleCommand) {
  firmware(0x020B);
  logger.setRecordCtrl(2);
  sim.clearLog();
  // The recording is checked before the module is addressed, so the order ends without request (2,
  // 40).
  const Received r = run(orderStopKE);
  EXPECT_EQ(r.kind, msgEXCEPTION);
  EXPECT_EQ(r.value, tecRECORD_RUNNING);
  EXPECT_EQ(sim.countRequests(2, 40), 0);
  logger.setRecordCtrl(0);
  // Started first so that the stop has a state to change: modul_state goes to 2 and then back to
  // 0.
  ok(orderStartKE);
  EXPECT_EQ(c->ZUVSetup()->KEWLANstate.modul_state, 2);
  ok(orderStopKE);
  EXPECT_EQ(c->ZUVSetup()->KEWLANstate.modul_state, 0);
}

}  // namespace
}  // namespace zuv::test
