// The card scan over arbitrary bytes: the input becomes up to three
// container files (the first byte chooses where it is cut), which are
// scanned, and every recording found is read back range by range.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "sillek/card/uExtCard.h"

namespace {
std::string MemFile(const std::uint8_t* data, std::size_t size) {
  const int fd = ::memfd_create("card", MFD_CLOEXEC);
  if (fd < 0) std::abort();
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n <= 0) std::abort();
    done += static_cast<std::size_t>(n);
  }
  return std::to_string(fd);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace sillek;
  if (size == 0) return 0;
  const std::uint8_t cut = data[0];
  ++data;
  --size;
  // Cuts at multiples of a cluster plus a few spare bytes, so clusters, spare
  // bytes and container ends all occur.
  std::size_t a = std::min(size, static_cast<std::size_t>(cut & 0x0F) * kClusterSize + (cut >> 6));
  std::size_t b = std::min(size, a + static_cast<std::size_t>((cut >> 4) & 0x03) * kClusterSize);
  const std::string fds[] = {MemFile(data, a), MemFile(data + a, b - a), MemFile(data + b, size - b)};
  TExtCard card;
  for (const auto& fd : fds) card.Add("/proc/self/fd/" + fd);
  TRecInfoList list;
  ScanCard(card, list);
  for (int i = 0; i < list.Count(); ++i) {
    auto* r = dynamic_cast<TCardRecord*>(list.GetItem(i));
    if (!r) std::abort();
    if (card.CalcClusterSize(r->FirstPos, r->LastPos) <= 0) std::abort();
    card.StartFromTo(r->FirstPos, r->LastPos);
    TCardCluster c;
    TCardClusterInfo info;
    while (card.GetCluster(c)) CheckCardCluster(c, info);
    if (r->bMemoryCirculation) {
      card.StartFromTo(r->FirstPos2, r->LastPos2);
      while (card.GetCluster(c)) CheckCardCluster(c, info);
    }
  }
  card.Finish();
  for (const auto& fd : fds) ::close(std::stoi(fd));
  return 0;
}
