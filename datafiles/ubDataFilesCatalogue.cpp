/*
 * Keeps an SQLite table of the channels in .zuvrec files in step with the data folder.
 * initializeDB opens the view's connection and starts a scan thread, which collects indexed files
 * that are gone and folder files not yet indexed. The new files go to import threads that run one
 * after another and write each file's rows in one transaction. Threads use connections of their
 * own and report by posted messages; HandleMessage answers these by joining a finished thread,
 * taking its counts and starting the next. Shutdown terminates and joins every thread before the
 * view's connection closes.
 */
#include "datafiles/ubDataFilesCatalogue.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <stdexcept>

#include "core/ubFileUtils.h"
#include "core/ubMessages.h"
#include "core/ubZuvZip.h"
#include "shell/settings/ubApplicationSettings.h"
#include "shell/settings/ubRegistry.h"

namespace zuv::datafiles {

// One row stands for one channel of one file. The unique pair at the end is what the upsert's
// conflict clause relies on; without it SQLite refuses to prepare that statement.
const char* const kCreateCatalogueSQL =
    "CREATE TABLE zuv_data_files (\n"
    "id integer primary key autoincrement,\n"
    "channel_id integer not null,\n"
    "serial_number varchar(120) not null,\n"
    "logger_name varchar(260) not null,\n"
    "model varchar(32) not null,\n"
    "channel varchar(120) not null,\n"
    "channel_unit varchar(120) not null,\n"
    "record_start_time datetime not null,\n"
    "record_end_time datetime not null,\n"
    "data_file_path varchar(260) not null,\n"
    "recorded_values bigint not null,\n"
    "channel_start_time datetime not null,\n"
    "channel_end_time datetime not null,\n"
    "unique (data_file_path, channel_id)\n"
    ");";

// Updating on conflict keeps the row and its id, where "insert or replace" would delete it and
// give a new one. "excluded" names the values that the insert tried to store.
const char* const kUpsertCatalogueSQL =
    "insert into zuv_data_files(channel_id, logger_name, channel, channel_unit, data_file_path, model, "
    "serial_number, record_start_time, record_end_time, recorded_values, channel_start_time, channel_end_time)\n"
    "values (:channel_id, :logger_name, :channel, :channel_unit, :data_file_path, :model, :serial_number, "
    ":record_start_time, :record_end_time, :recorded_values, :channel_start_time, :channel_end_time)\n"
    "on conflict(data_file_path, channel_id) do update set\n"
    "  logger_name = excluded.logger_name,\n"
    "  channel = excluded.channel,\n"
    "  channel_unit = excluded.channel_unit,\n"
    "  model = excluded.model,\n"
    "  serial_number = excluded.serial_number,\n"
    "  record_start_time = excluded.record_start_time,\n"
    "  record_end_time = excluded.record_end_time,\n"
    "  recorded_values = excluded.recorded_values,\n"
    "  channel_start_time = excluded.channel_start_time,\n"
    "  channel_end_time = excluded.channel_end_time";

const char* const kDeleteFileRowsSQL =
    "delete from zuv_data_files\n"
    "  where data_file_path = :data_file_path";

// A file has a row for each channel, so distinct is what makes a file with eight channels come
// back once.
const char* const kListCatalogueFilesSQL = "select distinct data_file_path from zuv_data_files order by data_file_path";

namespace {

// Data files that could not be read, with the size and time they had then:
// the scan leaves them alone until they change, instead of failing on them
// at every scan.
const char* const kCreateUnreadableSQL =
    "create table if not exists zuv_unreadable_files (\n"
    "data_file_path varchar(260) primary key,\n"
    "file_size bigint not null,\n"
    "file_mtime bigint not null\n"
    ");";
// A path has at most one mark; a later failure overwrites the size and time, so the scan compares
// with the latest attempt.
const char* const kMarkUnreadableSQL =
    "insert into zuv_unreadable_files(data_file_path, file_size, file_mtime)\n"
    "values (:data_file_path, :file_size, :file_mtime)\n"
    "on conflict(data_file_path) do update set file_size = excluded.file_size, file_mtime = excluded.file_mtime";
const char* const kUnmarkSQL = "delete from zuv_unreadable_files where data_file_path = :data_file_path";
// The scan reads these columns by position: 0 path, 1 size, 2 time.
const char* const kListUnreadableSQL = "select data_file_path, file_size, file_mtime from zuv_unreadable_files";

class SqlError : public std::runtime_error {
 public:
  // The message is copied at once, because the next call on the connection may replace it.
  SqlError(sqlite3* db, const std::string& what)
      : std::runtime_error(what + ": " + (db ? sqlite3_errmsg(db) : "no connection")) {}
};

// Owns one prepared statement and turns SQLite errors into exceptions. It must be destroyed before
// its connection is closed, since sqlite3_close refuses while statements are open. Copying is
// barred because two owners would finalize the same statement twice.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) throw SqlError(db, "prepare");
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  int Index(const char* name) {
    const int i = sqlite3_bind_parameter_index(stmt_, name);
    // The name includes its colon, as in ":model". SQLite numbers parameters from 1, so 0 means
    // that the statement has none of that name.
    if (i == 0) throw std::runtime_error(std::string("no parameter ") + name);
    return i;
  }
  void Text(const char* name, const std::string& v) {
    // SQLITE_TRANSIENT makes SQLite copy the text, so a temporary such as the result of
    // CatalogueTimeText may be gone before the statement runs.
    Check(sqlite3_bind_text(stmt_, Index(name), v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT));
  }
  void Int(const char* name, std::int64_t v) { Check(sqlite3_bind_int64(stmt_, Index(name), v)); }
  // One step; true while a row is there.
  bool Step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throw SqlError(db_, "step");
  }
  // Runs to the end, drops any rows and leaves the statement ready for new values. When Step
  // throws, Reset is not reached; the caller must do it before binding again.
  void Run() {
    while (Step()) {
    }
    Reset();
  }
  void Reset() {
    sqlite3_reset(stmt_);
    // A reset alone keeps the old values. Clearing them turns a forgotten parameter into null,
    // which the "not null" columns reject, instead of a value from the previous file.
    sqlite3_clear_bindings(stmt_);
  }
  std::string ColumnText(int col) {
    // Asking for the text first fixes its form as UTF-8, so the byte count taken next belongs to
    // the same buffer. A null column becomes an empty string.
    const unsigned char* t = sqlite3_column_text(stmt_, col);
    return t ? std::string(reinterpret_cast<const char*>(t), static_cast<std::size_t>(sqlite3_column_bytes(stmt_, col)))
             : std::string();
  }
  std::int64_t ColumnInt(int col) { return sqlite3_column_int64(stmt_, col); }

