// Output files that are never left half-written: the data goes to a
// temporary file beside the target, which replaces the target only on
// Commit. A target that is a symbolic link keeps the link and replaces the
// file it points to; a new file gets the permissions a plainly created file
// would get in its folder, a replaced one keeps those of the old file.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/AtomicFile.h"
#include "tarnic/internal/reporter/output.h"

namespace tarnic::misc {

class AtomicFile : public reporter::Output {
 public:
  ~AtomicFile() override;
  static Result<std::unique_ptr<AtomicFile>> Create(const std::string& path);

  Error Write(const std::string& text) override;
  Error Commit();
  // Closes and removes the temporary file; nothing to do after Commit.
  void Discard();

 private:
  AtomicFile() = default;
  std::optional<zuv::platform::AtomicFile> file_;
  mode_t newMode_ = 0644;
};

Result<std::string> ResolveOutputPath(const std::string& path);
Result<mode_t> DefaultOutputMode(const std::string& folder);

// Sixteen bytes a line: address, the bytes in hex and as characters. The
// text never ends with a line feed.
std::string Hexdump(const std::uint8_t* data, std::size_t len, std::uint64_t base);

}  // namespace tarnic::misc
