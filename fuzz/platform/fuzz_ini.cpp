// INI text from outside (settings files, the installer's ini, the registry
// store): parsing never fails, and what we write reads back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/IniFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using zuv::platform::IniDocument;
  const IniDocument doc = IniDocument::Parse(std::string_view(reinterpret_cast<const char*>(data), size));
  const IniDocument again = IniDocument::Parse(doc.Serialize());
  if (again.Sections().size() != doc.Sections().size()) std::abort();
  for (std::size_t i = 0; i < doc.Sections().size(); ++i) {
    const auto& a = doc.Sections()[i];
    const auto& b = again.Sections()[i];
    if (a.name != b.name || a.entries.size() != b.entries.size()) std::abort();
    for (std::size_t k = 0; k < a.entries.size(); ++k)
      if (a.entries[k].key != b.entries[k].key || a.entries[k].value != b.entries[k].value) std::abort();
  }
  return 0;
}