 private:
  void Check(int rc) {
    if (rc != SQLITE_OK) throw SqlError(db_, "bind");
  }
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

void Exec(sqlite3* db, const char* sql) {
  char* msg = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &msg) != SQLITE_OK) {
    // The message is SQLite's own allocation: it is copied, then freed, before the throw.
    const std::string what = msg ? msg : "error";
    sqlite3_free(msg);
    throw std::runtime_error(what);
  }
}

// The -1 defaults stand for a file whose status cannot be read; no existing file has that size.
struct FileStamp {
  std::int64_t size = -1;
  std::int64_t mtime = -1;
};

FileStamp StampOf(const std::string& path) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return {};
  // Seconds and nanoseconds are joined into one number: 2 s and 5 ns give 2000000005. Two writes
  // within the same second can thus still differ.
  return {static_cast<std::int64_t>(st.st_size),
          static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

bool IsZuvrec(const std::string& name) {
  static const char ext[] = ".zuvrec";
  // Keeps the unsigned subtraction below from wrapping. "A.ZUVREC" has 8 characters, so the
  // comparison starts at index 1 and matches without regard to ASCII case.
  if (name.size() < 7) return false;
  for (std::size_t i = 0; i < 7; ++i) {
    char c = name[name.size() - 7 + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != ext[i]) return false;
  }
  return true;
}

// Only the first argument is folded to lower case, so b must be given in lower case already.
bool EqualNoCase(const std::string& a, const char* b) {
  const std::size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (std::size_t i = 0; i < n; ++i) {
    char c = a[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != b[i]) return false;
  }
  return true;
}

}  // namespace

