// The text files the card reader's window writes besides the outputs of the
// save workers: the card's directory list and the result text file of the
// command-line key "f:". Lines end in CR LF.
#pragma once
#include <fstream>
#include <string>
#include <vector>

#include "sillek/app/wizard/uWizard.h"

namespace sillek {

constexpr const char* kDirectoryListName = "directory list.txt";

// Writes the directory list of the record tree's rows (DirectoryListLines)
// into `folder`, made when missing, as "directory list.txt": all of it or,
// on failure, nothing, and an older list stays. `path` gets the file's
// name either way.
bool SaveDirectoryListFile(const std::string& folder, const std::vector<TTreeRow>& rows, std::string& path);

// The result text file: created (emptied) by Open with its first line;
// every further line is flushed at once, so a crash keeps what was
// reported. A file that cannot be made stays closed and writes nothing.
class TResultFile {
 public:
  bool Open(const std::string& fileName, const std::string& firstLine);
  bool IsOpen() const { return FFile.is_open(); }
  void WriteLine(const std::string& line);
  void Close() { FFile.close(); }

 private:
  std::ofstream FFile;
};

}  // namespace sillek
