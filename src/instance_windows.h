#pragma once

// What the single-instance endpoint and the launcher restart need of Windows.
// <windows.h> stays out of this header.

#include <string>
#include <string_view>
#include <vector>

#include "electrobun/error.h"

namespace ov::instanceOS {

// The current user's temporary folder, without a trailing separator.
std::string tempFolder();
// The current user's security identifier ("S-1-5-..."); empty when it cannot be read.
std::string userSID();
// The command-line arguments after the program name.
std::vector<std::string> commandLineArgs();
// Removes a variable from the process's environment.
void unsetEnv(std::string_view name);
// Whether something stands at the path.
bool exists(const std::string& path);
// Starts the launcher without arguments, detached in a new process group,
// with null-device streams and OV_DESKTOP_ARGS set to `carried`; waits for it
// to end when `wait`. False when it cannot be started.
bool startLauncher(const std::string& launcher, const std::string& carried, bool wait);
// Removes the file at the path; errors ignored.
void removeFile(const std::string& path);

}  // namespace ov::instanceOS
