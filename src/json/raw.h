#pragma once

#include <string>

namespace json {

// A JSON value kept undecoded: the exact bytes it was read from (members in
// their order, duplicates and white space included), so that it can be passed
// on as the same value. Empty means that no value was there at all; a JSON
// null is the four characters null. The writer emits it in compact form and
// writes an empty one as null.
struct Raw {
  std::string text;

  bool empty() const { return text.empty(); }
  bool isNull() const { return text == "null"; }
  // Absent or null: what the callers treat as "no value".
  bool missing() const { return empty() || isNull(); }

  friend bool operator==(const Raw&, const Raw&) = default;
};

}  // namespace json
