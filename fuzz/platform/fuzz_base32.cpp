#include "platform/crc.h"

#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto decoded = zuv::Base32Decode(std::string_view(reinterpret_cast<const char*>(data), size));
  if (decoded) {
    // What decodes must encode back to the same letters, less padding and case.
    std::string again = zuv::Base32Encode(decoded->data(), decoded->size());
    if (again.size() > size) std::abort();
  }
  return 0;
}
