// The ZUV880's Setup view and tile without a toolkit: which wizard buttons
// the view offers and the notice for settings it cannot edit, when an
// order's end skips the shared view's follow-up, and the tile's status
// lines.
#pragma once
#include <cstdint>
#include <string>

#include "core/ubClasses.h"
#include "core/ubMessages.h"
#include "core/utOrder.h"
#include "drivers/zuv880/uZUV880.h"
#include "shell/setup/ubTileStatus.h"

namespace zuv {

// The only settings version Dovrane edits.
inline constexpr std::uint32_t kEditableSettingsVersionZUV880 = 1;

struct TSetupViewStateZUV880 {
  bool wizardsEnabled = false;
  bool noticeVisible = false;
  std::string notice;  // the settings-version notice (set whether shown or not)
  bool operator==(const TSetupViewStateZUV880&) const = default;
};
// `recordRunning`: a recording runs or waits for its start.
TSetupViewStateZUV880 SetupViewStateZUV880(std::uint32_t settingsVersion, bool recordRunning);

// True when the end of `order` bypasses the shared Setup view's handling:
// the ZUV880 writes and starts in one order, so no follow-up start may run
// after it; and an aborted write of settings of another version leaves
// nothing to refresh from.
bool SkipsSharedCompletionZUV880(TOrder order, TZuvMessage result, std::uint32_t settingsVersion);

// What the tile shows of a logger.
struct TTileInputZUV880 {
  bool recordStateUnknown = false;
  bool recording = false;
  bool armed = false;
  TDateTime startTime = 0;  // local; of the armed recording
  bool freeKnown = false;
  std::string freeCaption;  // "42%"
  TRecordStoreModeZUV880 storeMode = rsmUnknown;
};
shell::TTileStatus TileStatusZUV880(const TTileInputZUV880& in);
// The same from the current model.
shell::TTileStatus TileStatusZUV880(const TZUV880& m);

}  // namespace zuv
