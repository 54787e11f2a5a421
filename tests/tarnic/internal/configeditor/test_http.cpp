// The editor's HTTP layer reading request heads: what it lets through,
// what it refuses and with which status, and that how the bytes arrive
// does not change the answer.
#include <gtest/gtest.h>

#include <string>

#include "tarnic/internal/configeditor/http.h"

using namespace tarnic::configeditor;

namespace {

const std::string kLine = "POST /api/config HTTP/1.1\r\nHost: 127.0.0.1:18777\r\n";

// Reads `bytes` as the server reads a connection, at most `step` bytes at
// a time, until the head has ended or is refused.
HeadRead Feed(const std::string& bytes, std::size_t step, const HttpLimits& lim = {}) {
  HttpRequest req;
  std::string in;
  HeadRead r;
  while (in.size() < bytes.size()) {
    const std::size_t from = in.size() < 3 ? 0 : in.size() - 3;
    in += bytes.substr(in.size(), std::min(step, lim.maxHeadBytes + 4 - in.size()));
    r = ReadHead(in, lim, req, from);
    if (r.kind != HeadRead::More) break;
  }
  return r;
}

}  // namespace

// Heads that could frame the body in two ways, or that other readers would
// split into other lines, are refused; plain ones give their body length.
TEST(EditorHttpHead, BodyFramingAndLines) {
  const struct {
    const char* name;
    std::string head;
    int status;  // 0: let through
    std::size_t bodyLen;
  } cases[] = {
      {"no body", kLine + "\r\n", 0, 0},
      {"length", kLine + "Content-Length: 12\r\n\r\n", 0, 12},
      {"length with leading zeros and blanks", kLine + "Content-Length: \t007 \r\n\r\n", 0, 7},
      {"name in other case", kLine + "CONTENT-length: 3\r\n\r\n", 0, 3},
      {"signed length", kLine + "Content-Length: +5\r\n\r\n", 400, 0},
      {"negative length", kLine + "Content-Length: -1\r\n\r\n", 400, 0},
      {"hex length", kLine + "Content-Length: 0x10\r\n\r\n", 400, 0},
      {"length list", kLine + "Content-Length: 5, 5\r\n\r\n", 400, 0},
      {"empty length", kLine + "Content-Length:\r\n\r\n", 400, 0},
      {"length past 64 bits", kLine + "Content-Length: 18446744073709551617\r\n\r\n", 400, 0},
      {"length over the cap", kLine + "Content-Length: 1048577\r\n\r\n", 413, 0},
      {"two lengths", kLine + "Content-Length: 2\r\nContent-Length: 2\r\n\r\n", 400, 0},
      {"chunked", kLine + "Transfer-Encoding: chunked\r\n\r\n", 411, 0},
      {"chunked in other case, with a length", kLine + "Content-Length: 2\r\ntRANSFER-eNCODING: gzip, Chunked\r\n\r\n",
       411, 0},
      {"folded line", kLine + "Content-Length: 2\r\n 3\r\n\r\n", 400, 0},
      {"blank before the colon", kLine + "Content-Length : 2\r\n\r\n", 400, 0},
      {"two hosts", kLine + "Host: evil.example\r\n\r\n", 400, 0},
      {"absolute form", "GET http://evil.example/ HTTP/1.1\r\nHost: 127.0.0.1:18777\r\n\r\n", 400, 0},
      {"bare LF ends a line for others", kLine + "X-A: b\nContent-Length: 5\r\n\r\n", 400, 0},
      {"bare LF in the target", "GET /\nHost: evil.example HTTP/1.1\r\nHost: 127.0.0.1:18777\r\n\r\n", 400, 0},
      {"bare CR", kLine + "X-A: b\rContent-Length: 5\r\n\r\n", 400, 0},
      {"NUL in a value", kLine + std::string("X-Editor-Token: a\0b\r\n\r\n", 23), 400, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HttpRequest req;
    const HeadRead r = ReadHead(c.head, {}, req);
    if (c.status == 0) {
      ASSERT_EQ(r.kind, HeadRead::Whole) << r.status << " " << r.text;
      EXPECT_EQ(r.bodyAt, c.head.size());
      EXPECT_EQ(r.bodyLen, c.bodyLen);
    } else {
      EXPECT_EQ(r.kind, HeadRead::Refused);
      EXPECT_EQ(r.status, c.status) << r.text;
    }
  }
}

// A head as long as the cap allows is let through, also when the first
// read ends inside the blank line that closes it.
TEST(EditorHttpHead, SameAnswerHoweverTheBytesArrive) {
  HttpLimits lim;
  lim.maxHeadBytes = 512;
  std::string head = kLine + "X-Fill: ";
  head += std::string(lim.maxHeadBytes - head.size(), 'a');
  head += "\r\n\r\n";
  for (const std::size_t step : {std::size_t{1}, lim.maxHeadBytes + 1, lim.maxHeadBytes + 2, lim.maxHeadBytes + 3,
                                 head.size()}) {
    SCOPED_TRACE(step);
    const HeadRead r = Feed(head, step, lim);
    EXPECT_EQ(r.kind, HeadRead::Whole) << r.status << " " << r.text;
    EXPECT_EQ(r.bodyAt, head.size());
  }
  const std::string over = kLine + "X-Fill: " + std::string(lim.maxHeadBytes, 'a') + "\r\n\r\n";
  for (const std::size_t step : {std::size_t{100}, over.size()}) EXPECT_EQ(Feed(over, step, lim).status, 431);
  // Many lines end in a bare LF: refused, however they arrive.
  std::string lines = kLine;
  for (int i = 0; i < 80; ++i) lines += "X-A: b\n";
  lines += "\r\n\r\n";
  for (const std::size_t step : {std::size_t{100}, lines.size()}) EXPECT_EQ(Feed(lines, step).kind, HeadRead::Refused);
}
