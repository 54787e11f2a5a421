// The firmware package reader on arbitrary bytes: the outer archive, its
// entry limits and the signature check must refuse anything malformed
// without reading past the limits.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tarnic/pkg/fwupd/fwupd.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> bytes(data, data + size);
  tarnic::fwupd::Limits l;
  l.innerArchive = 1u << 20;
  auto r = tarnic::fwupd::NewFwupdFromBytes(bytes, {}, l);
  (void)r;
  return 0;
}
