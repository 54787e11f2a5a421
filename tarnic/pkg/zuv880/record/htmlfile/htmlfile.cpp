/*
 * Builds the report by splicing the Base64 text of the record's archive into the built-in page at
 * the placeholder.
 */
#include "tarnic/pkg/zuv880/record/htmlfile/htmlfile.h"

namespace tarnic::htmlfile {

extern const char kViewerPage[];
extern const std::size_t kViewerPageSize;

std::string_view ViewerPage() { return {kViewerPage, kViewerPageSize}; }

std::string HtmlFile::Write(std::string& out) const {
  std::string zip;
  if (auto err = rec_.WriteZip(zip); !err.empty()) return err;
  const std::string b64 = record::Base64Encode(zip);
  // Gives the archive's memory back before the page is built, as the Base64 text is a third larger
  // again.
  std::string().swap(zip);
  const std::string_view page = ViewerPage();
  const std::size_t at = page.find(kPlaceholder);
  if (at == std::string_view::npos) return "viewer page without data placeholder";
  out.clear();
  out.reserve(page.size() + b64.size());
  out.append(page.substr(0, at));
  out.append(b64);
  out.append(page.substr(at + kPlaceholder.size()));
  return {};
}

}  // namespace tarnic::htmlfile
