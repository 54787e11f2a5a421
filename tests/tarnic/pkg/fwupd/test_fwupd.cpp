// The firmware package reader, the verification key and the transfer
// records against the simulator's firmware store.
#include <gtest/gtest.h>

#include <functional>

#include "tarnic/pkg/fwupd/fwupd.h"
#include "tarnic/pkg/zuv880/com/fwupd.h"
#include "tarnic/pkg/serialcom/serial/serial.h"
#include "tests/sim/zuv880/fwupd/fwupdstore.h"
#include "tests/tarnic/pkg/fwupd/package_builder.h"

using namespace tarnic;
using fwupdtest::Package;

namespace {

// One way of building a package and the exact error text expected from opening it.
struct PkgCase {
  const char* name;
  std::function<void(Package&)> spoil;
  fwupd::Limits limits;
  const char* error;  // empty: opens
};

TEST(FwupdPackage, Table) {
  fwupd::Limits small;
  small.image = 2048;  // the 3,000-byte application image is over it
  const PkgCase cases[] = {
      {"good", [](Package&) {}, {}, ""},
      {"good with network", [](Package& p) { p.withNetwork = true; }, {}, ""},
      {"one byte changed", [](Package& p) { p.flipInnerByte = true; }, {}, "invalid signature"},
      {"short signature", [](Package& p) { p.sigLength = 63; }, {}, "invalid signature"},
      {"long signature", [](Package& p) { p.sigLength = 65; }, {}, "invalid signature"},
      {"no application", [](Package& p) { p.leaveOutApplication = true; }, {}, "metadata.json: no application image"},
      {"oversized entry", [](Package&) {}, small, "app.bin: entry too large (3000 bytes, at most 2048)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new package for each case, so that one case's changes can't leak into the next.
    Package p;
    c.spoil(p);
    auto r = fwupd::NewFwupdFromBytes(p.Build(), fwupdtest::TestPublicKey(), c.limits);
    if (!*c.error) {
      ASSERT_TRUE(r) << r.err.text();
      EXPECT_EQ(r.value.Application, p.app);
      EXPECT_EQ(r.value.Metadata.Application.Version, p.appVersion);
      // Without a network image the reader must give empty bytes and no metadata entry, not stale
      // or default data.
      EXPECT_EQ(r.value.Network, p.withNetwork ? p.net : fwupdtest::Bytes{});
      EXPECT_EQ(r.value.Metadata.Network.has_value(), p.withNetwork);
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.err.text(), c.error);
    }
  }
}

TEST(FwupdPackage, MalformedOuterAndMissingEntries) {
  const std::string key = fwupdtest::TestPublicKey();
  auto r = fwupd::NewFwupdFromBytes(fwupdtest::Text("not a zip at all"), key);
  ASSERT_FALSE(r);
  // Only the prefix is compared, and the full text is printed if it differs.
  EXPECT_EQ(r.err.text().rfind("open package: ", 0), 0u) << r.err.text();
  // The outer zip is well formed but holds just a signature. The missing archive must be named,
  // not reported as a signature failure.
  r = fwupd::NewFwupdFromBytes(fwupdtest::Zip({{"fwupd.sig", fwupdtest::Bytes(64)}}), key);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.err.text(), "fwupd.zip: file does not exist");
  // An inner archive bigger than its cap is refused before it is held.
  fwupd::Limits l;
  // The application image alone is 3,000 stored bytes, so the inner archive is far over this cap.
  l.innerArchive = 100;
  r = fwupd::NewFwupdFromBytes(Package{}.Build(), key, l);
  ASSERT_FALSE(r);
  EXPECT_NE(r.err.text().find("fwupd.zip: entry too large"), std::string::npos) << r.err.text();
  // The default key does not verify packages of the test key.
  r = fwupd::NewFwupdFromBytes(Package{}.Build());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.err.text(), "invalid signature");
  r = fwupd::NewFwupdFromFile("/nonexistent/x.fwupd", key);
  EXPECT_FALSE(r);
}

