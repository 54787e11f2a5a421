// The settings and protection commands and what the settings editor shares
// with them: the walk over all settings blocks, the signing key setting, and
// the lock requests built from the role flags and a password.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tarnic/internal/app/cli/app.h"
#include "tarnic/pkg/zuv880/com/settings.h"
#include "tarnic/pkg/zuv880/config/config.h"

namespace tarnic::cli {

namespace config = zuv880::config;

// One block; status -13 gives the device error 13 itself (a refusal for the
// current lock role), any other negative status "error on logger: %w", an
// answer without payload "no data".
Error readSetting(const Context& ctx, serialcom::SerialPort& link, config::Block& block);
Error writeSetting(const Context& ctx, serialcom::SerialPort& link, const config::Block& block, std::uint32_t number,
                   const zuv880::com::SigningKey& key);
// True for the device error of a refused block.
bool IsRefusal(const Error& e);

struct ReadSettingsResult {
  config::V1Collection collection;
  std::vector<std::string> refused;
  Error err;
};
// All blocks in order; a refusal is noted and the walk goes on.
ReadSettingsResult readSettings(const Context& ctx, serialcom::SerialPort& link);
// The blocks the collection holds, in order.
Result<std::vector<std::string>> writeSettings(const Context& ctx, serialcom::SerialPort& link,
                                               const config::V1Collection& c, std::uint32_t number,
                                               const zuv880::com::SigningKey& key);

// The settings-signing key: the file settings-signing.key (hex digits) in
// Tarnic's configuration folder, created with the default value, owner
// only, when missing.
std::string SigningKeyPath();
Result<zuv880::com::SigningKey> LoadSigningKey();

// A password argument: "-" reads one line from standard input (without echo
// on a terminal); anything else is the password as given.
Result<std::string> PasswordArgument(const std::string& arg);

void RegisterSettingsCommands(Tree& t);
void RegisterProtectionCommands(Tree& t);
void RegisterCompletionCommand(Tree& t);

// The completion script of a shell ("bash" or "zsh") for the tree as it
// stands (hidden commands left out unless shown).
Result<std::string> CompletionScript(CLI::App& root, const std::string& shell);

}  // namespace tarnic::cli
