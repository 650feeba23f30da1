// One call into the stand-in, seen from the inside: it is journaled with its
// arguments when it starts, takes what a test scripted for it, and leaves the
// calling thread's last-error text when it ends (after anything the call raised
// on the same thread, so nested calls cannot overwrite it).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "script.h"
#include "tokens.h"

namespace ov::standin {

// An argument that is already in journal form.
struct Preformatted {
    std::string token;
};

inline std::string journalToken(const char* text) { return textToken(text); }
inline std::string journalToken(bool value) { return boolToken(value); }
inline std::string journalToken(std::uint32_t value) { return numberToken(std::uint64_t{value}); }
inline std::string journalToken(std::int32_t value) { return numberToken(std::int64_t{value}); }
inline std::string journalToken(double value) { return numberToken(value); }
inline std::string journalToken(const Preformatted& value) { return value.token; }
template <class R, class... P>
std::string journalToken(R (*callback)(P...)) {
    return callback ? "cb" : "null";
}
template <class T>
std::string journalToken(T* cell) {
    return cell ? "ptr" : "null";
}

class Call {
public:
    template <class... Args>
    explicit Call(const char* name, const Args&... args) {
        std::string line = name;
        ((line += '\t', line += journalToken(args)), ...);
        begin(name, std::move(line));
    }
    ~Call();
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

    // A test asked this call to fail: it changes nothing and answers with the
    // scripted result, or the zero of its type.
    bool failed() const { return next_.failure.has_value(); }
    bool hasResult() const { return next_.result.has_value(); }
    const Token& result() const { return *next_.result; }

    // The scripted result read as T, or `modelAnswer` when none was scripted
    // (T{} when the call failed).
    template <class T>
    T answer(T modelAnswer) const {
        if (next_.result) return parseAs<T>(next_.result->text, next_.result->isNull);
        return failed() ? T{} : modelAnswer;
    }

    // For electrobun_core_last_error, whose call must not change what it reads.
    void keepLastError() { keepLastError_ = true; }

private:
    void begin(const char* name, std::string line);

    template <class T>
    static T parseAs(const std::string& text, bool isNull) {
        if (isNull) return T{};
        std::optional<T> value;
        if constexpr (std::is_same_v<T, bool>) value = parseBool(text);
        else if constexpr (std::is_same_v<T, std::uint32_t>) value = parseU32(text);
        else if constexpr (std::is_same_v<T, std::int32_t>) value = parseI32(text);
        else if constexpr (std::is_same_v<T, double>) value = parseDouble(text);
        else static_assert(sizeof(T) == 0, "no scripted result of this type");
        return value.value_or(T{});
    }

    Script::Next next_;
    bool keepLastError_ = false;
};

}  // namespace ov::standin
