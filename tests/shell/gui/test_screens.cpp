// Every screen a registered family names is registered by Dovrane's
// start-up, unless it is one of the screens this program does not have yet
// (those families then get the shell's plain frame or the tile base).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/uControllerUNSUPPORTED.h"
#include "core/ubController.h"
#include "core/ubGUIDatalogger.h"
#include "core/ubRegisteredZUV.h"
#include "drivers/zuv610c/uControllerZUV610c.h"
#include "drivers/zuv610c/uGUIZUV610c.h"
#include "drivers/zuv6x0wxd/uControllerZUV6x0WxD.h"
#include "drivers/zuv880/uControllerZUV880.h"
#include "shell/gui/ufDataloggers.h"
#include "shell/gui/ufPDFPreview.h"
#include "shell/gui/ufSetup.h"
#include "tests/shell/gui/gui_support.h"

namespace zuv::gui::test {
namespace {

using Screens = GuiFixture;

// The screens that are still to come (none at the moment).
const std::vector<TScreenName> kNotBuiltYet;

bool NotBuiltYet(TScreenName name) {
  return std::find(kNotBuiltYet.begin(), kNotBuiltYet.end(), name) != kNotBuiltYet.end();
}

TEST_F(Screens, EveryScreenARegisteredFamilyNamesIsRegisteredOrNotBuiltYet) {
  RegisterZUV610c();
  RegisterZUV6x0WxD();
  RegisterZUV880();
  RegisterUnsupportedController();
  auto main = MakeMainForm();

  std::vector<TControllerRef> families;
  for (int i = 0; i < RegisteredZuvList().Count(); ++i) families.push_back(RegisteredZuvList()[i].ControllerRef);
  families.push_back(RegisteredZuvList().UnsupportedController());
  int named = 0;
  for (const TControllerRef& ref : families) {
    std::unique_ptr<TController> c = ref.create(false);
    ASSERT_NE(c, nullptr);
    ASSERT_NE(c->GUI(), nullptr) << ref.type()->name();
    const TScreenNames s = c->GUI()->Screens();
    for (const auto& name : {s.MainFrame, s.LoggerFrame, s.PDFPreviewFrame}) {
      if (!name) continue;
      ++named;
      const std::string text(name->Text());
      if (NotBuiltYet(*name))
        EXPECT_FALSE(FindGuiClass(*name)) << text << " is registered: take it off the list of screens to come";
      else
        EXPECT_TRUE(FindGuiClass(*name)) << text << " (named by " << ref.type()->name() << ") is registered nowhere";
    }
  }
  EXPECT_GT(named, 0);
  // The families' tiles and the tile base are tiles.
  for (TScreenName tile : {scrDataloggerTileZUV610c, scrDataloggerTileZUV6x0WxD, scrDataloggerTile}) {
    std::unique_ptr<TObject> obj = FindGuiClass(tile).create(nullptr);
    EXPECT_NE(dynamic_cast<TFrameDatalogger*>(obj.get()), nullptr) << tile.Text();
  }
  // The families' Setup views are Setup views, their preview the shell's.
  for (TScreenName view : {scrSetupViewZUV610c, scrSetupViewZUV6x0WxD}) {
    std::unique_ptr<TObject> setup = FindGuiClass(view).create(nullptr);
    EXPECT_NE(dynamic_cast<TViewSetup*>(setup.get()), nullptr) << view.Text();
  }
  std::unique_ptr<TObject> preview = FindGuiClass(scrPDFPreview).create(nullptr);
  EXPECT_NE(dynamic_cast<TFramePDFPreview*>(preview.get()), nullptr);
}

}  // namespace
}  // namespace zuv::gui::test
