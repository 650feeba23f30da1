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

// Runs the registry tool with exactly these arguments and waits for it. The
// registrations below take one as their last argument, the real one unless a
// test hands in its own.
using regRunner = std::function<Status(const std::vector<std::string>&)>;
// The real one: reg.exe from PATH, hidden and without a console window,
// waited for without a time limit. Fails with the start failure, a failed
// wait, or "exit status N" for a non-zero exit.
Status reg(const std::vector<std::string>& args);

// "exit status 3", or "exit status 0xc0000005" from 65536 on.
std::string exitStatusText(std::uint32_t code);

// Whether the login item exists: the query's success is the answer.
bool loginItemEnabled(const registryPlaces& at = currentUserPlaces(), const regRunner& run = reg);
// Writes the login item for exe (on), or removes it when it exists (off).
Status setLoginItem(const std::string& exe, bool on, const registryPlaces& at = currentUserPlaces(),
                    const regRunner& run = reg);
// Registers "ostrel-vane" and the application identifier to open exe with
// the link. Failures are ignored: the next start writes them again.
void registerSchemes(const std::string& exe, const registryPlaces& at = currentUserPlaces(),
                     const regRunner& run = reg);
// Registers the display name and, when the bundle has one, the icon of the
// application user model id. Failures are ignored.
void registerAppIdentity(const std::string& exe, const std::string& resourcesDir,
                         const registryPlaces& at = currentUserPlaces(), const regRunner& run = reg);

}  // namespace ov
