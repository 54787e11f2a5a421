// The decisions of Dovrane's start that need no window: what a start mode
// does to the stored settings, whether the notice is shown, the addresses
// of the web endpoint, the version compare of the new-version hint, the
// texts of the message list, the checks of a download and the first size
// of the main window.
#pragma once
#include <array>
#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace zuv::shell {

// What the start does for a start mode (and the answer of the question
// that mode 1 asks).
struct TStartActions {
  bool askKeepSettings = false;     // mode 1: ask first; the answer picks the rest
  bool loadStored = false;          // LoadRegistrySettings, stored language
  bool reset = false;               // ResetRegistrySettings, install ini's language
  bool writeVersion = false;        // WriteRegistryVersion
  bool saveAll = false;             // SaveRegistrySettings
  bool languageFromInstallIni = false;
};
// Mode 1 before the question: askKeepSettings and the install ini's
// language; call again with the answer for the rest.
TStartActions StartModeActions(int mode, std::optional<bool> keepSettings = std::nullopt);

// Runs the start mode against the registry store: asks through `ask` in
// mode 1 (after switching to the install ini's language). Returns the
// language now in use.
int ApplyStartMode(int mode, const std::function<bool()>& ask);

// The notice at start: the stored notice text and flag after this notice,
// and whether the dialog is to be shown.
struct TNoticeDecision {
  std::string latestSig;
  bool suppress = false;
  bool show = false;
};
TNoticeDecision DecideNotice(const std::string& notice, const std::string& latestSig, bool suppress);

// 17 digits: year, month, day, hour, minute, second, milliseconds (local).
std::string NoCacheStamp(const std::tm& local, int milliseconds);
std::string NoCacheStampNow();

inline constexpr const char* kMessagesPath = "/wp-json/zuvx/v1/messages/";
// "" when the base address is empty (no request is made then).
std::string NoticeUrl(const std::string& base, const std::string& languageCode, const std::string& stamp);
std::string MessageListUrl(const std::string& base, const std::string& stamp);
// The text under "value" of a notice reply; none when the reply is no JSON
// object or has no text there (a failed request, not an empty notice).
std::optional<std::string> NoticeFromReply(const std::string& body);

// "1.2.3" -> {1,2,3}; fewer than three parts or a part that is no integer
// below 65536 gives 0.0.0.
std::array<std::uint32_t, 3> ParseVersion3(const std::string& text);
bool IsNewerVersion(const std::string& latest, const std::array<std::uint32_t, 3>& own);
// key + "_" + code, else key + "_en"; members that are no string count as
// missing.
std::string MessageText(const nlohmann::json& list, const std::string& key, const std::string& languageCode);
// The part of an address after its last "/" (the whole address without one).
std::string DownloadFileName(const std::string& url);

// A finished download: accepted only with HTTP 200, no transport error and
// (when the server announced a length) the whole body.
struct TDownloadResult {
  int httpStatus = 0;
  bool transportError = false;
  bool timedOut = false;
  std::int64_t announcedLength = -1;  // -1: none announced
  std::int64_t received = 0;
};
bool DownloadAccepted(const TDownloadResult& r);

// Writes `body` to a temporary file beside `target` and renames it over
// the target; false with the reason when anything fails (the target is
// then untouched and no temporary stays).
bool WriteFileReplacing(const std::string& target, const std::string& body, std::string& error);

// The first showing: maximised when the primary monitor is at most 1920
// pixels wide (used when no placement is saved).
bool MaximiseWithoutPlacement(int primaryWidth);

// The Welcome view's layout for a wrapper width: slides visible, and the
// flow panel's side margin.
struct TWelcomeLayout {
  bool slidesVisible = false;
  int sideMargin = 0;
};
TWelcomeLayout WelcomeLayout(int wrapperWidth, int flowClientWidth, int slideWidth);

}  // namespace zuv::shell
