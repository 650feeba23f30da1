#pragma once

// Typed decoding and encoding: records described by a table of fields, and
// the standard containers around them.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "json/document.h"
#include "json/value.h"
#include "json/writer.h"

namespace json {

// What decoding does after a value of the wrong kind. KeepGoing decodes every
// other value all the same and reports the first error (Go's encoding/json
// does this). Stop returns at once: only the values before the failing one,
// in document order, have been set.
enum class OnError { KeepGoing, Stop };

template <class T>
class Fields;

namespace detail {

class RecordTable;

// Collects the first decoding error and the path to the value being decoded.
class DecodeContext {
 public:
  explicit DecodeContext(OnError mode) : mode_(mode) {}
  bool stopped() const { return stopped_; }
  void mismatch(Node value, std::string_view expected);
  // An error after which nothing more is decoded, whatever the mode.
  void fail(std::string text);
  void enter(std::string_view key) { path_.push_back({key, 0, false}); }
  void enter(std::size_t index) { path_.push_back({{}, index, true}); }
  void leave() { path_.pop_back(); }
  std::optional<Error> result() { return std::move(error_); }

 private:
  struct Step {
    std::string_view key;
    std::size_t index;
    bool isIndex;
  };
  OnError mode_;
  bool stopped_ = false;
  std::optional<Error> error_;
  std::vector<Step> path_;
};

// One field of a record, with its member pointer stored as bytes and the
// functions that know its type.
struct RecordField {
  std::string key;
  void (*decode)(void* record, const RecordField& field, Node value, DecodeContext& ctx);
  void (*encode)(Writer& w, const void* record, const RecordField& field);
  alignas(std::max_align_t) unsigned char member[2 * sizeof(void*)];
  const RecordTable* nested;  // the table of the record type inside, if any
};

class RecordTable {
 public:
  // An object's members, in document order, into the fields they match;
  // null changes nothing; another kind is an error.
  void decodeObject(void* record, Node value, DecodeContext& ctx) const;
  void encodeObject(Writer& w, const void* record) const;

