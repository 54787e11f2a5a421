/*
 * Supplies the record wizard's shared pages with this family's answers and adds the Wi-Fi and BLE
 * pages to the shared model. The family object holds no data: each rule reads or writes the logger
 * model passed in. Fill loads the shared pages and then net, Store writes them back in the same
 * order, and PageChanging consults the limits as they are being edited.
 */
#include "drivers/zuv6x0wxd/setup/uRecordWizardZUV6x0WxD.h"

#include <algorithm>

#include "core/ucLanguage.h"

namespace zuv {
namespace {

constexpr std::uint16_t kLimitCfgAlarmOpen = 0x0001;

// The reference form of dynamic_cast throws std::bad_cast for another logger type, so the rules
// built on it need a TZUV6x0WxD.
const TZUV6x0WxD& As6x0(const TZUVSerial& m) { return dynamic_cast<const TZUV6x0WxD&>(m); }

// The fast rates the sensor task may have; its slow rates are every task's.
constexpr std::uint32_t kFastSensorRates[] = {128, 256, 512};
constexpr std::uint32_t kFirstSlowRate = 1024;

bool IsFastSensorRate(std::uint32_t code) {
  return std::find(std::begin(kFastSensorRates), std::end(kFastSensorRates), code) != std::end(kFastSensorRates);
}

}  // namespace

const TRecordFamilyZUV6x0WxD& RecordFamilyZUV6x0WxD() {
  static const TRecordFamilyZUV6x0WxD family;
  return family;
}

std::vector<TRateChoice> TRecordFamilyZUV6x0WxD::RateChoices(const TZUVSerial& m, int task,
                                                             std::uint32_t stored) const {
  std::vector<TRateChoice> list = TRecordFamily::RateChoices(m, task, stored);
  const TMTaskSerial* t = SerialTask(m, task);
  if (t == nullptr || t->ID != kFastSensorTaskID) return list;
  // The sensor task: its three fast rates are marked, the other fast rows
  // go, except a stored rate, which stays as an entry of its own.
  const std::string suffix = " " + std::string(LoadLangString(rsIfAvailable));
  // The order of the shared list is kept. With nothing stored at 205, that row (~5Hz) is dropped;
  // 256 stays with the suffix, and code 0 and rates from 1024 up pass unchanged.
  std::vector<TRateChoice> sensor;
  sensor.reserve(list.size());
  for (TRateChoice& c : list) {
    if (IsFastSensorRate(c.code)) c.text += suffix;
    else if (c.code != 0 && c.code < kFirstSlowRate && c.code != stored) continue;
    sensor.push_back(std::move(c));
  }
  return sensor;
}

// A task that can't be found counts as one without a row, so callers need no null check of their
// own.
bool TRecordFamilyZUV6x0WxD::TaskWithoutRow(const TZUVSerial& m, int task) const {
  const TMTaskSerial* t = SerialTask(m, task);
  return t == nullptr || t->ID == kFixedTaskID;
}

bool TRecordFamilyZUV6x0WxD::HasLimits(const TZUVSerial& m) const { return As6x0(m).hasLimits(); }
bool TRecordFamilyZUV6x0WxD::HasBleLimits(const TZUVSerial& m) const { return As6x0(m).hasBleLimits(); }
bool TRecordFamilyZUV6x0WxD::HasExternalControl(const TZUVSerial& m) const { return As6x0(m).hasExternalControl(); }

std::uint16_t TRecordFamilyZUV6x0WxD::RecordOptions(const TZUVSerial& m) const { return m.REC_OPT; }

// Only the low eight bits are kept: 0x0106 is stored as 0x06.
void TRecordFamilyZUV6x0WxD::SetRecordOptions(TZUVSerial& m, std::uint16_t options) const {
  m.REC_OPT = static_cast<std::uint8_t>(options);
}

std::optional<bool> TRecordFamilyZUV6x0WxD::AlarmOutputOpen(const TZUVSerial& m) const {
  return (As6x0(m).LIMIT_CFG0 & kLimitCfgAlarmOpen) != 0;
}

// Changes bit 0 alone: 0x0013 becomes 0x0012 when closed, and the other limit settings survive.
void TRecordFamilyZUV6x0WxD::SetAlarmOutputOpen(TZUVSerial& m, bool open) const {
  auto& w = dynamic_cast<TZUV6x0WxD&>(m).LIMIT_CFG0;
  w = static_cast<std::uint16_t>(open ? (w | kLimitCfgAlarmOpen) : (w & ~kLimitCfgAlarmOpen));
}

void TRecordWizardModelZUV6x0WxD::Fill(const TZUV6x0WxD& m, TDateTime now) {
  TRecordWizardModel::Fill(m, now);
  net.Fill(m);
}

void TRecordWizardModelZUV6x0WxD::Store(TZUV6x0WxD& m) const {
  TRecordWizardModel::Store(m);
  net.Store(m);
}

TNetPageStep TRecordWizardModelZUV6x0WxD::PageChanging(const TZUV6x0WxD& m, TNetPage current, TNetPage next,
                                                        bool forward) {
  return net.PageChanging(current, next, forward, OnlineValuesAllowed(m, limits));
}

}  // namespace zuv
