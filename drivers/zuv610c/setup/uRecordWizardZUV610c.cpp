/*
 * Translates between the logger model and the values on the record pages. The family object
 * answers the shared pages by casting their serial model to TZUV610c, while the options page maps
 * its choices to bits of REC_OPT2 and to the marker task's record flag. The wizard model runs the
 * shared Fill or Store and adds the options page to it.
 */
#include "drivers/zuv610c/setup/uRecordWizardZUV610c.h"

namespace zuv {
namespace {

constexpr std::uint16_t kOpt2StopWhenFull = 0x01, kOpt2AckAlarm = 0x10, kOpt2Led = 0x40;

// A reference cast has no null result: a model of another family throws std::bad_cast.
const TZUV610c& As610(const TZUVSerial& m) { return dynamic_cast<const TZUV610c&>(m); }

// The other bits of the word stay as they are: clearing 0x10 in 0x51 leaves 0x41.
void SetBit(std::uint16_t& word, std::uint16_t bit, bool on) {
  word = static_cast<std::uint16_t>(on ? (word | bit) : (word & ~bit));
}

}  // namespace

const TRecordFamilyZUV610c& RecordFamilyZUV610c() {
  static const TRecordFamilyZUV610c family;
  return family;
}

bool TRecordFamilyZUV610c::TaskWithoutRow(const TZUVSerial& m, int task) const {
  const TMTaskSerial* t = SerialTask(m, task);
  return t == nullptr || t->isHidden();
}

bool TRecordFamilyZUV610c::HasExternalControl(const TZUVSerial& m) const { return As610(m).hasExternalControl(); }

std::uint16_t TRecordFamilyZUV610c::RecordOptions(const TZUVSerial& m) const { return As610(m).REC_OPT2; }

void TRecordFamilyZUV610c::SetRecordOptions(TZUVSerial& m, std::uint16_t options) const {
  dynamic_cast<TZUV610c&>(m).REC_OPT2 = options;
}

void TRecordOptionsPageZUV610c::Fill(const TZUV610c& m) {
  ringMemory = (m.REC_OPT2 & kOpt2StopWhenFull) == 0;
  markerAlarm = (m.REC_OPT2 & kOpt2AckAlarm) != 0;
  led = (m.REC_OPT2 & kOpt2Led) != 0;
  const int task = m.MTasks().findTaskID(kMarkerTaskID);
  hasMarkerTask = task >= 0;
  marker = hasMarkerTask && m.isRecActive(task);
}

void TRecordOptionsPageZUV610c::Store(TZUV610c& m) const {
  SetBit(m.REC_OPT2, kOpt2StopWhenFull, !ringMemory);
  SetBit(m.REC_OPT2, kOpt2AckAlarm, markerAlarm);
  SetBit(m.REC_OPT2, kOpt2Led, led);
  const int task = m.MTasks().findTaskID(kMarkerTaskID);
  if (TMTaskSerial* t = SerialTask(m, task)) {
    t->MeasRate = RateTableZUV610c().Seconds(1);
    m.setRecActive(task, marker);
  }
}

void TRecordWizardModelZUV610c::Fill(const TZUV610c& m, TDateTime now) {
  TRecordWizardModel::Fill(m, now);
  options.Fill(m);
}

void TRecordWizardModelZUV610c::Store(TZUV610c& m) const {
  // The options go in as a callback, so the shared Store chooses the moment they are written.
  TRecordWizardModel::Store(m, [&] { options.Store(m); });
}

}  // namespace zuv
