/*
 * Pure text work for the visible mode: finding the bridge token inside a preload, turning a typed
 * input line into a page request, taking the JSON out of a delivery script, masking secrets, and
 * moving tray menus and monitor lists to and from the json library. No function here touches
 * Windows. Input that does not fit gives an empty, null or error result rather than a failure.
 */
#include "visible_page.h"

#include "json/json.h"

namespace ov::standin::visible {

namespace {

// The JSON string literal that starts at `open` (a double quote), with its
// quotes; empty when it does not end.
std::string_view literalAt(std::string_view text, std::size_t open) {
    for (std::size_t i = open + 1; i < text.size(); ++i) {
        // A backslash skips the byte after it, so an escaped quote inside the literal does not end
        // it.
        if (text[i] == '\\') ++i;
        else if (text[i] == '"') return text.substr(open, i - open + 1);
    }
    return {};
}

json::Value monitorValue(const Monitor& m, std::size_t index) {
    auto rect = [](const Rect& r) {
        return json::Value::object({{"x", r.x}, {"y", r.y}, {"width", r.width}, {"height", r.height}});
    };
    return json::Value::object({{"id", static_cast<std::int64_t>(index + 1)},
                                {"bounds", rect(m.bounds)},
                                {"workArea", rect(m.workArea)},
                                {"scaleFactor", m.scale},
                                {"isPrimary", m.primary}});
}

MenuEntry menuEntry(const json::Value& item) {
    MenuEntry e;
    // An array item that is not an object, such as a null or a number, becomes a separator.
    if (!item.isObject()) {
        e.separator = true;
        return e;
    }
    auto text = [&](std::string_view key) {
        const json::Value* v = item.find(key);
        return v && v->isString() ? v->asString() : std::string();
    };
    auto flag = [&](std::string_view key, bool otherwise) {
        const json::Value* v = item.find(key);
        return v && v->isBool() ? v->asBool() : otherwise;
    };
    const std::string type = text("type");
    e.separator = type == "divider" || type == "separator";
    e.label = text("label");
    e.action = text("action");
    // An entry is checkable by its type or just by having a checked key, whatever that key's
    // value.
    e.checkable = type == "checkbox" || item.find("checked");
    e.checked = flag("checked", false);
    e.enabled = flag("enabled", true);
    if (const json::Value* sub = item.find("submenu"); sub && sub->isArray()) {
        for (const json::Value& v : sub->items()) e.submenu.push_back(menuEntry(v));
    }
    return e;
}

}  // namespace

std::string tokenFromPreload(std::string_view preload) {
    // Each candidate starts at a quote directly followed by a brace. A literal that does not end,
    // does not decode to a string, or whose string is not an object with a text token is skipped,
    // and the search moves on by one byte.
    for (std::size_t at = preload.find("\"{"); at != std::string_view::npos; at = preload.find("\"{", at + 1)) {
        std::string_view literal = literalAt(preload, at);
        if (literal.empty()) continue;
        std::string settings;
        // json::decode is used here as true on failure: the first decode unquotes the literal, the
        // second parses the object inside it.
        if (json::decode(literal, settings)) continue;
        json::Value object;
        if (json::decode(settings, object) || !object.isObject()) continue;
        if (const json::Value* token = object.find("token"); token && token->isString()) return token->asString();
    }
    return {};
}

PageRequest pageRequest(std::string_view line, const std::string& token, std::int64_t id) {
    auto trim = [](std::string_view s) {
        const auto first = s.find_first_not_of(" \t");
        if (first == std::string_view::npos) return std::string_view{};
        return s.substr(first, s.find_last_not_of(" \t") - first + 1);
    };
    line = trim(line);
    const auto space = line.find_first_of(" \t");
    const std::string_view command = line.substr(0, space);
    // For the line "ping {"a":1}" the command is ping and the arguments text is {"a":1}; with no
    // space the arguments text is empty and the request carries an empty object.
    const std::string_view argsText = space == std::string_view::npos ? "" : trim(line.substr(space));
    if (command.empty()) return {{}, "type a command name, then its JSON arguments"};
    json::Value args = json::Value::object();
    if (!argsText.empty() && json::decode(argsText, args)) return {{}, "the arguments are not JSON"};
    json::Encoded out = json::encode(
        json::Value::object({{"ov", token}, {"id", id}, {"cmd", command}, {"args", std::move(args)}}));
    if (!out) return {{}, out.error->text};
    return {std::move(out.text), {}};
}

std::string deliveredJson(std::string_view script) {
    const auto open = script.find('(');
    const auto close = script.rfind(')');
    // Without a '(' followed later by a ')', the script is returned whole; otherwise the text runs
    // from the first '(' to the last ')', so f({"x":1}) gives {"x":1}.
    if (open == std::string_view::npos || close == std::string_view::npos || close <= open) return std::string(script);
    return std::string(script.substr(open + 1, close - open - 1));
}

std::string redact(std::string text, const std::vector<std::string>& secrets) {
    for (const std::string& secret : secrets) {
        if (secret.empty()) continue;
        // Searching again from just past the inserted *** keeps the mask itself out of the search,
        // so the loop ends even when the secret occurs inside ***.
        for (auto at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 3)) {
            text.replace(at, secret.size(), "***");
        }
    }
    return text;
}

std::optional<std::vector<MenuEntry>> parseMenu(std::string_view json) {
    json::Value menu;
    if (json::decode(json, menu) || !menu.isArray()) return std::nullopt;
    std::vector<MenuEntry> entries;
    for (const json::Value& item : menu.items()) entries.push_back(menuEntry(item));
    return entries;
}

std::string displaysJson(const std::vector<Monitor>& monitors) {
    json::Value all = json::Value::array();
    for (std::size_t i = 0; i < monitors.size(); ++i) all.push(monitorValue(monitors[i], i));
    return json::encode(all).text;
}

std::string primaryDisplayJson(const std::vector<Monitor>& monitors) {
    // With no monitors the primary report is the JSON literal null.
    if (monitors.empty()) return "null";
    std::size_t primary = 0;
    for (std::size_t i = 0; i < monitors.size(); ++i) {
        if (monitors[i].primary) {
            primary = i;
            break;
        }
    }
    return json::encode(monitorValue(monitors[primary], primary)).text;
}

}  // namespace ov::standin::visible