 protected:
  // Exact match first, then without regard to case.
  const RecordField* match(std::string_view key) const;
  std::vector<RecordField> fields_;
};

// The types that decode and encode on their own; every other class is a
// record and needs a Fields table.
template <class M>
struct IsLeaf : std::bool_constant<std::is_integral_v<M> || std::is_same_v<M, double>> {};
template <>
struct IsLeaf<std::string> : std::true_type {};
template <>
struct IsLeaf<Raw> : std::true_type {};
template <>
struct IsLeaf<Value> : std::true_type {};

// The record type held by M, through containers; void when there is none.
template <class M>
struct RecordOf {
  using type = std::conditional_t<IsLeaf<M>::value, void, M>;
};
template <class E, class A>
struct RecordOf<std::vector<E, A>> : RecordOf<E> {};
template <class E>
struct RecordOf<std::optional<E>> : RecordOf<E> {};
template <class E, class C, class A>
struct RecordOf<std::map<std::string, E, C, A>> : RecordOf<E> {};
template <class M>
inline constexpr bool kNeedsTable = !std::is_void_v<typename RecordOf<M>::type>;

// Codec<M>: decode(node, out, ctx, table) and encode(writer, value, table).
// Null leaves a value as it is, except for containers and optionals, which it
// empties (as Go does for slices, maps and pointers).
template <class M>
struct Codec {  // records
  static void decode(Node n, M& out, DecodeContext& ctx, const RecordTable* table) {
    table->decodeObject(&out, n, ctx);
  }
  static void encode(Writer& w, const M& value, const RecordTable* table) { table->encodeObject(w, &value); }
};

template <>
struct Codec<std::string> {
  static void decode(Node n, std::string& out, DecodeContext& ctx, const RecordTable*);
  static void encode(Writer& w, const std::string& value, const RecordTable*) { w.string(value); }
};

template <>
struct Codec<bool> {
  static void decode(Node n, bool& out, DecodeContext& ctx, const RecordTable*);
  static void encode(Writer& w, bool value, const RecordTable*) { w.boolean(value); }
};

template <>
struct Codec<double> {
  static void decode(Node n, double& out, DecodeContext& ctx, const RecordTable*);
  static void encode(Writer& w, double value, const RecordTable*) { w.number(value); }
};

// Integers refuse a fraction, an exponent and anything beyond their range.
bool decodeSigned(Node n, std::int64_t min, std::int64_t max, std::int64_t& out, DecodeContext& ctx);
bool decodeUnsigned(Node n, std::uint64_t max, std::uint64_t& out, DecodeContext& ctx);

template <class I>
  requires(std::is_integral_v<I> && !std::is_same_v<I, bool>)
struct Codec<I> {
  static void decode(Node n, I& out, DecodeContext& ctx, const RecordTable*) {
    if constexpr (std::is_signed_v<I>) {
      std::int64_t v;
      if (decodeSigned(n, std::numeric_limits<I>::min(), std::numeric_limits<I>::max(), v, ctx)) {
        out = static_cast<I>(v);
      }
    } else {
      std::uint64_t v;
      if (decodeUnsigned(n, std::numeric_limits<I>::max(), v, ctx)) out = static_cast<I>(v);
    }
  }
  static void encode(Writer& w, I value, const RecordTable*) {
    if constexpr (std::is_signed_v<I>) {
      w.integer(value);
    } else {
      w.unsignedInteger(value);
    }
  }
};

// Takes the exact bytes of any value, null included.
template <>
struct Codec<Raw> {
  static void decode(Node n, Raw& out, DecodeContext&, const RecordTable*) { out.text.assign(n.raw()); }
  static void encode(Writer& w, const Raw& value, const RecordTable*) { w.raw(value); }
};

// Null sets the value to null, as any other JSON value replaces it. A number
// beyond the double range is an error that leaves the value as it was, the
// rule of every number field, so that a later bad duplicate key cannot wipe an
// earlier good value; within an array or object it becomes null. A "-0" keeps
// its sign (held as the double -0), so that it is written back as it came.
template <>
struct Codec<Value> {
  static void decode(Node n, Value& out, DecodeContext& ctx, const RecordTable*);
  static void encode(Writer& w, const Value& value, const RecordTable*) { w.value(value); }
};

template <class E, class A>
struct Codec<std::vector<E, A>> {
  static void decode(Node n, std::vector<E, A>& out, DecodeContext& ctx, const RecordTable* table) {
    if (n.isNull()) {
      out.clear();
      return;
    }
    if (!n.isArray()) {
      ctx.mismatch(n, "array");
      return;
    }
    out.clear();
    out.reserve(n.size());
    std::size_t index = 0;
    for (Node element : n.elements()) {
      E item{};
      ctx.enter(index++);
      Codec<E>::decode(element, item, ctx, table);
      ctx.leave();
      out.push_back(std::move(item));
      if (ctx.stopped()) return;
    }
  }
  static void encode(Writer& w, const std::vector<E, A>& value, const RecordTable* table) {
    w.beginArray();
    for (const auto& item : value) Codec<E>::encode(w, item, table);
    w.endArray();
  }
};

// Absent (nullopt) for a JSON null, written as null.
template <class E>
struct Codec<std::optional<E>> {
  static void decode(Node n, std::optional<E>& out, DecodeContext& ctx, const RecordTable* table) {
    if (n.isNull()) {
      out.reset();
      return;
    }
    if (!out) out.emplace();
    Codec<E>::decode(n, *out, ctx, table);
  }
  static void encode(Writer& w, const std::optional<E>& value, const RecordTable* table) {
    if (value) {
      Codec<E>::encode(w, *value, table);
    } else {
      w.null();
    }
  }
};

// A table: keys matched exactly, the last of repeated keys counts; written in
// the map's order, which for std::string keys is byte order.
template <class E, class C, class A>
struct Codec<std::map<std::string, E, C, A>> {
  static void decode(Node n, std::map<std::string, E, C, A>& out, DecodeContext& ctx, const RecordTable* table) {
    if (n.isNull()) {
      out.clear();
      return;
    }
    if (!n.isObject()) {
      ctx.mismatch(n, "object");
      return;
    }
    for (const Member& m : n.members()) {
      E item{};
      ctx.enter(m.key);
      Codec<E>::decode(m.value(), item, ctx, table);
      ctx.leave();
      out.insert_or_assign(std::string(m.key), std::move(item));
      if (ctx.stopped()) return;
    }
  }
  static void encode(Writer& w, const std::map<std::string, E, C, A>& value, const RecordTable* table) {
    w.beginObject();
    for (const auto& [key, item] : value) {
      w.key(key);
      Codec<E>::encode(w, item, table);
    }
    w.endObject();
  }
};

}  // namespace detail

// One entry of a Fields table: the JSON key and the member it fills. A member
// that holds a record (directly, or in a vector, optional or map) takes that
// record's table as a third argument.
template <class T>
class Field {
 public:
  template <class M>
  Field(std::string_view key, M T::*member) {
    static_assert(!detail::kNeedsTable<M>, "this member holds a record: pass its Fields table");
    init(key, member, nullptr);
  }
  template <class M, class R>
  Field(std::string_view key, M T::*member, const Fields<R>& nested) {
    static_assert(std::is_same_v<typename detail::RecordOf<M>::type, R>,
                  "the table does not describe the record that this member holds");
    init(key, member, &nested);
  }

