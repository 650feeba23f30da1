#pragma once

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "json/raw.h"

namespace json {

// Any JSON value, owned and changeable: for JSON whose shape is open (items
// that carry keys of their own which must pass through unchanged) and for
// building replies and events. Objects behave as tables: one value per key,
// kept and written in byte order of the keys; reading an object with a
// repeated key keeps the last value. Numbers read without fraction or
// exponent that fit 64 bits stay exact integers, but for "-0", which is held
// as the double -0 so that it is written back with its sign. A value may also hold a Raw,
// written as the same JSON value.
class Value {
 public:
  enum class Kind : std::uint8_t { Null, Bool, Number, String, Array, Object, Raw };
  struct Member;
  using Array = std::vector<Value>;
  using Object = std::vector<Member>;  // sorted by key, keys unique

  // Defined below, once Member is complete: a constructor's body builds
  // data_, whose every alternative must then be complete (clang holds to
  // that; GCC lets it by).
  Value();
  Value(std::nullptr_t);
  Value(bool b);
  template <std::integral I>
    requires(!std::same_as<I, bool>)
  Value(I n);
  Value(double x);
  Value(const char* s);
  Value(std::string_view s);
  Value(std::string s);
  Value(Raw raw);

  // No default argument for items: it would destroy an Array inside the
  // class, where Member is not complete yet (clang refuses that, GCC lets it by).
  static Value array();
  static Value array(Array items);
  // An object of the given members; for a repeated key the last one counts.
  static Value object(std::initializer_list<std::pair<std::string_view, Value>> members = {});
  static Value object(Object members);

  Kind kind() const;
  bool isNull() const { return kind() == Kind::Null; }
  bool isBool() const { return kind() == Kind::Bool; }
  bool isNumber() const { return kind() == Kind::Number; }
  bool isString() const { return kind() == Kind::String; }
  bool isArray() const { return kind() == Kind::Array; }
  bool isObject() const { return kind() == Kind::Object; }

  // Each accessor gives an empty value (false, 0, "", no items) for another kind.
  bool asBool() const;
  double asDouble() const;
  std::optional<std::int64_t> asInt64() const;  // numbers held as exact integers
  const std::string& asString() const;
  const Raw& asRaw() const;
  const Array& items() const;
  Array& items();  // a value of another kind becomes an empty array first
  const Object& members() const;

  const Value* find(std::string_view key) const;
  Value* find(std::string_view key);
  // Sets the member; a value of another kind becomes an empty object first.
  Value& set(std::string_view key, Value value);
  bool erase(std::string_view key);
  void push(Value value);  // defined below, as the constructors are

  // Same kind and content; numbers compare by value.
  friend bool operator==(const Value& a, const Value& b);

 private:
  std::variant<std::monostate, bool, std::int64_t, double, std::string, Array, Object, Raw> data_;
};

struct Value::Member {
  std::string key;
  Value value;
  friend bool operator==(const Member&, const Member&) = default;
};

inline Value::Value() = default;
inline Value::Value(std::nullptr_t) {}
inline Value::Value(bool b) : data_(b) {}
template <std::integral I>
  requires(!std::same_as<I, bool>)
Value::Value(I n) {
  if constexpr (std::is_unsigned_v<I> && sizeof(I) >= sizeof(std::int64_t)) {
    if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      data_ = static_cast<double>(n);
      return;
    }
  }
  data_ = static_cast<std::int64_t>(n);
}
inline Value::Value(double x) : data_(x) {}
inline Value::Value(const char* s) : data_(std::string(s)) {}
inline Value::Value(std::string_view s) : data_(std::string(s)) {}
inline Value::Value(std::string s) : data_(std::move(s)) {}
inline Value::Value(Raw raw) : data_(std::move(raw)) {}
inline void Value::push(Value value) { items().push_back(std::move(value)); }

}  // namespace json
