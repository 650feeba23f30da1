#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/document.h"
#include "json/error.h"

namespace json {

// Reads the first JSON value from a stream of bytes that arrive in pieces (a
// socket) and leaves whatever follows it. Bytes are checked as they arrive,
// so bad syntax fails at once rather than when the source ends. A number at
// the very end needs finish() to be known complete.
class StreamReader {
 public:
  enum class Status { NeedMore, Done, Failed };

  // Adds the next bytes of the stream.
  Status feed(std::string_view bytes);
  // The stream has ended: a value still open is an error.
  Status finish();

  Status status() const { return status_; }
  // Failed: what was wrong.
  const Error& error() const { return error_; }
  // Done: the value, its raw text being exactly the value's bytes.
  Document& document() { return doc_; }
  // Done: the bytes after the value, as far as they have been fed.
  std::string_view rest() const;

 private:
  enum class State : std::uint8_t;
  enum class Frame : std::uint8_t { ObjectKey, ObjectValue, ArrayValue };

  void scan();
  bool step(unsigned char c);  // false: the byte ends a number and is looked at again
  void complete(std::size_t end);
  void fail(std::string text);

  std::string buffer_;
  std::size_t pos_ = 0;    // next byte to scan
  std::size_t start_ = 0;  // first byte of the value
  std::size_t end_ = 0;    // Done: one past its last byte
  State state_{};
  std::vector<Frame> frames_;
  const char* word_ = nullptr;  // literal being read, and how much of it is read
  std::size_t wordAt_ = 0;
  int hexLeft_ = 0;
  Status status_ = Status::NeedMore;
  Error error_;
  Document doc_;
};

// Pulls bytes from read until the first JSON value is complete; read fills
// the buffer and returns how many bytes it put there, 0 at the end of the
// source or a negative number when reading failed (an error, whatever was
// read). The bytes read past the value go to rest when it is given.
std::optional<Error> readValue(const std::function<std::ptrdiff_t(char*, std::size_t)>& read, Document& out,
                               std::string* rest = nullptr);

}  // namespace json
