// flash rescan, erase and read: the recording flash by byte address or by
// sector number (hidden from help unless --internal).
#include <fmt/format.h>

#include "tarnic/internal/app/cli/app.h"
#include "tarnic/internal/app/cli/records.h"
#include "tarnic/internal/misc/atomicfile.h"
#include "tarnic/pkg/zuv880/com/com.h"
#include "tarnic/pkg/zuv880/com/flash.h"

namespace tarnic::cli {

namespace com = zuv880::com;

// Turns a command-line number into a byte address in the recording flash and sends the logger a
// rescan, an erase or a read for it. FlashAddress does the arithmetic without touching the port,
// and ResolveFlashAddress feeds it the flash size when a sector is counted from the end. For
// example, with 8 MiB of flash there are 2048 sectors, so sector -1 becomes 2047 and address
// 0x7FF000. A number below the first sector stays negative, turns huge in the unsigned cast and is
// refused. The handlers open the port first, because resolving may need an exchange with the
// logger.
Result<std::uint32_t> FlashAddress(std::int64_t address, bool sector, std::uint32_t storage) {
  if (sector) {
    std::int64_t n = address;
    if (n < 0) {
      if (storage == 0 || storage % 4096 != 0) return Error::New(fmt::format("invalid flash size: {}", storage));
      n += storage / 4096;
    }
    if (static_cast<std::uint64_t>(n) >= 0x100000u) return Error::New("sector number out of range");
    return static_cast<std::uint32_t>(n * 4096);
  }
  if (static_cast<std::uint64_t>(address) >= (1ull << 32)) return Error::New("flash address out of range");
  return static_cast<std::uint32_t>(address);
}

namespace {

// Keeps an exit code the error already carries and fills in 1 where there is none.
Error Fail(const Error& e) { return e.exitCode() ? e : e.WithExitCode(1); }

// Asks the logger for its size only for a negative sector number. In the other cases storage stays
// 0, which FlashAddress does not look at.
Result<std::uint32_t> ResolveFlashAddress(const Context& ctx, serialcom::SerialPort& link, std::int64_t address,
                                          bool sector) {
  std::uint32_t storage = 0;
  if (sector && address < 0) {
    auto info = com::GetLoggerInfo(ctx, link);
    if (!info) return info.err;
    storage = info.value.InternalStorageSize;
  }
  return FlashAddress(address, sector, storage);
}

struct FlashArgs {
  std::int64_t address = 0;
  bool sector = false;
  std::uint32_t length = 4096;
  // Tells a typed --length from the default, which the value of length alone cannot do.
  CLI::Option* lengthOpt = nullptr;
};

Error cmdRescanFlash(const Context& ctx, Cmd& cmd) {
  auto link = GetSerialPort(ctx, cmd);
  if (!link) return Fail(link.err);
  LinkCloser closer{link.value.get()};
  serialcom::EmptyRsp rsp;
  return Fail(CheckExchange(link.value->SendRecv(ctx, com::RescanFlashReq{}, &rsp)));
}

Error cmdEraseFlashSector(const Context& ctx, Cmd& cmd, const FlashArgs& a) {
  auto link = GetSerialPort(ctx, cmd);
  if (!link) return Fail(link.err);
  LinkCloser closer{link.value.get()};
  auto addr = ResolveFlashAddress(ctx, *link.value, a.address, a.sector);
  if (!addr) return Fail(addr.err);
  com::EraseFlashSectorReq req;
  req.Address = addr.value;
  serialcom::EmptyRsp rsp;
  return Fail(CheckExchange(link.value->SendRecv(ctx, req, &rsp)));
}

Error cmdReadFlash(const Context& ctx, Cmd& cmd, const FlashArgs& a) {
  auto link = GetSerialPort(ctx, cmd);
  if (!link) return Fail(link.err);
  LinkCloser closer{link.value.get()};
  auto addr = ResolveFlashAddress(ctx, *link.value, a.address, a.sector);
  if (!addr) return Fail(addr.err);
  com::ReadFlashReq req;
  req.Address = addr.value;
  // Without --length the request carries 0, although a.length then holds 4096; typing --length
  // 4096 does send 4096.
  req.Length = a.lengthOpt && a.lengthOpt->count() > 0 ? a.length : 0;
  com::ReadFlashRsp rsp;
  serialcom::Exchange x = link.value->SendRecv(ctx, req, &rsp);
  if (x.err) return Fail(x.err);
  if (x.status.IsError()) return Fail(com::LoggerError(x.status));
  // A good status with a reply that was not unpacked leaves no data to dump, so it counts as a
  // failure.
  if (!x.unpacked) return Fail(Error::New("error on logger"));
  return cmd.Print(misc::Hexdump(rsp.Data.data(), rsp.Data.size(), addr.value) + "\n");
}

}  // namespace

void RegisterFlashCommands(Tree& t) {
  CLI::App* flash = t.Add(&t.root(), "flash", "Low level flash commands", {}, true);
  t.SetHandler(t.Add(flash, "rescan", "Rescan flash to update the recording write position"), cmdRescanFlash);

  // The options write into this object when the command line is parsed, after this function has
  // returned. The handler's copy of the shared pointer keeps it alive until then.
  auto erase = std::make_shared<FlashArgs>();
  CLI::App* e = t.Add(flash, "erase", "Erase one flash sector at an aligned byte address or sector number");
  e->add_option("address", erase->address, "Byte address or sector number")->required();
  e->add_flag("--sector", erase->sector, "Address is a sector number; negative numbers count from the end");
  t.SetHandler(e, [erase](const Context& ctx, Cmd& cmd) { return cmdEraseFlashSector(ctx, cmd, *erase); });

  auto read = std::make_shared<FlashArgs>();
  CLI::App* r = t.Add(flash, "read", "Read data from the flash and dumps it as hex", {"rd"});
  r->add_option("address", read->address, "Byte address or sector number")->required();
  r->add_flag("--sector", read->sector, "Address is a sector number; negative numbers count from the end");
  read->lengthOpt = r->add_option("--length", read->length, "Number of bytes to read")->capture_default_str();
  t.SetHandler(r, [read](const Context& ctx, Cmd& cmd) { return cmdReadFlash(ctx, cmd, *read); });
}

}  // namespace tarnic::cli
