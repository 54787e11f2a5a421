/*
 * Implements the settings model of a logger as a tree: a TZUV owns its channels, measuring tasks,
 * memory geometry and a manager with three settings sections. Copying runs down that tree, each
 * owner's copyFrom calling copyFrom or createCopy on its parts, so a copy shares no objects with
 * its source. AfterConstruction has to run before a model is copied or its sections are used,
 * because it creates the two parts held by pointer. The remaining functions turn stored codes into
 * display texts and raw recorded values into physical ones.
 */
#include "core/ubZUV.h"

#include <stdexcept>

#include "core/ubPage.h"
#include "core/ucLanguage.h"

namespace zuv {

// ---- channels -----------------------------------------------------------

std::string TChannelZUV::getName() const { return Info.sName; }
std::string TChannelZUV::GetUnit() const { return Info.sUnit; }

std::unique_ptr<TChannelZUV> TChannelZUV::createCopy() const {
  auto c = CreateObject<TChannelZUV>();
  c->copyFrom(*this);
  return c;
}

void TChannelZUV::copyFrom(const TChannelZUV& s) {
  Enabled = s.Enabled;
  Math = s.Math;
  RTSelected = s.RTSelected;
  RTSkipPoint = s.RTSkipPoint;
  VamoChannelType = s.VamoChannelType;
  VamoChannelSN = s.VamoChannelSN;
  RecActive = s.RecActive;
  MTaskNo = s.MTaskNo;
  bCalAllowed = s.bCalAllowed;
  RecMask = s.RecMask;
  fValue = s.fValue;
  Info = s.Info;
  Cal = s.Cal;
}

double TChannelZUV::getAmountBytes() const { return 4; }

// Only the low four bits carry statistics, the upper ones are dropped: 0xF5 becomes 0x05, which is
// current and maximum.
TSetZuvChannelMask TChannelZUV::ByteToMask(std::uint8_t b) {
  return TSetZuvChannelMask{static_cast<std::uint8_t>(b & 0x0F)};
}

std::uint8_t TChannelZUV::MaskToByte(TSetZuvChannelMask mask) {
  return static_cast<std::uint8_t>(mask.bits & 0x0F);
}

// With gain 0.5 and offset -10 a raw 100 gives 40. A channel whose Info was never filled has gain
// and offset 0, so finite input gives 0.
float TChannelZUV::CalcRecordedValue(double value) const {
  return static_cast<float>(static_cast<double>(Info.dGain) * value + static_cast<double>(Info.dOfs));
}

// The returned pointer stays valid while the list grows, since the vector moves only the owning
// pointers; Clear and copyFrom end its life. Do not pass null, as copyFrom dereferences each
// entry.
TChannelZUV* TChannelListZUV::Add(std::unique_ptr<TChannelZUV> ch) {
  FItems.push_back(std::move(ch));
  return FItems.back().get();
}

// The old channels are destroyed first, so pointers to them dangle afterwards; without the self
// check the source would be emptied too. The virtual createCopy lets each channel decide the class
// of its copy.
void TChannelListZUV::copyFrom(const TChannelListZUV& source) {
  if (&source == this) return;
  FItems.clear();
  for (const auto& c : source.FItems) FItems.push_back(c->createCopy());
}

// ---- measuring tasks ------------------------------------------------------

std::unique_ptr<TMTaskZUV> TMTaskZUV::createCopy() const {
  // The new task starts without channels, so the appending copyFrom yields exactly the source's
  // list.
  auto t = CreateObject<TMTaskZUV>();
  t->copyFrom(*this);
  return t;
}

// Channels add up: a target holding 1, 2 that copies from a task holding 3 ends with 1, 2, 3. The
// self check also matters for memory, because a vector must not insert a range of its own
// elements.
void TMTaskZUV::copyFrom(const TMTaskZUV& source) {
  if (&source == this) return;
  ID = source.ID;
  Name = source.Name;
  FChannels.insert(FChannels.end(), source.FChannels.begin(), source.FChannels.end());
}

double TMTaskZUV::calculateCurrent_uA(const TZUV&) const { return 0; }
double TMTaskZUV::calculateBytesPerSeconds(const TZUV&) const { return 0; }
double TMTaskZUV::getMeasureTime_s() const { return 1; }
bool TMTaskZUV::isHidden() const { return false; }

int TMTaskZUV::getChannel(int Index) const {
  if (Index < 0 || Index >= ChannelCount()) throw std::out_of_range("task channel index out of range");
  return FChannels[static_cast<std::size_t>(Index)];
}

TMTaskZUV* TMTaskListZUV::Add(std::unique_ptr<TMTaskZUV> t) {
  FItems.push_back(std::move(t));
  return FItems.back().get();
}

void TMTaskListZUV::copyFrom(const TMTaskListZUV& source) {
  if (&source == this) return;
  FItems.clear();
  for (const auto& t : source.FItems) FItems.push_back(t->createCopy());
}

// The cast makes wider numbers match: 0x10005 finds the task with ID 5, and -1 looks for ID 65535.
int TMTaskListZUV::findTaskID(int ID) const {
  const auto id = static_cast<std::uint16_t>(ID);
  for (std::size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i]->ID == id) return static_cast<int>(i);
  return -1;
}

