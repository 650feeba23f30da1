// What the visible mode shows and sends for a web view, and the tray menu and
// display reports it mirrors: pure text work, no Windows calls, so that tests
// check it without a display.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ov::standin::visible {

// The bridge token inside a preload whose settings placeholder the host filled
// in: the first JSON string literal that holds a JSON object with a text
// "token". Empty when there is none.
std::string tokenFromPreload(std::string_view preload);

// A typed input line, "COMMAND JSON-ARGS" (arguments optional, {} then), as
// the page's request text; an error text when the line does not make one.
struct PageRequest {
    std::string message;  // when error is empty
    std::string error;
};
PageRequest pageRequest(std::string_view line, const std::string& token, std::int64_t id);

// The JSON handed to the page by a delivery script: the text inside the
// outermost call's parentheses, or the whole script when it has none.
std::string deliveredJson(std::string_view script);

// `text` with every occurrence of each non-empty secret replaced by "***".
std::string redact(std::string text, const std::vector<std::string>& secrets);

struct MenuEntry {
    bool separator = false;
    std::string label, action;
    bool checked = false, checkable = false, enabled = true;
    std::vector<MenuEntry> submenu;
};
// The tray menu from the JSON that the client set; none when it is not a
// JSON array.
std::optional<std::vector<MenuEntry>> parseMenu(std::string_view json);

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
};
struct Monitor {
    Rect bounds, workArea;
    bool primary = false;
    double scale = 1;
};
// The display reports of getAllDisplays and getPrimaryDisplay for these
// monitors (ids from 1 in order; the primary report is of the first marked
// primary, else the first).
std::string displaysJson(const std::vector<Monitor>& monitors);
std::string primaryDisplayJson(const std::vector<Monitor>& monitors);

}  // namespace ov::standin::visible
