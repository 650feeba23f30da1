/*
 * Stores a Value in a std::variant; kind maps each alternative to a Kind. The const accessors fall
 * back to shared empty constants, so they can hand out references for any kind. Objects are member
 * vectors kept sorted by key, so find, set and erase share one binary search, lowerBound. set and
 * items first turn a value of another kind into an empty container.
 */
#include "json/value.h"

#include <algorithm>

namespace json {
namespace {

const std::string kNoString;
const Raw kNoRaw;
const Value::Array kNoItems;
const Value::Object kNoMembers;

// A template so that one search serves both const and mutable member vectors; it needs them sorted
// by key.
template <class Members>
auto lowerBound(Members& members, std::string_view key) {
  return std::lower_bound(members.begin(), members.end(), key,
                          [](const Value::Member& m, std::string_view k) { return m.key < k; });
}

}  // namespace

Value Value::array() { return array(Array()); }

Value Value::array(Array items) {
  Value v;
  v.data_ = std::move(items);
  return v;
}

Value Value::object(std::initializer_list<std::pair<std::string_view, Value>> members) {
  Value v;
  v.data_ = Object{};
  for (const auto& [key, value] : members) v.set(key, value);
  return v;
}

Value Value::object(Object members) {
  // stable_sort keeps the given order among equal keys, so the last of each run is the last one
  // given: [b:1, a:2, b:3] sorts to [a:2, b:1, b:3] and keeps [a:2, b:3].
  std::stable_sort(members.begin(), members.end(), [](const Member& a, const Member& b) { return a.key < b.key; });
  // Of repeated keys the last one stays.
  auto out = members.begin();
  for (auto it = members.begin(); it != members.end();) {
    auto last = it;
    while (std::next(last) != members.end() && std::next(last)->key == it->key) ++last;
    if (out != last) *out = std::move(*last);
    ++out;
    it = std::next(last);
  }
  members.erase(out, members.end());
  Value v;
  v.data_ = std::move(members);
  return v;
}

Value::Kind Value::kind() const {
  // Indices follow the order of data_'s alternatives: int64 (2) and double (3) are both numbers,
  // and Raw falls to default. Reordering the variant means changing this switch with it.
  switch (data_.index()) {
    case 0: return Kind::Null;
    case 1: return Kind::Bool;
    case 2:
    case 3: return Kind::Number;
    case 4: return Kind::String;
    case 5: return Kind::Array;
    case 6: return Kind::Object;
    default: return Kind::Raw;
  }
}

bool Value::asBool() const {
  const bool* b = std::get_if<bool>(&data_);
  return b && *b;
}

double Value::asDouble() const {
  if (const auto* n = std::get_if<std::int64_t>(&data_)) return static_cast<double>(*n);
  if (const auto* x = std::get_if<double>(&data_)) return *x;
  return 0;
}

std::optional<std::int64_t> Value::asInt64() const {
  // A number held as a double, even 1.0, gives no value.
  if (const auto* n = std::get_if<std::int64_t>(&data_)) return *n;
  return std::nullopt;
}

const std::string& Value::asString() const {
  const auto* s = std::get_if<std::string>(&data_);
  return s ? *s : kNoString;
}

const Raw& Value::asRaw() const {
  const auto* r = std::get_if<Raw>(&data_);
  return r ? *r : kNoRaw;
}

const Value::Array& Value::items() const {
  const auto* a = std::get_if<Array>(&data_);
  return a ? *a : kNoItems;
}

Value::Array& Value::items() {
  // Replaces any other content, so on an object this drops its members.
  if (!isArray()) data_ = Array{};
  return std::get<Array>(data_);
}

const Value::Object& Value::members() const {
  const auto* o = std::get_if<Object>(&data_);
  return o ? *o : kNoMembers;
}

const Value* Value::find(std::string_view key) const {
  const auto& members = this->members();
  auto it = lowerBound(members, key);
  return it != members.end() && it->key == key ? &it->value : nullptr;
}

Value* Value::find(std::string_view key) {
  return const_cast<Value*>(std::as_const(*this).find(key));
}

Value& Value::set(std::string_view key, Value value) {
  if (!isObject()) data_ = Object{};
  auto* members = &std::get<Object>(data_);
  auto it = lowerBound(*members, key);
  if (it != members->end() && it->key == key) {
    it->value = std::move(value);
  } else {
    it = members->insert(it, Member{std::string(key), std::move(value)});
  }
  return it->value;
}

bool Value::erase(std::string_view key) {
  auto* members = std::get_if<Object>(&data_);
  if (!members) return false;
  auto it = lowerBound(*members, key);
  if (it == members->end() || it->key != key) return false;
  members->erase(it);
  return true;
}

bool operator==(const Value& a, const Value& b) {
  if (a.kind() != b.kind()) return false;
  // Two exact integers compare exactly; otherwise both pass through asDouble, so 1 equals 1.0.
  if (a.kind() == Value::Kind::Number) {
    auto x = a.asInt64(), y = b.asInt64();
    if (x && y) return *x == *y;
    return a.asDouble() == b.asDouble();
  }
  return a.data_ == b.data_;
}

}  // namespace json
