// Shorthands for exports that act on one model record.
#pragma once

#include <cstdint>

#include "call.h"
#include "model.h"

namespace ov::standin {

// Applies `change` to the record, unless the call failed or the id is unknown.
template <class Lookup, class Change>
void change(const Call& call, Lookup lookup, std::uint32_t id, Change change) {
    if (call.failed()) return;
    Model::instance().with([&](ModelState& s) {
        if (auto* record = (s.*lookup)(id)) change(*record);
    });
}

// The model's answer read from the record (T{} for an unknown id), unless a
// test scripted another.
template <class T, class Lookup, class Read>
T query(const Call& call, Lookup lookup, std::uint32_t id, Read read) {
    T answer = Model::instance().with([&](ModelState& s) {
        auto* record = (s.*lookup)(id);
        return record ? T(read(*record)) : T{};
    });
    return call.answer(answer);
}

// The id for a record that a creating call makes: a scripted id (0 fails),
// else the next free one; 0 when the call failed.
inline std::uint32_t newId(const Call& call) {
    if (call.failed() || call.hasResult()) return call.answer<std::uint32_t>(0);
    return Model::instance().with([](ModelState& s) { return s.takeId(); });
}

inline const char* orEmpty(const char* text) { return text ? text : ""; }

}  // namespace ov::standin
