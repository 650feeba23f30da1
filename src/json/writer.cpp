/*
 * Writes JSON text. appendString and appendNumber format single strings and doubles. Writer adds
 * keys and values to out_, and separate decides before each one whether a comma and, when unit_ is
 * set, a line break with indent come first. hasItems_ holds one flag per open container and
 * afterKey_ marks a written key, so begin and end calls must pair up as the JSON nests. node
 * writes a parsed Document with its own stack and value writes a Value by recursion; each failure
 * writes null while only the first error is kept.
 */
#include "json/writer.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

#include "json/document.h"
#include "json/utf8.h"
#include "json/value.h"

namespace json {
namespace {

// 0: written as it is; 1: escaped; 2: first byte of a multi-byte sequence.
constexpr auto kClass = [] {
  // Besides control bytes, quote and backslash, the bytes <, > and & are escaped too.
  std::array<unsigned char, 256> t{};
  for (int c = 0; c < 0x20; ++c) t[c] = 1;
  t['"'] = t['\\'] = t['<'] = t['>'] = t['&'] = 1;
  for (int c = 0x80; c < 0x100; ++c) t[c] = 2;
  return t;
}();

constexpr char kHex[] = "0123456789abcdef";

}  // namespace

void appendString(std::string& out, std::string_view text) {
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = s + text.size();
  out.reserve(out.size() + text.size() + 2);
  out.push_back('"');
  const unsigned char* run = s;  // start of bytes not yet appended
  // Unchanged bytes are appended in stretches: flush writes everything from run up to the given
  // byte before each escape.
  auto flush = [&](const unsigned char* to) {
    out.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(to - run));
  };
  while (s < end) {
    const unsigned char c = *s;
    const unsigned char cls = kClass[c];
    if (cls == 0) {
      ++s;
      continue;
    }
    if (cls == 2) {
      const std::size_t n = utf8::sequenceLength(s, end);
      // U+2028 and U+2029 end a line in JavaScript.
      if (n == 3 && c == 0xE2 && s[1] == 0x80 && (s[2] == 0xA8 || s[2] == 0xA9)) {
        flush(s);
        out.append(s[2] == 0xA8 ? "\\u2028" : "\\u2029");
        s += 3;
        run = s;
      } else if (n == 0) {
        flush(s);
        out.append("\\ufffd");
        ++s;
        run = s;
      } else {
        s += n;
      }
      continue;
    }
    flush(s);
    switch (c) {
      case '"': out.append("\\\""); break;
      case '\\': out.append("\\\\"); break;
      case '\b': out.append("\\b"); break;
      case '\f': out.append("\\f"); break;
      case '\n': out.append("\\n"); break;
      case '\r': out.append("\\r"); break;
      case '\t': out.append("\\t"); break;
      default: {
        const char esc[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
        out.append(esc, sizeof esc);
      }
    }
    ++s;
    run = s;
  }
  flush(s);
  out.push_back('"');
}

bool appendNumber(std::string& out, double x) {
  if (!std::isfinite(x)) return false;
  // The shortest digits that read back as x, then laid out by hand: in plain
  // notation they are padded with zeros (1e20 as 100000000000000000000, and
  // 2^64 as 18446744073709552000, not with all its exact digits).
  char buf[32];
  // Without a precision, scientific to_chars gives the shortest digits that round-trip, such as
  // "1.2345e+02" for 123.45. The sign, mantissa and exponent are then cut from that text.
  const auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
  std::string_view text(buf, static_cast<std::size_t>(r.ptr - buf));
  const std::size_t e = text.find('e');
  const bool negative = text[0] == '-';
  std::string_view mantissa = text.substr(negative ? 1 : 0, e - (negative ? 1 : 0));
  int exponent = 0;
  // from_chars takes no leading '+', so it is stepped over.
  std::from_chars(text.data() + e + (text[e + 1] == '+' ? 2 : 1), text.data() + text.size(), exponent);

  const double a = std::fabs(x);
  // Plain notation is kept for zero and for magnitudes from 1e-6 up to below 1e21.
  if (a != 0 && (a < 1e-6 || a >= 1e21)) {
    // Exponent form; exponents down here have no leading zero (1e-7).
    out.append(text.substr(0, e));
    out.append(exponent < 0 ? "e-" : "e+");
    // The exponent is written anew so that to_chars' zero padding goes: "1e-07" becomes 1e-7.
    out.append(std::to_string(exponent < 0 ? -exponent : exponent));
    return true;
  }
  char digits[20];
  std::size_t n = 0;
  for (char c : mantissa) {
    if (c != '.') digits[n++] = c;
  }
  if (negative) out.push_back('-');
  // With point = exponent + 1, 123.45 gives digits 12345 and point 3, so 123.45. 0.001 gives
  // digits 1 and point -2, so 0.001. 1e20 gives point 21, so 1 and 20 zeros, and -0.0 gives -0.
  const int point = exponent + 1;  // digits before the decimal point
  if (point <= 0) {
    out.append("0.");
    out.append(static_cast<std::size_t>(-point), '0');
    out.append(digits, n);
  } else if (static_cast<std::size_t>(point) >= n) {
    out.append(digits, n);
    out.append(static_cast<std::size_t>(point) - n, '0');
  } else {
    out.append(digits, static_cast<std::size_t>(point));
    out.push_back('.');
    out.append(digits + point, n - static_cast<std::size_t>(point));
  }
  return true;
}

void Writer::fail(std::string text) {
  if (!error_) error_ = Error{std::move(text)};
}

void Writer::newline(std::size_t depth) {
  out_.push_back('\n');
  for (std::size_t i = 0; i < depth; ++i) out_.append(unit_);
}

void Writer::separate() {
  // A value after a key follows it directly, with no comma or line break.
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (hasItems_.empty()) return;
  if (hasItems_.back()) out_.push_back(',');
  hasItems_.back() = true;
  // Indents by the number of open containers: with a two-space unit_, an array of 1 and 2 comes
  // out as "[\n  1,\n  2\n]".
  if (!unit_.empty()) newline(hasItems_.size());
}

Writer& Writer::open(char bracket) {
  separate();
  out_.push_back(bracket);
  hasItems_.push_back(false);
  return *this;
}

Writer& Writer::close(char bracket) {
  // A container with no items closes as [] or {} on one line. This reads hasItems_.back(), so each
  // close needs its own earlier open.
  const bool items = hasItems_.back();
  hasItems_.pop_back();
  if (items && !unit_.empty()) newline(hasItems_.size());
  out_.push_back(bracket);
  return *this;
}

Writer& Writer::beginObject() { return open('{'); }
Writer& Writer::endObject() { return close('}'); }
Writer& Writer::beginArray() { return open('['); }
Writer& Writer::endArray() { return close(']'); }

Writer& Writer::key(std::string_view key) {
  separate();
  appendString(out_, key);
  out_.append(unit_.empty() ? ":" : ": ");
  afterKey_ = true;
  return *this;
}

Writer& Writer::string(std::string_view text) {
  separate();
  appendString(out_, text);
  return *this;
}

Writer& Writer::boolean(bool b) {
  separate();
  out_.append(b ? "true" : "false");
  return *this;
}

Writer& Writer::null() {
  separate();
  out_.append("null");
  return *this;
}

Writer& Writer::integer(std::int64_t n) {
  separate();
  char buf[24];
  out_.append(buf, std::to_chars(buf, buf + sizeof buf, n).ptr);
  return *this;
}

Writer& Writer::unsignedInteger(std::uint64_t n) {
  separate();
  char buf[24];
  out_.append(buf, std::to_chars(buf, buf + sizeof buf, n).ptr);
  return *this;
}

Writer& Writer::number(double x) {
  separate();
  if (!appendNumber(out_, x)) {
    // JSON has no non-finite numbers, so the error names the value and null keeps the output
    // well-formed.
    fail("json: unsupported value: " + std::string(std::isnan(x) ? "NaN" : x > 0 ? "+Inf" : "-Inf"));
    out_.append("null");
  }
  return *this;
}

Writer& Writer::raw(const Raw& value) {
  // Raw text is parsed and rewritten through node rather than copied, so it takes this writer's
  // layout. An empty or unparsable Raw is written as null.
  if (value.empty()) return null();
  Document doc;
  if (auto err = doc.parseView(value.text)) {
    fail("json: invalid raw value: " + err->text);
    return null();
  }
  return node(doc.root());
}

Writer& Writer::node(Node value) {
  // Without recursion: a page may send values nested as deeply as the reader
  // allows, more than a thread's stack would take.
  struct Open {
    Node::Iterator<Node> element, elementsEnd;
    Node::Iterator<Member> member, membersEnd;
    bool object;
  };
  std::vector<Open> open;
  auto start = [&](Node v) {
    switch (v.kind()) {
      case Kind::Null: null(); return;
      case Kind::True: boolean(true); return;
      case Kind::False: boolean(false); return;
      case Kind::Number:
        // Numbers are copied from their raw text, keeping the digits as they were read.
        separate();
        out_.append(v.raw());
        return;
      case Kind::String: string(v.string()); return;
      case Kind::Array: {
        beginArray();
        const auto elements = v.elements();
        open.push_back(Open{elements.begin(), elements.end(), {}, {}, false});
        return;
      }
      case Kind::Object: {
        beginObject();
        const auto members = v.members();
        open.push_back(Open{{}, {}, members.begin(), members.end(), true});
        return;
      }
    }
  };
  start(value);
  while (!open.empty()) {
    Open& top = open.back();
    if (top.object) {
      if (top.member == top.membersEnd) {
        open.pop_back();
        endObject();
        continue;
      }
      // The member is copied and the iterator advanced before start, since start may push onto
      // open and move its elements, after which top must not be used.
      const Member m = *top.member;
      ++top.member;
      key(m.key);
      start(m.value());
    } else {
      if (top.element == top.elementsEnd) {
        open.pop_back();
        endArray();
        continue;
      }
      const Node element = *top.element;
      ++top.element;
      start(element);
    }
  }
  return *this;
}

Writer& Writer::value(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::Null: return null();
    case Value::Kind::Bool: return boolean(v.asBool());
    case Value::Kind::Number:
      // Exact integers go through integer; other numbers, -0 among them, go through number.
      if (auto n = v.asInt64()) return integer(*n);
      return number(v.asDouble());
    case Value::Kind::String: return string(v.asString());
    case Value::Kind::Raw: return raw(v.asRaw());
    case Value::Kind::Array:
      beginArray();
      for (const Value& element : v.items()) value(element);
      return endArray();
    case Value::Kind::Object:
      beginObject();
      for (const auto& m : v.members()) {
        key(m.key);
        value(m.value);
      }
      return endObject();
  }
  return *this;
}

}  // namespace json
