/*
 * Turns parsed JSON nodes into values, scalar fields and records. Each record is driven by a
 * RecordTable of keyed fields, whose decoders recurse through the same entry points. A
 * DecodeContext carried down the descent tracks the path and keeps only the first error. fail
 * always stops the descent, while a type mismatch stops it only in Stop mode; otherwise the
 * mismatch leaves the target as it was and decoding goes on. Encoding a record writes every table
 * field in order.
 */
#include <algorithm>
#include <charconv>

#include "json/record.h"

namespace json::detail {
namespace {

unsigned char lower(unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c; }

// Go's encoding/json matches keys with Unicode simple case folding. Field
// names are ASCII, and the only non-ASCII letters that fold onto ASCII ones
// are U+017F (long s) and U+212A (Kelvin sign).
bool equalFold(std::string_view key, std::string_view name) {
  // i walks the key's bytes and j the name's, and a folded letter spends two or three key bytes on
  // one name byte. So a key spelled with the Kelvin sign followed by "ey" matches "Key", leaving i
  // at 3 and j at 1 after the first step.
  std::size_t i = 0, j = 0;
  while (i < key.size() && j < name.size()) {
    const auto a = static_cast<unsigned char>(key[i]);
    const auto b = lower(static_cast<unsigned char>(name[j]));
    if (a < 0x80) {
      if (lower(a) != b) return false;
      ++i;
    } else if (b == 's' && key.compare(i, 2, "\xC5\xBF") == 0) {
      i += 2;
    } else if (b == 'k' && key.compare(i, 3, "\xE2\x84\xAA") == 0) {
      i += 3;
    } else {
      // Any other non-ASCII byte must equal the name's byte exactly.
      if (a != static_cast<unsigned char>(name[j])) return false;
      ++i;
    }
    ++j;
  }
  // Both sides must be used up, so a key that is a prefix of a name, or the reverse, does not
  // match.
  return i == key.size() && j == name.size();
}

std::string describe(Node n) {
  switch (n.kind()) {
    case Kind::Null: return "null";
    case Kind::True:
    case Kind::False: return "bool";
    case Kind::Number: return "number " + std::string(n.raw());
    case Kind::String: return "string";
    case Kind::Array: return "array";
    case Kind::Object: return "object";
  }
  return "value";
}

// Values nest no deeper than this. The reader allows far deeper nesting, but a
// Value is built, copied, compared and destroyed recursively, and that much
// nesting would overflow a thread's stack.
constexpr std::size_t kMaxValueDepth = 1000;

Value valueOf(Node n, DecodeContext& ctx, std::size_t depth = 0) {
  // Only containers count toward the limit; fail makes every enclosing loop stop.
  if ((n.isArray() || n.isObject()) && depth >= kMaxValueDepth) {
    ctx.fail("json: exceeded max depth");
    return Value();
  }
  switch (n.kind()) {
    case Kind::Null: return Value();
    case Kind::True: return Value(true);
    case Kind::False: return Value(false);
    case Kind::String: return Value(n.string());
    case Kind::Number: {
      // "-0" keeps its sign: held as the double -0, it is written back as "-0".
      if (n.raw() == "-0") return Value(-0.0);
      // Integers come first so that values beyond a double's exact range keep every digit.
      if (auto i = n.int64()) return Value(*i);
      if (auto x = n.number()) return Value(*x);
      ctx.mismatch(n, "number");
      return Value();
    }
    case Kind::Array: {
      Value::Array items;
      items.reserve(n.size());
      std::size_t index = 0;
      for (Node element : n.elements()) {
        ctx.enter(index++);
        items.push_back(valueOf(element, ctx, depth + 1));
        ctx.leave();
        // The element that stopped decoding is still kept, so the partial array ends with it.
        if (ctx.stopped()) break;
      }
      return Value::array(std::move(items));
    }
    case Kind::Object: {
      Value::Object members;
      members.reserve(n.size());
      for (const Member& m : n.members()) {
        ctx.enter(m.key);
        members.push_back(Value::Member{std::string(m.key), valueOf(m.value(), ctx, depth + 1)});
        ctx.leave();
        if (ctx.stopped()) break;
      }
      return Value::object(std::move(members));
    }
  }
  return Value();
}

}  // namespace

void DecodeContext::fail(std::string text) {
  stopped_ = true;
  if (!error_) error_ = Error{std::move(text)};
}

void DecodeContext::mismatch(Node value, std::string_view expected) {
  if (mode_ == OnError::Stop) stopped_ = true;
  if (error_) return;
  std::string where;
  // The path joins keys with dots and indexes in brackets: the steps items, 2 and name give
  // "items[2].name", and a wrong value there reads "json: cannot decode bool into items[2].name
  // (string)".
  for (const Step& step : path_) {
    if (step.isIndex) {
      where += "[" + std::to_string(step.index) + "]";
    } else {
      if (!where.empty()) where += '.';
      where += step.key;
    }
  }
  if (where.empty()) where = "value";
  error_ = Error{"json: cannot decode " + describe(value) + " into " + where + " (" + std::string(expected) + ")"};
}

// An exact key wins over a case-folded one; among folded matches, the first field in the table
// wins.
const RecordField* RecordTable::match(std::string_view key) const {
  for (const RecordField& f : fields_) {
    if (f.key == key) return &f;
  }
  for (const RecordField& f : fields_) {
    if (equalFold(key, f.key)) return &f;
  }
  return nullptr;
}

void RecordTable::decodeObject(void* record, Node value, DecodeContext& ctx) const {
  // null leaves the record untouched, and keys that match no field are skipped.
  if (value.isNull()) return;
  if (!value.isObject()) {
    ctx.mismatch(value, "object");
    return;
  }
  for (const Member& m : value.members()) {
    const RecordField* f = match(m.key);
    if (!f) continue;
    // The path records the field's own key, not the spelling used in the input.
    ctx.enter(f->key);
    f->decode(record, *f, m.value(), ctx);
    ctx.leave();
    if (ctx.stopped()) return;
  }
}

void RecordTable::encodeObject(Writer& w, const void* record) const {
  w.beginObject();
  for (const RecordField& f : fields_) {
    w.key(f.key);
    f.encode(w, record, f);
  }
  w.endObject();
}

// As with bool and double below, null leaves out unchanged.
void Codec<std::string>::decode(Node n, std::string& out, DecodeContext& ctx, const RecordTable*) {
  if (n.isString()) {
    out.assign(n.string());
  } else if (!n.isNull()) {
    ctx.mismatch(n, "string");
  }
}

void Codec<bool>::decode(Node n, bool& out, DecodeContext& ctx, const RecordTable*) {
  if (n.isBool()) {
    out = n.boolean();
  } else if (!n.isNull()) {
    ctx.mismatch(n, "bool");
  }
}

void Codec<double>::decode(Node n, double& out, DecodeContext& ctx, const RecordTable*) {
  if (n.isNull()) return;
  if (auto x = n.number()) {
    out = *x;
  } else {
    ctx.mismatch(n, "number");
  }
}

// True only when out was written; null and out-of-range values both return false, and only the
// out-of-range case is reported.
bool decodeSigned(Node n, std::int64_t min, std::int64_t max, std::int64_t& out, DecodeContext& ctx) {
  if (n.isNull()) return false;
  auto v = n.int64();
  if (!v || *v < min || *v > max) {
    ctx.mismatch(n, "integer");
    return false;
  }
  out = *v;
  return true;
}

bool decodeUnsigned(Node n, std::uint64_t max, std::uint64_t& out, DecodeContext& ctx) {
  if (n.isNull()) return false;
  auto v = n.uint64();
  if (!v || *v > max) {
    ctx.mismatch(n, "unsigned integer");
    return false;
  }
  out = *v;
  return true;
}

void Codec<Value>::decode(Node n, Value& out, DecodeContext& ctx, const RecordTable*) {
  // A number that fits no double leaves the value as it was, as it leaves a
  // number field; inside an array or object it becomes null.
  if (n.isNumber() && !n.int64() && !n.number()) {
    ctx.mismatch(n, "number");
    return;
  }
  out = valueOf(n, ctx);
}

}  // namespace json::detail
