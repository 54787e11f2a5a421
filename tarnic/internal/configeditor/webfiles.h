// The editor's web files, compiled into the program from the web folder.
#pragma once
#include <cstddef>

namespace tarnic::configeditor {

struct WebFile {
  const char* name;  // path inside the folder, "assets/editor.js"
  const char* type;  // content type
  const char* data;
  std::size_t size;
};

extern const WebFile kWebFiles[];
extern const std::size_t kWebFileCount;

}  // namespace tarnic::configeditor