TEST(FwupdKey, Checks) {
  // An Error is true when something failed, so EXPECT_FALSE means the key was accepted. A Result
  // is the other way round: true when it holds a value.
  EXPECT_FALSE(fwupd::CheckVerificationKey(fwupd::DefaultVerificationKey()));
  EXPECT_FALSE(fwupd::CheckVerificationKey(fwupdtest::TestPublicKey()));
  EXPECT_EQ(fwupd::CheckVerificationKey("no pem here").text(), "failed to decode public key");
  // The PEM framing and base64 are valid here but decode to three zero bytes, which is no key.
  // This reaches the parser, unlike the text without any PEM block above.
  EXPECT_EQ(fwupd::CheckVerificationKey("-----BEGIN PUBLIC KEY-----\nAAAA\n-----END PUBLIC KEY-----\n").text().rfind(
                "parse PKIX public key: ", 0),
            0u);
  // An EC key is a valid PKIX key of another algorithm.
  const char* ec =
      "-----BEGIN PUBLIC KEY-----\n"
      "MFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAEEVs/o5+uQbTjL3chynL4wXgUg2R9\n"
      "q9UU8I5mEovUf86QZ7kOBIjJwqnzD1omageEHWwHdBO6B+dFabmdT9POxg==\n"
      "-----END PUBLIC KEY-----\n";
  EXPECT_EQ(fwupd::CheckVerificationKey(ec).text(), "not an Ed25519 public key (got id-ecPublicKey)");
}

TEST(FwupdRecords, Payloads) {
  zuv880::com::FwupdCtrlInitReq init;
  init.ImageNumber = 1;
  init.FileSize = 0x01020304;
  // One byte for the kind of record, two for the image number and four for the size, both
  // little-endian: 0x01020304 is sent as 4, 3, 2, 1. The kinds are 0 for init, 1 for done and 2
  // for mark ready.
  EXPECT_EQ(init.payload(), (std::vector<std::uint8_t>{0, 1, 0, 4, 3, 2, 1}));
  zuv880::com::FwupdCtrlDoneReq done;
  done.ImageNumber = 0;
  done.Success = true;
  done.FileSize = 5;
  done.Crc32 = 0xCBF43926;
  // The success flag sits between the image number and the size, and the CRC follows in
  // little-endian order as well.
  EXPECT_EQ(done.payload(), (std::vector<std::uint8_t>{1, 0, 0, 1, 5, 0, 0, 0, 0x26, 0x39, 0xF4, 0xCB}));
  zuv880::com::FwupdCtrlMarkReadyReq mr;
  mr.ImageNumber = 1;
  EXPECT_EQ(mr.payload(), (std::vector<std::uint8_t>{2, 1, 0}));
}

// Whole transfers into the simulator: the chunking, an empty image, and the
// store's CRC check.
TEST(FwupdRecords, WriteFileIntoSimulator) {
  zuvsim::Simulator sim;
  zuvsim::FwupdAttachment store(sim);
  auto link = serialcom::SerialPort::Open(sim.Path(), serial::Open);
  ASSERT_TRUE(link) << link.err.text();
  const Context ctx = Context::Background();
  link.value->StartReader(ctx);
  // No data at all, exactly one full chunk, and two full chunks with a rest of 452 bytes. Each
  // pass replaces image 1.
  for (std::size_t size : {std::size_t{0}, std::size_t{1024}, std::size_t{2500}}) {
    SCOPED_TRACE(size);
    const auto img = fwupdtest::Image(size, 7);
    std::vector<std::size_t> seen;
    // The store's counter runs on across the passes, so each pass counts from where it stood
    // before.
    const int before = store.State().dataFrames;
    ASSERT_FALSE(zuv880::com::FwupdWriteFile(ctx, *link.value, 1, img, [&](std::size_t s, std::size_t) { seen.push_back(s); }));
    EXPECT_EQ(store.State().images.at(1), img);
    // Rounds up to whole 1,024-byte chunks: 0 gives 0 frames, 1024 gives 1, and 2500 gives 3523 /
    // 1024 = 3.
    EXPECT_EQ(static_cast<std::size_t>(store.State().dataFrames - before), (size + 1023) / 1024);
    if (size == 2500) {
      // The callback gets the running total of bytes sent, not the size of each chunk, and the
      // last call reports the full size.
      EXPECT_EQ(seen, (std::vector<std::size_t>{1024, 2048, 2500}));
    }
  }
  // Works because the loop has just transferred image 1 completely.
  EXPECT_FALSE(zuv880::com::FwupdMarkReady(ctx, *link.value, 1));
  // Marking an image never transferred is the logger's error.
  Error e = zuv880::com::FwupdMarkReady(ctx, *link.value, 0);
  EXPECT_EQ(e.text().rfind("error on logger: ", 0), 0u) << e.text();
  link.value->Close();
}

}  // namespace
