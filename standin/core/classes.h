// Window classes of the process that loaded the stand-in.
#pragma once

#include <string_view>

namespace ov::standin {

// Registers a window class of that name (UTF-8) for the process's executable,
// as another library of the process might, so that the executable's own
// registration of the name fails as already taken. False when it cannot.
bool takeWindowClass(std::string_view name);

}  // namespace ov::standin
