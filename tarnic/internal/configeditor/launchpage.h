// The page the browser is opened on: a file only this user can read, in a
// folder of its own, that forwards to the editor with the run's token. The
// token so never stands in a command line (any local user reads those) nor
// in the program's output; whoever can read the file is this user anyway.
#pragma once
#include <memory>
#include <string>

#include "tarnic/pkg/ctxmutex/error.h"

namespace tarnic::configeditor {

class LaunchPage {
 public:
  // Writes the page that forwards to `target` (the editor's URL with the
  // token) into a new 0700 folder in the user's runtime folder.
  static Result<std::unique_ptr<LaunchPage>> Create(const std::string& target);
  // Removes the page and its folder.
  ~LaunchPage();
  LaunchPage(const LaunchPage&) = delete;
  LaunchPage& operator=(const LaunchPage&) = delete;

  // The page as a file: URL, for the browser and for the user.
  std::string Url() const { return "file://" + path_; }

 private:
  LaunchPage(std::string dir, std::string path) : dir_(std::move(dir)), path_(std::move(path)) {}
  std::string dir_, path_;
};

}  // namespace tarnic::configeditor