// ---- settings sections ----------------------------------------------------

void TConfigSection::copyFrom(const TConfigSection& s) {
  Name = s.Name;
  Caption = s.Caption;
  isChanged = s.isChanged;
  enqLoad = s.enqLoad;
}

// The constructor sets only the two texts; copyFrom is what brings the changed and load flags
// across.
std::unique_ptr<TConfigSection> TConfigSection::createCopy() const {
  auto c = std::make_unique<TConfigSection>(Name, Caption);
  c->copyFrom(*this);
  return c;
}

namespace {
// The texts are copied into strings when the section is built, so a later language change leaves
// existing sections as they are.
std::unique_ptr<TConfigSection> section(TLangString name, TLangString caption) {
  return std::make_unique<TConfigSection>(std::string(LoadLangString(name)), std::string(LoadLangString(caption)));
}
}  // namespace

// Names and captions follow the UI language of the run.
TCfgManager::TCfgManager()
    : FDevice(section(rsDeviceConfiguration, rsDeviceConfigurationCaption)),
      FRecord(section(rsRecordingConfiguration, rsRecordingCaption)),
      FCalibration(section(rsCalibrationConfiguration, rsCalibrationCaption)) {}

std::unique_ptr<TCfgManager> TCfgManager::createCopy() const {
  auto c = CreateObject<TCfgManager>();
  c->copyFrom(*this);
  return c;
}

// Copies into the existing section objects instead of replacing them, so references handed out by
// Device() and its siblings stay valid.
void TCfgManager::copyFrom(const TCfgManager& s) {
  readSetup = s.readSetup;
  FDevice->copyFrom(*s.FDevice);
  FRecord->copyFrom(*s.FRecord);
  FCalibration->copyFrom(*s.FCalibration);
}

// Only edits count here; a section merely queued for loading does not make the setup changed.
bool TCfgManager::Changed() const {
  return FDevice->isChanged || FRecord->isChanged || FCalibration->isChanged;
}

void TCfgManager::ResetLoadQueue() { FDevice->enqLoad = FRecord->enqLoad = FCalibration->enqLoad = false; }

void TCfgManager::ResetChangedStatus() {
  FDevice->isChanged = FRecord->isChanged = FCalibration->isChanged = false;
}

// ---- the model ------------------------------------------------------------

void TZUV::AfterConstruction() {
  TBaseZUV::AfterConstruction();
  // These getters are virtual, so a family can supply its own classes. That works here but not in
  // the constructor, where a call would still reach the TZUV versions.
  FMemInfo = getREF_MemInfo().create();
  FConfigSections = getREF_CfgManager().create();
}

