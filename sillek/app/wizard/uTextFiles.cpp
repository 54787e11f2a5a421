#include "sillek/app/wizard/uTextFiles.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>

namespace sillek {

namespace fs = std::filesystem;

bool SaveDirectoryListFile(const std::string& folder, const std::vector<TTreeRow>& rows, std::string& path) {
  path = (fs::path(folder) / kDirectoryListName).string();
  std::error_code ec;
  fs::create_directories(folder, ec);
  const std::string tmp = path + ".tmp";
  bool ok = false;
  {
    std::ofstream f(tmp, std::ios::trunc | std::ios::binary);
    for (const auto& l : DirectoryListLines(rows)) f << l << "\r\n";
    ok = static_cast<bool>(f);
  }
  ok = ok && ::rename(tmp.c_str(), path.c_str()) == 0;
  if (!ok) ::unlink(tmp.c_str());
  return ok;
}

bool TResultFile::Open(const std::string& fileName, const std::string& firstLine) {
  FFile.close();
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
