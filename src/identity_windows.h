#pragma once

// The process's explicit application user model id, which groups its windows
// and notifications under the application identifier in the Windows shell.

#include <cstdint>
#include <string>

namespace ov {

// Sets the id to the application identifier; on failure prints
// "ostrel-vane: no AppUserModelID (0x%x)" and goes on. Call once, at process
// initialisation, before the start-up sequence.
void setAppUserModelID();

// The diagnostic's text for a failed HRESULT; the one diagnostic writer adds
// the "ostrel-vane: " prefix and the line feed.
std::string appUserModelIDDiagnostic(std::uint32_t hr);

}  // namespace ov