std::string CatalogueDatabasePath(const std::string& appDataFolder, const std::string& programFile) {
  return AddPathDelimiter(appDataFolder) + shell::GetAppNameNoExt(programFile) + ".sqlite";
}

std::string DefaultCatalogueDatabasePath() {
  try {
    return CatalogueDatabasePath(GetAppDataFolder(), shell::GetProgramFile());
  } catch (...) {
    // An empty path is a valid answer for the caller to pass on: OpenCatalogueConnection refuses
    // it with an error text.
    return {};
  }
}

// The fixed width with the year first makes text order equal time order in SQL. The separator is
// set here so that the program's own format settings cannot change the stored form.
std::string CatalogueTimeText(std::int64_t ns) {
  TFormatSettings iso;
  iso.TimeSeparator = ':';
  return FormatDateTime("yyyy\"-\"mm\"-\"dd hh:nn:ss.zzz", NanosecondsToDateTime(ns), iso);
}

std::optional<TDateTime> ParseCatalogueTime(const std::string& text) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
  char tail = 0;
  // Exactly 7 conversions are wanted. Text without milliseconds gives 6, and one extra character
  // at the end lands in tail and gives 8; both are refused. Impossible values such as month 13 are
  // left to TryEncodeDateTime.
  if (std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d.%3d%c", &y, &mo, &d, &h, &mi, &s, &ms, &tail) != 7)
    return std::nullopt;
  TDateTime v = 0;
  if (!TryEncodeDateTime(y, mo, d, h, mi, s, ms, v)) return std::nullopt;
  return v;
}

// Returns an open connection that the caller must close, or null with the reason in error when
// that is given.
sqlite3* OpenCatalogueConnection(const std::string& path, bool create, std::string* error) {
  sqlite3* db = nullptr;
  if (path.empty()) {  // SQLite would open a private temporary database
    if (error) *error = "no database file";
    return nullptr;
  }
  // Without the create flag a missing file is an error, so a worker thread cannot leave an empty
  // database behind.
  const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_FULLMUTEX;
  if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
    // A failed open usually still yields a handle, which holds the message and has to be closed;
    // closing null does nothing.
    if (error) *error = db ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close(db);
    return nullptr;
  }
  try {
    // The view and the threads write through connections of their own; a
    // writer waits for another instead of failing with "database is locked".
    sqlite3_busy_timeout(db, 10'000);
    // Only a new, empty database takes the encoding; it must come before
    // anything creates the file's header.
    Exec(db, "pragma encoding = 'UTF-16le'");
    // With a write-ahead log, readers carry on while one connection writes, which lets the view
    // query during an import.
    Exec(db, "pragma journal_mode = wal");
    // In this journal mode a power cut may lose the last commits but does not corrupt the
    // database.
    Exec(db, "pragma synchronous = normal");
    // Reading the schema shows at once whether the file is a database.
    Exec(db, "select count(*) from sqlite_master");
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    sqlite3_close(db);
    return nullptr;
  }
  return db;
}

// ---- threads ----------------------------------------------------------------

TCatalogueThread::~TCatalogueThread() {
  // Derived classes join in their own destructors; this catches the rest.
  terminated_ = true;
  // Destroying a std::thread that is still joinable would end the program.
  if (thread_.joinable()) thread_.join();
}

void TCatalogueThread::Start() {
  // A thread object runs once. It stays joinable after Execute returns, until WaitFor joins it,
  // and from then on finished_ blocks a restart.
  if (thread_.joinable() || finished_) return;
  thread_ = std::thread([this] {
    SetCurrentThreadTerminationFlag(&terminated_);
    Execute();
    SetCurrentThreadTerminationFlag(nullptr);
  });
}

