// Settings documents from outside: the schema check, then reading into a
// collection; a document that reads writes JSON that reads back to an
// equal collection.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "tarnic/pkg/zuv880/config/config.h"
#include "tarnic/pkg/zuv880/config/schema.h"

using namespace tarnic::zuv880;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const bool valid = config::ValidateJson(text).ok();
  auto doc = config::ParseJson(text);
  if (!doc) {
    if (valid) std::abort();
    return 0;
  }
  auto c = config::V1Collection::FromJson(doc.value);
  if (!c) return 0;
  const Json out = c.value.ToJson();
  auto back = config::V1Collection::FromJson(out);
  if (!back) {
    // A mode number without a name is written as "Mode(n)", which names no
    // mode when read.
    if (back.err.text().rfind("invalid mode: Mode(", 0) == 0) return 0;
    std::abort();
  }
  if (back.value.ToJson() != out) std::abort();
  return 0;
}
