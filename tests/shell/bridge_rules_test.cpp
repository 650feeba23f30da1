// The page bridge's pure rules, the page commands' arithmetic and the
// per-page record of request ids.
#include <gtest/gtest.h>

#include <limits>

#include "bridge.h"
#include "commands.h"
#include "json/json.h"
#include "window.h"

namespace {

// Origin handed to fillPreload; settingsLiteral spells the same origin into its expected object by
// hand, so the two must change together.
const std::string kOrigin = "https://app.example";
// Sixty-four plain letters need no escaping, so the token appears in the expected literal byte for
// byte.
const std::string kToken(64, 'a');

// The settings literal as the script receives it, decoded back to its object.
std::string settingsLiteral() {
  // The four keys are written in the order origin, platform, screenSource, token, with an empty
  // screenSource, because fillPreload's output is compared with this text exactly.
  std::string inner = R"({"origin":"https://app.example","platform":"windows","screenSource":"","token":")" + kToken + R"("})";
  std::string literal;
  // appendString adds inner to literal as one quoted JSON string, the form a script can use as a
  // value.
  json::appendString(literal, inner);
  return literal;
}

TEST(Preload, EveryQuotedPlaceholderIsReplacedByTheSettingsLiteral) {
  const std::string lit = settingsLiteral();
  struct fillCase {
    std::string script;
    // An empty optional means fillPreload rejects the whole script instead of filling part of it.
    std::optional<std::string> filled;
  };
  // A placeholder counts only inside a matching pair of quotes, and the quotes go with it. A bare
  // or misspelled placeholder, mixed quotes or an empty script give no result at all. With doubled
  // quotes, the inner pair is consumed and the outer pair is kept.
  const std::vector<fillCase> cases = {
      {R"(const c = "__OV_DESKTOP_CONFIG__";)", "const c = " + lit + ";"},
      {R"(const c = '__OV_DESKTOP_CONFIG__';)", "const c = " + lit + ";"},
      {R"(a('__OV_DESKTOP_CONFIG__', "__OV_DESKTOP_CONFIG__", '__OV_DESKTOP_CONFIG__'))",
       "a(" + lit + ", " + lit + ", " + lit + ")"},
      {R"("__OV_DESKTOP_CONFIG__")", lit},
      {"x = __OV_DESKTOP_CONFIG__;", std::nullopt},
      {R"(x = "__OV_DESKTOP_CONFIG__';)", std::nullopt},  // quotes of two kinds
      {R"(x = "__OV_DESKTOP_CONFIG_";)", std::nullopt},
      {"", std::nullopt},
      {R"(x = ""__OV_DESKTOP_CONFIG__"";)", "x = \"" + lit + "\";"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    EXPECT_EQ(ov::fillPreload(c.script, kOrigin, kToken), c.filled);
  }
}

TEST(Preload, TheLiteralDecodesToTheFourSettingsInOrder) {
  auto filled = ov::fillPreload(R"('__OV_DESKTOP_CONFIG__')", "https://a.example:8443", "t<&>");
  ASSERT_TRUE(filled);
  std::string inner;
  ASSERT_FALSE(json::decode(*filled, inner));
  EXPECT_EQ(inner, R"({"origin":"https://a.example:8443","platform":"windows","screenSource":"","token":"t\u003c\u0026\u003e"})");
}

TEST(Request, DecodesOrFailsWhole) {
  struct requestCase {
    std::string message;
    bool decodes;
    std::string token = "";
    std::int64_t id = 0;
    std::string cmd = "";
    std::string args = "";
  };
  // Keys match without regard to case. A null value or a bare null message leaves the defaults.
  // Args.text keeps the raw JSON of args: "null" when it is null, empty when absent. id must be an
  // integer within int64, so 7.0, 1e3, "7" and 2^63 all fail, as do a non-string token, a
  // non-object, truncated text and nesting 100000 deep.
  const std::vector<requestCase> cases = {
      {R"({"ov":"t","id":7,"cmd":"zoom","args":{"step":"in"}})", true, "t", 7, "zoom", R"({"step":"in"})"},
      {R"({"OV":"t","Id":7,"CMD":"zoom"})", true, "t", 7, "zoom", ""},
      {R"({"ov":"t","cmd":"zoom","args":null})", true, "t", 0, "zoom", "null"},
      {R"({"ov":null,"id":null,"cmd":null})", true},
      {"null", true},
      {R"({"ov":"t","id":-9223372036854775808})", true, "t", std::numeric_limits<std::int64_t>::min()},
      {R"({"ov":"t","id":7.0})", false},
      {R"({"ov":"t","id":"7"})", false},
      {R"({"ov":"t","id":1e3})", false},
      {R"({"ov":"t","id":9223372036854775808})", false},
      {R"({"ov":7})", false},
      {R"([1,2])", false},
      {R"("text")", false},
      {R"({"ov":"t")", false},
      {"", false},
      {std::string(100000, '[') + std::string(100000, ']'), false},
  };
  for (const auto& c : cases) {
    // Trimmed so that the 200000-byte nesting case does not flood the trace.
    SCOPED_TRACE(c.message.substr(0, 80));
    auto r = ov::decodeRequest(c.message);
    // ASSERT ends the case on a mismatch, so r is dereferenced below only when it holds a value.
    ASSERT_EQ(r.has_value(), c.decodes);
    if (!r) continue;
    EXPECT_EQ(r->Token, c.token);
    EXPECT_EQ(r->ID, c.id);
    EXPECT_EQ(r->Cmd, c.cmd);
    EXPECT_EQ(r->Args.text, c.args);
  }
}

TEST(Delivery, ScriptWrapsTheJsonInTheGuardedReceiverCall) {
  // The && guard makes the script do nothing on a page that has no receiver.
  EXPECT_EQ(ov::deliveryScript(R"({"id":1})"),
            R"(window.__ovDesktopReceive&&window.__ovDesktopReceive({"id":1}))");
}

TEST(Zoom, StepsMoveAlongTheLevels) {
  struct zoomCase {
    double current;
    const char* step;
    double target;
  };
  // The levels run from 0.5 to 3.0 and clamp at both ends, and a value outside them snaps to the
  // bound. Any step other than exactly "in" or "out" resets to 1.0, so "In" resets. A small
  // tolerance treats 1.0995 and 1.1004 as 1.1, so "in" from 1.0995 gives 1.25 and "out" from
  // 1.1004 gives 1.0.
  const std::vector<zoomCase> cases = {
      {1.0, "in", 1.1},   {1.0, "out", 0.9},   {3.0, "in", 3.0},    {0.5, "out", 0.5},
      {0.6, "out", 0.5},  {0.6, "in", 0.67},   {1.0995, "in", 1.25}, {1.1004, "out", 1.0},
      {5.0, "in", 3.0},   {0.1, "out", 0.5},   {2.0, "", 1.0},      {2.0, "In", 1.0},
      {2.0, "reset", 1.0}, {0.67, "in", 0.75}, {2.5, "out", 2.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.current) + " " + c.step);
    EXPECT_DOUBLE_EQ(ov::zoomTarget(c.current, c.step), c.target);
  }
}

TEST(Commands, BaseNamesAndTitles) {
  EXPECT_EQ(ov::baseName(R"(C:\Users\me\Downloads\report.pdf)"), "report.pdf");
  EXPECT_EQ(ov::baseName("/home/me/a.txt"), "a.txt");
  EXPECT_EQ(ov::baseName("plain.txt"), "plain.txt");
  // A trailing separator leaves nothing after it, so the name is empty.
  EXPECT_EQ(ov::baseName("C:/dir/"), "");
  EXPECT_EQ(ov::windowTitle("  Inbox \t"), "Inbox");
  EXPECT_EQ(ov::windowTitle("   "), "Ostrel Vane");
  EXPECT_EQ(ov::windowTitle(""), "Ostrel Vane");
  EXPECT_EQ(ov::windowTitle("a b"), "a b");
  // White space beyond ASCII; the bytes kept are the page's own.
  EXPECT_EQ(ov::windowTitle("\u00a0\u00a0\u00a0"), "Ostrel Vane");
  // Trimming covers U+00A0 and U+3000 at both ends, but not U+200B or anything between words.
  EXPECT_EQ(ov::windowTitle("\u3000\u00a0Inbox\u00a0\u3000"), "Inbox");
  EXPECT_EQ(ov::windowTitle(" In\u00a0box "), "In\u00a0box");
  EXPECT_EQ(ov::windowTitle("\u200bInbox\u200b"), "\u200bInbox\u200b");
  // The literal is split so that the hex escape \xc0 does not swallow the 'b' that follows.
  // Invalid UTF-8 bytes are kept as given.
  EXPECT_EQ(ov::windowTitle(" \xffIn\xc0" "box\xe3\x80 "), "\xffIn\xc0" "box\xe3\x80");
}

TEST(RequestIds, FirstDeliveryPrunesAndForgetsOnNavigation) {
  ov::appWindow w(true, "https://app.example/", true);
  for (std::int64_t id = 1; id <= 512; ++id) ASSERT_TRUE(w.firstDelivery(id)) << id;
  EXPECT_FALSE(w.firstDelivery(512));
  // Once 512 ids are held, adding one drops every id 256 or more below it: 513 − 256 = 257, so 1
  // to 257 go and 258 to 512 stay.
  EXPECT_TRUE(w.firstDelivery(513));  // prunes 1 to 257
  EXPECT_FALSE(w.firstDelivery(300));
  // Either side of the bound: 255 below the new id is kept, 256 below is not.
  EXPECT_FALSE(w.firstDelivery(258));
  EXPECT_TRUE(w.firstDelivery(257));
  EXPECT_TRUE(w.firstDelivery(200));  // forgotten by the pruning
  // navigated forgets every id, so 300 counts as new again once.
  w.navigated();
  EXPECT_TRUE(w.firstDelivery(300));
  EXPECT_FALSE(w.firstDelivery(300));
}

TEST(RequestIds, PruningAtTheBottomOfTheRangeDoesNotWrap) {
  ov::appWindow w(false, "", false);
  const std::int64_t low = std::numeric_limits<std::int64_t>::min();
  for (std::int64_t i = 0; i < 512; ++i) ASSERT_TRUE(w.firstDelivery(low + 1000 + i));
  // A bound of low − 256 would overflow int64. If it wrapped, every id would look pruned and low +
  // 1000 would read as new.
  EXPECT_TRUE(w.firstDelivery(low));
  // Nothing lies 256 below the lowest id, so nothing was pruned.
  EXPECT_FALSE(w.firstDelivery(low + 1000));
}

}  // namespace
