#pragma once

// The few operating-system services that the binding's portable code needs,
// behind plain functions so that <windows.h> stays out of it. Texts are UTF-8.

#include <string>
#include <string_view>

#include "electrobun/error.h"

namespace electrobun::os {

// UTF-8 and the system's UTF-16, both ways.
std::wstring widen(std::string_view text);
std::string narrow(std::wstring_view text);

// The value of an environment variable; empty when it is unset.
std::string getEnv(std::string_view name);

// The full path of the running executable (links not resolved).
ov::Result<std::string> executablePath();

// The whole file. Errors read "open <path>: <system text>" or
// "read <path>: <system text>".
ov::Result<std::string> readFile(const std::string& path);

// The system's message for an error code, without its trailing line break:
// in the system's language, or in US English where the system has it (the
// popups' errors); "winapi error #<code>" when there is none.
enum class messageLanguage { system, usEnglish };
std::string systemMessage(unsigned long code, messageLanguage language = messageLanguage::system);

// Whether the path names a link: a reparse point whose tag is a name
// surrogate (symbolic link, junction, mount point), which a walk of a folder
// tree does not enter. Other reparse points (cloud placeholders, deduplicated
// files) are ordinary files and folders.
bool isLink(const std::string& path);
// The rule, from an entry's attributes and reparse tag.
bool isLinkReparse(unsigned long attributes, unsigned long reparseTag);

// The thread on which the calling code runs.
unsigned long currentThreadId();

}  // namespace electrobun::os
