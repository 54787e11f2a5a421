#include "drivers/zuv6x0wxd/gui/uFrameDataloggerZUV6x0WxD.h"

#include <utility>

#include "core/ubController.h"
#include "core/ucMarkup.h"
#include "drivers/zuv6x0wxd/setup/uSetupViewZUV6x0WxD.h"
#include "drivers/zuv6x0wxd/uZUV6x0WxD.h"
#include "shell/gui/ubQtText.h"
#include "shell/gui/ufPictures.h"

namespace zuv::gui {

TFrameDataloggerZUV6x0WxD::TFrameDataloggerZUV6x0WxD(TBaseController* controller) : TFrameDatalogger(controller) {
  // Stacked in the right-hand column below the lock, hidden until the
  // first refresh; pictures only, they take no clicks.
  const struct {
    QLabel** label;
    const char* name;
    const char* icon;
    TLangString text;
  } icons[] = {{&imgWLAN, "imgWLAN", "wlan", rsWiFiModule},
               {&imgBLE, "imgBLE", "ble", rsBLEModule},
               {&imgSDCard, "imgSDCard", "sdcard", rsMemoryCard},
               {&imgPIN, "imgPIN", "pin", rsPINProtection}};
  for (const auto& i : icons) {
    auto* l = new QLabel(this);
    l->setObjectName(i.name);
    l->setGeometry(imgLock->x(), imgLock->y() + imgLock->height() + 8, 28, 28);
    l->setPixmap(ActionIcon(i.icon).pixmap(28, 28));
    l->setAccessibleName(Tr(i.text).trimmed());
    l->setToolTip(Tr(i.text).trimmed());
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    l->hide();
    *i.label = l;
  }
  // Until the first refresh names the model by its module.
  lblModel->setText(Q(MarkupToRichText("[B]" + std::string(LoadLangString(rsModel)) + ":[/B] ZUV610WxD")));
}

// A disabled tile shows no icons, whatever the model says; enabling leaves
// them to the next refresh.
void TFrameDataloggerZUV6x0WxD::enableFrame(bool aEnabled) {
  TFrameDatalogger::enableFrame(aEnabled);
  if (aEnabled) return;
  for (QLabel* l : {imgWLAN, imgBLE, imgSDCard, imgPIN}) l->hide();
}

void TFrameDataloggerZUV6x0WxD::updateInfoTexts() {
  TFrameDatalogger::updateInfoTexts();
  const auto* m = FController ? dynamic_cast<const TZUV6x0WxD*>(FController->ZUV()) : nullptr;
  if (m == nullptr) return;
  const TTileIconsZUV6x0WxD icons = TileIconsZUV6x0WxD(*m);
  // The shown icons stack from the top without gaps.
  int y = imgLock->y() + imgLock->height() + 8;
  for (const auto& [label, shown] : {std::pair{imgWLAN, icons.WLAN}, std::pair{imgBLE, icons.BLE},
                                     std::pair{imgSDCard, icons.SDCard}, std::pair{imgPIN, icons.PIN}}) {
    label->setVisible(shown);
    if (!shown) continue;
    label->move(label->x(), y);
    y += label->height() + 6;
  }
  const shell::TTileStatus s = TileStatusZUV6x0WxD(*m);
  setStatusLines(s.lines[0], s.lines[1], s.lines[2], s.lines[3]);
  setRecordStatus(s.recordStatus);
}

}  // namespace zuv::gui
