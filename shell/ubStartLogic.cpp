/*
 * Settles the choices made around program start: which settings and language apply, whether a
 * notice is shown, which addresses are asked, whether a version is newer, whether a download
 * counts as complete, and how the welcome page is laid out. Most functions compute a result from
 * their arguments alone. ApplyStartMode is the exception that changes the shared registry
 * settings, and WriteFileReplacing writes to disk. Malformed replies and version texts produce
 * empty or zero results instead of exceptions.
 */
#include "shell/ubStartLogic.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "core/ucLanguage.h"
#include "platform/AtomicFile.h"
#include "shell/settings/ubRegistry.h"

namespace zuv::shell {

// Mode 1 takes two calls: without an answer it asks for the question alone, and with the answer it
// either loads or resets. Mode 0 loads whatever keepSettings holds.
TStartActions StartModeActions(int mode, std::optional<bool> keepSettings) {
  TStartActions a;
  if (mode == 1 && !keepSettings) {
    a.askKeepSettings = true;
    a.languageFromInstallIni = true;
    return a;
  }
  if (mode == 0 || (mode == 1 && *keepSettings)) {
    a.loadStored = true;
    a.writeVersion = mode == 1;
    return a;
  }
  // Reached when the user declined to keep the settings in mode 1, and for every mode other than 0
  // and 1.
  a.reset = true;
  a.languageFromInstallIni = true;
  a.writeVersion = true;
  a.saveAll = true;
  return a;
}

int ApplyStartMode(int mode, const std::function<bool()>& ask) {
  TStartActions a = StartModeActions(mode);
  if (a.askKeepSettings) {
    // The install language is set before the question is asked, since the stored language has not
    // been loaded yet. Without a callback the answer counts as keeping the settings.
    SetLanguage(RegistryVersion.iInstallLanguage);
    a = StartModeActions(mode, ask ? ask() : true);
  }
  if (a.loadStored) {
    LoadRegistrySettings();
    // SetLanguage's result is stored back, so the settings hold the language it reported rather
    // than the one requested.
    RegistrySettings.iRegLanguage = SetLanguage(RegistrySettings.iRegLanguage);
  } else {
    ResetRegistrySettings();
    RegistrySettings.iRegLanguage = SetLanguage(RegistryVersion.iInstallLanguage);
  }
  if (a.writeVersion) WriteRegistryVersion();
  // Saving comes last so that the language chosen after the reset is part of what is written.
  if (a.saveAll) SaveRegistrySettings();
  return RegistrySettings.iRegLanguage;
}

namespace {
std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}
std::string TrimSlash(std::string base) {
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base;
}
}  // namespace

// A suppression holds for one notice text, compared without regard to case. With "A1" suppressed,
// "a1" stays hidden, while "B2" replaces the stored text and is shown. An empty notice is never
// shown and leaves suppress set.
TNoticeDecision DecideNotice(const std::string& notice, const std::string& latestSig, bool suppress) {
  TNoticeDecision d{latestSig, suppress, false};
  if (Lower(notice) != Lower(latestSig)) {
    d.latestSig = notice;
    d.suppress = false;
  }
  if (!d.suppress) {
    if (notice.empty()) d.suppress = true;
    else d.show = true;
  }
  return d;
}

std::string NoCacheStamp(const std::tm& t, int ms) {
  char buf[32];
  // The modulo and the clamp keep the year to four digits and the milliseconds to three, so an
  // ordinary time gives 17 digits.
  std::snprintf(buf, sizeof buf, "%04d%02d%02d%02d%02d%02d%03d", (t.tm_year + 1900) % 10000, t.tm_mon + 1,
                t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, std::clamp(ms, 0, 999));
  return buf;
}

std::string NoCacheStampNow() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t secs = std::chrono::system_clock::to_time_t(now);
  const int ms = static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
  std::tm local{};
  localtime_r(&secs, &local);
  return NoCacheStamp(local, ms);
}

