// The editor's HTTP layer reading request heads: what it lets through,
// what it refuses and with which status, and that how the bytes arrive
// does not change the answer.
#include <gtest/gtest.h>

#include <string>

#include "tarnic/internal/configeditor/http.h"

using namespace tarnic::configeditor;

namespace {

const std::string kLine = "POST /api/config HTTP/1.1\r\nHost: 127.0.0.1:18777\r\n";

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
