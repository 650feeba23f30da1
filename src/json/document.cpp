/*
 * Parses a JSON text into a flat vector of entries laid out in document order: each value's entry
 * comes before those of its children, and each records its source span and kind. Container entries
 * also hold the index just past their subtree and their count of children. Strings that need
 * decoding are decoded into one buffer shared by the whole document. Parser::run walks the text
 * with an explicit stack of open containers, so nesting depth costs no call stack. Document::parse
 * and parseView set the text and then call run, which leaves a single null root on any error. Node
 * accessors read those entries and convert numbers from their raw text on demand.
 */
#include "json/document.h"

#include <charconv>
#include <cstring>
#include <limits>

#include "json/syntax.h"
#include "json/utf8.h"

namespace json {
namespace {

using syntax::hexValue;
using syntax::isDigit;
using syntax::isSpace;
using syntax::kMaxDepth;

// Does any of the 8 bytes need a closer look inside a string: below 0x20,
// a quote, a backslash, or a byte of a multi-byte sequence?
inline bool stringSpecial(std::uint64_t w) {
  constexpr std::uint64_t ones = 0x0101010101010101ull;
  constexpr std::uint64_t high = 0x8080808080808080ull;
  const std::uint64_t quote = w ^ (ones * '"');
  const std::uint64_t backslash = w ^ (ones * '\\');
  const std::uint64_t below = w - ones * 0x20;  // a high bit where a byte < 0x20 (for bytes < 0x80)
  // Subtracting 0x01 from every byte of a word XORed with a repeated byte sets the high bit of
  // each byte that matched; masking with ~w keeps that only for bytes below 0x80, and the second
  // clause flags any byte at or above 0x80; a flagged word is then scanned byte by byte, so an
  // extra flag only slows the scan.
  return ((below | (quote - ones) | (backslash - ones)) & ~w & high) != 0 || (w & high) != 0;
}

// Resolves the escapes of a string literal's content and replaces invalid
// UTF-8 and lone surrogate escapes with U+FFFD. The content is known to be
// well-formed JSON.
void decodeString(std::string_view in, std::string& out) {
  const auto* p = reinterpret_cast<const unsigned char*>(in.data());
  const auto* end = p + in.size();
  auto hex4 = [](const unsigned char* q) -> char32_t {
    return static_cast<char32_t>(hexValue(q[0]) << 12 | hexValue(q[1]) << 8 | hexValue(q[2]) << 4 |
                                 hexValue(q[3]));
  };
  while (p < end) {
    const unsigned char c = *p;
    if (c == '\\') {
      const unsigned char e = p[1];
      p += 2;
      switch (e) {
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'u': {
          char32_t r = hex4(p);
          p += 4;
          if (r >= 0xD800 && r < 0xE000) {
            char32_t low = 0;
            if (r < 0xDC00 && end - p >= 6 && p[0] == '\\' && p[1] == 'u') low = hex4(p + 2);
            if (low >= 0xDC00 && low < 0xE000) {
              r = 0x10000 + ((r - 0xD800) << 10) + (low - 0xDC00);
              p += 6;
            } else {
              // A low surrogate first, or a high one not followed by a low escape, becomes U+FFFD;
              // any escape after it is then decoded on its own.
              r = 0xFFFD;
            }
          }
          utf8::appendRune(out, r);
          break;
        }
        default: out.push_back(static_cast<char>(e)); break;  // " \ /
      }
    } else if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      ++p;
    } else if (std::size_t n = utf8::sequenceLength(p, end)) {
      out.append(reinterpret_cast<const char*>(p), n);
      p += n;
    } else {
      out.append(utf8::kReplacement);
      ++p;
    }
  }
}

}  // namespace

class Parser {
 public:
  Parser(Document& doc, std::string_view text)
      : doc_(doc), s_(reinterpret_cast<const unsigned char*>(text.data())), n_(text.size()) {}

