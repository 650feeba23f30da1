// Named fields of a model record, so that control commands can show and
// change any record as name=value pairs without a case per field. Values use
// the token format of tokens.h; callbacks show as cb or null and are read-only.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "tokens.h"

namespace ov::standin {

template <class Record>
struct Field {
    const char* name;
    std::function<std::string(const Record&)> show;
    std::function<bool(Record&, std::string_view)> assign;  // empty when read-only
};

template <class Record, class Member>
Field<Record> field(const char* name, Member Record::*member) {
    Field<Record> f{name, nullptr, nullptr};
    if constexpr (std::is_pointer_v<Member>) {
        f.show = [member](const Record& r) { return std::string(r.*member ? "cb" : "null"); };
    } else {
        f.show = [member](const Record& r) {
            if constexpr (std::is_same_v<Member, std::string>) return quote(r.*member);
            else if constexpr (std::is_same_v<Member, bool>) return boolToken(r.*member);
            else if constexpr (std::is_same_v<Member, double>) return numberToken(r.*member);
            else return numberToken(std::uint64_t{r.*member});
        };
        f.assign = [member](Record& r, std::string_view text) {
            std::optional<Member> value;
            if constexpr (std::is_same_v<Member, std::string>) {
                auto token = parseToken(text);
                if (token && !token->isNull) value = token->text;
            } else if constexpr (std::is_same_v<Member, bool>) {
                value = parseBool(text);
            } else if constexpr (std::is_same_v<Member, double>) {
                value = parseDouble(text);
            } else {
                value = parseU32(text);
            }
            if (!value) return false;
            r.*member = std::move(*value);
            return true;
        };
    }
    return f;
}

// Every field as name=value, in table order.
template <class Record>
std::vector<std::string> describe(const Record& record, const std::vector<Field<Record>>& table) {
    std::vector<std::string> out;
    for (const auto& f : table) out.push_back(std::string(f.name) + "=" + f.show(record));
    return out;
}

// Applies one name=value pair; false for an unknown or read-only name or a
// value of the wrong kind.
template <class Record>
bool assign(Record& record, const std::vector<Field<Record>>& table, std::string_view pair) {
    auto eq = pair.find('=');
    if (eq == std::string_view::npos) return false;
    for (const auto& f : table) {
        if (pair.substr(0, eq) == f.name) return f.assign && f.assign(record, pair.substr(eq + 1));
    }
    return false;
}

}  // namespace ov::standin
