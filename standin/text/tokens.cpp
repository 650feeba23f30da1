#include "tokens.h"

#include <charconv>
#include <cstdio>

namespace ov::standin {

std::string quote(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out.push_back('"');
    // Reading bytes as unsigned char keeps bytes above 0x7F out of the control-byte test, so they
    // pass through raw and UTF-8 stays intact.
    for (unsigned char c : text) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default:
            if (c < 0x20 || c == 0x7f) {
                char buf[5];
                std::snprintf(buf, sizeof buf, "\\x%02x", c);
                out += buf;
            } else {
                out.push_back(static_cast<char>(c));
            }
        }
    }
    out.push_back('"');
    return out;
}

// A null pointer gives the bare word null, which parseToken reads back with isNull set; an empty
// text gives "" instead.
std::string textToken(const char* text) { return text ? quote(text) : std::string("null"); }

std::string boolToken(bool value) { return value ? "1" : "0"; }

std::string numberToken(std::uint64_t value) { return std::to_string(value); }

std::string numberToken(std::int64_t value) { return std::to_string(value); }

std::string numberToken(double value) {
    char buf[64];
    // Without a format, to_chars writes the shortest form that reads back exactly: 0.1 gives 0.1.
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    return ec == std::errc() ? std::string(buf, end) : std::string("nan");
}

// The views point into line, so the caller must keep it alive. There is one field more than there
// are tabs: "a\t\tb" gives a, an empty field and b, and an empty line gives one empty field.
std::vector<std::string_view> splitFields(std::string_view line) {
    std::vector<std::string_view> fields;
    for (;;) {
        auto tab = line.find('\t');
        fields.push_back(line.substr(0, tab));
        if (tab == std::string_view::npos) return fields;
        line.remove_prefix(tab + 1);
    }
}

std::string joinFields(const std::vector<std::string>& fields) {
    std::string out;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i) out.push_back('\t');
        out += fields[i];
    }
    return out;
}

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The caller has already seen the opening quote; this checks the closing one and rejects an
// unescaped quote inside, a trailing lone backslash or an unknown escape.
std::optional<std::string> unquote(std::string_view field) {
    if (field.size() < 2 || field.back() != '"') return std::nullopt;
    field = field.substr(1, field.size() - 2);
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        char c = field[i];
        if (c == '"') return std::nullopt;
        if (c != '\\') {
            out.push_back(c);
            continue;
        }
        if (++i == field.size()) return std::nullopt;
        switch (field[i]) {
        case '\\': out.push_back('\\'); break;
        case '"': out.push_back('"'); break;
        case 't': out.push_back('\t'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 'x': {
            // i is on the x, so both digits must exist; i += 2 then leaves i on the last digit for
            // the loop's ++i.
            if (i + 2 >= field.size()) return std::nullopt;
            int hi = hexValue(field[i + 1]), lo = hexValue(field[i + 2]);
            if (hi < 0 || lo < 0) return std::nullopt;
            out.push_back(static_cast<char>(hi * 16 + lo));
            i += 2;
            break;
        }
        default: return std::nullopt;
        }
    }
    return out;
}

template <class T>
std::optional<T> parseInteger(std::string_view field) {
    T value{};
    auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), value);
    // The whole field must be used: "12x" stops at x and fails, as do an empty field and a value
    // out of range for T.
    if (ec != std::errc() || end != field.data() + field.size()) return std::nullopt;
    return value;
}

}  // namespace

std::optional<Token> parseToken(std::string_view field) {
    // A quoted "null" unquotes to the text null with isNull false, so only the bare word means
    // null.
    if (field == "null") return Token{true, {}};
    if (!field.empty() && field.front() == '"') {
        auto text = unquote(field);
        if (!text) return std::nullopt;
        return Token{false, std::move(*text)};
    }
    return Token{false, std::string(field)};
}

std::optional<std::uint32_t> parseU32(std::string_view field) { return parseInteger<std::uint32_t>(field); }

std::optional<std::int32_t> parseI32(std::string_view field) { return parseInteger<std::int32_t>(field); }

std::optional<double> parseDouble(std::string_view field) {
    double value = 0;
    auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), value);
    if (ec != std::errc() || end != field.data() + field.size()) return std::nullopt;
    return value;
}

std::optional<bool> parseBool(std::string_view field) {
    if (field == "1" || field == "true") return true;
    if (field == "0" || field == "false") return false;
    return std::nullopt;
}

}  // namespace ov::standin