  std::optional<Error> run() {
    doc_.entries_.clear();
    doc_.strings_.clear();
    // Offsets are stored as 32-bit values and kInText marks text-backed strings, so every offset
    // must stay below it.
    if (n_ >= Document::kInText) return Error{"JSON text too large"};
    doc_.entries_.reserve(n_ / 16 + 4);
    std::size_t p = skipSpace(0);
    std::vector<std::uint32_t> open;  // containers not yet closed
    for (;;) {
      // A value starts at p.
      if (p >= n_) return end();
      // Each value begun inside a container adds to its child count; object keys go through key()
      // and not this point, so an object counts its members, not keys plus values.
      if (!open.empty()) ++doc_.entries_[open.back()].b;
      const unsigned char c = s_[p];
      if (c == '{' || c == '[') {
        if (open.size() >= kMaxDepth) return Error{"exceeded max depth"};
        // The end offset stays 0 until close() sets it.
        const auto index = add(c == '{' ? Kind::Object : Kind::Array, p, 0);
        open.push_back(index);
        p = skipSpace(p + 1);
        if (p >= n_) return end();
        // An empty container is closed at once, and its past-the-subtree index is its own index
        // plus one.
        if (s_[p] == (c == '{' ? '}' : ']')) {
          close(open, p);
          ++p;
        } else if (c == '[') {
          continue;
        } else {
          // The first member's key and colon are read here, so the loop resumes at that member's
          // value.
          if (auto err = key(p)) return err;
          continue;
        }
      } else if (c == '"') {
        if (auto err = string(p)) return err;
      } else if (c == '-' || isDigit(c)) {
        if (auto err = number(p)) return err;
      } else if (c == 't') {
        if (auto err = literal(p, "true", Kind::True)) return err;
      } else if (c == 'f') {
        if (auto err = literal(p, "false", Kind::False)) return err;
      } else if (c == 'n') {
        if (auto err = literal(p, "null", Kind::Null)) return err;
      } else {
        return invalid(p, "looking for beginning of value");
      }
      // After a value: a separator, the end of its container, or the end.
      for (;;) {
        p = skipSpace(p);
        if (open.empty()) {
          if (p < n_) return invalid(p, "after top-level value");
          return std::nullopt;
        }
        if (p >= n_) return end();
        const bool object = doc_.entries_[open.back()].kind == Kind::Object;
        const unsigned char d = s_[p];
        if (d == ',') {
          // After a comma an object reads the next key and colon first; an array goes straight to
          // the next element.
          p = skipSpace(p + 1);
          if (object) {
            if (auto err = key(p)) return err;
          }
          break;
        }
        if (d != (object ? '}' : ']')) {
          return invalid(p, object ? "after object key:value pair" : "after array element");
        }
        close(open, p);
        ++p;
      }
    }
  }

 private:
  using Entry = Document::Entry;

  std::size_t skipSpace(std::size_t p) const {
    while (p < n_ && isSpace(s_[p])) ++p;
    return p;
  }

  std::uint32_t add(Kind kind, std::size_t begin, std::size_t end) {
    doc_.entries_.push_back(Entry{static_cast<std::uint32_t>(begin), static_cast<std::uint32_t>(end), 0, 0,
                                  kind, false});
    return static_cast<std::uint32_t>(doc_.entries_.size() - 1);
  }

  void close(std::vector<std::uint32_t>& open, std::size_t p) {
    Entry& e = doc_.entries_[open.back()];
    e.end = static_cast<std::uint32_t>(p + 1);
    // All descendants were appended before the closing bracket, so the current size is the index
    // past the subtree; for [1,[2]] both arrays get 4.
    e.a = static_cast<std::uint32_t>(doc_.entries_.size());
    open.pop_back();
  }

  static std::optional<Error> end() { return Error{"unexpected end of JSON input"}; }

  std::optional<Error> invalid(std::size_t p, const std::string& context) const {
    return Error{syntax::invalidCharacter(s_[p], context)};
  }

  // An object key at p, then the colon; leaves p at the member's value.
  std::optional<Error> key(std::size_t& p) {
    if (p >= n_) return end();
    if (s_[p] != '"') return invalid(p, "looking for beginning of object key string");
    if (auto err = string(p)) return err;
    p = skipSpace(p);
    if (p >= n_) return end();
    if (s_[p] != ':') return invalid(p, "after object key");
    p = skipSpace(p + 1);
    return std::nullopt;
  }

