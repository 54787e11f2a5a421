// settings read, write, validate, apply and clear.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include <fmt/format.h>

#include "platform/AtomicFile.h"
#include "platform/XdgDirs.h"
#include "tarnic/internal/app/cli/settings.h"
#include "tarnic/internal/app/cli/settings_edit.h"
#include "tarnic/internal/misc/atomicfile.h"
#include "tarnic/pkg/zuv880/com/com.h"
#include "tarnic/pkg/zuv880/config/schema.h"

namespace tarnic::cli {

namespace com = zuv880::com;

namespace {

// Reads, checks and writes the logger's settings as a JSON document, and sends the apply and clear
// requests. A write takes its document from a file or standard input, validates it, loads the
// signing key and then sends the settings block by block together with the logger's serial number.
// A block the logger refuses with this status is collected and becomes a warning, while another
// error ends the transfer. For that, readSetting and writeSetting return the refusal unaltered, so
// that IsRefusal can recognise it.
constexpr std::int16_t kRefusedStatus = -13;

// An exit code set deeper down survives; an error without one ends the program with 1.
Error Fail(const Error& e) { return e.exitCode() ? e : e.WithExitCode(1); }

// Pads each byte to two digits, so 10 becomes "0a" and not "a". ParseHex relies on pairs when it
// reads the text back.
std::string Hex(const std::vector<std::uint8_t>& b) {
  std::string s;
  for (auto c : b) s += fmt::format("{:02x}", c);
  return s;
}

// Accepts both letter cases but no separators. Empty text succeeds with no bytes, so the caller
// has to check the size, and after a failure out may hold the bytes parsed so far.
bool ParseHex(const std::string& s, std::vector<std::uint8_t>& out) {
  if (s.size() % 2) return false;
  out.clear();
  for (std::size_t i = 0; i < s.size(); i += 2) {
    unsigned v = 0;
    for (int k = 0; k < 2; ++k) {
      const char c = s[i + k];
      // Makes room for the next digit: "2f" first gives 2, then 32, and with 15 added 47.
      v <<= 4;
      if (c >= '0' && c <= '9') v |= unsigned(c - '0');
      else if (c >= 'a' && c <= 'f') v |= unsigned(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') v |= unsigned(c - 'A' + 10);
      else return false;
    }
    out.push_back(static_cast<std::uint8_t>(v));
  }
  return true;
}

// Writes the default key beside its place and renames it there; the folder
// and the file are the owner's only.
void CreateKeyFile(const std::string& path, const com::SigningKey& key) {
  // The path needs a folder and a parent, as SigningKeyPath supplies them:
  // "/x/.config/tarnic/settings-signing.key" gives "/x/.config/tarnic" and then "/x/.config".
  const std::string folder = path.substr(0, path.rfind('/'));
  const std::string parent = folder.substr(0, folder.rfind('/'));
  // mkdir creates one level at a time, so the parent comes first. The results are ignored because
  // the folders usually exist already; if one is really missing, creating the file fails next.
  mkdir(parent.c_str(), 0700);
  mkdir(folder.c_str(), 0700);
  auto file = zuv::platform::AtomicFile::Create(path, 0600, nullptr);
  // Failures stay silent here because LoadSigningKey goes on with the default key whether or not
  // the file could be stored.
  if (!file) return;
  const std::string text = Hex(key) + "\n";
  if (!file->Write(text.data(), text.size(), nullptr)) return;
  // Never replace a key someone else put there meanwhile.
  file->CommitNoReplace(path, nullptr);
}

// Reads at most a document's worth from a descriptor: a larger or endless
// input (a device, a pipe that never ends) is refused instead of filling the
// memory.
Result<std::string> ReadCapped(int fd, const std::string& what) {
  std::string data;
  char buf[65536];
  for (;;) {
    const ssize_t n = read(fd, buf, sizeof buf);
    // A signal can interrupt the read before any data has arrived; that is no error, and the read
    // is repeated.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Error::New(fmt::format("read {}: {}", what, std::strerror(errno)));
    // Only a result of zero means the end. A pipe may deliver fewer bytes than the buffer holds
    // while more are still to come.
    if (n == 0) break;
    // Checked before appending, so data never grows past the limit. A document of exactly the
    // maximum size is still accepted.
    if (data.size() + static_cast<std::size_t>(n) > config::kMaxDocumentSize)
      return Error::New(fmt::format("read {}: settings document larger than 1 MiB", what));
    data.append(buf, static_cast<std::size_t>(n));
  }
  return data;
}

// Reads a whole file or standard input for settings write and validate.
Result<std::string> ReadDocument(const std::vector<std::string>& args) {
  // An empty file name counts as no file name, and the document is then read from standard input.
  if (!args.empty() && !args[0].empty()) {
    const int fd = open(args[0].c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Error::New(fmt::format("open {}: {}", args[0], std::strerror(errno)));
    // The result is held until the descriptor is closed, so success and failure both release it.
    // The error text is already built by then, and close cannot change the errno it came from.
    auto r = ReadCapped(fd, args[0]);
    close(fd);
    return r;
  }
  // Only a pipe, a socket or a regular file counts as input. A terminal is a character device and
  // is refused, so the command ends with a message instead of waiting for typing.
  struct stat st{};
  if (fstat(0, &st) != 0 || !(S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) || S_ISREG(st.st_mode)))
    return Error::New("no data given");
  return ReadCapped(0, "standard input");
}

// An empty output leaves the reporter's own destination in place.
struct ReadArgs {
  std::string output;
};

Error cmdReadSettings(const Context& ctx, Cmd& cmd, const ReadArgs& a) {
  // The result is a JSON document whether or not the user asked for JSON.
  cmd.flags().json = true;
  auto link = GetSerialPort(ctx, cmd);
  if (!link) return Fail(link.err);
  LinkCloser closer{link.value.get()};
  // Created before the blocks are read, so an unusable output path is reported without first
  // reading all settings from the logger. An early return skips Commit.
  std::unique_ptr<misc::AtomicFile> file;
  if (!a.output.empty()) {
    auto f = misc::AtomicFile::Create(a.output);
    if (!f) return Fail(f.err.Wrap("could not create output file: "));
    file = std::move(f.value);
    cmd.rep().SetOutput(file.get());
    cmd.rep().NoColor();
  }
  ReadSettingsResult r = readSettings(ctx, *link.value);
  if (r.err) return Fail(r.err.Wrap("error reading settings: "));
  // A refused block is missing from the document but does not make the command fail; the warning
  // names it.
  for (const auto& name : r.refused) cmd.rep().Warn(fmt::format("no permission to read: {}", name));
  if (Error e = cmd.rep().WriteJSON(r.collection.ToJson())) return Fail(e.Wrap("could not write output: "));
  if (file) {
    // A cancelled run must not put its file in place, so the context is asked once more directly
    // before Commit.
    if (Error e = ctx.Err()) return e;
    if (Error e = file->Commit()) return Fail(e);
    if (Error e = cmd.rep().FileWritten(a.output)) return Fail(e.Wrap("could not report output file: "));
  }
  return {};
}

// Used by write and validate. The option allows at most one entry, and an empty vector stands for
// standard input.
struct FileArgs {
  std::vector<std::string> file;
};

Error cmdWriteSettings(const Context& ctx, Cmd& cmd, const FileArgs& a) {
  cmd.flags().json = true;
  auto link = GetSerialPort(ctx, cmd);
  if (!link) return Fail(link.err);
  LinkCloser closer{link.value.get()};
  // The serial number is needed for writing each block. Asking for it first also means that a
  // logger that does not answer is noticed before standard input is consumed.
  auto info = com::GetLoggerInfo(ctx, *link.value);
  if (!info) return Fail(info.err);
  auto doc = ReadDocument(a.file);
  if (!doc) return Fail(doc.err);
  auto checked = config::CheckSettings(doc.value);
  // Only this kind of fault gets the "invalid settings" prefix; other errors from the check are
  // passed on as they are.
  if (checked.fault == config::CheckedSettings::NotValid) return Fail(checked.err.Wrap("invalid settings: "));
  if (checked.err) return Fail(checked.err);
  const config::V1Collection& coll = checked.collection;
  // Loading may create the key file, so it waits until the document has passed the check. An
  // invalid document thus leaves no key file behind.
  auto key = LoadSigningKey();
  if (!key) return Fail(key.err);
  cmd.rep().WriteJSON(coll.ToJson());  // the echo; its failure does not stop the write
  auto refused = writeSettings(ctx, *link.value, coll, info.value.Serial, key.value);
  if (!refused) return Fail(refused.err.Wrap("error writing setting: "));
  for (const auto& name : refused.value) cmd.rep().Warn(fmt::format("no permission to write: {}", name));
  return {};
}

// Opens no port, so a document can be checked without a logger attached.
Error cmdValidateSettings(const Context&, Cmd&, const FileArgs& a) {
  auto doc = ReadDocument(a.file);
  if (!doc) return Fail(doc.err);
  // The same check that writing makes, ranges included.
  if (Error e = config::CheckSettings(doc.value).err) return Fail(e.Wrap("invalid settings: "));
  return {};
}

// Serves apply and clear, which differ only in the request they send. Neither expects data back,
// so a successful exchange is the whole result.
Error cmdEmptyRequest(const Context& ctx, Cmd& cmd, const serialcom::Request& req) {
  auto link = GetSerialPort(ctx, cmd);
  if (!link) return Fail(link.err);
  LinkCloser closer{link.value.get()};
  serialcom::EmptyRsp rsp;
  if (Error e = CheckExchange(link.value->SendRecv(ctx, req, &rsp))) return Fail(e);
  return {};
}

}  // namespace

// Compares the text of the error, so it has to be called before Wrap puts a block name in front.
// readSettings and writeSettings both keep that order.
bool IsRefusal(const Error& e) { return e && e.text() == serialcom::Errno{13}.String(); }

// The order of the tests matters. A transfer error comes first, and the refusal must be caught
// before the general status test, which would turn it into a logger error that IsRefusal does not
// match. A good status without data is also an error, since the block was not filled.
Error readSetting(const Context& ctx, serialcom::SerialPort& link, config::Block& block) {
  serialcom::Exchange x = com::ReadSetting(ctx, link, block);
  if (x.err) return x.err;
  if (x.status.value == kRefusedStatus) return x.status.AsError();
  if (x.status.IsError()) return com::LoggerError(x.status);
  if (!x.unpacked) return Error::New("no data");
  return {};
}

// Tests in the same order as readSetting, but does not ask for a payload, because a write has no
// block to fill.
Error writeSetting(const Context& ctx, serialcom::SerialPort& link, const config::Block& block, std::uint32_t number,
                   const com::SigningKey& key) {
  serialcom::Exchange x = com::WriteSetting(ctx, link, block, number, key);
  if (x.err) return x.err;
  if (x.status.value == kRefusedStatus) return x.status.AsError();
  if (x.status.IsError()) return com::LoggerError(x.status);
  return {};
}

// Callers must look at err first: after a failure the collection holds just the blocks read until
// then. If the first block is read, the second refused and the third fails, the result has one
// block, one refused name and an error that begins with the third block's name.
ReadSettingsResult readSettings(const Context& ctx, serialcom::SerialPort& link) {
  ReadSettingsResult r;
  for (auto& b : config::V1Collection::NewBlocks()) {
    Error e = readSetting(ctx, link, *b);
    if (!e) {
      r.collection.Set(b);
    } else if (IsRefusal(e)) {
      r.refused.push_back(b->BlockName());
    } else {
      r.err = e.Wrap(std::string(b->BlockName()) + ": ");
      return r;
    }
  }
  return r;
}

Result<std::vector<std::string>> writeSettings(const Context& ctx, serialcom::SerialPort& link,
                                               const config::V1Collection& c, std::uint32_t number,
                                               const com::SigningKey& key) {
  std::vector<std::string> refused;
  // Null entries are skipped, so those blocks are not sent. Blocks go out one at a time, so when
  // one fails the earlier ones have already been sent.
  for (const auto& b : c.Blocks()) {
    if (!b) continue;
    Error e = writeSetting(ctx, link, *b, number, key);
    if (!e) continue;
    if (IsRefusal(e)) {
      refused.push_back(b->BlockName());
      continue;
    }
    return e.Wrap(std::string(b->BlockName()) + ": ");
  }
  return refused;
}

// Returns empty text when there is no base folder. LoadSigningKey then uses the default key
// without touching the disk.
std::string SigningKeyPath() {
  const std::string base = zuv::platform::XdgBaseFolder("XDG_CONFIG_HOME", ".config");
  if (base.empty()) return "";
  return base + "/tarnic/settings-signing.key";
}

Result<com::SigningKey> LoadSigningKey() {
  const std::string path = SigningKeyPath();
  if (path.empty()) return com::DefaultSigningKey();
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    // Only a missing file leads to the default key. A file that exists but cannot be opened is an
    // error, since otherwise the settings would be signed with a different key than the user set
    // up.
    if (errno != ENOENT) return Error::New(fmt::format("settings signing key {}: {}", path, std::strerror(errno)));
    CreateKeyFile(path, com::DefaultSigningKey());
    return com::DefaultSigningKey();
  }
  std::ostringstream ss;
  ss << in.rdbuf();
  // CreateKeyFile ends the file with a newline. Left in place, it would make the number of
  // characters odd and ParseHex would refuse the key.
  std::string text = ss.str();
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
  std::vector<std::uint8_t> key;
  // The key's value never goes into a message.
  if (!ParseHex(text, key) || key.size() != com::kSigningKeySize)
    return Error::New(fmt::format("settings signing key {}: expected {} hex digits", path, 2 * com::kSigningKeySize));
  return key;
}

void RegisterSettingsCommands(Tree& t) {
  CLI::App* g = t.Add(&t.root(), "settings", "Settings commands");

  // The parser fills these fields after this function has returned, so the handler shares
  // ownership of them. The write and validate arguments are held in the same way.
  auto readArgs = std::make_shared<ReadArgs>();
  CLI::App* rd = t.Add(g, "read", "Read settings from the logger");
  rd->add_option("-o,--output", readArgs->output, "Write settings to a json `file`");
  t.SetHandler(rd, [readArgs](const Context& ctx, Cmd& cmd) { return cmdReadSettings(ctx, cmd, *readArgs); });

  auto writeArgs = std::make_shared<FileArgs>();
  CLI::App* wr = t.Add(g, "write", "Write settings to the logger");
  wr->footer("Write settings to the logger. Settings can either be read from a file or from stdin.");
  wr->add_option("settings-file", writeArgs->file, "Settings file")->type_name("[settings-file]")->expected(0, 1);
  t.SetHandler(wr, [writeArgs](const Context& ctx, Cmd& cmd) { return cmdWriteSettings(ctx, cmd, *writeArgs); });

  CLI::App* ap = t.Add(g, "apply", "Apply settings on the logger right now instead of waiting for the next power cycle");
  // The temporary request lives until the call is complete, so passing it by reference is valid.
  t.SetHandler(ap, [](const Context& ctx, Cmd& cmd) { return cmdEmptyRequest(ctx, cmd, com::SettingsApplyReq{}); });

  CLI::App* cl = t.Add(g, "clear", "Clear settings on the logger");
  t.SetHandler(cl, [](const Context& ctx, Cmd& cmd) { return cmdEmptyRequest(ctx, cmd, com::SettingsClearReq{}); });

  auto valArgs = std::make_shared<FileArgs>();
  CLI::App* va = t.Add(g, "validate", "Validate settings file without writing it to the logger.");
  va->add_option("settings-file", valArgs->file, "Settings file")->type_name("[settings-file]")->expected(0, 1);
  t.SetHandler(va, [valArgs](const Context& ctx, Cmd& cmd) { return cmdValidateSettings(ctx, cmd, *valArgs); });

  // Adds the edit command, defined elsewhere, to the same settings group.
  RegisterSettingsEditCommand(t, g);
}

}  // namespace tarnic::cli
