// An order end to end: a controller of a registered family whose transfer
// talks to the logger simulator on a pseudo-terminal.
#include <gtest/gtest.h>

#include "core/ubCommand.h"
#include "core/ubComport.h"
#include "core/ubController.h"
#include "core/ubTask.h"
#include "core/ubTransfer.h"
#include "tests/core/framework_support.h"
#include "tests/sim/SerialLoggerSim.h"

namespace zuv {
namespace {

// Reads no more than the identity: DetectZUV fills class and versions, and they enter the work
// data only on success. Returning false lets the order fail without a partly filled ID.
class LinkTask : public TTask {
 public:
  using TTask::TTask;
  bool ReadInit() override {
    // A reference cast raises std::bad_cast if the command set is of another type, where a pointer
    // cast would give null.
    auto& cmd = dynamic_cast<TComCommand&>(*FController->CMDBase());
    std::uint16_t cls = 0, ver = 0, verPc = 0;
    if (!cmd.DetectZUV(cls, ver, verPc)) return false;
    Work().ID = {cls, ver, verPc};
    return true;
  }
};

class LinkController : public TController {
 public:
  using TController::TController;
  TTaskRef getREF_Task() const override { return TTaskRef::of<LinkTask>(); }

 protected:
  void connectTransfer(TBaseThread*) override {
    // The transfer gets a plain pointer; the handle stays with the port and must outlive the
    // exchange.
    dynamic_cast<TComTransfer&>(*TransferBase()).openComport2(ZuvPort().comport_handle.get());
  }
};

TEST(OrderEndToEnd, InitialReadOverTheSerialLinkFinishesOk) {
  sim::SerialLoggerSim logger;
  if (!logger.start()) GTEST_SKIP() << "no pseudo-terminal";
  const sim::SimLogger id = logger.logger();
  // The registry is global, so it is emptied here and again at the end to keep the families of
  // different tests apart.
  RegisteredZuvList().Clear();
  RegisteredZuvList().addController(id.classId, 0x0200, 0x02FF, TControllerRef::of<LinkController>());

  TZuvPort port;
  port.comport = logger.path();
  port.id_class = id.classId;
  port.id_ver_pc = id.versionPC;
  port.id_sn = id.serial;
  port.comport_handle = OpenComport(logger.path(), 9600, 3, nullptr);
  ASSERT_TRUE(port.comport_handle);

  TControllerList list;
  test::GuiLoop gui([&](int cid) -> TBaseController* { return list.findController(cid); });
  MessageQueue& frame = gui.newWindow();
  bool isNew = false;
  TController* c = list.addZuv(port, isNew);
  ASSERT_NE(dynamic_cast<LinkController*>(c), nullptr);
  ASSERT_TRUE(c->startOrder(orderReadInitialInfo, frame.handle()));
  // The worker's finish message is handled by this loop, so without pumping the order would stay
  // pending.
  ASSERT_TRUE(gui.pumpUntil([&] { return !c->HasPendingWork(); }, 20000));
  auto f = gui.at(frame.handle(), WM_ZUV_FINISHED);
  ASSERT_EQ(f.size(), 1u);
  EXPECT_EQ(f[0].kind, msgOK);
  EXPECT_EQ(f[0].value, 0);
  EXPECT_EQ(f[0].wparam, static_cast<WParam>(c->ControllerID()));
  // The detected ID must have reached both the device data and the setup.
  EXPECT_EQ(c->ZUV()->ID.MCLASS, id.classId);
  EXPECT_EQ(c->ZUVSetupBase()->ID.MCLASS, id.classId);
  EXPECT_GE(logger.countRequests(0), 1);  // the echo went over the link
  EXPECT_GE(logger.countRequests(1, 0), 1);
  RegisteredZuvList().Clear();
}

}  // namespace
}  // namespace zuv
