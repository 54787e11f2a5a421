/*
 * Writes CR LF text in two ways: the directory list is built in memory and replaced in one step,
 * while the result file grows line by line and is flushed each time.
 */
#include "sillek/app/wizard/uTextFiles.h"

#include <filesystem>

#include "platform/AtomicFile.h"

namespace sillek {

namespace fs = std::filesystem;

bool SaveDirectoryListFile(const std::string& folder, const std::vector<TTreeRow>& rows, std::string& path) {
  path = (fs::path(folder) / kDirectoryListName).string();
  std::error_code ec;
  // An error here is not tested, because the write below then fails and reports it.
  fs::create_directories(folder, ec);
  std::string text;
  for (const auto& l : DirectoryListLines(rows)) text += l + "\r\n";
  return zuv::platform::WriteFileAtomically(path, text, 0666, nullptr);
}

bool TResultFile::Open(const std::string& fileName, const std::string& firstLine) {
  FFile.close();
  // Binary mode keeps the CR LF pairs exactly as written.
  FFile.open(fileName, std::ios::trunc | std::ios::binary);
  if (!FFile) {
    FFile.close();
    return false;
  }
  WriteLine(firstLine);
  return true;
}

void TResultFile::WriteLine(const std::string& line) {
  if (FFile.is_open()) FFile << line << "\r\n" << std::flush;
}

}  // namespace sillek