// After the join the caller may read what the thread wrote without a lock. Without a running
// thread this does nothing and finished_ stays unset.
void TCatalogueThread::WaitFor() {
  if (thread_.joinable()) {
    thread_.join();
    finished_ = true;
  }
}

TDataFilesPrepareThread::TDataFilesPrepareThread(WindowHandle handle, std::string database, std::string folder)
    : FHandle(handle), FDatabase(std::move(database)), FFolder(std::move(folder)) {}

TDataFilesPrepareThread::~TDataFilesPrepareThread() {
  // The join must happen here: Execute uses this class's members, which are already destroyed when
  // the base destructor runs.
  Terminate();
  WaitFor();
}

void TDataFilesPrepareThread::Execute() {
  sqlite3* db = nullptr;
  try {
    db = OpenCatalogueConnection(FDatabase, false);
    if (!db) throw std::runtime_error("no database");
    {
      // The block finalizes the statement before the folder walk, so no read stays open meanwhile.
      Statement list(db, kListCatalogueFilesSQL);
      while (list.Step()) {
        if (Terminated()) break;
        const std::string path = list.ColumnText(0);
        if (path.empty()) continue;
        // A missing file also counts as indexed; its rows stay until they are purged.
        IndexedFiles.insert(path);
        if (!CheckFileExists(path)) MissingFiles.push_back(path);
      }
    }
    std::map<std::string, FileStamp> unreadable;
    try {
      Statement marks(db, kListUnreadableSQL);
      while (marks.Step()) unreadable[marks.ColumnText(0)] = FileStamp{marks.ColumnInt(1), marks.ColumnInt(2)};
    } catch (const std::exception&) {
      // a catalogue without the table: nothing is marked
    }
    std::error_code ec;
    // With an error code, a folder that is absent or empty in name gives false instead of an
    // exception, and only the check for missing files has been done.
    if (!Terminated() && std::filesystem::is_directory(FFolder, ec)) {
      const std::string folder = AddPathDelimiter(FFolder);
      for (const auto& entry : std::filesystem::directory_iterator(FFolder, ec)) {
        if (Terminated()) break;
        const std::string name = entry.path().filename().string();
        if (!IsZuvrec(name) || !entry.is_regular_file(ec)) continue;
        // Built as plain folder plus name, because the lookups below compare the stored path text
        // exactly.
        const std::string path = folder + name;
        if (IndexedFiles.count(path)) continue;
        const auto mark = unreadable.find(path);
        if (mark != unreadable.end()) {
          const FileStamp now = StampOf(path);
          // Same size and time means the same failure is expected. A file marked at 0 bytes that
          // now has 4096 is tried again.
          if (now.size == mark->second.size && now.mtime == mark->second.mtime) continue;
        }
        FilesToImport.push_back(path);
      }
    }
  } catch (const std::exception&) {
    // A failing scan ends silently with what it has found so far.
  }
  sqlite3_close(db);
  // Posted after a failed or terminated scan too, since the view keeps its thread object until
  // this message arrives.
  PostMessageRetry(FHandle, WM_USER, kCataloguePrepareDone, 0, false, false);
}

// The statement in sql must contain each parameter that WriteFileRows binds; a missing one makes
// every write fail.
TZuvZipFileAddToDB::TZuvZipFileAddToDB(WindowHandle handle, std::string database, std::vector<std::string> files,
                                       std::string sql)
    : FHandle(handle), FDatabase(std::move(database)), FFileList(std::move(files)), FSQL(std::move(sql)) {}

TZuvZipFileAddToDB::~TZuvZipFileAddToDB() {
  Terminate();
  WaitFor();
}

TDataFileImportProgress TZuvZipFileAddToDB::TakeProgress() {
  // The flag first: a count the thread adds after this still posts a
  // message of its own, so none is lost.
  FProgressPending.exchange(0);
  TDataFileImportProgress p;
  // exchange reads and clears in one step, so a file counted at the same moment falls into this
  // total or the next. A message may therefore find both counts at zero.
  p.Finished = FFinishedFiles.exchange(0);
  p.Failed = FFailedFiles.exchange(0);
  return p;
}

