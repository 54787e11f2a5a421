/*
 * Keeps one process-wide log file and the little memory the cluster scan needs to shorten its
 * output. Opening a mode replaces a running log, writes a header line and only then turns the mode
 * on; closing turns it off again. While the mode is off, the scan path takes no lock and only
 * remembers the last page and kind. Writing happens under the mutex, and a failed write surfaces
 * as an exception.
 */
#include "sillek/ports/uDebugLog.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <system_error>

#include "core/ubConvert.h"
#include "core/ubFileUtils.h"

namespace sillek {

namespace {
struct TDebugState {
  std::mutex m;
  // Read for every cluster of a scan, so kept outside the lock.
  std::atomic<std::uint8_t> mode{dbm_off};
  std::FILE* file = nullptr;
  std::string fileName;
  int logNo = 0;
  TDebugClusterKind lastKind = dck_none;
  std::uint16_t lastPage = 0;
};

TDebugState& State() {
  static TDebugState s;
  return s;
}

// The caller holds the lock and has an open file. Flushing after each line hands it to the system
// at once, so a later crash of the program does not lose it.
void WriteOrThrow(TDebugState& s, const std::string& line) {
  // A short write need not set errno, hence EIO as the fallback.
  if (std::fwrite(line.data(), 1, line.size(), s.file) != line.size() || std::fflush(s.file) != 0)
    throw std::system_error(errno ? errno : EIO, std::generic_category(), "cannot write " + s.fileName);
}

// Little-endian: the bytes 34 12 give 0x1234, logged as 4660. Offset 12 needs at least 14 bytes;
// with 13 the result is 0.
unsigned Word(const std::uint8_t* c, std::size_t size, std::size_t off) {
  if (!c || off + 2 > size) return 0;
  return static_cast<unsigned>(c[off]) | (static_cast<unsigned>(c[off + 1]) << 8);
}
}  // namespace

std::string DebugModeName(std::uint8_t mode) {
  switch (mode) {
    case dbm_dir: return "dbm_dir";
    case dbm_page: return "dbm_page";
    case dbm_fastdata: return "dbm_fastdata";
    case dbm_time: return "dbm_time";
    case dbm_dt: return "dbm_dt";
    default: return "";
  }
}

std::string DebugLogFolder() { return zuv::XdgDataHome() + "/Velmorant/Sillek/"; }

std::string DebugLogFileName(const std::string& name) {
  return DebugLogFolder() + name + "_" + std::to_string(State().logNo) + ".csv";
}

void SetDebugMode(std::uint8_t mode) {
  DebugLogOpen(mode, DebugModeName(mode));
  if (mode == dbm_dir) {
    // Locked only after DebugLogOpen has released the mutex, which is not recursive. The reset
    // lets an error at the very start of a scan be logged.
    std::lock_guard lock(State().m);
    State().lastKind = dck_none;
  }
}

void DebugLogOpen(std::uint8_t mode, const std::string& name) {
  if (mode == dbm_off) return;
  auto& s = State();
  std::lock_guard lock(s.m);
  if (s.file) {
    std::fclose(s.file);
    s.file = nullptr;
  }
  s.mode = dbm_off;  // stays off when the new file cannot be made
  const std::string folder = DebugLogFolder();
  zuv::CreateFolder(folder);
  s.fileName = folder + name + "_" + std::to_string(s.logNo) + ".csv";
  // An existing file of this name is emptied.
  s.file = std::fopen(s.fileName.c_str(), "wb");
  if (!s.file) throw std::system_error(errno, std::generic_category(), "cannot create " + s.fileName);
  // Set once the file is open, because the scan decides by the mode alone whether to take the
  // lock.
  s.mode = mode;
  WriteOrThrow(s, std::to_string(mode) + ";" + zuv::FormatDateTimeKind(0, zuv::CurrentDateTime()) + "\r\n");
}

std::uint8_t GetDebugMode() { return State().mode.load(std::memory_order_relaxed); }

void DebugLogCluster(std::int64_t i, TDebugClusterKind kind, std::uint16_t page, std::int32_t code,
                     const std::uint8_t* cluster, std::size_t size) {
  auto& s = State();
  if (s.mode.load(std::memory_order_relaxed) == dbm_off) {
    // Nothing to write: only the bookkeeping, done by the one scanning thread.
    if (kind == dck_new || kind == dck_continue) s.lastPage = page;
    s.lastKind = kind;
    return;
  }
  std::lock_guard lock(s.m);
  // Tested again under the lock, since the log may have been closed after the first test.
  if (s.mode == dbm_dir && s.file) {
    if (kind == dck_new) {
      WriteOrThrow(s, std::to_string(i) + ";new;" + std::to_string(page) + ";" + std::to_string(code) + ";" +
                          std::to_string(Word(cluster, size, 6)) + ";" + std::to_string(Word(cluster, size, 8)) +
                          ";" + std::to_string(Word(cluster, size, 10)) + ";" +
                          std::to_string(Word(cluster, size, 12)) + "\r\n");
    } else if (kind == dck_error && s.lastKind != dck_error) {
      // Only the first of a run is written: new, error, error, continue, error gives two error
      // lines. The page is that of the last readable cluster.
      WriteOrThrow(s, std::to_string(i) + ";error;" + std::to_string(s.lastPage) + ";" + std::to_string(code) + "\r\n");
    }
  }
  if (kind == dck_new || kind == dck_continue) s.lastPage = page;
  s.lastKind = kind;
}

void DebugLogClose() {
  auto& s = State();
  std::lock_guard lock(s.m);
  if (s.mode == dbm_off) return;
  s.mode = dbm_off;
  if (s.file) std::fclose(s.file);
  s.file = nullptr;
}

}  // namespace sillek
