// Steps of the scripted answerer for the serial families' calibration
// wizard and its adjustment dialog.
#pragma once
#include <QTimer>
#include <functional>

#include "shell/setup/gui/uWizardSettingsCalibration.h"
#include "shell/setup/gui/ufChannelCal.h"
#include "tests/shell/gui/gui_support.h"

namespace zuv::gui::test {

// The wizard on its grid page, then the edit button of the row of ID `id`
// pressed.
inline ScriptedAnswerer::Step EditRow(const QString& id) {
  return [id](QWidget* m) {
    auto* w = dynamic_cast<TWizardSettingsCalibration*>(m);
    if (!w) return false;
    while (w->currentPage() != w->wzpCalibration) w->next();
    const int row = w->RowOfChannel(id.toInt() - 1);
    if (row < 0) return false;
    // Queued: the click opens the dialog, which must not run inside this step.
    QTimer::singleShot(0, w, [w, row] { w->btvChannels->clickButton(row, ccEdit); });
    return true;
  };
}

inline ScriptedAnswerer::Step InDialog(std::function<bool(TfrmChannelCal&)> act) {
  return [act](QWidget* m) {
    auto* d = dynamic_cast<TfrmChannelCal*>(m);
    return d && act(*d);
  };
}

inline ScriptedAnswerer::Step InWizard(std::function<bool(TWizardSettingsCalibration&)> act) {
  return [act](QWidget* m) {
    auto* w = dynamic_cast<TWizardSettingsCalibration*>(m);
    return w && act(*w);
  };
}

// The simulated logger's channels for a calibration: no custom output
// quantities, channel 2 adjusted at two points (10/10.5, 50/49) and
// measuring 48.237 now.
template <class Logger>
void PrepareCalibrationChannels(Logger& logger) {
  auto s = logger.settings();
  for (auto& ch : s.channels) ch.disp.fmt |= 0x80;
  s.channels[1].P1S = 10;
  s.channels[1].P1I = 10.5f;
  s.channels[1].P2S = 50;
  s.channels[1].P2I = 49;
  logger.setSettings(s);
  logger.setLive(1, 48.237f);
}

inline ScriptedAnswerer::Step CancelWizard() {
  return InWizard([](TWizardSettingsCalibration& w) {
    QMetaObject::invokeMethod(&w, "reject", Qt::QueuedConnection);
    return true;
  });
}

}  // namespace zuv::gui::test
