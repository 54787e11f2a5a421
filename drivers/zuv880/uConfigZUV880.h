// The ZUV880's configuration file (".zuvcfg880"): an INI text, wrapped as
// every configuration file is (core's Ini2Conf), that holds the logger's
// identity and, per settings section, that section's settings as one line
// of compact settings JSON. Saving never leaves a half-written file or a
// temporary one behind; loading checks the whole file before it changes
// the model, so a refused file leaves the model as it was.
//
// The section names are the language-table texts of the device and record
// sections: written in English, found under the name of any UI language.
#pragma once
#include <functional>
#include <string>

#include "core/ubExceptions.h"
#include "drivers/zuv880/uZUV880.h"
#include "platform/IniFile.h"

namespace zuv {

inline constexpr const char* kConfigExt880 = ".zuvcfg880";

// Shows a failed setup step's text and raises EZuv with the code; the
// orders show it in an error box on the GUI thread. When it is empty or
// returns, an EZuv carrying the text and the code is raised.
using TSetupFailedProcZUV880 = std::function<void(const std::string& text, TZuvExceptionCode code)>;

// The INI of a model: version and creator, identity, the device section's
// name and the record section's port rules (the default Vamo period for a
// port without an active rule), store mode and scheduled start. A port
// left without a period is refused through setupFailed with "Choose a
// sampling rate for each Vamo port." (tecSETUP_WRITE_FAILED).
platform::IniDocument BuildConfigIniZUV880(const TZUV880& model, const std::string& creator,
                                           const TSetupFailedProcZUV880& setupFailed);

// Writes the configuration file FileName from the model: the INI and the
// wrapped file go to two temporary files created exclusively beside the
// target, and the wrapped one is renamed over it. terminated (when set) is
// asked before and after writing; true raises EZuv(tecCANCEL). False when
// the wrapping failed; a failed rename raises EZuv with the system's
// reason. On every way out the temporary files are gone and an existing
// target is untouched unless the new file replaced it whole.
bool SaveConfigurationFileZUV880(const std::string& FileName, const TZUV880& model,
                                 const std::function<bool()>& terminated, const TSetupFailedProcZUV880& setupFailed);

// Loads the sections queued for loading (enqLoad) from FileName into work:
// a configuration file (".zuvcfg880", unwrapped in memory and kept) or an
// INI text already unwrapped from one (deleted afterwards, also when it is
// refused). False when the file does not exist. Refused through
// setupFailed with "The configuration file cannot be loaded. It is damaged,
// or it belongs to a settings version other than 1." (tecSETUP_READ_FAILED)
// when the logger's or the file's settings version is not 1, the file is
// damaged, the name is too long, the port rules are incomplete or the start
// time is malformed; work is then unchanged. A loaded section becomes a
// pending change; the queue is cleared.
bool LoadConfigurationFileZUV880(const std::string& FileName, TZUV880& work,
                                 const TSetupFailedProcZUV880& setupFailed);

// "2026-03-01T08:30:00" of a local date-time, and its reverse: false for
// any text that does not come out the same when formatted again.
std::string FormatStartAtZUV880(TDateTime t);
bool ParseStartAtZUV880(const std::string& text, TDateTime& t);

}  // namespace zuv
