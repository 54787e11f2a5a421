// The card reader's debug log: a semicolon-separated text file, opened when
// a debug mode is chosen on the command line. In the mode dbm_dir the card
// scan writes a line for every recording start and every run of damaged
// clusters. The file goes to the per-user data folder, so a program folder
// the user cannot write to does not stop a debug run.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace sillek {

enum TDebugMode : std::uint8_t {
  dbm_off = 0,
  dbm_dir = 1,
  dbm_page = 2,
  dbm_fastdata = 3,
  dbm_time = 4,
  dbm_dt = 5,
};

// Kinds of scan lines.
enum TDebugClusterKind : std::uint8_t { dck_new = 0, dck_continue = 1, dck_error = 2, dck_none = 3 };

std::string DebugModeName(std::uint8_t mode);

// The folder of the log files, with a trailing '/': $XDG_DATA_HOME (or
// ~/.local/share) + "/Velmorant/Sillek/". Created on first use.
std::string DebugLogFolder();

// The file a mode writes to: folder + name + "_" + number + ".csv".
std::string DebugLogFileName(const std::string& name);

void SetDebugMode(std::uint8_t mode);
// Throws std::system_error when the file cannot be created or written.
void DebugLogOpen(std::uint8_t mode, const std::string& name);
std::uint8_t GetDebugMode();
// One cluster of the scan: i is its number in the run, page and code those
// of the check, cluster its bytes (the words at 6, 8, 10 and 12 go into a
// "new" line; a shorter buffer writes zeros for them).
void DebugLogCluster(std::int64_t i, TDebugClusterKind kind, std::uint16_t page, std::int32_t code,
                     const std::uint8_t* cluster, std::size_t size);
void DebugLogClose();

}  // namespace sillek
