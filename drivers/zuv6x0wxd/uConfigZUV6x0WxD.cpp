/*
 * Turns a logger model into an INI document and loads such a document back into a work copy.
 * Storing hands the builder to StoreBuiltConfig as a callback. Loading picks a reader by file
 * extension, then gives LoadSerialConfigIni three callbacks that merge channels, merge tasks and
 * read the device and recording sections. The writing and reading halves are tied together only by
 * their key strings, so a key renamed or moved to another section on one side must change on the
 * other as well.
 */
#include "drivers/zuv6x0wxd/uConfigZUV6x0WxD.h"

#include <algorithm>
#include <cctype>

#include "core/ubExceptions.h"
#include "core/ubFileUtils.h"

namespace zuv {

namespace {

constexpr const char* kGeneral = "General";

// The list goes under the key itself, its scale and line settings under suffixed keys such as
// "ViewGraphicList1_y_min". readGraphic relies on the same suffixes.
void putGraphic(platform::IniDocument& d, const std::string& s, const std::string& key, const TZUV6x0WxD& m,
                const TZuvViewGraphicList& g) {
  IniPut(d, s, key, ListToJSON(m, g));
  IniPut(d, s, key + "_y_min", FloatToIniText(g.ymin));
  IniPut(d, s, key + "_y_step", FloatToIniText(g.ystep));
  IniPutInt(d, s, key + "_yfmt", g.yfmt);
  IniPutInt(d, s, key + "_penwidth", g.penwidth);
}

// The current value serves as the default of each scale and line setting, so a key missing from
// the file leaves that setting as it was.
void readGraphic(const TZUVIniFile& ini, const std::string& s, const std::string& key, const TZUV6x0WxD& m,
                 TZuvViewGraphicList& g) {
  LoadListFromJson<TZuvViewGraphic>(m, ini.ReadString(s, key, ""), g);
  g.ymin = static_cast<float>(ReadIniFloat(ini, s, key + "_y_min", g.ymin));
  g.ystep = static_cast<float>(ReadIniFloat(ini, s, key + "_y_step", g.ystep));
  g.yfmt = ReadIniInt(ini, s, key + "_yfmt", g.yfmt);
  g.penwidth = ReadIniInt(ini, s, key + "_penwidth", g.penwidth);
}

// The size test comes first because std::equal takes b's length on trust. The casts are needed
// since std::tolower is undefined for negative char values. ".ZUVCFG610WD" matches ".zuvcfg610wd".
bool sameExtension(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

platform::IniDocument BuildConfigIni6x0WxD(const TZUV6x0WxD& m, const TConfigFileFacts& f) {
  platform::IniDocument d;
  PutConfigHead(d, m, f);
  const std::string g = kGeneral;
  IniPutInt(d, g, "MODUL_CFG", m.MODUL_CFG);
  IniPutInt(d, g, "ACCU_CAPACITY", m.ACCU_CAPACITY);
  IniPutInt(d, g, "KE_TYPE", m.KE_TYPE);
  IniPutInt(d, g, "STATE", m.STATE);
  IniPut(d, g, "sLogoFile", m.sLogoFile);
  IniPutInt(d, g, "DIFFTIME", m.DIFFTIME);
  IniPutBool(d, g, "VALID_DIFFTIME", m.VALID_DIFFTIME);
  IniPut(d, g, "CFG_TIME", FloatToIniText(m.CFG_TIME));
  IniPutBool(d, g, "CFG_TIME_NOTEQUAL", m.CFG_TIME_NOTEQUAL);
  IniPutInt(d, g, "RTC_OFFSET", m.RTC_OFFSET);
  IniPut(d, g, "channel_list", ListToJSON(m, m.Channels()));
  IniPut(d, g, "task_list", ListToJSON(m, m.MTasks()));
  // These two keys are written only for a module that is present. The load below does not consult
  // them; it asks the work copy's own hasWLAN() and hasBLE().
  if (m.hasWLAN()) IniPut(d, g, "has_wlan", "1");
  if (m.hasBLE()) IniPut(d, g, "has_ble", "1");

  const std::string dev = EnglishSectionName(rsDeviceConfiguration);
  IniPutInt(d, dev, "RTC_RULE", m.RTC_RULE);
  IniPutInt(d, dev, "ViewTimeOff", m.ViewTimeOff);
  IniPutInt(d, dev, "ViewTimeLogo", m.ViewTimeLogo);
  IniPutInt(d, dev, "ViewCfg", m.ViewCfg);
  IniPut(d, dev, "ViewTableList", ListToJSON(m, m.ViewTableList));
  putGraphic(d, dev, "ViewGraphicList1", m, m.ViewGraphicList1);
  putGraphic(d, dev, "ViewGraphicList2", m, m.ViewGraphicList2);
  if (m.hasWLAN()) {
    IniPut(d, dev, "WLAN_CFG_HOST", m.WLAN_CFG_HOST);
    IniPut(d, dev, "WLAN_CFG_SSID", m.WLAN_CFG_SSID);
    IniPut(d, dev, "WLAN_CFG_PWD", m.WLAN_CFG_PWD);
  }
  IniPut(d, dev, "section_stored", "1");

  const std::string r = EnglishSectionName(rsRecordingConfiguration);
  PutRecordState(d, r, m);
  IniPutInt(d, r, "REC_CAP", m.REC_CAP);
  // Same key as in the General section but other contents: there it holds the measuring tasks,
  // here the channel limits.
  IniPut(d, r, "task_list", ListToJSON(m, m.Limits()));
  IniPutInt(d, r, "LIMIT_CFG0", m.LIMIT_CFG0);
  // The WLAN settings are split: host, SSID and key are in the device section, the mode and time
  // windows here. Loading just one of the sections brings in only that half. The BLE settings are
  // all in this section.
  if (m.hasWLAN()) {
    IniPutInt(d, r, "WLAN_CFG", m.WLAN_CFG);
    IniPutInt(d, r, "WLAN_TIME_FROM", m.WLAN_TIME_FROM);
    IniPutInt(d, r, "WLAN_TIME_TO", m.WLAN_TIME_TO);
    IniPutInt(d, r, "WLAN_TIME_FROM2", m.WLAN_TIME_FROM2);
    IniPutInt(d, r, "WLAN_TIME_TO2", m.WLAN_TIME_TO2);
  }
  if (m.hasBLE()) {
    IniPutInt(d, r, "BLE_CFG", m.BLE_CFG);
    IniPutInt(d, r, "BLE_TIME_CFG", m.BLE_TIME_CFG);
    IniPutInt(d, r, "BLE_TIME_FROM", m.BLE_TIME_FROM);
    IniPutInt(d, r, "BLE_TIME_TO", m.BLE_TIME_TO);
    IniPut(d, r, "BLE_PWD", m.BLE_PWD);
  }
  IniPut(d, r, "section_stored", "1");
  return d;
}

bool StoreConfigFile6x0WxD(const TZUV6x0WxD& model, const std::string& iniFile, const TConfigFileFacts& facts,
                           const std::string& extension, const std::function<void()>& step) {
  // The lambda holds references to model and facts, so it may run only while this call lasts.
  return StoreBuiltConfig([&] { return BuildConfigIni6x0WxD(model, facts); }, iniFile, extension, step);
}

bool LoadConfigFile6x0WxD(TZUV6x0WxD& work, const std::string& file, const std::function<void()>& step) {
  // Tested before any reading, so a missing file gets its own message rather than the one for an
  // unreadable file.
  if (file.empty() || !CheckFileExists(file))
    throw EZuv("The configuration file \"" + file + "\" was not found.");
  TZUVIniFile ini;
  // The family's extension, in upper or lower case, selects ReadConfigFile; any other name is
  // taken as plain INI text.
  if (sameExtension(GetFileExtension(file), kConfigExt6x0WxD)) {
    ini = ReadConfigFile(file);
  } else if (!ini.LoadFromFile(file)) {
    throw EZuv("The configuration file \"" + file + "\" cannot be read.");
  }
  return LoadConfigIni6x0WxD(work, ini, step);
}

bool LoadConfigIni6x0WxD(TZUV6x0WxD& work, const TZUVIniFile& ini, const std::function<void()>& step) {
  // Copies a fixed set of fields and leaves the rest of the work channel alone. A new channel
  // field that should load from a file has to be added here too.
  auto mergeChannel = [](TChannelZUV6x0WxD& w, const TChannelZUV6x0WxD& src) {
    w.BaseInfo = src.BaseInfo;
    w.DispInfo = src.DispInfo;
    w.DeviceInfo = src.DeviceInfo;
    w.Cfg = src.Cfg;
    w.VamoChannelType = src.VamoChannelType;
    w.VamoChannelSN = src.VamoChannelSN;
    w.MTaskNo = src.MTaskNo;
    w.Enabled = src.Enabled;
    w.Math = src.Math;
    w.bCalAllowed = src.bCalAllowed;
  };
  // Only the rate and the options are taken over; the task's other fields keep their work-copy
  // values. The two flags are there for the callback's signature.
  auto mergeTask = [](TMTaskZUV6x0WxD& w, const TMTaskZUV6x0WxD& src, bool, bool) {
    w.MeasRate = src.MeasRate;
    w.Options = src.Options;
  };
  // Fills next rather than work, so the work copy is not touched here. dev and rec are
  // independent, and a section that is not found leaves its fields unchanged.
  auto readSections = [&ini](TZUV6x0WxD& next, bool dev, bool rec) {
    if (dev) {
      // The name and the RTC offset are in General, so they load with the device part even when
      // the device section itself is not found.
      next.ZUVNAME = ini.ReadString(kGeneral, "zuv_name", next.ZUVNAME);
      next.RTC_OFFSET = ReadIniInt(ini, kGeneral, "RTC_OFFSET", next.RTC_OFFSET);
      if (const auto s = FindLangSection(ini, rsDeviceConfiguration)) {
        next.RTC_RULE = ReadIniInt(ini, *s, "RTC_RULE", next.RTC_RULE);
        next.ViewTimeOff = ReadIniInt(ini, *s, "ViewTimeOff", next.ViewTimeOff);
        next.ViewTimeLogo = ReadIniInt(ini, *s, "ViewTimeLogo", next.ViewTimeLogo);
        next.ViewCfg = ReadIniInt(ini, *s, "ViewCfg", next.ViewCfg);
        LoadListFromJson<TZuvViewTable>(next, ini.ReadString(*s, "ViewTableList", ""), next.ViewTableList);
        readGraphic(ini, *s, "ViewGraphicList1", next, next.ViewGraphicList1);
        readGraphic(ini, *s, "ViewGraphicList2", next, next.ViewGraphicList2);
        // The receiving model decides, not the file: WLAN values from another logger's file are
        // ignored when this one has no WLAN.
        if (next.hasWLAN()) {
          next.WLAN_CFG_HOST = ini.ReadString(*s, "WLAN_CFG_HOST", next.WLAN_CFG_HOST);
          next.WLAN_CFG_SSID = ini.ReadString(*s, "WLAN_CFG_SSID", next.WLAN_CFG_SSID);
          next.WLAN_CFG_PWD = ini.ReadString(*s, "WLAN_CFG_PWD", next.WLAN_CFG_PWD);
        }
      }
    }
    if (rec) {
      if (const auto s = FindLangSection(ini, rsRecordingConfiguration)) {
        // Counterpart of PutRecordState in the builder; both work on this same section.
        ReadRecordState(ini, *s, next);
        next.REC_CAP = ReadIniInt(ini, *s, "REC_CAP", next.REC_CAP);
        next.LIMIT_CFG0 = ReadIniInt(ini, *s, "LIMIT_CFG0", next.LIMIT_CFG0);
        LoadListFromJson<TZuvChannelLimit>(next, ini.ReadString(*s, "task_list", ""), next.Limits());
        if (next.hasWLAN()) {
          next.WLAN_CFG = ReadIniInt(ini, *s, "WLAN_CFG", next.WLAN_CFG);
          next.WLAN_TIME_FROM = ReadIniInt(ini, *s, "WLAN_TIME_FROM", next.WLAN_TIME_FROM);
          next.WLAN_TIME_TO = ReadIniInt(ini, *s, "WLAN_TIME_TO", next.WLAN_TIME_TO);
          next.WLAN_TIME_FROM2 = ReadIniInt(ini, *s, "WLAN_TIME_FROM2", next.WLAN_TIME_FROM2);
          next.WLAN_TIME_TO2 = ReadIniInt(ini, *s, "WLAN_TIME_TO2", next.WLAN_TIME_TO2);
        }
        if (next.hasBLE()) {
          next.BLE_CFG = ReadIniInt(ini, *s, "BLE_CFG", next.BLE_CFG);
          next.BLE_TIME_CFG = ReadIniInt(ini, *s, "BLE_TIME_CFG", next.BLE_TIME_CFG);
          next.BLE_TIME_FROM = ReadIniInt(ini, *s, "BLE_TIME_FROM", next.BLE_TIME_FROM);
          next.BLE_TIME_TO = ReadIniInt(ini, *s, "BLE_TIME_TO", next.BLE_TIME_TO);
          next.BLE_PWD = ini.ReadString(*s, "BLE_PWD", next.BLE_PWD);
        }
      }
    }
  };
  return LoadSerialConfigIni<TZUV6x0WxD, TChannelZUV6x0WxD, TMTaskZUV6x0WxD>(
      work, ini, step, work.ConfigSections().RecordSection().enqLoad, mergeChannel, mergeTask, readSections);
}

}  // namespace zuv
