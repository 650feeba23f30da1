/*
 * Finds where the first JSON value in a byte stream ends by checking each byte as it arrives, then
 * parses exactly those bytes into doc_. feed appends to buffer_ and scan runs step from pos_.
 * state_ says what the next byte may be, and frames_ holds one entry per open array or object.
 * When the outermost value closes, complete parses buffer_ from start_ to end_ and the reader
 * becomes Done or Failed; later bytes are only kept for rest().
 */
#include "json/stream.h"

#include "json/syntax.h"

namespace json {
namespace {

using syntax::invalidCharacter;
using syntax::isDigit;
using syntax::isSpace;
using syntax::kMaxDepth;

bool isHex(unsigned char c) { return syntax::hexValue(c) >= 0; }

}  // namespace

enum class StreamReader::State : std::uint8_t {
  Leading,      // white space before the value
  Value,        // a value starts here
  ValueOrEnd,   // after '[': a value or ']'
  KeyOrEnd,     // after '{': a key or '}'
  Key,          // after ',' in an object
  String,
  Escape,
  Hex,
  Minus,
  Zero,
  Digits,
  Point,
  Fraction,
  Exponent,
  ExponentSign,
  ExponentDigits,
  Literal,
  AfterValue,
};

StreamReader::Status StreamReader::feed(std::string_view bytes) {
  buffer_.append(bytes);
  if (status_ == Status::NeedMore) scan();
  return status_;
}

// Only a top-level number can end without a closing byte, and only in a state that may end it:
// "12" completes, while "12.", "12e" or no value at all fails. This call therefore always leaves
// the reader Done or Failed.
StreamReader::Status StreamReader::finish() {
  if (status_ != Status::NeedMore) return status_;
  const bool numberDone = frames_.empty() && (state_ == State::Zero || state_ == State::Digits ||
                                              state_ == State::Fraction || state_ == State::ExponentDigits);
  if (numberDone) {
    complete(buffer_.size());
  } else {
    fail("unexpected end of JSON input");
  }
  return status_;
}

std::string_view StreamReader::rest() const {
  if (status_ != Status::Done) return {};
  return std::string_view(buffer_).substr(end_);
}

void StreamReader::fail(std::string text) {
  status_ = Status::Failed;
  error_ = Error{std::move(text)};
}

// The scan only fixes the value's bounds; an error that parse reports on those bytes still makes
// the reader Failed.
void StreamReader::complete(std::size_t end) {
  end_ = end;
  if (auto err = doc_.parse(buffer_.substr(start_, end - start_))) {
    fail(err->text);
    return;
  }
  status_ = Status::Done;
}

// step returns false only for the byte that ends a number inside a container, such as the ']' of
// [12]. pos_ then stays put and AfterValue reads that same byte again.
void StreamReader::scan() {
  while (pos_ < buffer_.size() && status_ == Status::NeedMore) {
    if (step(static_cast<unsigned char>(buffer_[pos_]))) ++pos_;
  }
}

bool StreamReader::step(unsigned char c) {
  // For true, false and null the first letter is matched here, so wordAt_ starts at 1.
  auto beginValue = [&]() -> bool {
    switch (c) {
      case '{':
      case '[':
        if (frames_.size() >= kMaxDepth) {
          fail("exceeded max depth");
          return true;
        }
        frames_.push_back(c == '{' ? Frame::ObjectKey : Frame::ArrayValue);
        state_ = c == '{' ? State::KeyOrEnd : State::ValueOrEnd;
        return true;
      case '"': state_ = State::String; return true;
      case '-': state_ = State::Minus; return true;
      case '0': state_ = State::Zero; return true;
      case 't': word_ = "true"; break;
      case 'f': word_ = "false"; break;
      case 'n': word_ = "null"; break;
      default:
        if (c >= '1' && c <= '9') {
          state_ = State::Digits;
          return true;
        }
        fail(invalidCharacter(c, "looking for beginning of value"));
        return true;
    }
    wordAt_ = 1;
    state_ = State::Literal;
    return true;
  };
  // A number ends at the first byte that cannot continue it; that byte is
  // then looked at as the one after the value.
  auto numberEnds = [&]() -> bool {
    // At top level the value ends before the ending byte, so for "12 x" end_ is 2 and rest() is "
    // x".
    state_ = State::AfterValue;
    if (frames_.empty()) {
      complete(pos_);
      return true;
    }
    return false;
  };

  switch (state_) {
    // start_ is the first byte that is not white space.
    case State::Leading:
      if (isSpace(c)) return true;
      start_ = pos_;
      state_ = State::Value;
      [[fallthrough]];
    case State::Value:
      if (isSpace(c)) return true;
      return beginValue();
    case State::ValueOrEnd:
      if (isSpace(c)) return true;
      if (c == ']') {
        frames_.pop_back();
        state_ = State::AfterValue;
        if (frames_.empty()) complete(pos_ + 1);
        return true;
      }
      return beginValue();
    case State::KeyOrEnd:
      if (isSpace(c)) return true;
      if (c == '}') {
        frames_.pop_back();
        state_ = State::AfterValue;
        if (frames_.empty()) complete(pos_ + 1);
        return true;
      }
      [[fallthrough]];
    // Reached after a comma in an object, so {"a":1,} fails here on its '}'.
    case State::Key:
      if (isSpace(c)) return true;
      if (c != '"') {
        fail(invalidCharacter(c, "looking for beginning of object key string"));
        return true;
      }
      state_ = State::String;
      return true;
    case State::String:
      // Bytes from 0x20 up, UTF-8 included, pass unchecked. Keys are read here too, and their
      // ObjectKey frame makes AfterValue demand ':'.
      if (c == '"') {
        state_ = State::AfterValue;
        if (frames_.empty()) complete(pos_ + 1);
      } else if (c == '\\') {
        state_ = State::Escape;
      } else if (c < 0x20) {
        fail(invalidCharacter(c, "in string literal"));
      }
      return true;
    case State::Escape:
      if (c == 'u') {
        hexLeft_ = 4;
        state_ = State::Hex;
      } else if (c == '"' || c == '\\' || c == '/' || c == 'b' || c == 'f' || c == 'n' || c == 'r' ||
                 c == 't') {
        state_ = State::String;
      } else {
        fail(invalidCharacter(c, "in string escape code"));
      }
      return true;
    case State::Hex:
      if (!isHex(c)) {
        fail(invalidCharacter(c, "in \\u hexadecimal character escape"));
      } else if (--hexLeft_ == 0) {
        state_ = State::String;
      }
      return true;
    case State::Minus:
      if (c == '0') {
        state_ = State::Zero;
      } else if (c >= '1' && c <= '9') {
        state_ = State::Digits;
      } else {
        fail(invalidCharacter(c, "in numeric literal"));
      }
      return true;
    case State::Digits:
      if (isDigit(c)) return true;
      [[fallthrough]];
    // After a leading 0 a digit ends the number. At top level "01" completes as 0 with "1" left in
    // rest(); inside an array AfterValue rejects the '1'.
    case State::Zero:
      if (c == '.') {
        state_ = State::Point;
        return true;
      }
      if (c == 'e' || c == 'E') {
        state_ = State::Exponent;
        return true;
      }
      return numberEnds();
    case State::Point:
      if (!isDigit(c)) {
        fail(invalidCharacter(c, "after decimal point in numeric literal"));
        return true;
      }
      state_ = State::Fraction;
      return true;
    case State::Fraction:
      if (isDigit(c)) return true;
      if (c == 'e' || c == 'E') {
        state_ = State::Exponent;
        return true;
      }
      return numberEnds();
    case State::Exponent:
      if (c == '+' || c == '-') {
        state_ = State::ExponentSign;
        return true;
      }
      [[fallthrough]];
    case State::ExponentSign:
      if (!isDigit(c)) {
        fail(invalidCharacter(c, "in exponent of numeric literal"));
        return true;
      }
      state_ = State::ExponentDigits;
      return true;
    case State::ExponentDigits:
      if (isDigit(c)) return true;
      return numberEnds();
    case State::Literal:
      // Compares each remaining letter with word_. The literal ends when word_[wordAt_] reaches
      // its terminating '\0', which for "true" is after 'e', at wordAt_ 4.
      if (c != static_cast<unsigned char>(word_[wordAt_])) {
        fail(invalidCharacter(c, "in literal " + std::string(word_) + " (expecting '" + word_[wordAt_] + "')"));
        return true;
      }
      if (word_[++wordAt_] == '\0') {
        state_ = State::AfterValue;
        if (frames_.empty()) complete(pos_ + 1);
      }
      return true;
    case State::AfterValue: {
      if (isSpace(c)) return true;
      // frames_ is not empty here: wherever AfterValue is set with no frame open, complete runs
      // and scanning stops.
      Frame& top = frames_.back();
      if (top == Frame::ObjectKey) {
        if (c != ':') {
          fail(invalidCharacter(c, "after object key"));
          return true;
        }
        top = Frame::ObjectValue;
        state_ = State::Value;
        return true;
      }
      const bool object = top == Frame::ObjectValue;
      // A comma in an object turns the frame back to ObjectKey and requires a key string next.
      if (c == ',') {
        if (object) top = Frame::ObjectKey;
        state_ = object ? State::Key : State::Value;
        return true;
      }
      // state_ stays AfterValue, now for the enclosing container.
      if (c == (object ? '}' : ']')) {
        frames_.pop_back();
        if (frames_.empty()) complete(pos_ + 1);
        return true;
      }
      fail(invalidCharacter(c, object ? "after object key:value pair" : "after array element"));
      return true;
    }
  }
  return true;
}

std::optional<Error> readValue(const std::function<std::ptrdiff_t(char*, std::size_t)>& read, Document& out,
                               std::string* rest) {
  // Since finish always settles the status, the loop leaves the reader Done or Failed unless read
  // reports an error.
  StreamReader reader;
  char buf[4096];
  while (reader.status() == StreamReader::Status::NeedMore) {
    const std::ptrdiff_t n = read(buf, sizeof buf);
    if (n < 0) return Error{"json: reading the stream failed"};
    if (n == 0) {
      reader.finish();
      break;
    }
    reader.feed(std::string_view(buf, static_cast<std::size_t>(n)));
  }
  if (reader.status() == StreamReader::Status::Failed) return reader.error();
  out = std::move(reader.document());
  if (rest) rest->assign(reader.rest());
  return std::nullopt;
}

}  // namespace json
