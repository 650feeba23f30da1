#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/error.h"
#include "json/raw.h"

namespace json {

class Node;
class Value;

// Writes JSON text by hand, value by value; commas and colons are placed for
// the caller. Texts are escaped so that the output is safe to embed in a web
// page or a one-line script: "<", ">", "&" as \u003c, \u003e, \u0026, U+2028
// and U+2029 escaped, control characters escaped, invalid UTF-8 as \ufffd.
// A number that is not finite or a raw value that is not valid JSON is an
// error: error() reports the first one and the text should not be used.
class Writer {
 public:
  // Compact output, without any white space.
  Writer() = default;
  // Indented output: every element and member on a line of its own, indented
  // by unit once per level, and ": " after a key; empty objects and arrays
  // stay {} and [].
  explicit Writer(std::string unit) : unit_(std::move(unit)) {}

  Writer& beginObject();
  Writer& endObject();
  Writer& beginArray();
  Writer& endArray();
  Writer& key(std::string_view key);

  Writer& string(std::string_view text);
  Writer& boolean(bool b);
  Writer& null();
  Writer& integer(std::int64_t n);
  Writer& unsignedInteger(std::uint64_t n);
  // Shortest text that reads back as the same double, in plain notation when
  // 1e-6 <= |x| < 1e21 and in exponent form otherwise (1e+21, 1e-7).
  Writer& number(double x);
  // Compact form of a raw value; an empty one is written as null.
  Writer& raw(const Raw& value);
  // A value of a parsed document, compact (numbers keep their literal text).
  Writer& node(Node value);
  Writer& value(const Value& value);

  const std::string& text() const { return out_; }
  std::string take() { return std::move(out_); }
  const std::optional<Error>& error() const { return error_; }
  void fail(std::string text);

 private:
  Writer& open(char bracket);
  Writer& close(char bracket);
  void separate();
  void newline(std::size_t depth);

  std::string out_;
  std::string unit_;
  std::vector<bool> hasItems_;  // one per open object or array
  bool afterKey_ = false;
  std::optional<Error> error_;
};

// Appends text as a JSON string literal, escaped as the Writer does.
void appendString(std::string& out, std::string_view text);
// Appends x as the Writer does; false (and nothing appended) when x is not finite.
bool appendNumber(std::string& out, double x);

}  // namespace json