std::string NoticeUrl(const std::string& base, const std::string& languageCode, const std::string& stamp) {
  // Trailing slashes are dropped before the test, so a base made of slashes alone counts as empty
  // and gives no address.
  if (TrimSlash(base).empty()) return {};
  return TrimSlash(base) + kMessagesPath + "important_message_" + languageCode + "?nocache=" + stamp;
}

std::string MessageListUrl(const std::string& base, const std::string& stamp) {
  if (TrimSlash(base).empty()) return {};
  return TrimSlash(base) + kMessagesPath + "?nocache=" + stamp;
}

std::optional<std::string> NoticeFromReply(const std::string& body) {
  // With exceptions turned off, text that is not JSON yields a discarded value, which fails the
  // object test below.
  const nlohmann::json j = nlohmann::json::parse(body, nullptr, false);
  if (!j.is_object()) return std::nullopt;
  const auto it = j.find("value");
  if (it == j.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::array<std::uint32_t, 3> ParseVersion3(const std::string& text) {
  std::array<std::uint32_t, 3> v{0, 0, 0};
  std::size_t pos = 0;
  int part = 0;
  for (;;) {
    const std::size_t dot = text.find('.', pos);
    const std::string p = text.substr(pos, dot == std::string::npos ? std::string::npos : dot - pos);
    // The limit of five digits keeps stoul from overflowing; the range check then rejects 65536 to
    // 99999.
    if (p.empty() || p.size() > 5 || !std::all_of(p.begin(), p.end(), [](unsigned char c) { return std::isdigit(c); }))
      return {0, 0, 0};
    const unsigned long n = std::stoul(p);
    if (n >= 65536) return {0, 0, 0};
    if (part < 3) v[part] = static_cast<std::uint32_t>(n);
    ++part;
    if (dot == std::string::npos) break;
    pos = dot + 1;
  }
  return part >= 3 ? v : std::array<std::uint32_t, 3>{0, 0, 0};
}

bool IsNewerVersion(const std::string& latest, const std::array<std::uint32_t, 3>& own) {
  // Arrays compare part by part from the left as numbers, so 2.10.0 is newer than 2.9.7. A
  // malformed text becomes all zeros and is never newer.
  return ParseVersion3(latest) > own;
}

std::string MessageText(const nlohmann::json& list, const std::string& key, const std::string& languageCode) {
  if (!list.is_object()) return {};
  auto text = [&](const std::string& k) -> std::optional<std::string> {
    const auto it = list.find(k);
    if (it == list.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
  };
  if (auto t = text(key + "_" + languageCode)) return *t;
  // For the language "en" both keys are the same, so the second lookup is skipped.
  if (key + "_" + languageCode != key + "_en")
    if (auto t = text(key + "_en")) return *t;
  return {};
}

std::string DownloadFileName(const std::string& url) {
  const auto slash = url.rfind('/');
  return slash == std::string::npos ? url : url.substr(slash + 1);
}

bool DownloadAccepted(const TDownloadResult& r) {
  if (r.transportError || r.timedOut || r.httpStatus != 200) return false;
  // A negative announced length skips the comparison; otherwise 1000 bytes announced and 999
  // received is a refusal.
  return r.announcedLength < 0 || r.announcedLength == r.received;
}

bool WriteFileReplacing(const std::string& target, const std::string& body, std::string& error) {
  if (platform::WriteFileAtomically(target, body, 0644, nullptr)) return true;
  error = std::strerror(errno);
  return false;
}

bool MaximiseWithoutPlacement(int primaryWidth) { return primaryWidth <= 1920; }

TWelcomeLayout WelcomeLayout(int wrapperWidth, int flowClientWidth, int slideWidth) {
  TWelcomeLayout l;
  l.slidesVisible = wrapperWidth > 1849;
  // Half the spare width less 25: a client width of 1900 and a slide width of 1200 give 350 - 25 =
  // 325. That margin is used when the wrapper is wider than 1950; a negative result becomes 0.
  const int m = (flowClientWidth - slideWidth) / 2 - 25;
  l.sideMargin = (m < 0 || wrapperWidth <= 1950) ? 0 : m;
  return l;
}

}  // namespace zuv::shell
