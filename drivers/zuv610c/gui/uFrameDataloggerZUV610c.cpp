#include "drivers/zuv610c/gui/uFrameDataloggerZUV610c.h"

#include <string>

#include "core/ubController.h"
#include "core/ucLanguage.h"
#include "drivers/zuv610c/uZUV610c.h"
#include "shell/ubDataloggers.h"

namespace zuv::gui {

void TFrameDataloggerZUV610c::updateInfoTexts() {
  TFrameDatalogger::updateInfoTexts();
  if (!FController) return;
  const auto* m = dynamic_cast<const TZUV610c*>(FController->ZUV());
  if (m == nullptr) return;
  const std::string capacity = m->RecordingStatus == rsKnown ? m->getMemoryCapacity() : "Unknown";
  std::string cfg = m->getZUVCFGTime();
  std::string caption(LoadLangString(rsConfigurationTime));
  if (!caption.empty() && caption.back() == ':') caption.pop_back();
  setStatusLines(shell::FormatMemoryLine(capacity), shell::FormatInfoLine(caption, cfg),
                 m->RecordingStatus == rsChangeUnconfirmed ? std::string(LoadLangString(rsRecordingStateUnconfirmed))
                                                           : std::string(),
                 "");
  if (m->RecordingStatus != rsKnown)
    setRecordStatus(0);
  else
    setRecordStatus(FController->isRecordRunning(*m) ? 1 : 2);
}

}  // namespace zuv::gui
