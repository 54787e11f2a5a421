/*
 * Adds a memory-card icon to the logger tile and fills its status texts from the ZUV610C model.
 * Both overrides run the base version first and then set the icon, which stays hidden until one of
 * them finds a card in the model.
 */
#include "drivers/zuv610c/gui/uFrameDataloggerZUV610c.h"

#include "core/ubController.h"
#include "drivers/zuv610c/setup/uTileStatusZUV610c.h"
#include "drivers/zuv610c/uZUV610c.h"
#include "shell/gui/ubQtText.h"
#include "shell/gui/ufPictures.h"

namespace zuv::gui {

TFrameDataloggerZUV610c::TFrameDataloggerZUV610c(TBaseController* controller) : TFrameDatalogger(controller) {
  // In the right-hand column, below the lock.
  imgSDCard = new QLabel(this);
  imgSDCard->setObjectName("imgSDCard");
  // Placed relative to imgLock, so the lock must already have its final geometry from the base
  // constructor.
  imgSDCard->setGeometry(imgLock->x(), imgLock->y() + imgLock->height() + 8, 28, 28);
  imgSDCard->setPixmap(ActionIcon("sdcard").pixmap(28, 28));
  imgSDCard->setAccessibleName(Tr(rsMemoryCard));
  imgSDCard->setToolTip(Tr(rsMemoryCard));
  imgSDCard->hide();
}

namespace {
bool HasCard(const TController* c) {
  // No controller, no model or a model of another type all end in a null pointer here and count as
  // no card.
  const auto* m = c ? dynamic_cast<const TZUV610c*>(c->ZUV()) : nullptr;
  return m && m->hasSDCard();
}
}  // namespace

// A disabled tile shows no card, whatever the model says; enabled again,
// the card follows the model.
void TFrameDataloggerZUV610c::enableFrame(bool aEnabled) {
  TFrameDatalogger::enableFrame(aEnabled);
  imgSDCard->setVisible(aEnabled && HasCard(FController));
}

void TFrameDataloggerZUV610c::updateInfoTexts() {
  TFrameDatalogger::updateInfoTexts();
  const auto* m = FController ? dynamic_cast<const TZUV610c*>(FController->ZUV()) : nullptr;
  if (m == nullptr) return;
  // Clickable() is tested as well because a refresh can arrive at any time and must not depend on
  // the card alone.
  imgSDCard->setVisible(HasCard(FController) && Clickable());
  const shell::TTileStatus s = TileStatusZUV610c(*m);
  setStatusLines(s.lines[0], s.lines[1], s.lines[2], s.lines[3]);
  setRecordStatus(s.recordStatus);
}

}  // namespace zuv::gui