// Progress messages are merged: if three files end before the view reacts, one message is posted
// and TakeProgress returns all three. The count must be raised before the flag is tested;
// otherwise the view could clear the flag, read the old count and never hear of the new one.
void TZuvZipFileAddToDB::CountFileResult(bool finished) {
  (finished ? FFinishedFiles : FFailedFiles).fetch_add(1);
  if (FProgressPending.exchange(1) == 0)
    PostMessageRetry(FHandle, WM_USER, kCatalogueImportProgress, reinterpret_cast<LParam>(this), false, false);
}

namespace {

// The catalogue's writes for one data file, all in one transaction.
class FileRowsWriter {
 public:
  // The statements are prepared once and reused for all files. Both tables must exist by then,
  // which initializeDB sees to; a failure here makes Execute count all its files as failed.
  FileRowsWriter(sqlite3* db, const std::string& upsertSql)
      : db_(db), upsert_(db, upsertSql.c_str()),
        rows_(db, "select channel_id from zuv_data_files where data_file_path = :data_file_path"),
        delChannel_(db, "delete from zuv_data_files where data_file_path = :data_file_path and channel_id = :channel_id"),
        mark_(db, kMarkUnreadableSQL), unmark_(db, kUnmarkSQL) {}

  // A file that did not open or read: remembered with its size and time.
  void MarkUnreadable(const std::string& path) {
    const FileStamp st = StampOf(path);
    mark_.Text(":data_file_path", path);
    mark_.Int(":file_size", st.size);
    mark_.Int(":file_mtime", st.mtime);
    mark_.Run();
  }

  // Updates the rows of the file in place; rows of channels it no longer
  // has go in the same transaction.
  void WriteFileRows(TZuvZipReadFile& file, const std::string& path) {
    std::int64_t amount = 0, tmin = 0, tmax = 0;
    const bool hasRange = file.GetRangeInfo(amount, tmin, tmax);
    // Takes the write lock before any work, so waiting for another writer happens here and not
    // halfway through the file.
    Exec(db_, "begin immediate");
    try {
      std::set<std::int64_t> written;
      if (!hasRange) {
        // A file that opens but holds no values is marked like a damaged one. The written set
        // stays empty, so all its old rows are deleted below.
        MarkUnreadable(path);
      } else {
        // The span of the whole file is formatted once and repeated in each channel's row, next to
        // that channel's own span.
        const std::string recordStart = CatalogueTimeText(tmin), recordEnd = CatalogueTimeText(tmax);
        for (std::size_t i = 0; i < file.ChannelCount(); ++i) {
          const TZuvZipChannel* ch = file.Channel(i);
          std::int64_t n = 0, t0 = 0, t1 = 0;
          // A channel without values gets no row, and one it had before becomes stale.
          if (!ch->GetRangeInfo(n, t0, t1)) continue;
          upsert_.Int(":channel_id", ch->ID);
          upsert_.Text(":logger_name", ch->GetZuvName());
          upsert_.Text(":model", ch->GetZuvModel());
          upsert_.Text(":serial_number", ch->GetZuvSN());
          upsert_.Text(":channel", ch->GetName());
          upsert_.Text(":channel_unit", ch->GetUnit());
          upsert_.Text(":data_file_path", path);
          upsert_.Int(":recorded_values", n);
          upsert_.Text(":record_start_time", recordStart);
          upsert_.Text(":record_end_time", recordEnd);
          upsert_.Text(":channel_start_time", CatalogueTimeText(t0));
          upsert_.Text(":channel_end_time", CatalogueTimeText(t1));
          upsert_.Run();
          written.insert(ch->ID);
        }
        // A file that reads well loses any mark from an earlier failure.
        unmark_.Text(":data_file_path", path);
        unmark_.Run();
      }
      // Ids are collected first and deleted afterwards, so the table does not change under the
      // running query. With rows 1, 2, 3 and channels 1, 3 written, only 2 is deleted.
      std::vector<std::int64_t> stale;
      rows_.Text(":data_file_path", path);
      while (rows_.Step())
        if (!written.count(rows_.ColumnInt(0))) stale.push_back(rows_.ColumnInt(0));
      rows_.Reset();
      for (std::int64_t id : stale) {
        delChannel_.Text(":data_file_path", path);
        delChannel_.Int(":channel_id", id);
        delChannel_.Run();
      }
      Exec(db_, "commit");
    } catch (...) {
      // SQLite refuses to bind values to a statement that stopped partway, so all five are reset
      // or the next file would fail as well.
      rows_.Reset();
      delChannel_.Reset();
      upsert_.Reset();
      mark_.Reset();
      unmark_.Reset();
      // Called directly because Exec could throw here and replace the exception that is passed on
      // below.
      sqlite3_exec(db_, "rollback", nullptr, nullptr, nullptr);
      throw;
    }
  }

