/*
 * Probes simulated loggers over serial ports and checks what identity or error ends up in a
 * TZuvPort. The search tests go through TZuvPortList, which takes ports from a fake USB source,
 * works in a thread and reports by a posted message that Window records; WaitFor has to come
 * before results are read. The other tests call TZuvProbe directly on one port, with the 8-bit or
 * the 16-bit protocol. The prototype version and the list of valid classes are global, so the test
 * that changes them puts them back.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "platform/SerialPort.h"
#include "platform/UsbDevices.h"
#include "sillek/ports/uZuvPorts.h"
#include "tests/sim/SerialLoggerSim.h"
#include "tests/sim/SimProbe16.h"

using namespace sillek;
using namespace zuv::sim;

namespace {

// The name queries of group 3: six characters of the name per query.
class NameSet : public SimCommandSet {
 public:
  explicit NameSet(std::string name) : name_(std::move(name)) {}
  // Byte 2 of the request picks the block of six characters, and places past the end of the name
  // stay spaces. For "  Hall 1    ", block 0 answers "  Hall" and block 1 " 1    ", each after a
  // leading 3. Other requests return false with the reply untouched.
  bool handle(SerialLoggerSim&, const std::uint8_t* req, SimReply& reply) override {
    if ((req[0] & 0x7F) != 3 || req[1] != 5) return false;
    reply.bytes.assign(7, ' ');
    reply.bytes[0] = 3;
    for (std::size_t i = 0; i < 6; ++i) {
      const std::size_t at = req[2] * 6u + i;
      if (at < name_.size()) reply.bytes[1 + i] = static_cast<std::uint8_t>(name_[at]);
    }
    return true;
  }

 private:
  std::string name_;
};

class Window : public zuv::MessageTarget {
 public:
  // Detaching here, in the derived destructor, comes before the mutex and the message list are
  // destroyed.
  ~Window() override { detachHandle(); }
  zuv::PostResult post(std::uint32_t msg, zuv::WParam w, zuv::LParam l) override {
    std::lock_guard lock(m_);
    got_.push_back({msg, w, l});
    return zuv::PostResult::posted;
  }
  struct Msg {
    std::uint32_t msg;
    zuv::WParam w;
    zuv::LParam l;
  };
  // Returns a copy made under the lock, so a caller can go through it while post may still add
  // messages.
  std::vector<Msg> got() {
    std::lock_guard lock(m_);
    return got_;
  }

 private:
  std::mutex m_;
  std::vector<Msg> got_;
};

zuv::UsbSerialDevice Device(const std::string& path, std::uint16_t vid, std::uint16_t pid) {
  zuv::UsbSerialDevice d;
  d.devNode = path;
  d.vendorId = vid;
  d.productId = pid;
  return d;
}

// The logger and its command set are in place before start, so the first request already meets the
// full set-up.
std::unique_ptr<SerialLoggerSim> Logger(std::uint16_t cls, std::uint16_t pc, const std::string& name) {
  auto sim = std::make_unique<SerialLoggerSim>();
  SimLogger l;
  l.classId = cls;
  l.versionPC = pc;
  l.serial = 987654;
  l.appId = 0;
  sim->setLogger(l);
  sim->addCommandSet(std::make_unique<NameSet>(name));
  EXPECT_TRUE(sim->start());
  return sim;
}

}  // namespace

TEST(PortProbe, LoggerOnAUsbPortIsIdentifiedAndOtherDevicesAreLeftAlone) {
  auto logger = Logger(0x6617, 0x0205, "  Hall 1    ");
  auto other = Logger(0x6617, 0x0205, "x");
  zuv::FakeUsbDeviceSource usb;
  usb.arrive(Device(logger->path(), 0x0403, 0x6001));
  // The vendor and product ids are what set this device apart: the simulator behind it would
  // answer a probe just as the first one does.
  usb.arrive(Device(other->path(), 0x1234, 0x0001));  // some other USB serial device
  Window w;
  TZuvPortList list;
  EXPECT_EQ(list.StartPortSearch(usb, w.handle(), mptSEARCH_ALL), 1);
  EXPECT_EQ(list.StartPortSearch(usb, w.handle(), mptSEARCH_ALL), 0);  // once per run
  list.WaitFor();
  ASSERT_EQ(list.Count(), 1);
  const TZuvPort& p = *list.GetItem(0);
  EXPECT_EQ(p.error, mpeOK);
  EXPECT_EQ(p.id_class, 0x6617);
  EXPECT_EQ(p.id_ver_pc, 0x0205);
  EXPECT_EQ(p.id_sn, 987654u);
  EXPECT_EQ(p.id_name, "Hall 1");
  EXPECT_TRUE(p.search);
  // Zero requests shows the port was never probed, which a missing list entry alone would not
  // prove.
  EXPECT_EQ(other->countRequests(0, -1), 0);
  const auto got = w.got();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].msg, kMsgPortThreadDone);
  EXPECT_EQ(got[0].w, static_cast<zuv::WParam>(mptSEARCH_ALL));
  EXPECT_EQ(got[0].l, 0u);
}

TEST(PortProbe, NoPortStartsOneThreadThatProbesNothing) {
  zuv::FakeUsbDeviceSource usb;
  Window w;
  TZuvPortList list;
  EXPECT_EQ(list.StartPortSearch(usb, w.handle(), mptSEARCH_ALL), 1);
  list.WaitFor();
  const auto got = w.got();
  ASSERT_EQ(got.size(), 1u);
  // The message carries -2 when there was no port, against 0 in the search that found one; the
  // cast makes the value signed for the comparison.
  EXPECT_EQ(static_cast<std::intptr_t>(got[0].l), -2);
}

TEST(PortProbe, AllZeroAnswersBusyPortsAndClassesEndWithoutIdentity) {
  auto logger = Logger(0x6617, 0x0205, "x");
  logger->setDefaultFault(Fault::allZero);
  TZuvPort p;
  p.port = logger->path();
  TZuvProbe(p).ProbePort8();
  EXPECT_EQ(p.error, mpeCOM);
  EXPECT_EQ(p.id_class, 0);

  // A port held elsewhere is not written to.
  logger->setDefaultFault(Fault::none);
  // The count is taken before the port is held and compared afterwards, so a single request sent
  // to the busy port would show.
  const int before = logger->countRequests(0, -1);
  {
    zuv::SerialPort held;
    ASSERT_TRUE(held.open(logger->path(), 9600));
    TZuvPort busy;
    busy.port = logger->path();
    TZuvProbe(busy).ProbePort8();
    EXPECT_EQ(busy.error, mpeCOM);
  }
  EXPECT_EQ(logger->countRequests(0, -1), before);

  struct Case {
    std::uint16_t cls, pc;
    int prototype;
    TZuvPortError error;
  };
  // Class 0x6590 is refused until the prototype version equals the logger's own 0x0100; 0x6611 is
  // refused and 0x6628 accepted with no prototype set (-1).
  for (const Case& c : {Case{0x6590, 0x0100, -1, mpeCLASS}, Case{0x6590, 0x0100, 0x0100, mpeOK},
                        Case{0x6611, 0x0100, -1, mpeCLASS}, Case{0x6628, 0x0100, -1, mpeOK}}) {
    // Starts from the current logger, so just the class and version differ between cases.
    SimLogger l = logger->logger();
    l.classId = c.cls;
    l.versionPC = c.pc;
    logger->setLogger(l);
    SetPrototypeVersionPC(c.prototype);
    TZuvPort q;
    q.port = logger->path();
    TZuvProbe(q).ProbePort8();
    EXPECT_EQ(q.error, c.error) << std::hex << c.cls;
  }
  SetPrototypeVersionPC(-1);

  // The allow-list, when something fills it, admits by class and version.
  TZuvPort a;
  a.id_class = 0x6617;
  a.id_ver_pc = 0x0205;
  a.id_app = 2;
  // The third value acts as a lowest version: 0x0205 passes against 0x0200 and 0x0105 does not.
  // With true as argument, the same port with id_app 2 is refused.
  ValidZuvClasses() = {{0x6617, 1, 0x0200, 0}};
  EXPECT_TRUE(a.IsAllowedClass(false));
  EXPECT_FALSE(a.IsAllowedClass(true));
  a.id_ver_pc = 0x0105;
  EXPECT_FALSE(a.IsAllowedClass(false));
  // The list is shared by the whole process, and an entry left here would affect later probes.
  ValidZuvClasses().clear();
}

TEST(PortProbe, OlderLoggerAnswersTheSixteenBitProtocol) {
  SimProbe16 sim;
  sim.name = "  Old logger    ";
  ASSERT_TRUE(sim.start());
  TZuvPort p;
  p.port = sim.path();
  TZuvProbe(p).ProbePort16();
  EXPECT_EQ(p.error, mpeOK);
  EXPECT_EQ(p.id_class, 1);
  EXPECT_EQ(p.id_sn, 0x123456u);
  EXPECT_EQ(p.id_name, "Old logger");

  // The logger still answers properly, so the error is mpeCLASS rather than the mpeCOM of a failed
  // exchange. A new TZuvPort for each probe keeps the earlier result out of the check.
  sim.classId = 2;
  TZuvPort q;
  q.port = sim.path();
  TZuvProbe(q).ProbePort16();
  EXPECT_EQ(q.error, mpeCLASS);

  sim.allZeroAnswers = true;  // the CRC of zeros is not zero: refused
  TZuvPort z;
  z.port = sim.path();
  TZuvProbe(z).ProbePort16();
  EXPECT_EQ(z.error, mpeCOM);
}