  std::optional<Error> string(std::size_t& p) {
    const std::size_t begin = p;
    // Scanning starts after the opening quote; begin keeps the quote so the span covers the whole
    // literal.
    std::size_t i = p + 1;
    bool verbatim = true;  // the content needs no decoding
    for (;;) {
      // Skips eight plain bytes at a time while a full word remains; the last few bytes always go
      // through the byte loop.
      while (i + 8 <= n_) {
        std::uint64_t w;
        std::memcpy(&w, s_ + i, 8);
        if (stringSpecial(w)) break;
        i += 8;
      }
      if (i >= n_) return end();
      const unsigned char c = s_[i];
      if (c == '"') break;
      if (c == '\\') {
        verbatim = false;
        if (++i >= n_) return end();
        const unsigned char e = s_[i];
        if (e == 'u') {
          // Only checks the four hex digits; surrogate pairing is left to decodeString.
          for (int k = 1; k <= 4; ++k) {
            if (i + k >= n_) return end();
            if (hexValue(s_[i + k]) < 0) return invalid(i + k, "in \\u hexadecimal character escape");
          }
          i += 5;
        } else if (e == '"' || e == '\\' || e == '/' || e == 'b' || e == 'f' || e == 'n' || e == 'r' ||
                   e == 't') {
          ++i;
        } else {
          return invalid(i, "in string escape code");
        }
      } else if (c < 0x20) {
        return invalid(i, "in string literal");
      } else if (c < 0x80) {
        ++i;
      } else if (std::size_t len = utf8::sequenceLength(s_ + i, s_ + n_)) {
        i += len;
      } else {
        // An invalid UTF-8 byte forces decoding so that it becomes U+FFFD.
        verbatim = false;
        ++i;
      }
    }
    const auto index = add(Kind::String, begin, i + 1);
    Entry& e = doc_.entries_[index];
    if (verbatim) {
      // kInText tells Node::string to slice the text between the quotes instead of the buffer.
      e.a = Document::kInText;
    } else {
      const std::size_t at = doc_.strings_.size();
      decodeString(std::string_view(reinterpret_cast<const char*>(s_) + begin + 1, i - begin - 1),
                   doc_.strings_);
      // The decoded bytes were appended at the buffer's old end; a and b record their offset and
      // length.
      e.a = static_cast<std::uint32_t>(at);
      e.b = static_cast<std::uint32_t>(doc_.strings_.size() - at);
    }
    p = i + 1;
    return std::nullopt;
  }

  std::optional<Error> number(std::size_t& p) {
    const std::size_t begin = p;
    std::size_t i = p;
    bool integer = true;
    if (s_[i] == '-') {
      if (++i >= n_) return end();
    }
    // A leading zero ends the integer part, so "01" reads as 0 and the following 1 is rejected by
    // run's check after the value.
    if (s_[i] == '0') {
      ++i;
    } else if (isDigit(s_[i])) {
      while (i < n_ && isDigit(s_[i])) ++i;
    } else {
      return invalid(i, "in numeric literal");
    }
    if (i < n_ && s_[i] == '.') {
      integer = false;
      if (++i >= n_) return end();
      if (!isDigit(s_[i])) return invalid(i, "after decimal point in numeric literal");
      while (i < n_ && isDigit(s_[i])) ++i;
    }
    if (i < n_ && (s_[i] == 'e' || s_[i] == 'E')) {
      integer = false;
      if (++i >= n_) return end();
      if (s_[i] == '+' || s_[i] == '-') {
        if (++i >= n_) return end();
      }
      if (!isDigit(s_[i])) return invalid(i, "in exponent of numeric literal");
      while (i < n_ && isDigit(s_[i])) ++i;
    }
    const auto index = add(Kind::Number, begin, i);
    doc_.entries_[index].integer = integer;
    p = i;
    return std::nullopt;
  }

  std::optional<Error> literal(std::size_t& p, std::string_view word, Kind kind) {
    // Starts at the second character because run picked this literal by its first.
    for (std::size_t k = 1; k < word.size(); ++k) {
      if (p + k >= n_) return end();
      if (s_[p + k] != static_cast<unsigned char>(word[k])) {
        return invalid(p + k, "in literal " + std::string(word) + " (expecting '" + word[k] + "')");
      }
    }
    add(kind, p, p + word.size());
    p += word.size();
    return std::nullopt;
  }

  Document& doc_;
  const unsigned char* s_;
  std::size_t n_;
};

// Members are first default-initialized, so entries_ holds its one null root, then replaced by the
// move assignment.
Document::Document(Document&& o) noexcept { *this = std::move(o); }

Document& Document::operator=(Document&& o) noexcept {
  if (this == &o) return *this;
  owned_ = std::move(o.owned_);
  ownsText_ = o.ownsText_;
  // The view is rebuilt from this document's own string, since a moved short string has a new
  // buffer and the old view would point into the source.
  text_ = ownsText_ ? std::string_view(owned_) : o.text_;
  entries_ = std::move(o.entries_);
  strings_ = std::move(o.strings_);
  o.ownsText_ = false;
  o.text_ = {};
  // Gives the source a lone null root so its root() still reads a valid entry.
  o.entries_.assign(1, Entry{0, 0, 0, 0, Kind::Null, false});
  return *this;
}

