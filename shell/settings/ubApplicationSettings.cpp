/*
 * Keeps the program's settings and the main window's placement and moves both between memory and
 * an ini file. Settings are registered with a default, and the type of that default decides how
 * the file's text is read back. The placement lives in a section named after the current monitor
 * arrangement, so each arrangement remembers its own. Construction registers first and loads
 * second; saving merges into the existing file, on request or at destruction. The data folder is
 * additionally kept in the registry settings.
 */
#include "shell/settings/ubApplicationSettings.h"

#include <charconv>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <system_error>

#include "core/ubFileUtils.h"
#include "core/ucLanguage.h"
#include "platform/IniFile.h"
#include "shell/settings/ubRegistry.h"

namespace zuv::shell {

namespace {

// The language-table rows of the group names.
std::optional<TLangString> GroupRow(const std::string& english) {
  // A group without a row here has its English name only, both in the file and as caption.
  if (english == kGroupGeneralOptions) return rsGeneralOptions;
  if (english == kGroupViewerOptions) return rsViewerOptions;
  if (english == kGroupDataFilesViewOptions) return rsDataFilesViewOptions;
  return std::nullopt;
}

// Lists the section names under which a group may be found: the English one first, then its text
// in each language, without empty or repeated names. The order matters, because the loader takes
// the first section that has the key.
std::vector<std::string> GroupNamesFromTable(const std::string& english) {
  std::vector<std::string> names{english};
  if (const auto row = GroupRow(english))
    for (int id : kLanguageIds) {
      const std::string text(LangStringIn(*row, id));
      bool seen = false;
      for (const auto& n : names) seen = seen || n == text;
      if (!seen && !text.empty()) names.push_back(text);
    }
  return names;
}

// The whole text must be a number in range: "12" gives 12, while "", "12x", "+12" and an
// overflowing number give nothing, so the caller can keep its default.
std::optional<std::int64_t> ToInt(const std::string& s) {
  std::int64_t v = 0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  if (s.empty() || r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
  return v;
}

// As strict as ToInt and independent of the locale: "1.5" is read, "1,5" is refused because
// reading stops at the comma.
std::optional<double> ToFloat(const std::string& s) {
  double v = 0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  if (s.empty() || r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
  return v;
}

std::string FloatText(double v) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);  // shortest form that reads back the same
  return std::string(buf, r.ptr);
}

// The text written to the file. Booleans become "1" or "0" because the loader reads them back as
// integers; "True" would be refused there.
std::string ValueText(const TSettingValue& v) {
  if (const bool* b = std::get_if<bool>(&v)) return *b ? "1" : "0";
  if (const std::int64_t* i = std::get_if<std::int64_t>(&v)) return std::to_string(*i);
  if (const double* d = std::get_if<double>(&v)) return FloatText(*d);
  return std::get<std::string>(v);
}

// The same test the loader applies: -1 in top or left stands for no value, and the window must be
// at least 1 by 1.
bool PlacementValid(const TWindowPlacement& p) {
  const TRect& r = p.rcNormalPosition;
  return r.top != -1 && r.left != -1 && (r.right - r.left) >= 1 && (r.bottom - r.top) >= 1;
}

}  // namespace

// A replaceable function, so the section names searched while loading can be supplied from
// elsewhere.
std::function<std::vector<std::string>(const std::string&)> SettingsGroupNames = GroupNamesFromTable;

// For display only; the file is written under the English name.
std::string SettingsGroupCaption(const std::string& english) {
  if (const auto row = GroupRow(english)) return std::string(LoadLangString(*row));
  return english;
}

bool TApplicationSetting::AsBool() const {
  if (const bool* b = std::get_if<bool>(&Value)) return *b;
  if (const std::int64_t* i = std::get_if<std::int64_t>(&Value)) return *i != 0;
  return false;
}

// Floats lose their fraction, so 2.9 gives 2. Text must be a complete integer, otherwise the
// result is 0.
std::int64_t TApplicationSetting::AsInteger() const {
  if (const std::int64_t* i = std::get_if<std::int64_t>(&Value)) return *i;
  if (const bool* b = std::get_if<bool>(&Value)) return *b ? 1 : 0;
  if (const double* d = std::get_if<double>(&Value)) return static_cast<std::int64_t>(*d);
  return ToInt(std::get<std::string>(Value)).value_or(0);
}

double TApplicationSetting::AsFloat() const {
  if (const double* d = std::get_if<double>(&Value)) return *d;
  return static_cast<double>(AsInteger());
}

std::string TApplicationSetting::AsString() const { return ValueText(Value); }

// Names the placement section. One primary screen of 1920 by 1080 at 96 pixels per inch gives
// "0=96DPI(True,0,0,1920,1080)"; further screens follow after a colon. The order of the list is
// part of the key, and a change of this format would leave stored placements unfound.
std::string MonitorLayoutKey(const std::vector<TMonitorInfo>& monitors) {
  std::string key;
  for (std::size_t i = 0; i < monitors.size(); ++i) {
    const TMonitorInfo& m = monitors[i];
    char buf[160];
    std::snprintf(buf, sizeof buf, "%zu=%dDPI(%s,%d,%d,%d,%d)", i, m.pixelsPerInch, m.primary ? "True" : "False",
                  m.left, m.top, m.width, m.height);
    if (i) key += ':';
    key += buf;
  }
  return key;
}

// PowerOfTwo(3) is 8. Outside 0 to 63 the shift would be undefined, so the result there is 1.
std::uint64_t PowerOfTwo(int n) { return (n >= 0 && n <= 63) ? (std::uint64_t{1} << n) : 1; }

std::string GetAppNameNoExt(const std::string& programFile) {
  return std::filesystem::path(programFile).stem().string();
}

// "/data" and "/opt/Dovrane.bin" give "/data/Dovrane-settings.ini". An empty folder gives a bare
// file name, relative to the working directory.
std::string SettingsIniPath(const std::string& appDataFolder, const std::string& programFile) {
  std::string folder = appDataFolder;
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder + GetAppNameNoExt(programFile) + "-settings.ini";
}

// An exception becomes an empty path. Loading then keeps the defaults and saving fails with a
// message in lastError_.
std::string DefaultSettingsIniPath() {
  try {
    return SettingsIniPath(GetAppDataFolder(), GetProgramFile());
  } catch (...) {
    return {};
  }
}

// Does not load anything: a virtual call from here would not reach the derived initializeSettings,
// so the derived constructor calls AfterConstruction itself.
TBaseApplicationSettings::TBaseApplicationSettings(TApplicationSettingsContext context)
    : context_(std::move(context)) {
  ClearPlacement();
}

// The derived part is already gone here, so saving may use base members only. The main window in
// the context must still exist at this point or be null.
TBaseApplicationSettings::~TBaseApplicationSettings() {
  if (SaveOnDestroy) saveSettingsToIniFile();
}

void TBaseApplicationSettings::AfterConstruction() {
  FSettingsList.clear();
  // Has to precede the load, which fills registered settings only and ignores other keys.
  initializeSettings();
  ClearPlacement();
  loadSettingsFromIniFile();
}

void TBaseApplicationSettings::ClearPlacement() {
  FWindowPlacement = TWindowPlacement{};
  FWindowPlacementLoaded = false;
}

// The returned pointer stays valid while the list grows, because each setting has its own
// allocation; clearing the list ends it. The position in the list is the tag the change handlers
// expect. An empty caption falls back to the name.
TApplicationSetting* TBaseApplicationSettings::addSetting(const std::string& aName, TSettingValue aValue,
                                                          const std::string& aGroup, bool AddToMainMenu,
                                                          const std::string& aCaption) {
  auto s = std::make_unique<TApplicationSetting>();
  s->FMainMenu = AddToMainMenu;
  s->FName = aName;
  s->FGroupName = aGroup;
  s->FControlCaption = aCaption.empty() ? aName : aCaption;
  s->Value = std::move(aValue);
  FSettingsList.push_back(std::move(s));
  return FSettingsList.back().get();
}

void TBaseApplicationSettings::loadSettingsFromIniFile() {
  platform::IniDocument ini;
  if (context_.iniFile.empty() || !ini.Load(context_.iniFile)) return;  // no file: defaults, no placement

  const std::string section = MonitorLayoutKey(context_.monitors);
  // A missing key and unreadable text both give the default.
  auto readInt = [&](const char* key, std::int64_t def) {
    const auto v = ini.Get(section, key);
    return v ? ToInt(*v).value_or(def) : def;
  };
  const auto top = readInt("Top", -1), left = readInt("Left", -1);
  const auto height = readInt("Height", -1), width = readInt("Width", -1);
  const auto state = readInt("WindowState", 1);
  FWindowPlacement = TWindowPlacement{};
  // 3 means maximized and everything else is reduced to 1, here and when saving.
  FWindowPlacement.showCmd = state == 3 ? 3 : 1;
  TRect& r = FWindowPlacement.rcNormalPosition;
  r.top = static_cast<int>(top);
  r.left = static_cast<int>(left);
  // The file holds position and size, memory holds edges: Left 100 and Width 800 give right 900.
  // Saving reverses this.
  r.right = static_cast<int>(left + width);
  r.bottom = static_cast<int>(top + height);
  if (top != -1 && left != -1 && width >= 1 && height >= 1)
    FWindowPlacementLoaded = true;
  else
    ClearPlacement();

  for (const auto& s : FSettingsList) {
    std::optional<std::string> text;
    for (const std::string& group : SettingsGroupNames(s->FGroupName)) {
      text = ini.Get(group, s->FName);
      if (text) break;
    }
    if (!text) continue;
    // The type the setting has now, from its default, selects the conversion. Text that does not
    // convert leaves the default in place.
    if (std::holds_alternative<bool>(s->Value)) {
      if (const auto v = ToInt(*text)) s->Value = *v != 0;
    } else if (std::holds_alternative<double>(s->Value)) {
      if (const auto v = ToFloat(*text)) s->Value = *v;
    } else if (std::holds_alternative<std::string>(s->Value)) {
      s->Value = *text;
    } else if (const auto v = ToInt(*text)) {
      s->Value = *v;
    }
  }
}

bool TBaseApplicationSettings::saveSettingsToIniFile() {
  IPlacementWindow* form = context_.mainWindow;
  // A visible window is always asked. A hidden one is asked only if no placement was loaded, so a
  // run that never shows the window keeps the stored position.
  if (form && form->HasWindow() && (form->IsVisible() || !FWindowPlacementLoaded)) {
    TWindowPlacement p = form->GetPlacement();
    p.length = 44;
    p.showCmd = (p.showCmd == 3 || form->IsMaximized()) ? 3 : 1;
    FWindowPlacement = p;
    // An invalid placement is still written below, but the loader rejects it by the same test and
    // falls back to none.
    FWindowPlacementLoaded = PlacementValid(p);
  }

  lastError_.clear();
  if (context_.iniFile.empty()) {
    lastError_ = "no folder for the settings file";
    return false;
  }
  // Keep what the file holds beyond our keys: the placements of other
  // monitor arrangements above all.
  platform::IniDocument ini;
  ini.Load(context_.iniFile);
  const std::string section = MonitorLayoutKey(context_.monitors);
  const TRect& r = FWindowPlacement.rcNormalPosition;
  ini.Set(section, "Top", std::to_string(r.top));
  ini.Set(section, "Left", std::to_string(r.left));
  ini.Set(section, "Height", std::to_string(r.bottom - r.top));
  ini.Set(section, "Width", std::to_string(r.right - r.left));
  ini.Set(section, "WindowState", FWindowPlacement.showCmd == 3 ? "3" : "1");
  // Values go under the English group name, which the loader searches first, so they take
  // precedence over older ones in a translated section.
  for (const auto& s : FSettingsList) ini.Set(s->FGroupName, s->FName, ValueText(s->Value));
  return ini.Save(context_.iniFile, &lastError_);
}

// Without a valid placement the window is left as it is.
void TBaseApplicationSettings::RestoreWindowPlacement(IPlacementWindow& aForm) const {
  if (!aForm.HasWindow() || !FWindowPlacementLoaded) return;
  aForm.SetMaximized(FWindowPlacement.showCmd == 3);
  aForm.ApplyPlacement(FWindowPlacement);
}

std::string TBaseApplicationSettings::generateApplicationTitle() const {
  return FApplicationName + " v" + context_.programVersion;
}

// The tag is the setting's position in registration order; a tag out of range is ignored.
void TBaseApplicationSettings::onSettingsChkBoxChange(int tag, bool checked) {
  if (tag >= 0 && static_cast<std::size_t>(tag) < FSettingsList.size()) FSettingsList[tag]->Value = checked;
}

// Stores text whatever type the setting had. AsInteger parses it on use, so "7000" still reads as
// 7000 and "abc" as 0.
void TBaseApplicationSettings::onSettingsEditChange(int tag, const std::string& text) {
  if (tag >= 0 && static_cast<std::size_t>(tag) < FSettingsList.size()) FSettingsList[tag]->Value = text;
}

TApplicationSettings::TApplicationSettings(TApplicationSettingsContext context)
    : TBaseApplicationSettings(std::move(context)) {
  FApplicationName = "Dovrane";
  AfterConstruction();
}

TApplicationSettings::~TApplicationSettings() = default;

// An empty path or one that is no directory changes nothing; the error code overload keeps the
// test from throwing. The checked folder goes to the registry settings and to the setting, so that
// both agree.
bool ChangeDataFolder(TApplicationSettings& settings, const std::string& folder) {
  std::error_code ec;
  if (folder.empty() || !std::filesystem::is_directory(folder, ec)) return false;
  const std::string checked = CheckDataFolder(folder);
  RegistrySettings.sRegFileDir = checked;
  SaveRegistrySettings();
  settings.FUserDataFolder->Value = checked;
  return true;
}

// The names are keys in the file, so renaming one loses its stored value. The order fixes the
// tags, and the type of each default fixes how its text is read.
void TApplicationSettings::initializeSettings() {
  const std::string general = kGroupGeneralOptions, viewer = kGroupViewerOptions,
                    files = kGroupDataFilesViewOptions;
  using I = std::int64_t;
  // The captions of the settings page in the UI language of the run.
  const auto caption = [](TLangString id) { return std::string(LoadLangString(id)); };
  FUseInternet = addSetting("use_internet", true, general, true, caption(rsAllowInternetConnectionForEnhanced));
  FSuppressImportantMessage = addSetting("supress_imp_msg", false, general, true, caption(rsDoNotShowTheImportant));
  FLatestImportantMessageSign = addSetting("latest_imp_msg_sig", std::string(), general, false);
  FShowConnectionLog = addSetting("show_con_log", false, general, true, caption(rsShowConnectionLog));
  FShowDataFileRangeSelectionForCount = addSetting("show_range_finder", I{5000000}, viewer, true,
                                                   caption(rsShowTheRangeSelectionDialog));
  FDeviceSettingsSkipFirstPage = addSetting("skip_page_info_device", false, general, false);
  FRecordSettingsSkipFirstPage = addSetting("skip_page_info_record", false, general, false);
  FRecordSettingsSkipBLEInfoPage = addSetting("skip_page_info_ble", false, general, false);
  FShowRecordTimeColumns =
      addSetting("show_record_time_columns", false, files, true, caption(rsShowColumnsForRecordingStart));
  FShowFullFilePath = addSetting("files_show_full_path", false, files, true, caption(rsShowFullFilePathIn));
  // The folder from the registry settings is only the default here; a value in the ini file
  // replaces it during the load that follows.
  FUserDataFolder = addSetting("user_data_folder", RegistrySettings.sRegFileDir, files, true, caption(rsDataFilesFolder));
  FChartRTInterval = addSetting("rt_interval", I{0}, viewer, false);
  FChartCursorShow = addSetting("cursor_show", true, viewer, false);
  FChartLegendShow = addSetting("legend_show", true, viewer, false);
  FChartLegendColVisibility = addSetting("legend_show_visibility", true, viewer, false);
  FChartLegendColMonitor = addSetting("legend_show_monitor", true, viewer, false);
  FChartLegendColFormat = addSetting("legend_show_format", true, viewer, false);
  FChartLegendColColor = addSetting("legend_show_color", true, viewer, false);
  FChartLegendPos = addSetting("legend_position", I{0}, viewer, false);
  FChartLegendWidth = addSetting("legend_width", I{550}, viewer, false);
  FDataFilesGroupingIndex = addSetting("record_group_index", I{2}, files, false);
}

}  // namespace zuv::shell
