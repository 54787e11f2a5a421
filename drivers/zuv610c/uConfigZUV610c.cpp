#include "drivers/zuv610c/uConfigZUV610c.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <limits>
#include <optional>

#include "core/ubExceptions.h"
#include "core/ubFileUtils.h"
#include "core/ucLanguage.h"
#include "platform/FileVersion.h"
#include "platform/LoggerText.h"

namespace zuv {

namespace {

constexpr const char* kGeneral = "General";

std::string english(TLangString rec) { return std::string(LangStringIn(rec, LANG_ENGLISH)); }

// The section of the document named by `rec` in any UI language.
std::optional<std::string> findLangSection(const TZUVIniFile& ini, TLangString rec) {
  for (const auto& name : ini.Document().SectionNames())
    if (IsLangStringText(rec, name)) return name;
  return std::nullopt;
}

void put(platform::IniDocument& d, const std::string& s, const std::string& k, const std::string& v) { d.Set(s, k, v); }
template <class T>
void putInt(platform::IniDocument& d, const std::string& s, const std::string& k, T v) {
  d.Set(s, k, std::to_string(v));
}
void putBool(platform::IniDocument& d, const std::string& s, const std::string& k, bool v) { d.Set(s, k, v ? "1" : "0"); }

[[noreturn]] void badValue(const std::string& section, const std::string& key, const std::string& why) {
  throw EZuv("Configuration file: [" + section + "] " + key + " " + why);
}

// A whole number of the key when present and numeric; out of the field's
// range is an error, text that is no number keeps the default.
template <class T>
T readInt(const TZUVIniFile& ini, const std::string& section, const std::string& key, T current) {
  if (!ini.ValueExists(section, key)) return current;
  std::string text = ini.ReadString(section, key, "");
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
  std::size_t b = 0;
  while (b < text.size() && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
  long long v = 0;
  const char* first = text.data() + b;
  const char* last = text.data() + text.size();
  const auto [p, ec] = std::from_chars(first, last, v);
  if (first == last || p != last) return current;
  if (ec == std::errc::result_out_of_range || v < static_cast<long long>(std::numeric_limits<T>::min()) ||
      v > static_cast<long long>(std::numeric_limits<T>::max()))
    badValue(section, key, "is out of range: " + text);
  return static_cast<T>(v);
}

// A date-time in floating-point form (invariant format); text that is no
// number keeps the default.
TDateTime readFloat(const TZUVIniFile& ini, const std::string& section, const std::string& key, TDateTime current) {
  if (!ini.ValueExists(section, key)) return current;
  const std::string text = ini.ReadString(section, key, "");
  double v = 0;
  const char* first = text.data();
  const char* last = text.data() + text.size();
  const auto [p, ec] = std::from_chars(first, last, v);
  if (first == last || p != last || ec != std::errc()) return current;
  // Days between year 100 and 9999, the calendar's range.
  if (!(v >= -657434.0 && v < 2958466.0)) badValue(section, key, "is not a valid date: " + text);
  return v;
}

// Replaces every ":NAN" (any case) by ":0.0".
std::string replaceNan(std::string s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    if (s[i] == ':' && i + 3 < s.size() && std::toupper(static_cast<unsigned char>(s[i + 1])) == 'N' &&
        std::toupper(static_cast<unsigned char>(s[i + 2])) == 'A' &&
        std::toupper(static_cast<unsigned char>(s[i + 3])) == 'N') {
      out += ":0.0";
      i += 4;
    } else {
      out += s[i++];
    }
  }
  return out;
}

// Quantity names and units travel as six characters, task names as eight.
void checkLength(const std::string& what, const std::string& text, std::size_t max) {
  if (Utf8Length(text) > max)
    throw EZuv("Configuration file: " + what + " \"" + text + "\" is longer than " + std::to_string(max) +
               " characters");
}

}  // namespace

TConfigFileFacts TConfigFileFacts::Current(std::uint32_t portSN) {
  TConfigFileFacts f;
  const std::string exe = OwnProgramFile();
  const auto v = ReadFileVersion(exe);
  f.creator = fmt::format("{}.{}.{}", v[0], v[1], v[2]);
  f.fileCreator = GetFileNameOnly(exe);
  f.fileDateTime = FormatDateTimeKind(0, CurrentDateTime());
  f.portSN = portSN;
  return f;
}

std::string FloatToIniText(double value) { return fmt::format("{:.15g}", value); }

platform::IniDocument BuildConfigIni610(const TZUV610c& m, const TConfigFileFacts& f) {
  platform::IniDocument d;
  put(d, "Version", "major", "1");
  put(d, "Version", "minor", "1");
  put(d, "Version", "creator", f.creator);

  putInt(d, "Info", "Class", m.ID.MCLASS);
  putInt(d, "Info", "Version", m.ID.VER);
  putInt(d, "Info", "Version PC", m.ID.VER_PC);
  putInt(d, "Info", "SN", f.portSN);
  put(d, "Info", "Name", m.ZUVNAME);

  const std::string g = kGeneral;
  put(d, g, "file_date_time", f.fileDateTime);
  put(d, g, "file_creator", f.fileCreator);
  putInt(d, g, "zuv_class", m.ID.MCLASS);
  putInt(d, g, "zuv_version", m.ID.VER);
  putInt(d, g, "zuv_version_pc", m.ID.VER_PC);
  putInt(d, g, "zuv_sn", f.portSN);
  put(d, g, "zuv_name", m.ZUVNAME);
  putInt(d, g, "STATE", m.STATE);
  putInt(d, g, "INT_CFG", m.INT_CFG.ToConfigWord());
  putInt(d, g, "ACCU_CAPACITY", m.ACCU_CAPACITY);
  putInt(d, g, "DIFFTIME", m.DIFFTIME);
  putBool(d, g, "VALID_DIFFTIME", m.VALID_DIFFTIME);
  put(d, g, "CFG_TIME", FloatToIniText(m.CFG_TIME));
  putInt(d, g, "SDCARD_INTERN", m.SDCARD_INTERN);
  putInt(d, g, "SDCARD_CTRL", m.SDCARD_CTRL);
  putInt(d, g, "SDCARD_CLASS", m.SDCARD_CLASS);
  putInt(d, g, "SDCARD_VERSION", m.SDCARD_VERSION);
  putInt(d, g, "REC_POS", m.REC_POS);
  putInt(d, g, "REC_START_RESULT", m.REC_START_RESULT);
  put(d, g, "channel_list", ListToJSON(m, m.Channels()));
  put(d, g, "task_list", ListToJSON(m, m.MTasks()));

  put(d, english(rsDeviceConfiguration), "section_stored", "1");

  const std::string r = english(rsRecordingConfiguration);
  putInt(d, r, "REC_CTRL", m.REC_CTRL);
  putInt(d, r, "REC_PAGE", m.REC_PAGE);
  put(d, r, "REC_STARTTIME", FloatToIniText(m.REC_STARTTIME));
  put(d, r, "REC_STOPTIME", FloatToIniText(m.REC_STOPTIME));
  putInt(d, r, "REC_STARTMODE", m.REC_STARTMODE);
  putInt(d, r, "REC_STOPMODE", m.REC_STOPMODE);
  putInt(d, r, "REC_OPT", m.REC_OPT);
  putInt(d, r, "REC_OPT2", m.REC_OPT2);
  putInt(d, r, "REC_CAP", m.REC_CAP);
  put(d, r, "task_list", ListToJSON(m, m.Limits()));
  put(d, r, "section_stored", "1");
  return d;
}

bool StoreConfigFile610(const TZUV610c& model, const std::string& iniFile, const TConfigFileFacts& facts,
                        const std::string& extension, const std::function<void()>& step) {
  if (iniFile.empty()) return false;
  auto tick = [&] {
    if (step) step();
  };
  bool ok = false;
  try {
    const platform::IniDocument d = BuildConfigIni610(model, facts);
    for (int i = 0; i < 5; ++i) tick();
    std::string err;
    if (!d.Save(iniFile, &err)) throw EZuv("The settings could not be written to " + iniFile + ": " + err);
    ok = Ini2Conf(iniFile, extension);
  } catch (...) {
    std::remove(iniFile.c_str());
    throw;
  }
  std::remove(iniFile.c_str());
  tick();
  return ok && CheckFileExists(ChangeFileExtension(iniFile, extension));
}

TZUVIniFile ReadConfigFile610(const std::string& confFile) {
  std::string text, message;
  TConfError kind = TConfError::none;
  if (!Conf2Ini(confFile, text, &kind, &message)) {
    std::string why;
    switch (kind) {
      case TConfError::unreadable: why = "was not found or cannot be read"; break;
      case TConfError::crcMismatch: why = "is damaged or was changed (its check value does not match)"; break;
      case TConfError::tooLarge: why = "is too large to be a configuration file"; break;
      default: why = "is damaged"; break;
    }
    throw EConfFile(kind, "The configuration file \"" + confFile + "\" " + why + (message.empty() ? "" : ": " + message));
  }
  return TZUVIniFile(text);
}

bool LoadConfigIni610(TZUV610c& work, const TZUVIniFile& ini, const std::function<void()>& step) {
  auto tick = [&] {
    if (step) step();
  };
  TCfgManager& sections = work.ConfigSections();
  const bool dev = sections.Device().enqLoad;
  const bool rec = sections.RecordSection().enqLoad;
  const bool cal = sections.Calibration().enqLoad;
  tick();
  if (!dev && !rec && !cal) return true;

  // Everything goes into a copy first; the work copy changes only when the
  // whole file was accepted.
  auto nextBase = work.createCopy();
  auto& next = dynamic_cast<TZUV610c&>(*nextBase);
  auto scratch = CreateObject<TZUV610c>();
  const std::string g = kGeneral;

  // Channels.
  const std::string channelText = replaceNan(ini.ReadString(g, "channel_list", ""));
  if (!channelText.empty()) {
    const std::size_t n = JsonArrayLength(channelText);
    while (static_cast<std::size_t>(scratch->Channels().Count()) < n)
      scratch->Channels().Add(CreateObject<TChannelZUV610c>());
    ListFromJSON(*scratch, channelText, scratch->Channels());
  }
  tick();

  // Tasks.
  if (dev || rec) {
    const std::string taskText = ini.ReadString(g, "task_list", "");
    if (!taskText.empty()) {
      const std::size_t n = JsonArrayLength(taskText);
      while (static_cast<std::size_t>(scratch->MTasks().Count()) < n)
        scratch->MTasks().Add(CreateObject<TMTaskZUV610c>());
      ListFromJSON(*scratch, taskText, scratch->MTasks());
    }
  }
  tick();

  // Merge channels by channel id, else by position.
  if (scratch->Channels().Count() > 0 && next.Channels().Count() > 0) {
    for (int i = 0; i < next.Channels().Count(); ++i) {
      auto* w = next.Channel(i);
      if (w == nullptr) continue;
      TChannelZUV610c* src = nullptr;
      if (w->Info.chID != 0)
        for (int k = 0; k < scratch->Channels().Count() && !src; ++k)
          if (scratch->Channel(k)->Info.chID == w->Info.chID) src = scratch->Channel(k);
      if (!src && i < scratch->Channels().Count()) src = scratch->Channel(i);
      if (!src) continue;
      if (dev) {
        checkLength("the Base quantity name", src->BaseInfo.sName, 6);
        checkLength("the Base quantity unit", src->BaseInfo.sUnit, 6);
        checkLength("the Display quantity name", src->DispInfo.sName, 6);
        checkLength("the Display quantity unit", src->DispInfo.sUnit, 6);
        w->BaseInfo = src->BaseInfo;
        w->DispInfo = src->DispInfo;
        w->Cfg = src->Cfg;
      }
      if (rec) {
        w->RecRateL = src->RecRateL;
        w->RecRateH = src->RecRateH;
        w->RecMask = src->RecMask;
        w->RecActive = src->RecActive;
      }
      if (cal) w->Cal = src->Cal;
    }
  }
  tick();

  // Merge tasks by task id, else by position.
  if ((dev || rec) && scratch->MTasks().Count() > 0 && next.MTasks().Count() > 0) {
    for (int i = 0; i < next.MTasks().Count(); ++i) {
      auto* w = next.Task(i);
      if (w == nullptr) continue;
      TMTaskZUV610c* src = nullptr;
      if (w->ID != 0)
        for (int k = 0; k < scratch->MTasks().Count() && !src; ++k)
          if (scratch->Task(k)->ID == w->ID) src = scratch->Task(k);
      if (!src && i < scratch->MTasks().Count()) src = scratch->Task(i);
      if (!src) continue;
      if (dev) {
        checkLength("the task name", src->Name, 8);
        w->Name = src->Name;
      }
      if (rec) {
        if (src->MeasRate != 0 && src->MeasRate < w->MeasRateMin)
          throw EZuv("Configuration file: the interval of task \"" + w->Name + "\" is shorter than the logger allows");
        w->MeasRate = src->MeasRate;
        w->Options = src->Options;
        if (!w->isFastPeakAvailable()) w->Options &= ~1u;
      }
    }
  }
  tick();

  if (dev) {
    const std::string name = ini.ReadString(g, "zuv_name", next.ZUVNAME);
    if (!next.setZuvName(name))
      throw EZuv("Configuration file: the logger name \"" + name + "\" is longer than " +
                 std::to_string(kZuvNameMaxLength) + " characters");
    next.ConfigSections().Device().enqLoad = false;
    next.ConfigSections().Device().isChanged = true;
  }
  if (rec) {
    if (const auto r = findLangSection(ini, rsRecordingConfiguration)) {
      next.REC_CTRL = readInt(ini, *r, "REC_CTRL", next.REC_CTRL);
      next.REC_PAGE = readInt(ini, *r, "REC_PAGE", next.REC_PAGE);
      next.REC_STARTTIME = readFloat(ini, *r, "REC_STARTTIME", next.REC_STARTTIME);
      next.REC_STOPTIME = readFloat(ini, *r, "REC_STOPTIME", next.REC_STOPTIME);
      next.REC_STARTMODE = readInt(ini, *r, "REC_STARTMODE", next.REC_STARTMODE);
      next.REC_STOPMODE = readInt(ini, *r, "REC_STOPMODE", next.REC_STOPMODE);
      next.REC_OPT = readInt(ini, *r, "REC_OPT", next.REC_OPT);
      next.REC_OPT2 = readInt(ini, *r, "REC_OPT2", next.REC_OPT2);
      next.REC_CAP = readInt(ini, *r, "REC_CAP", next.REC_CAP);
      const std::string limits = ini.ReadString(*r, "task_list", "");
      if (!limits.empty()) {
        // One limit per channel: the list never grows past the channels.
        while (next.Limits().Count() < next.Channels().Count()) next.Limits().Add(std::make_unique<TZuvChannelLimit>());
        ListFromJSON(next, limits, next.Limits());
      }
    }
    next.ConfigSections().RecordSection().enqLoad = false;
    next.ConfigSections().RecordSection().isChanged = true;
  }
  if (cal) {
    next.ConfigSections().Calibration().enqLoad = false;
    next.ConfigSections().Calibration().isChanged = true;
  }
  tick();
  work.copyFrom(next);
  return true;
}

}  // namespace zuv
