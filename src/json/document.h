#pragma once

#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "json/error.h"
#include "json/raw.h"

namespace json {

enum class Kind : std::uint8_t { Null, False, True, Number, String, Array, Object };

class Document;
class Node;

// One member of an object: its key (escapes resolved) and its value.
struct Member {
  std::string_view key;
  Node value() const;

  const Document* doc;
  std::uint32_t keyIndex;
};

// A read-only view of one value of a Document. Cheap to copy; valid while
// its Document lives and is not parsed again.
class Node {
 public:
  Kind kind() const;
  bool isNull() const { return kind() == Kind::Null; }
  bool isBool() const { return kind() == Kind::True || kind() == Kind::False; }
  bool isNumber() const { return kind() == Kind::Number; }
  bool isString() const { return kind() == Kind::String; }
  bool isArray() const { return kind() == Kind::Array; }
  bool isObject() const { return kind() == Kind::Object; }

  // The exact bytes that the value was read from.
  std::string_view raw() const;
  Raw toRaw() const { return Raw{std::string(raw())}; }

  bool boolean() const { return kind() == Kind::True; }
  // A string's content, escapes resolved, invalid UTF-8 and lone surrogate
  // escapes as U+FFFD. Empty for other kinds.
  std::string_view string() const;
  // A number without fraction or exponent ("7", not "7.0" or "7e0").
  bool isIntegerLiteral() const;
  // The number as a signed 64-bit integer: empty when it has a fraction or an
  // exponent or does not fit.
  std::optional<std::int64_t> int64() const;
  std::optional<std::uint64_t> uint64() const;
  // The number as the nearest double: empty when it is beyond the double
  // range (1e400); a value below the smallest double reads as zero.
  std::optional<double> number() const;

  // Number of elements of an array or members of an object; 0 otherwise.
  std::size_t size() const;

  template <class Item>
  class Iterator;
  template <class Item>
  struct Range {
    Iterator<Item> begin() const { return {doc, first}; }
    Iterator<Item> end() const { return {doc, last}; }
    const Document* doc;
    std::uint32_t first, last;
  };
  using Elements = Range<Node>;
  using Members = Range<Member>;
  // Empty ranges for values that are not arrays or objects.
  Elements elements() const;
  Members members() const;  // in document order, duplicates included

  // The value of the last member whose key equals key byte for byte.
  std::optional<Node> find(std::string_view key) const;

 private:
  friend class Document;
  friend struct Member;
  Node(const Document* doc, std::uint32_t index) : doc_(doc), index_(index) {}
  const Document* doc_;
  std::uint32_t index_;
};

// A parsed JSON text: every value kept as a node that knows its exact source
// bytes. Strings that need no decoding point into the text; the others are
// decoded once, into a buffer of the document, while parsing.
class Document {
 public:
  Document() = default;
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;
  Document(Document&&) noexcept;
  Document& operator=(Document&&) noexcept;

  // Reads exactly one JSON value (RFC 8259) with optional white space around
  // it. A byte-order mark, anything after the value or bad syntax is an error.
  // The document keeps its own copy of the text.
  std::optional<Error> parse(std::string text);
  // The same without the copy: text must outlive the document's use.
  std::optional<Error> parseView(std::string_view text);

  // The top-level value; a null with no bytes before a successful parse.
  Node root() const { return Node(this, 0); }
  std::string_view text() const { return text_; }

 private:
  friend class Node;
  friend struct Member;
  friend class Parser;

  struct Entry {
    std::uint32_t begin;  // source span
    std::uint32_t end;
    std::uint32_t a;  // containers: index past the subtree; strings: decoded offset, or kInText
    std::uint32_t b;  // containers: children (members); strings: decoded length
    Kind kind;
    bool integer;  // numbers: no fraction, no exponent
  };
  static constexpr std::uint32_t kInText = 0xFFFFFFFFu;

  std::optional<Error> run();
  std::uint32_t next(std::uint32_t index) const {
    const Entry& e = entries_[index];
    return (e.kind == Kind::Array || e.kind == Kind::Object) ? e.a : index + 1;
  }

  std::string owned_;  // the text, when the document keeps its own copy
  bool ownsText_ = false;
  std::string_view text_;
  std::vector<Entry> entries_{Entry{0, 0, 0, 0, Kind::Null, false}};
  std::string strings_;  // decoded strings that differ from their source
};

// Walks the elements (Item = Node) or the members (Item = Member) of a value.
template <class Item>
class Node::Iterator {
 public:
  using iterator_category = std::forward_iterator_tag;
  using value_type = Item;
  using difference_type = std::ptrdiff_t;
  using pointer = void;
  using reference = Item;
  Iterator() = default;
  Iterator(const Document* doc, std::uint32_t index) : doc_(doc), index_(index) {}
  Item operator*() const {
    if constexpr (std::is_same_v<Item, Node>) {
      return Node(doc_, index_);
    } else {
      return Member{Node(doc_, index_).string(), doc_, index_};
    }
  }
  Iterator& operator++() {
    // A member is its key followed by its value.
    index_ = doc_->next(std::is_same_v<Item, Node> ? index_ : index_ + 1);
    return *this;
  }
  Iterator operator++(int) {
    auto old = *this;
    ++*this;
    return old;
  }
  bool operator==(const Iterator& o) const { return index_ == o.index_; }

 private:
  const Document* doc_ = nullptr;
  std::uint32_t index_ = 0;
};

inline Node Member::value() const { return Node(doc, keyIndex + 1); }

inline Kind Node::kind() const { return doc_->entries_[index_].kind; }
inline std::string_view Node::raw() const {
  const auto& e = doc_->entries_[index_];
  return doc_->text_.substr(e.begin, e.end - e.begin);
}
inline std::string_view Node::string() const {
  const auto& e = doc_->entries_[index_];
  if (e.kind != Kind::String) return {};
  if (e.a == Document::kInText) return doc_->text_.substr(e.begin + 1, e.end - e.begin - 2);
  return std::string_view(doc_->strings_).substr(e.a, e.b);
}

}  // namespace json