std::unique_ptr<TBaseZUV> TZUV::createCopy() const {
  auto c = CreateObject<TZUV>();
  c->copyFrom(*this);
  return c;
}

void TZUV::copyFrom(const TBaseZUV& source) {
  // The cast comes first, so a source of the wrong class throws before anything in this model has
  // been altered.
  const auto& s = dynamic_cast<const TZUV&>(source);
  if (&s == this) return;
  TBaseZUV::copyFrom(s);
  FChannels.copyFrom(s.FChannels);
  // The task list is rebuilt from fresh copies, so the appending copy of a single task cannot
  // double channel numbers here.
  FMTasks.copyFrom(s.FMTasks);
  FMemInfo->copyFrom(*s.FMemInfo);
  FConfigSections->copyFrom(*s.FConfigSections);
  ZUVNAME = s.ZUVNAME;
  calTaskChannel = s.calTaskChannel;
  calTaskMask = s.calTaskMask;
}

std::string TZUV::SerializeItem(const TObject&) const {
  throw std::runtime_error("ZUV item serialization is not implemented");
}

void TZUV::DeserializeItem(TObject&, const std::string&) const {
  throw std::runtime_error("ZUV item deserialization is not implemented");
}

void TZUV::copyRecState(const TZUV&) {}
TMemInfoRef TZUV::getREF_MemInfo() const { return TMemInfoRef::of<TMemInfo>(); }
TPageRef TZUV::getREF_Page() const { return TPageRef::of<TPage>(); }
TCfgManagerRef TZUV::getREF_CfgManager() const { return TCfgManagerRef::of<TCfgManager>(); }
std::string TZUV::getTypeStr() const { return "?"; }
std::string TZUV::getMemoryCapacity() const { return "TO-DO%"; }
double TZUV::getBatteryCapacity() const { return 1000; }

// One such character anywhere in the text is enough, while a zero-length string gives false.
bool TZUV::isEmptyString(const std::string& str) const {
  // U+00FF in UTF-8 is C3 BF; a name taken over byte for byte is a bare FF.
  return str.find("\xC3\xBF") != std::string::npos || str.find('\xFF') != std::string::npos;
}

namespace {
// N is deduced from the table, so the range check follows when a text is added. An index outside
// it gives an empty string: for four texts, -1 and 4 both do.
template <std::size_t N>
std::string pick(const TLangString (&texts)[N], int idx) {
  if (idx < 0 || static_cast<std::size_t>(idx) >= N) return {};
  return std::string(LoadLangString(texts[idx]));
}
}  // namespace

// The position in the table is the condition code, so reordering entries changes what a stored
// code displays.
std::string TZUV::getLimitAlarmConditionText(int idx) {
  static const TLangString t[] = {rsOffLower, rsLtT1, rsGtT1, rsGtT1AndLtT2, rsLtT1OrGtT2, rsStartGtT1StopLt};
  return pick(t, idx);
}

std::string TZUV::getLimitRecConditionText(int idx) {
  static const TLangString t[] = {rsAlways,          rsLtT2, rsGtT2, rsGtT1AndLtT2, rsLtT1OrGtT2,
                                  rsStartGtT1StopLt, rsThresholdOfAnotherChannel, rsNever};
  return pick(t, idx);
}

// Codes are not interchangeable between the three tables: "always" is 3 here but 0 for recording,
// and "never" is 0 here but 7 there.
std::string TZUV::getLimitBleConditionText(int idx) {
  static const TLangString t[] = {rsNever, rsLikeAlarm, rsLikeRecording, rsAlways};
  return pick(t, idx);
}

std::string TZUV::getLimitOnOffText(bool state) { return std::string(LoadLangString(state ? rsYesLower : rsNoLower)); }

double TZUV::calcRecordedValue(int ch, double value) const {
  // Every channel of the list converts, the last one included.
  if (ch < 0 || ch >= FChannels.Count()) return 0;
  // The channel returns a float, so the double handed back has single precision only.
  return FChannels[ch]->CalcRecordedValue(value);
}

}  // namespace zuv
