// The visible mode's text work: the token found in a filled preload, a typed
// line made into a page request, the JSON of a delivery script, and the tray
// menu read from the client's JSON.
#include <gtest/gtest.h>

#include "json/json.h"
#include "visible_page.h"

using namespace ov::standin::visible;

TEST(VisiblePage, TokenFromAFilledPreloadOnly) {
    const std::string filled =
        R"(var config = "{\"origin\":\"https://a.example\",\"platform\":\"windows\",\"token\":\"abc123\"}"; x("{y}");)";
    // The token is read from the JSON text embedded in the preload; an unfilled placeholder holds
    // no JSON and yields empty text.
    EXPECT_EQ(tokenFromPreload(filled), "abc123");
    EXPECT_EQ(tokenFromPreload(R"(var config = "__OV_DESKTOP_CONFIG__";)"), "");
    // A token that is not a string is passed over, and the next object's string token is taken
    // instead.
    EXPECT_EQ(tokenFromPreload(R"(a = "{\"token\":5}"; b = "{\"token\":\"t\"}")"), "t");
    // Text that is cut off before its closing quote yields empty text rather than a partial token.
    EXPECT_EQ(tokenFromPreload(R"(a = "{\"token\":\"unterminated)"), "");
}

TEST(VisiblePage, TypedLinesBecomeRequestsWithTokenAndId) {
    struct Case {
        const char* line;
        const char* message;  // empty: an error
    };
    // Each line is a command name followed by optional JSON args; surrounding spaces are trimmed,
    // missing args become {}, and each request carries the given token as ov and the given id,
    // with keys listed alphabetically.
    const Case cases[] = {
        {"window_state", R"({"args":{},"cmd":"window_state","id":7,"ov":"tok"})"},
        {"  zoom_set  {\"factor\":1.5} ", R"({"args":{"factor":1.5},"cmd":"zoom_set","id":7,"ov":"tok"})"},
        {"open_external [1,2]", R"({"args":[1,2],"cmd":"open_external","id":7,"ov":"tok"})"},
        {"window_state {oops", ""},
        {"   ", ""},
    };
    for (const Case& c : cases) {
        PageRequest r = pageRequest(c.line, "tok", 7);
        EXPECT_EQ(r.message, c.message) << c.line;
        // A case expects an error exactly when it expects no message.
        EXPECT_EQ(r.error.empty(), std::string(c.message) != "") << c.line;
    }
}

TEST(VisiblePage, DeliveredJsonAndRedaction) {
    // deliveredJson returns the argument of the delivery call; text without such a call comes back
    // unchanged.
    EXPECT_EQ(deliveredJson(R"(window.__r&&window.__r({"id":1,"ok":true}))"), R"({"id":1,"ok":true})");
    EXPECT_EQ(deliveredJson("plain"), "plain");
    // Each occurrence of a listed secret becomes ***, and an empty entry in the list masks
    // nothing.
    EXPECT_EQ(redact("a secret and secret", {"secret", ""}), "a *** and ***");
    EXPECT_EQ(redact("nothing", {""}), "nothing");
}

TEST(VisiblePage, MenuFromTheClientsJson) {
    // Items map to entries in order: a divider becomes a separator, a checkbox keeps its checked
    // and enabled flags, and a submenu nests its own items; a top-level object or non-JSON text is
    // refused.
    auto menu = parseMenu(
        R"([{"label":"Open","action":"tray:open","enabled":true},{"type":"divider"},)"
        R"({"type":"checkbox","label":"Keep","checked":true,"action":"tray:keep","enabled":false},)"
        R"({"label":"More","submenu":[{"label":"Inner","action":"in"}]}])");
    ASSERT_TRUE(menu);
    ASSERT_EQ(menu->size(), 4u);
    EXPECT_EQ((*menu)[0].action, "tray:open");
    EXPECT_TRUE((*menu)[1].separator);
    EXPECT_TRUE((*menu)[2].checked);
    EXPECT_FALSE((*menu)[2].enabled);
    ASSERT_EQ((*menu)[3].submenu.size(), 1u);
    EXPECT_EQ((*menu)[3].submenu[0].action, "in");
    EXPECT_FALSE(parseMenu("{}"));
    EXPECT_FALSE(parseMenu("not json"));
}

TEST(VisiblePage, DisplayReportsFromMonitors) {
    // Only the second monitor carries the true flag, and the primary report comes out with id 2
    // and that monitor's work-area height of 760.
    const std::vector<Monitor> monitors{{{0, 0, 800, 600}, {0, 0, 800, 560}, false, 1},
                                        {{800, 0, 1280, 800}, {800, 0, 1280, 760}, true, 1}};
    json::Value primary;
    ASSERT_FALSE(json::decode(primaryDisplayJson(monitors), primary));
    EXPECT_EQ(primary.find("id")->asInt64(), 2);
    EXPECT_EQ(primary.find("workArea")->find("height")->asInt64(), 760);
    json::Value all;
    ASSERT_FALSE(json::decode(displaysJson(monitors), all));
    EXPECT_EQ(all.items().size(), 2u);
    // With no monitors there is no primary, and the report is the JSON literal null.
    EXPECT_EQ(primaryDisplayJson({}), "null");
}
