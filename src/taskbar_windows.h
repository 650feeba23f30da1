#pragma once

// Whether Windows shows a light taskbar, and a watcher that reports changes
// so the tray picture can follow the theme. Reads the current user's
// "SystemUsesLightTheme" value; never writes to the registry.

#include <functional>
#include <string>

#include "registry_key.h"

namespace ov {

// The current user's theme personalisation key, opened for reading and
// change notification; an empty key when it cannot be opened.
registryKey openPersonalize();
// A light taskbar: "SystemUsesLightTheme" is a REG_DWORD that is not 0.
// Anything else, a failed read included, is a dark one.
bool readLightTaskbar(const registryKey& key);
// Opens, reads and closes the key; false when it cannot be opened.
bool taskbarIsLight();

// Starts a watcher on a thread of its own that calls back, on that thread,
// with each new reading that differs from the last one (not for the reading
// at start). It runs until a wait for changes fails. Nothing starts when the
// key cannot be opened.
void watchTaskbarTheme(std::function<void(bool light)> callback);

// Opens another key of the current user the same way (tests read keys of
// their own through it); openPersonalize is this with the theme key.
registryKey openThemeKey(const std::wstring& subkey);

}  // namespace ov
