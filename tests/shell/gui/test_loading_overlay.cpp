/*
 * Drives the overlay through its setters, with its parent shown, and compares the stored progress
 * with what the bar displays. The steps build on each other: the 5 left by the stepping is what
 * the marquee part expects to find unchanged, and Reset comes last because it clears the text,
 * maximum and cancel button set before it.
 */
#include <QTest>

#include "shell/gui/ufLoadingOverlay.h"
#include "tests/shell/gui/gui_support.h"

namespace zuv::gui::test {
namespace {

TEST(LoadingOverlay, FillsItsParentAndItsBarFollowsTheRules) {
  QWidget parent;
  parent.resize(400, 300);
  TFrameLoadingOverlay overlay(&parent);
  parent.show();
  EXPECT_FALSE(overlay.isVisibleTo(&parent)) << "starts hidden";
  EXPECT_FALSE(overlay.btnCancel->isVisibleTo(&overlay));
  parent.resize(640, 480);
  EXPECT_EQ(overlay.geometry(), QRect(0, 0, 640, 480));

  overlay.SetText("Importing ZUV files...");
  overlay.SetMax(10);
  overlay.SetProgress(25);  // beyond the maximum: the maximum
  EXPECT_EQ(overlay.GetProgress(), 10);
  EXPECT_EQ(overlay.pbProgress->value(), 10);
  EXPECT_EQ(overlay.pbProgress->maximum(), 10);
  overlay.SetProgress(-3);
  EXPECT_EQ(overlay.pbProgress->value(), 0);
  // From the clamped 0, a step of 4.6 lands on 5: the fraction is rounded, not cut off.
  overlay.StepBy(4.6);
  EXPECT_EQ(overlay.GetProgress(), 5);

  overlay.SetMarquee(true);
  EXPECT_EQ(overlay.pbProgress->maximum(), 0) << "the toolkit's marquee";
  overlay.SetProgress(50);  // no effect during a marquee
  EXPECT_EQ(overlay.GetProgress(), 5);
  overlay.SetMax(0);  // the marquee stays
  EXPECT_TRUE(overlay.Marquee());
  EXPECT_EQ(overlay.GetMax(), 0);
  overlay.SetMax(3);
  EXPECT_FALSE(overlay.Marquee());
  EXPECT_EQ(overlay.Text(), "Importing ZUV files...");

  int cancels = 0;
  // Adds 1 only if the callback is handed this very overlay.
  overlay.OnCancel = [&](TFrameLoadingOverlay& o) { cancels += &o == &overlay; };
  overlay.SetCancelVisible(true);
  overlay.SetCancelEnabled(true);
  EXPECT_FALSE(overlay.btnCancel->accessibleName().isEmpty());
  QTest::mouseClick(overlay.btnCancel, Qt::LeftButton);
  EXPECT_EQ(cancels, 1);
  overlay.Reset();
  EXPECT_EQ(overlay.GetMax(), 0);
  EXPECT_EQ(overlay.Text(), "");
  EXPECT_FALSE(overlay.btnCancel->isVisibleTo(&overlay));
}

}  // namespace
}  // namespace zuv::gui::test
