// The catalogue of the data files: one row per data file and channel in a
// local SQLite database, kept in step with the data folder by a prepare
// thread (finds rows whose files are gone and files not yet catalogued) and
// a queue of import threads (read data files, write their rows), each with
// its own connection, reporting by WM_USER messages to the Data Files view.
//
// TDataFilesCatalogue is the view's headless part: it owns the main
// connection, the threads and the state the view shows; the view forwards
// its WM_USER messages to HandleMessage and draws what the hooks tell it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/ubConvert.h"
#include "platform/MessageTarget.h"

struct sqlite3;

namespace zuv::datafiles {

inline constexpr const char* kCatalogueTable = "zuv_data_files";
extern const char* const kCreateCatalogueSQL;
extern const char* const kUpsertCatalogueSQL;
extern const char* const kDeleteFileRowsSQL;
extern const char* const kListCatalogueFilesSQL;

// WM_USER kinds (wParam) of the catalogue threads.
inline constexpr WParam kCatalogueImportProgress = 1;
inline constexpr WParam kCataloguePrepareDone = 3;
inline constexpr WParam kCatalogueImportEnded = 4;

inline constexpr const char* kCatalogueOpenFailed = "Unable to open the data files cache.";

// Application-data folder + the program's name without extension + ".sqlite".
std::string CatalogueDatabasePath(const std::string& appDataFolder, const std::string& programFile);
// The same for this program; empty when the application-data folder cannot
// be made (the catalogue then does not open).
std::string DefaultCatalogueDatabasePath();

// The text form of the date-time columns ("yyyy-mm-dd hh:nn:ss.zzz", UTC),
// and back.
std::string CatalogueTimeText(std::int64_t ns);
std::optional<TDateTime> ParseCatalogueTime(const std::string& text);

// Opens a connection with the catalogue's settings: WAL, a busy timeout,
// foreign keys off. `create` makes a missing file (UTF-16 text encoding).
// nullptr (and the reason) when the engine refuses.
sqlite3* OpenCatalogueConnection(const std::string& path, bool create, std::string* error = nullptr);

struct TDataFileImportProgress {
  std::int32_t Finished = 0;
  std::int32_t Failed = 0;
};

class TCatalogueThread {
 public:
  virtual ~TCatalogueThread();
  void Start();
  void Terminate() { terminated_ = true; }
  bool Terminated() const { return terminated_.load(); }
  void WaitFor();
  bool Started() const { return thread_.joinable() || finished_; }

 protected:
  virtual void Execute() = 0;
  std::atomic<bool> terminated_{false};

 private:
  std::thread thread_;
  bool finished_ = false;
};

class TDataFilesPrepareThread : public TCatalogueThread {
 public:
  TDataFilesPrepareThread(WindowHandle handle, std::string database, std::string folder);
  ~TDataFilesPrepareThread() override;

  std::set<std::string> IndexedFiles;  // paths compare exactly, as the file system does
  std::vector<std::string> MissingFiles;
  std::vector<std::string> FilesToImport;

 protected:
  void Execute() override;

 private:
  WindowHandle FHandle;
  std::string FDatabase;
  std::string FFolder;
};

class TZuvZipFileAddToDB : public TCatalogueThread {
 public:
  TZuvZipFileAddToDB(WindowHandle handle, std::string database, std::vector<std::string> files, std::string sql);
  ~TZuvZipFileAddToDB() override;

  // The counts since the last call; clears the pending flag first.
  TDataFileImportProgress TakeProgress();
  const std::vector<std::string>& FileList() const { return FFileList; }

 protected:
  void Execute() override;

 private:
  void CountFileResult(bool finished);
  WindowHandle FHandle;
  std::string FDatabase;
  std::vector<std::string> FFileList;
  std::string FSQL;
  std::atomic<std::int32_t> FFinishedFiles{0};
  std::atomic<std::int32_t> FFailedFiles{0};
  std::atomic<std::int32_t> FProgressPending{0};
};

// What the view shows; every hook may be left empty.
struct TCatalogueViewHooks {
  std::function<void(const std::string& text)> StatusText;  // status bar panel 1
  // The busy overlay: text, maximum and position (marquee when max is 0).
  std::function<void(const std::string& text, std::int64_t max, std::int64_t pos)> ShowOverlay;
  std::function<void(std::int64_t pos)> OverlayPosition;
  std::function<void(bool enabled)> EnablePurgeMissing;
  // 2: first idle moment (overlay removed, table re-read, columns fitted);
  // 0: later idle moments; -1: after rows were deleted.
  std::function<void(int code)> RefreshView;
};

class TDataFilesCatalogue {
 public:
  TDataFilesCatalogue(std::string databasePath, WindowHandle view, std::function<std::string()> dataFolder,
                      TCatalogueViewHooks hooks = {});
  ~TDataFilesCatalogue();
  TDataFilesCatalogue(const TDataFilesCatalogue&) = delete;
  TDataFilesCatalogue& operator=(const TDataFilesCatalogue&) = delete;

  // Opens or creates the database, checks the table and starts a folder
  // check. False when the database cannot be opened.
  bool initializeDB();
  void verifyZUVFilesExist();
  void addNewZUVFileList(const std::vector<std::string>& files, bool recent);
  void Shutdown();
  // The view's WM_USER handler.
  void HandleMessage(WParam kind, LParam lparam);
  // "Purge missing": the rows of one file.
  void DeleteFileRows(const std::string& path);
  // "Purge missing": the rows of every missing file, with one refresh at the
  // end; no file is missing then until the next check.
  void PurgeMissingFiles();

  sqlite3* MainConnection() const { return db_; }
  const std::vector<std::string>& missingFilesList() const { return missingFilesList_; }
  const std::vector<std::string>& currentFilesList() const { return currentFilesList_; }
  bool Initialized() const { return FInitialized; }
  bool Busy() const { return FPrepareThread != nullptr || !FImportThreads.empty(); }
  std::size_t ImportQueueLength() const { return FImportThreads.size(); }
  std::int64_t ImportFileTotal() const { return FImportFileTotal; }
  std::int64_t PendingImportFiles() const { return FPendingImportFiles; }

 private:
  void UpdateImportState();
  // The rows of one file and its missing mark, without a refresh.
  void DeleteRowsOf(const std::string& path);
  bool Stopped() const;

  std::string databasePath_;
  WindowHandle view_;
  std::function<std::string()> dataFolder_;
  TCatalogueViewHooks hooks_;
  sqlite3* db_ = nullptr;
  std::unique_ptr<TDataFilesPrepareThread> FPrepareThread;
  std::vector<std::unique_ptr<TZuvZipFileAddToDB>> FImportThreads;
  std::int64_t FImportFileTotal = 0;
  std::int64_t FPendingImportFiles = 0;
  std::vector<std::string> missingFilesList_;
  std::vector<std::string> currentFilesList_;
  bool FIsRepeatedImport = false;
  bool FInitialized = false;
  bool FStopping = false;
};

}  // namespace zuv::datafiles
