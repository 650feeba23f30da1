#pragma once

// Bytes from the system's cryptographically secure random source.

#include <cstddef>
#include <string>

#include "electrobun/error.h"

namespace ov {

Result<std::string> secureRandomBytes(std::size_t count);

}  // namespace ov
