/*
 * Derives what the Setup view and the tile display from plain values and changes neither logger
 * nor setup. For the tile, the overload taking the model only gathers its fields into a
 * TTileInputZUV880; the other one chooses the texts and the status number. A new display rule
 * belongs there, where it works without a model.
 */
#include "drivers/zuv880/setup/uViewSetupRulesZUV880.h"

#include "core/ubConvert.h"
#include "core/ucLanguage.h"
#include "shell/ubDataloggers.h"

namespace zuv {

TSetupViewStateZUV880 SetupViewStateZUV880(std::uint32_t settingsVersion, bool recordRunning) {
  TSetupViewStateZUV880 s;
  const bool other = settingsVersion != kEditableSettingsVersionZUV880;
  s.wizardsEnabled = !other && !recordRunning;
  s.noticeVisible = other;
  s.notice = FormatLangString(rsSettingsVersionWizardsDisabled, static_cast<int>(settingsVersion),
                              static_cast<int>(kEditableSettingsVersionZUV880));
  return s;
}

bool SkipsSharedCompletionZUV880(TOrder order, TZuvMessage result, std::uint32_t settingsVersion) {
  if (order == orderWriteSetupAndStart) return true;
  // Any other result still goes to the shared handling, even with settings of another version.
  return (order == orderWriteSetup || order == orderWriteSetupAndSave) && result == msgEXCEPTION &&
         settingsVersion != kEditableSettingsVersionZUV880;
}

shell::TTileStatus TileStatusZUV880(const TTileInputZUV880& in) {
  shell::TTileStatus s;
  const std::string memory = in.freeKnown ? shell::FormatMemoryLine(in.freeCaption)
                                          : shell::FormatInfoLine(std::string(LoadLangString(rsMemory)), "---");
  // Stays empty for an unknown store mode, whereas unknown free memory is shown as dashes.
  std::string mode;
  if (in.storeMode == rsmRing)
    mode = LoadLangString(rsOverwriteWhenFull);
  else if (in.storeMode == rsmLinear || in.storeMode == rsmLinearOnce)
    mode = LoadLangString(rsStopWhenFull);
  s.lines = {memory, mode, "", ""};
  // The order of the tests is the precedence: an unknown state hides both flags, and recording
  // wins over armed. Status 2 means none of the three applies.
  if (in.recordStateUnknown) {
    s.recordStatus = 0;
  } else if (in.recording) {
    s.recordStatus = 1;
  } else if (in.armed) {
    s.recordStatus = 3;
    // The start caption and its time take the first two lines, which moves memory and mode to the
    // last two.
    s.lines = {shell::FormatInfoLine(std::string(LoadLangString(rsStart)), ""), FormatDateTimeKind(6, in.startTime),
               memory, mode};
  } else {
    s.recordStatus = 2;
  }
  return s;
}

shell::TTileStatus TileStatusZUV880(const TZUV880& m) {
  const TFreeMemoryZUV880 free = m.DisplayedFreeMemory();
  TTileInputZUV880 in;
  in.recordStateUnknown = m.RecordStateUnknown();
  in.recording = m.FRecState;
  in.armed = m.FRecArmed;
  in.startTime = m.FRecStartTime;
  in.freeKnown = free.Known;
  in.freeCaption = free.Caption("");
  in.storeMode = m.FRecordStoreMode;
  return TileStatusZUV880(in);
}

}  // namespace zuv
