/*
 * Translates the logger's hardware word to an option set and back, copies the model with its
 * channels and tasks, and answers questions about type and options. Copying runs in layers: the
 * base copies its part first, then this family's fields follow if the source really is of this
 * family. Each createCopy relies on the matching copyFrom, so a field left out there is missing
 * from the copies too. Activity of tasks, prediction and item JSON go to helpers shared by the
 * serial loggers.
 */
#include "drivers/zuv610c/uZUV610c.h"

#include <cmath>
#include <limits>
#include <stdexcept>

#include "core/ubExceptions.h"
#include "drivers/zuv610c/uPageZUV610c.h"
#include "drivers/serial/uSerialModel.h"
#include "platform/LoggerText.h"

namespace zuv {

// ---- hardware options --------------------------------------------------------

TSetIntCfgZUV610c TSetIntCfgZUV610c::FromConfigWord(std::uint16_t word) {
  // Bits of the word are not the bits of the set: 0x1021 (battery, control input, card) gives bits
  // 0, 1 and 2, so bits = 7. Other bits of the word are dropped.
  TSetIntCfgZUV610c s;
  if (word & 0x0001) s.include(cINT_CFG_ACCU);
  if (word & 0x0020) s.include(cINT_CFG_EXT_CTRL);
  if (word & 0x1000) s.include(cINT_CFG_SDCARD);
  if (word & 0x2000) s.include(cINT_CFG_MEM_VMCU);
  return s;
}

// Inverse for the four known options only: a word 0x1003 read and written back becomes 0x1001.
// Both functions must use the same masks.
std::uint16_t TSetIntCfgZUV610c::ToConfigWord() const {
  std::uint16_t w = 0;
  if (contains(cINT_CFG_ACCU)) w |= 0x0001;
  if (contains(cINT_CFG_EXT_CTRL)) w |= 0x0020;
  if (contains(cINT_CFG_SDCARD)) w |= 0x1000;
  if (contains(cINT_CFG_MEM_VMCU)) w |= 0x2000;
  return w;
}

// ---- channels and tasks --------------------------------------------------------

std::unique_ptr<TChannelZUV> TChannelZUV610c::createCopy() const {
  auto c = CreateObject<TChannelZUV610c>();
  c->copyFrom(*this);
  return c;
}

// A channel of another type gives only its base part; the serial fields here then keep their old
// values.
void TChannelZUV610c::copyFrom(const TChannelZUV& source) {
  TChannelZUV::copyFrom(source);
  if (const auto* s = dynamic_cast<const TChannelZUV610c*>(&source)) copySerialFields(*s);
}

std::unique_ptr<TMTaskZUV> TMTaskZUV610c::createCopy() const {
  auto t = CreateObject<TMTaskZUV610c>();
  t->copyFrom(*this);
  return t;
}

void TMTaskZUV610c::copyFrom(const TMTaskZUV& source) {
  TMTaskZUV::copyFrom(source);
  if (const auto* s = dynamic_cast<const TMTaskZUV610c*>(&source)) copySerialFields(*s);
}

// ---- the model ---------------------------------------------------------------------

std::unique_ptr<TBaseZUV> TZUV610c::createCopy() const {
  auto c = CreateObject<TZUV610c>();
  c->copyFrom(*this);
  return c;
}

void TZUV610c::copyFrom(const TBaseZUV& source) {
  // Copying onto itself would gain nothing, so it ends before the base is called.
  if (&source == this) return;
  TZUV::copyFrom(source);
  const auto* s = dynamic_cast<const TZUV610c*>(&source);
  // The base part is already copied at this point; the fields below stay as they were when the
  // source is another model.
  if (s == nullptr) return;
  FLimits.copyFrom(s->FLimits);
  STATE = s->STATE;
  CFG_TIME = s->CFG_TIME;
  DIFFTIME = s->DIFFTIME;
  VALID_DIFFTIME = s->VALID_DIFFTIME;
  REC_STARTTIME = s->REC_STARTTIME;
  REC_STOPTIME = s->REC_STOPTIME;
  REC_STARTMODE = s->REC_STARTMODE;
  REC_STOPMODE = s->REC_STOPMODE;
  INT_CFG = s->INT_CFG;
  ACCU_CAPACITY = s->ACCU_CAPACITY;
  REC_OPT = s->REC_OPT;
  REC_OPT2 = s->REC_OPT2;
  REC_CTRL = s->REC_CTRL;
  REC_PAGE = s->REC_PAGE;
  REC_POS = s->REC_POS;
  REC_CAP = s->REC_CAP;
  REC_START_RESULT = s->REC_START_RESULT;
  SDCARD_INTERN = s->SDCARD_INTERN;
  SDCARD_CTRL = s->SDCARD_CTRL;
  SDCARD_CLASS = s->SDCARD_CLASS;
  SDCARD_VERSION = s->SDCARD_VERSION;
}

// Beyond the base part, takes over just these four recording fields and leaves, for example, the
// start and stop modes of this class's copyFrom alone.
void TZUV610c::copyRecState(const TZUV& source) {
  TZUV::copyRecState(source);
  if (const auto* s = dynamic_cast<const TZUV610c*>(&source)) {
    REC_CTRL = s->REC_CTRL;
    REC_PAGE = s->REC_PAGE;
    REC_POS = s->REC_POS;
    REC_CAP = s->REC_CAP;
  }
}

double TZUV610c::calculatePredictionTime(int typePrediction, int& ErrorCode) const {
  return SerialPredictionTime(*this, typePrediction, ErrorCode);
}

TPageRef TZUV610c::getREF_Page() const { return TPageRef::of<TPageZUV610c>(); }

// Both the class and version 6.0 or later must match; anything else reads "?".
std::string TZUV610c::getTypeStr() const {
  return ID.MCLASS == kDeviceClass && ID.VER >= MakeVersion(6, 0) ? "ZUV610c" : "?";
}


bool TZUV610c::hasExternalControl() const {
  return ID.VER >= MakeVersion(6, 0) && INT_CFG.contains(cINT_CFG_EXT_CTRL);
}

bool TZUV610c::isRecActive(int task) const { return SerialIsRecActive(*this, task); }

void TZUV610c::setRecActive(int task, bool active) { SerialSetRecActive(*this, task, active); }

bool TZUV610c::setZuvName(const std::string& name) {
  // Utf8Length is used because size() would count bytes. A length of 12 passes, 13 is refused
  // before ZUVNAME is touched, and an empty name is accepted.
  if (Utf8Length(name) > kZuvNameMaxLength) return false;
  ZUVNAME = name;
  return true;
}

// ---- item JSON -------------------------------------------------------------------------

std::string TZUV610c::SerializeItem(const TObject& Item) const {
  return SerializeSerialItem<TChannelZUV610c, TMTaskZUV610c>(Item);
}

void TZUV610c::DeserializeItem(TObject& Item, const std::string& AValue) const {
  DeserializeSerialItem<TChannelZUV610c, TMTaskZUV610c>(Item, AValue);
}

}  // namespace zuv