 private:
  friend class Fields<T>;

  template <class M>
  void init(std::string_view key, M T::*member, const detail::RecordTable* nested) {
    static_assert(sizeof member <= sizeof field_.member);
    field_.key = std::string(key);
    std::memcpy(field_.member, &member, sizeof member);
    field_.nested = nested;
    field_.decode = [](void* record, const detail::RecordField& f, Node value, detail::DecodeContext& ctx) {
      M T::*m;
      std::memcpy(&m, f.member, sizeof m);
      detail::Codec<M>::decode(value, static_cast<T*>(record)->*m, ctx, f.nested);
    };
    field_.encode = [](Writer& w, const void* record, const detail::RecordField& f) {
      M T::*m;
      std::memcpy(&m, f.member, sizeof m);
      detail::Codec<M>::encode(w, static_cast<const T*>(record)->*m, f.nested);
    };
  }

  detail::RecordField field_{};
};

// The fields of record T, in declared order: the order in which they are
// written. Reading matches an object key to a field exactly, else without
// regard to case (ASCII, and the two non-ASCII letters that Unicode folds
// onto ASCII ones: U+017F with s, U+212A with k); other keys are ignored; a
// missing key leaves its field as it was. Keep a table alive for as long as
// it is used (a static const next to the record).
template <class T>
class Fields : public detail::RecordTable {
 public:
  Fields(std::initializer_list<Field<T>> fields) {
    fields_.reserve(fields.size());
    for (const auto& f : fields) fields_.push_back(f.field_);
  }
};

// Decodes one JSON text (exactly one value, white space around it) into out.
// Bad syntax sets nothing. A value of the wrong kind is an error (see
// OnError for what is set then); a top-level null changes nothing.
// Decodes a value of a document already read into out; see below.
template <class T>
  requires(!detail::kNeedsTable<T>)
std::optional<Error> decode(Node value, T& out, OnError mode = OnError::KeepGoing) {
  detail::DecodeContext ctx(mode);
  detail::Codec<T>::decode(value, out, ctx, nullptr);
  return ctx.result();
}

template <class T, class R>
std::optional<Error> decode(Node value, T& out, const Fields<R>& fields, OnError mode = OnError::KeepGoing) {
  static_assert(std::is_same_v<typename detail::RecordOf<T>::type, R>);
  detail::DecodeContext ctx(mode);
  detail::Codec<T>::decode(value, out, ctx, &fields);
  return ctx.result();
}

// Decodes one JSON text (exactly one value, white space around it) into out.
// Bad syntax sets nothing. A value of the wrong kind is an error (see
// OnError for what is set then); a top-level null changes nothing.
template <class T, class... Table>
std::optional<Error> decode(std::string_view text, T& out, const Table&... table) {
  Document doc;
  if (auto err = doc.parseView(text)) return err;
  return decode(doc.root(), out, table...);
}

// Writes a typed value into a Writer.
template <class T>
  requires(!detail::kNeedsTable<T>)
void write(Writer& w, const T& value) {
  detail::Codec<T>::encode(w, value, nullptr);
}

template <class T, class R>
void write(Writer& w, const T& value, const Fields<R>& fields) {
  static_assert(std::is_same_v<typename detail::RecordOf<T>::type, R>);
  detail::Codec<T>::encode(w, value, &fields);
}

// The text of an encoded value, or the error that made it unusable (then the
// text is empty).
struct Encoded {
  std::string text;
  std::optional<Error> error;
  explicit operator bool() const { return !error; }
};

inline Encoded finish(Writer& w) {
  if (w.error()) return Encoded{{}, w.error()};
  return Encoded{w.take(), std::nullopt};
}

// Compact JSON of a value; records in the order of their table.
template <class T, class... Table>
Encoded encode(const T& value, const Table&... table) {
  Writer w;
  write(w, value, table...);
  return finish(w);
}

// Indented JSON, two spaces a level (see Writer).
template <class T, class... Table>
Encoded encodeIndented(const T& value, const Table&... table) {
  Writer w("  ");
  write(w, value, table...);
  return finish(w);
}

}  // namespace json