std::optional<Error> Document::parse(std::string text) {
  owned_ = std::move(text);
  ownsText_ = true;
  text_ = owned_;
  return run();
}

std::optional<Error> Document::parseView(std::string_view text) {
  owned_.clear();
  ownsText_ = false;
  text_ = text;
  return run();
}

std::optional<Error> Document::run() {
  auto err = Parser(*this, text_).run();
  if (err) {
    // What was read is of no use; leave a harmless root behind.
    entries_.assign(1, Entry{0, 0, 0, 0, Kind::Null, false});
    strings_.clear();
  }
  return err;
}

bool Node::isIntegerLiteral() const {
  const auto& e = doc_->entries_[index_];
  return e.kind == Kind::Number && e.integer;
}

std::optional<std::int64_t> Node::int64() const {
  if (!isIntegerLiteral()) return std::nullopt;
  const auto text = raw();
  std::int64_t v;
  // from_chars reports out of range for values such as 9223372036854775808, which then yield
  // nullopt.
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
  return v;
}

std::optional<std::uint64_t> Node::uint64() const {
  if (!isIntegerLiteral()) return std::nullopt;
  auto text = raw();
  // from_chars for an unsigned type rejects a minus sign, so "-0" is handled here and any other
  // negative integer yields nullopt.
  if (text == "-0") return 0;
  std::uint64_t v;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
  return v;
}

std::optional<double> Node::number() const {
  if (kind() != Kind::Number) return std::nullopt;
  const auto text = raw();
  double v;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec == std::errc()) return v;
  if (ec != std::errc::result_out_of_range) return std::nullopt;
  // Out of range: too large fails, too small reads as zero (as in Go).
  // The decimal exponent of the first significant digit tells which. Every
  // count below is bounded by the text's length, and the written exponent is
  // clamped far beyond any double's range, so the sum cannot overflow.
  const bool negative = text[0] == '-';
  std::size_t i = negative ? 1 : 0;
  long long integerDigits = 0, firstSignificant = -1, digit = 0;
  for (; i < text.size() && text[i] != 'e' && text[i] != 'E'; ++i) {
    if (text[i] == '.') {
      integerDigits = digit;
      continue;
    }
    if (firstSignificant < 0 && text[i] != '0') firstSignificant = digit;
    ++digit;
  }
  // With no decimal point every digit is an integer digit.
  if (text.find('.') == std::string_view::npos) integerDigits = digit;
  if (firstSignificant < 0) return negative ? -0.0 : 0.0;  // all zeros
  constexpr long long kExponentLimit = 1LL << 40;
  long long exponent = 0;
  if (i < text.size()) {
    const char* from = text.data() + i + 1;
    const bool down = *from == '-';
    if (*from == '+' || *from == '-') ++from;
    // An exponent too long to parse, or above the limit, is clamped to the limit, which still
    // decides the sign of the sum.
    if (std::from_chars(from, text.data() + text.size(), exponent).ec != std::errc() || exponent > kExponentLimit) {
      exponent = kExponentLimit;
    }
    if (down) exponent = -exponent;
  }
  // The sum is the decimal position of the first significant digit: "1e400" gives 1 - 0 + 400 > 0,
  // too large; "0.00123e-400" gives 1 - 3 - 400, read as zero.
  if (integerDigits - firstSignificant + exponent > 0) return std::nullopt;
  return negative ? -0.0 : 0.0;
}

std::size_t Node::size() const {
  const auto& e = doc_->entries_[index_];
  return (e.kind == Kind::Array || e.kind == Kind::Object) ? e.b : 0;
}

Node::Elements Node::elements() const {
  if (kind() != Kind::Array) return {doc_, 0, 0};
  // Children occupy the entries from the one after the container up to its past-the-subtree index.
  return {doc_, index_ + 1, doc_->entries_[index_].a};
}

Node::Members Node::members() const {
  if (kind() != Kind::Object) return {doc_, 0, 0};
  return {doc_, index_ + 1, doc_->entries_[index_].a};
}

std::optional<Node> Node::find(std::string_view key) const {
  std::optional<Node> found;
  for (const Member& m : members()) {
    // Keeps scanning after a match so that the last of duplicate keys wins; each lookup walks
    // every member.
    if (m.key == key) found = m.value();
  }
  return found;
}

}  // namespace json
