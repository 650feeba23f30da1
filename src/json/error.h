#pragma once

#include <cstddef>
#include <string>

namespace json {

// What went wrong while reading or writing JSON. The text is meant for
// callers that pass the failure on as their own error's text.
struct Error {
  std::string text;
};

}  // namespace json
