// The HTML report: the viewer page with the record archive inside, one
// self-contained file that needs no network when opened.
#pragma once

#include <string>
#include <string_view>

#include "tarnic/pkg/zuv880/record/record.h"

namespace tarnic::htmlfile {

// Where the archive (Base64) goes; it stands exactly once in the page.
inline constexpr std::string_view kPlaceholder = "=~=~=~data.zip.b64~=~=~=";

// The page as built into the program, with the placeholder.
std::string_view ViewerPage();

class HtmlFile {
 public:
  explicit HtmlFile(const record::Record& r) : rec_(r) {}
  // The whole page; empty text on success, else the failure.
  std::string Write(std::string& out) const;

 private:
  const record::Record& rec_;
};

}  // namespace tarnic::htmlfile
