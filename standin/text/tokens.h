// Tokens of the stand-in's text formats: the call journal, the control
// language and the launcher log. A line is a list of fields separated by tabs;
// a field is a bare word or number, `null`, or a text in double quotes whose
// tabs, line breaks, quotes, backslashes and other control bytes are escaped,
// so that no field ever holds a raw tab or line break.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ov::standin {

// "..." with \\ \" \t \n \r and \xHH for the other control bytes.
std::string quote(std::string_view text);
// quote(text), or null for a null pointer.
std::string textToken(const char* text);
std::string boolToken(bool value);
std::string numberToken(std::uint64_t value);
std::string numberToken(std::int64_t value);
// The shortest form that reads back to the same double.
std::string numberToken(double value);

// Splits at every tab.
std::vector<std::string_view> splitFields(std::string_view line);
// Joins with tabs.
std::string joinFields(const std::vector<std::string>& fields);

// A parsed field: a quoted text unescaped, a bare word as it is, or null.
struct Token {
    bool isNull = false;
    std::string text;
};
// Empty for a malformed quoted text.
std::optional<Token> parseToken(std::string_view field);

std::optional<std::uint32_t> parseU32(std::string_view field);
std::optional<std::int32_t> parseI32(std::string_view field);
std::optional<double> parseDouble(std::string_view field);
// 0/1 or false/true.
std::optional<bool> parseBool(std::string_view field);

}  // namespace ov::standin
