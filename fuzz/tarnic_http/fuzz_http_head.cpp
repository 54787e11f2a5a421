// Request heads and body framing of the settings editor's HTTP server. The
// first bytes set the caps and how the rest arrives: in reads of a given
// size, as the server reads a connection, and in one read. Both must give
// the same answer, and a head that is let through keeps every rule the
// server relies on.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tarnic/internal/configeditor/http.h"

using namespace tarnic::configeditor;

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

bool Same(const HttpRequest& a, const HttpRequest& b) {
  return a.method == b.method && a.target == b.target && a.path == b.path && a.headers == b.headers;
}

// Reads `bytes` as the server does, `step` bytes at most per read, up to
// the end of the head or a refusal; `in` gets what was read.
HeadRead Feed(std::string_view bytes, std::size_t step, const HttpLimits& lim, HttpRequest& req, std::string& in) {
  HeadRead r;
  while (in.size() < bytes.size()) {
    const std::size_t want = std::min({step, lim.maxHeadBytes + 4 - in.size(), bytes.size() - in.size()});
    const std::size_t from = in.size() < 3 ? 0 : in.size() - 3;
    in.append(bytes.substr(in.size(), want));
    r = ReadHead(in, lim, req, from);
    if (r.kind != HeadRead::More) break;
  }
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  HttpLimits lim;
  lim.maxHeadBytes = 16 + data[0];
  lim.maxHeaders = data[1] % 16;
  lim.maxBody = 64;
  const std::size_t step = 1 + data[2] % 32;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 3, size - 3);

  HttpRequest bySteps, atOnce;
  std::string inSteps, inOnce;
  const HeadRead a = Feed(bytes, step, lim, bySteps, inSteps);
  const HeadRead b = Feed(bytes, bytes.size() + 1, lim, atOnce, inOnce);
  Check(a.kind == b.kind);
  if (a.kind != HeadRead::Whole) return 0;
  Check(a.bodyAt == b.bodyAt && a.bodyLen == b.bodyLen && a.expect == b.expect && Same(bySteps, atOnce));

  const HttpRequest& r = atOnce;
  Check(a.bodyAt >= 4 && a.bodyAt <= inOnce.size() && a.bodyAt - 4 <= lim.maxHeadBytes);
  Check(inOnce.compare(a.bodyAt - 4, 4, "\r\n\r\n") == 0);
  Check(std::string_view(inOnce).substr(0, a.bodyAt - 4).find("\r\n\r\n") == std::string_view::npos);
  Check(a.bodyLen <= lim.maxBody);
  Check(r.headers.size() <= lim.maxHeaders);
  Check(!r.target.empty() && r.target[0] == '/' && r.target.compare(0, r.path.size(), r.path) == 0);
  Check(r.Count("host") <= 1 && r.Count("content-length") <= 1 && r.Count("transfer-encoding") == 0);
  if (r.Count("content-length") == 0) Check(a.bodyLen == 0);
  for (const auto& [name, value] : r.headers) {
    Check(!name.empty());
    for (const char c : name) Check(c > 32 && c < 127 && !(c >= 'A' && c <= 'Z') && c != ':');
    Check(value.empty() || (value.front() != ' ' && value.back() != ' '));
  }
  return 0;
}