 private:
  sqlite3* db_;
  Statement upsert_, rows_, delChannel_, mark_, unmark_;
};

}  // namespace

void TZuvZipFileAddToDB::Execute() {
  if (Terminated()) return;  // ends at once and posts nothing
  sqlite3* db = nullptr;
  // Counts the files already reported, so that the outer handler can report just the rest as
  // failed. If the database does not open, 5 files give 5 failures and the view's pending number
  // still returns to zero.
  std::size_t counted = 0;
  try {
    db = OpenCatalogueConnection(FDatabase, false);
    if (!db) throw std::runtime_error("no database");
    FileRowsWriter writer(db, FSQL);
    for (const std::string& path : FFileList) {
      if (Terminated()) break;
      bool readable = false;
      bool ok = false;
      try {
        TZuvZipReadFile file;
        try {
          // A false result and an exception end the same way, with readable false.
          readable = file.OpenFile(path);
          if (readable) file.ReadChannels();
        } catch (const std::exception&) {
          readable = false;  // damaged or not a data file
        }
        if (!readable) {
          // A file that has vanished is not marked; it has no size or time to compare later.
          if (CheckFileExists(path)) writer.MarkUnreadable(path);
        } else if (Terminated()) {
          // Termination is checked again because reading a large file may take long; nothing is
          // written for this file and it counts as failed.
          ++counted;
          CountFileResult(false);
          break;
        } else {
          writer.WriteFileRows(file, path);
          ok = true;
        }
      } catch (const std::exception&) {
        ok = false;  // its rows stay as they were (the transaction was rolled back)
      }
      ++counted;
      CountFileResult(ok);
    }
  } catch (const std::exception&) {
    for (; counted < FFileList.size() && !Terminated(); ++counted) CountFileResult(false);
  }
  sqlite3_close(db);
  // The writer and the connection are gone by now, so the view can join and start the next thread
  // without this one holding the database.
  PostMessageRetry(FHandle, WM_USER, kCatalogueImportEnded, reinterpret_cast<LParam>(this), false, false);
}

// ---- the view's part ----------------------------------------------------------

TDataFilesCatalogue::TDataFilesCatalogue(std::string databasePath, WindowHandle view,
                                         std::function<std::string()> dataFolder, TCatalogueViewHooks hooks)
    : databasePath_(std::move(databasePath)), view_(view), dataFolder_(std::move(dataFolder)),
      hooks_(std::move(hooks)) {}

TDataFilesCatalogue::~TDataFilesCatalogue() { Shutdown(); }

// Either this object's own shutdown or the closing of the whole program stops new work.
bool TDataFilesCatalogue::Stopped() const { return FStopping || ApplicationClosing.load(); }

