// Dovrane's typed settings, kept in "<program>-settings.ini" in the
// application-data folder, and the main window's placement per monitor
// arrangement.
//
// Groups are written under their English names; on reading, a group's
// section is looked for under the English name first and then under its
// translations, so a file written under one UI language loads under another.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace zuv::shell {

// The group names of the settings ini, in English (their section names).
inline constexpr const char* kGroupGeneralOptions = "General options";
inline constexpr const char* kGroupViewerOptions = "Viewer options";
inline constexpr const char* kGroupDataFilesViewOptions = "Data files view options";

// Every text a group's section may carry: the English name first, then its
// texts in the other UI languages from the language table. Tests may
// replace it.
extern std::function<std::vector<std::string>(const std::string& english)> SettingsGroupNames;
// The caption of a group on the settings page: its text in the UI language.
std::string SettingsGroupCaption(const std::string& english);

using TSettingValue = std::variant<bool, std::int64_t, double, std::string>;

class TApplicationSetting {
 public:
  bool FMainMenu = false;
  std::string FName;
  std::string FGroupName;
  std::string FControlCaption;
  TSettingValue Value;

  bool AsBool() const;
  std::int64_t AsInteger() const;
  double AsFloat() const;
  std::string AsString() const;
};

struct TRect {
  int left = -1, top = -1, right = -1, bottom = -1;
};

// The fields of the Windows placement record that matter here.
struct TWindowPlacement {
  std::uint32_t length = 44;
  std::uint32_t flags = 0;
  std::uint32_t showCmd = 1;  // 1 normal, 3 maximized
  TRect rcNormalPosition;
};

struct TMonitorInfo {
  int pixelsPerInch = 96;
  bool primary = false;
  int left = 0, top = 0, width = 0, height = 0;
};

// What the settings need of the main window; the GUI layer implements it.
class IPlacementWindow {
 public:
  virtual ~IPlacementWindow() = default;
  virtual bool HasWindow() const = 0;
  virtual bool IsVisible() const = 0;
  virtual bool IsMaximized() const = 0;
  virtual TWindowPlacement GetPlacement() const = 0;
  virtual void SetMaximized(bool maximized) = 0;
  virtual void ApplyPlacement(const TWindowPlacement& placement) = 0;
};

// "0=96DPI(True,0,0,1920,1080):1=144DPI(False,1920,0,2560,1440)"
std::string MonitorLayoutKey(const std::vector<TMonitorInfo>& monitors);
// 2^n for 0 <= n <= 63 (n = 63: only the top bit), else 1.
std::uint64_t PowerOfTwo(int n);

struct TApplicationSettingsContext {
  std::string iniFile;                      // the settings ini; empty: none
  std::string programVersion;               // for the title
  std::vector<TMonitorInfo> monitors;       // the system's monitors, in its order
  IPlacementWindow* mainWindow = nullptr;   // the main form, when it exists
};

class TBaseApplicationSettings {
 public:
  explicit TBaseApplicationSettings(TApplicationSettingsContext context);
  virtual ~TBaseApplicationSettings();
  TBaseApplicationSettings(const TBaseApplicationSettings&) = delete;
  TBaseApplicationSettings& operator=(const TBaseApplicationSettings&) = delete;

  // Runs initializeSettings, clears the placement and loads the ini file.
  // Called by the derived class's constructor (the virtual call needs it).
  void AfterConstruction();

  TApplicationSetting* addSetting(const std::string& aName, TSettingValue aValue, const std::string& aGroup,
                                  bool AddToMainMenu, const std::string& aCaption = {});
  virtual void initializeSettings() = 0;

  void loadSettingsFromIniFile();
  // False when the file cannot be written (the reason in LastError).
  bool saveSettingsToIniFile();

  bool HasSavedWindowPlacement() const { return FWindowPlacementLoaded; }
  void RestoreWindowPlacement(IPlacementWindow& aForm) const;
  std::string generateApplicationTitle() const;

  void onSettingsChkBoxChange(int tag, bool checked);
  void onSettingsEditChange(int tag, const std::string& text);

  const std::vector<std::unique_ptr<TApplicationSetting>>& Settings() const { return FSettingsList; }
  const TWindowPlacement& WindowPlacement() const { return FWindowPlacement; }
  TApplicationSettingsContext& Context() { return context_; }
  const std::string& LastError() const { return lastError_; }

  // Don't save at destruction (after a save failed, or in tests).
  bool SaveOnDestroy = true;

 protected:
  std::vector<std::unique_ptr<TApplicationSetting>> FSettingsList;
  std::string FApplicationName;
  TWindowPlacement FWindowPlacement;
  bool FWindowPlacementLoaded = false;

 private:
  void ClearPlacement();
  TApplicationSettingsContext context_;
  std::string lastError_;
};

class TApplicationSettings : public TBaseApplicationSettings {
 public:
  // The default of "user_data_folder" is the data folder of the registry
  // store at creation.
  explicit TApplicationSettings(TApplicationSettingsContext context);
  ~TApplicationSettings() override;

  void initializeSettings() override;

  TApplicationSetting* FUseInternet = nullptr;
  TApplicationSetting* FSuppressImportantMessage = nullptr;
  TApplicationSetting* FLatestImportantMessageSign = nullptr;
  TApplicationSetting* FShowConnectionLog = nullptr;
  TApplicationSetting* FShowDataFileRangeSelectionForCount = nullptr;
  TApplicationSetting* FDeviceSettingsSkipFirstPage = nullptr;
  TApplicationSetting* FRecordSettingsSkipFirstPage = nullptr;
  TApplicationSetting* FRecordSettingsSkipBLEInfoPage = nullptr;
  TApplicationSetting* FUserDataFolder = nullptr;
  TApplicationSetting* FShowRecordTimeColumns = nullptr;
  TApplicationSetting* FShowFullFilePath = nullptr;
  TApplicationSetting* FChartRTInterval = nullptr;
  TApplicationSetting* FChartCursorShow = nullptr;
  TApplicationSetting* FChartLegendShow = nullptr;
  TApplicationSetting* FChartLegendColVisibility = nullptr;
  TApplicationSetting* FChartLegendColMonitor = nullptr;
  TApplicationSetting* FChartLegendColFormat = nullptr;
  TApplicationSetting* FChartLegendColColor = nullptr;
  TApplicationSetting* FChartLegendPos = nullptr;
  TApplicationSetting* FChartLegendWidth = nullptr;
  TApplicationSetting* FDataFilesGroupingIndex = nullptr;
};

// The user chose `folder` as the data folder: it becomes the registry
// store's data folder (read-outs, the catalogue, file dialogs), which is
// written at once, and the value of "user_data_folder". False, and nothing
// changed, when it is no existing folder.
bool ChangeDataFolder(TApplicationSettings& settings, const std::string& folder);

// The program file's name without folder and extension.
std::string GetAppNameNoExt(const std::string& programFile);
// Application-data folder + GetAppNameNoExt + "-settings.ini".
std::string SettingsIniPath(const std::string& appDataFolder, const std::string& programFile);
// The same for this program's own folder and file; empty when the
// application-data folder cannot be made (the settings then live in memory
// only, rather than in a file in whatever folder is current).
std::string DefaultSettingsIniPath();

}  // namespace zuv::shell
