#pragma once

// The application's place in the Windows shell of the current user: the login
// item, the two URL schemes and the application identity, all written through
// the registry tool reg.exe.

#include <functional>
#include <string>
#include <vector>

#include "electrobun/error.h"

namespace ov {

// Where the registrations go. The application always uses currentUserPlaces();
// tests point the keys at places of their own.
struct registryPlaces {
  std::string runKey;         // holds the login item
  std::string loginItemName;  // the login item's value name
  std::string classesKey;     // parent of the scheme keys and of AppUserModelId
  std::string appIdentifier;  // second URL scheme and identity key name
};
const registryPlaces& currentUserPlaces();

// Runs reg.exe from PATH with exactly these arguments, hidden, and waits for
// it. Fails with the start failure or "exit status N" for a non-zero exit.
Status reg(const std::vector<std::string>& args);

// The runner behind reg; tests wrap it to see which commands ran.
using regRunner = std::function<Status(const std::vector<std::string>&)>;
// Installs a runner and returns the one it replaces.
regRunner replaceRegRunner(regRunner runner);
// The real one: starts the tool and waits for it.
Status runRegTool(const std::vector<std::string>& args);

// "exit status 3", or "exit status 0xc0000005" from 65536 on.
std::string exitStatusText(std::uint32_t code);

// Whether the login item exists: the query's success is the answer.
bool loginItemEnabled(const registryPlaces& at = currentUserPlaces());
// Writes the login item for exe (on), or removes it when it exists (off).
Status setLoginItem(const std::string& exe, bool on, const registryPlaces& at = currentUserPlaces());
// Registers "ostrel-vane" and the application identifier to open exe with
// the link. Failures are ignored: the next start writes them again.
void registerSchemes(const std::string& exe, const registryPlaces& at = currentUserPlaces());
// Registers the display name and, when the bundle has one, the icon of the
// application user model id. Failures are ignored.
void registerAppIdentity(const std::string& exe, const std::string& resourcesDir,
                         const registryPlaces& at = currentUserPlaces());

}  // namespace ov