bool TDataFilesCatalogue::initializeDB() {
  std::string error;
  db_ = OpenCatalogueConnection(databasePath_, true, &error);
  if (!db_) {
    if (hooks_.StatusText) hooks_.StatusText(kCatalogueOpenFailed);
    return false;
  }
  try {
    bool exists = false;
    {
      // The query sits in a block of its own because it stops at its first row, and SQLite refuses
      // to drop a table while a read is unfinished.
      Statement q(db_, "select count(*) from sqlite_master where type = 'table' and name = :name");
      q.Text(":name", kCatalogueTable);
      exists = q.Step() && q.ColumnInt(0) > 0;
    }
    if (exists) {
      // A catalogue of an older program version (no channel_id) is rebuilt
      // from the data folder.
      bool hasChannelId = false;
      {
        Statement info(db_, "pragma table_info(zuv_data_files)");
        while (info.Step()) hasChannelId = hasChannelId || EqualNoCase(info.ColumnText(1), "channel_id");
      }
      if (!hasChannelId) {
        // With the rows gone, the scan started below sees the folder's files as new and imports
        // them again.
        Exec(db_, "drop table zuv_data_files");
        Exec(db_, kCreateCatalogueSQL);
      }
    } else {
      Exec(db_, kCreateCatalogueSQL);
    }
    Exec(db_, kCreateUnreadableSQL);
  } catch (const std::exception&) {
    sqlite3_close(db_);
    // The other methods test db_ for null, so after a failed start they do nothing with the
    // database.
    db_ = nullptr;
    if (hooks_.StatusText) hooks_.StatusText(kCatalogueOpenFailed);
    return false;
  }
  verifyZUVFilesExist();
  return true;
}

void TDataFilesCatalogue::verifyZUVFilesExist() {
  // One scan runs at a time; a request during a scan is dropped, not queued.
  if (Stopped() || FPrepareThread || !db_) return;
  missingFilesList_.clear();
  if (hooks_.EnablePurgeMissing) hooks_.EnablePurgeMissing(false);
  if (hooks_.ShowOverlay) hooks_.ShowOverlay("Checking indexed files...", 0, 0);
  // The folder is asked for at each scan, so a changed setting takes effect here.
  FPrepareThread = std::make_unique<TDataFilesPrepareThread>(view_, databasePath_, dataFolder_ ? dataFolder_() : "");
  FPrepareThread->Start();
}

void TDataFilesCatalogue::addNewZUVFileList(const std::vector<std::string>& files, bool recent) {
  if (Stopped() || files.empty() || !db_) return;
  if (recent) currentFilesList_.insert(currentFilesList_.end(), files.begin(), files.end());
  auto thread = std::make_unique<TZuvZipFileAddToDB>(view_, databasePath_, files, kUpsertCatalogueSQL);
  const auto n = static_cast<std::int64_t>(files.size());
  // Both numbers cover the whole queue. With 3 files queued and 1 done, adding 2 gives a total of
  // 5 and 4 pending, so the overlay stands at 1.
  FImportFileTotal += n;
  FPendingImportFiles += n;
  FImportThreads.push_back(std::move(thread));
  try {
    // Only the front thread runs, which keeps the imports from competing for the write lock; later
    // ones are started by HandleMessage. The thread is queued before it starts, so its messages
    // find it at the front.
    if (FImportThreads.size() == 1) FImportThreads.front()->Start();
  } catch (...) {
    // If the system cannot create the thread, the entry and its numbers are taken back, or the
    // queue would wait for an end that never comes.
    FImportThreads.pop_back();
    FImportFileTotal -= n;
    FPendingImportFiles -= n;
    throw;
  }
  UpdateImportState();
}

