// Texts on their way to a logger come from outside (configuration files,
// user input): encoding never fails other than by refusing, and what it
// accepts decodes back to the same UTF-8; every byte string decodes to UTF-8
// that encodes back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/LoggerText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  std::string bytes, error;
  if (zuv::TryUtf8ToLatin1(in, bytes, &error)) {
    if (zuv::Latin1ToUtf8(bytes) != in) std::abort();
    if (bytes.size() != zuv::Utf8Length(in)) std::abort();
  } else if (error.empty()) {
    std::abort();
  }
  std::string back;
  if (!zuv::TryUtf8ToLatin1(zuv::Latin1ToUtf8(in), back) || back != in) std::abort();
  return 0;
}
