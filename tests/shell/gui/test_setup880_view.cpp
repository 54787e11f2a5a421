// The ZUV880's tile and Setup view offscreen against ZUV880 simulators
// through the real tool: the tile's memory and recording lines, the wizard
// buttons and the settings-version notice for version 1 and version 2.
#include "core/ucMarkup.h"
#include "tests/shell/gui/setup880_support.h"

namespace zuv::gui::test {
namespace {

using Screens880 = Setup880;

QString Rich(const std::string& markup) { return QString::fromStdString(MarkupToRichText(markup)); }

TEST_F(Screens880, TheTileShowsMemoryMemoryFullBehaviourAndRecordingState) {
  TControllerZUV880* c = Plug(880201);
  ASSERT_NE(c, nullptr);
  auto* tile = dynamic_cast<TFrameDataloggerZUV880*>(view->TileOf(*c));
  ASSERT_NE(tile, nullptr) << "the family's tile";
  // A stopped logger: all its memory free, inactive.
  EXPECT_EQ(tile->lblStatus[0]->text(), Rich("[B]Memory:[/B] 100% free"));
  EXPECT_EQ(tile->lblRecordStatus->text().trimmed(), "Inactive");
  // Armed with a ring store: the start first, then memory and mode.
  TZUV880& m = *c->ZUV();
  m.FRecArmed = true;
  m.FRecStartTime = EncodeDateTime(2030, 5, 6, 7, 8, 0, 0);
  m.FRecordStoreMode = rsmRing;
  tile->updateView(viewUPDATE);
  EXPECT_EQ(tile->lblRecordStatus->text().trimmed(), "Armed");
  EXPECT_EQ(tile->lblStatus[0]->text(), Rich("[B]Start:[/B]"));
  EXPECT_EQ(tile->lblStatus[1]->text(), Rich(FormatDateTimeKind(6, m.FRecStartTime)));
  EXPECT_EQ(tile->lblStatus[2]->text(), Rich("[B]Memory:[/B] 100% free"));
  EXPECT_EQ(tile->lblStatus[3]->text(), Rich("Overwrite when full"));
  m.FRecArmed = false;
}

TEST_F(Screens880, TheSetupViewOffersTheWizardsOnlyForSettingsVersionOne) {
  struct Case {
    std::uint32_t sn;
    std::uint16_t version;
    bool buttons, notice;
  } cases[] = {{880211, 1, true, false}, {880212, 2, false, true}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.version);
    TControllerZUV880* c = Plug(k.sn, k.version);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->ZUVSetup()->FSettingsVersion, k.version);
    TViewSetupZUV880* setup = Open(*c);
    ASSERT_NE(setup, nullptr);
    EXPECT_EQ(setup->btnConfRecord->isEnabled(), k.buttons);
    EXPECT_EQ(setup->btnConfDevice->isEnabled(), k.buttons);
    EXPECT_EQ(setup->pnlSettingsVersion->isVisible(), k.notice);
    if (k.notice) {
      EXPECT_EQ(setup->lblSettingsVersion->text(),
                "This data logger uses settings version 2. Dovrane can only edit settings version 1, so the "
                "configuration wizards are disabled.");
    }
    EXPECT_EQ(setup->btnConfRecord->text(), "Recording");
    EXPECT_EQ(setup->btnConfDevice->text(), "Device configuration");
    // A recording that runs or waits disables both; leaving the view
    // changes nothing.
    if (k.buttons) {
      c->ZUVSetup()->FRecArmed = true;
      setup->updateView(viewUPDATE);
      EXPECT_FALSE(setup->btnConfRecord->isEnabled());
      EXPECT_FALSE(setup->pnlSettingsVersion->isVisible());
      c->ZUVSetup()->FRecArmed = false;
      setup->updateView(viewDEACTIVATE);
      EXPECT_FALSE(setup->btnConfRecord->isEnabled());
    }
    app->activateView(view, true);
  }
}

}  // namespace
}  // namespace zuv::gui::test