void TDataFilesCatalogue::HandleMessage(WParam kind, LParam lparam) {
  if (Stopped()) return;
  if (kind == kCataloguePrepareDone) {
    if (!FPrepareThread) return;
    // The lists belong to the thread until it is joined, so this comes before reading them.
    FPrepareThread->WaitFor();
    missingFilesList_ = FPrepareThread->MissingFiles;
    if (hooks_.EnablePurgeMissing) hooks_.EnablePurgeMissing(!missingFilesList_.empty());
    try {
      if (!FPrepareThread->FilesToImport.empty()) {
        // The flag turns true once a scan has queued files, so the finds of later scans are also
        // entered in currentFilesList_.
        addNewZUVFileList(FPrepareThread->FilesToImport, FIsRepeatedImport);
        FIsRepeatedImport = true;
      }
    } catch (...) {
      // the scan result is dropped; the next check finds the files again
    }
    // UpdateImportState does nothing while a scan object exists, so the call inside
    // addNewZUVFileList had no effect and the one below does the work.
    FPrepareThread.reset();
    UpdateImportState();
    return;
  }
  if (kind != kCatalogueImportProgress && kind != kCatalogueImportEnded) return;
  // The address is compared, not followed, so a late message from a thread already removed is
  // ignored.
  if (FImportThreads.empty() || lparam != reinterpret_cast<LParam>(FImportThreads.front().get())) return;
  TZuvZipFileAddToDB& first = *FImportThreads.front();
  // Joined before the counts are taken, so the last take misses nothing.
  if (kind == kCatalogueImportEnded) first.WaitFor();
  const TDataFileImportProgress p = first.TakeProgress();
  FPendingImportFiles -= p.Finished + p.Failed;
  if (kind == kCatalogueImportProgress) {
    // During a scan the overlay shows the scan's text, so the import position is left out.
    if (!FPrepareThread && hooks_.OverlayPosition) hooks_.OverlayPosition(FImportFileTotal - FPendingImportFiles);
    return;
  }
  // This destroys the thread object; "first" must not be used from here on.
  FImportThreads.erase(FImportThreads.begin());
  if (!FImportThreads.empty()) FImportThreads.front()->Start();
  UpdateImportState();
}

void TDataFilesCatalogue::UpdateImportState() {
  if (FPrepareThread) return;
  if (!FImportThreads.empty()) {
    if (hooks_.ShowOverlay)
      hooks_.ShowOverlay("Importing ZUV files...", FImportFileTotal, FImportFileTotal - FPendingImportFiles);
    return;
  }
  // The total is cleared only when the queue is empty, so imports added meanwhile extend the same
  // progress bar.
  FImportFileTotal = 0;
  // The first time all work is done the view gets code 2, and afterwards 0.
  const int code = FInitialized ? 0 : 2;
  FInitialized = true;
  if (hooks_.RefreshView) hooks_.RefreshView(code);
}

void TDataFilesCatalogue::DeleteFileRows(const std::string& path) {
  if (!db_) return;
  DeleteRowsOf(path);
  if (hooks_.RefreshView) hooks_.RefreshView(0);
}

// The mark goes along with the rows, so a file that is still in the folder is imported again at
// the next scan. Errors end here, which lets a purge go on with the next path.
void TDataFilesCatalogue::DeleteRowsOf(const std::string& path) {
  try {
    Statement del(db_, kDeleteFileRowsSQL);
    del.Text(":data_file_path", path);
    del.Run();
    Statement unmark(db_, kUnmarkSQL);
    unmark.Text(":data_file_path", path);
    unmark.Run();
  } catch (const std::exception&) {
    // the row stays; the grid shows it again
  }
}

void TDataFilesCatalogue::PurgeMissingFiles() {
  if (db_)
    for (auto it = missingFilesList_.rbegin(); it != missingFilesList_.rend(); ++it) DeleteRowsOf(*it);
  // Cleared even if a delete failed; the next scan lists such a file again.
  missingFilesList_.clear();
  if (hooks_.EnablePurgeMissing) hooks_.EnablePurgeMissing(false);
  if (hooks_.RefreshView) hooks_.RefreshView(0);
}

void TDataFilesCatalogue::Shutdown() {
  if (FStopping) return;
  FStopping = true;
  // All threads are told to stop before any is waited for, so they wind down together and not one
  // after another.
  if (FPrepareThread) FPrepareThread->Terminate();
  for (auto& t : FImportThreads) t->Terminate();
  if (FPrepareThread) {
    FPrepareThread->WaitFor();
    FPrepareThread.reset();
  }
  for (auto& t : FImportThreads) {
    if (!t->Started()) t->Start();  // it sees its termination and ends at once
    t->WaitFor();
  }
  FImportThreads.clear();
  FImportFileTotal = 0;
  FPendingImportFiles = 0;
  // Closed last, after the threads have closed their own connections. A null pointer, left by a
  // failed start, is accepted.
  sqlite3_close(db_);
  db_ = nullptr;
}

}  // namespace zuv::datafiles
