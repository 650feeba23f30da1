// Writing: escaping, numbers, record and table order, raw values, the
// indented form, and the exact texts that the client's files and messages use.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "json/json.h"

namespace {

// The streamed message is built only when the check fails, so `error` is dereferenced only for a
// failed result; the text is returned either way so the caller's comparison still runs and reports
// too.
std::string encoded(const json::Value& v) {
  auto out = json::encode(v);
  EXPECT_TRUE(out) << out.error->text;
  return out.text;
}

TEST(JsonWriter, EscapesTextSafelyForPagesAndScripts) {
  const struct {
    std::string text;
    std::string json;
  } cases[] = {
      {"plain", R"("plain")"},
      {"<script>&</script>", R"("\u003cscript\u003e\u0026\u003c/script\u003e")"},
      {"q\"b\\s/", R"("q\"b\\s/")"},
      {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
      {std::string("\x00\x01\x1f\x7f", 4), "\"\\u0000\\u0001\\u001f\x7f\""},
      {"a\xE2\x80\xA8" "b\xE2\x80\xA9" "c", R"("a\u2028b\u2029c")"},
      {"caf\xC3\xA9 \xF0\x9F\x98\x80", "\"caf\xC3\xA9 \xF0\x9F\x98\x80\""},
      {"a\xFFz", R"("a\ufffdz")"},
      {"\xC0\xAF", R"("\ufffd\ufffd")"},
      {"\xED\xA0\x80", R"("\ufffd\ufffd\ufffd")"},
      {"\xE2\x82", R"("\ufffd\ufffd")"},
  };
  // SCOPED_TRACE tags any failure with the expected text, so a failing case in the loop can be
  // told apart.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(encoded(json::Value(c.text)), c.json);
  }
}

TEST(JsonWriter, WritesNumbersInTheShortestFormThatReadsBack) {
  const struct {
    double x;
    std::string json;
  } cases[] = {
      {0, "0"},
      {-0.0, "-0"},
      {1280, "1280"},
      {12.5, "12.5"},
      {0.1, "0.1"},
      {-1.25, "-1.25"},
      {1.0 / 3, "0.3333333333333333"},
      {1e20, "100000000000000000000"},
      {1e21, "1e+21"},
      {1.5e300, "1.5e+300"},
      {1e-6, "0.000001"},
      {1e-7, "1e-7"},
      {-1.5e-7, "-1.5e-7"},
      {1.2e-10, "1.2e-10"},
      {5e-324, "5e-324"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
      {9007199254740993.0, "9007199254740992"},
      {18446744073709551616.0, "18446744073709552000"},  // shortest digits, padded
      {123456789012345678901.0, "123456789012345680000"},
      {-0.000123, "-0.000123"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(encoded(json::Value(c.x)), c.json);
    json::Document doc;
    // `parse` signals success with a false result, so each expected text must also read back to
    // exactly the same double.
    ASSERT_FALSE(doc.parse(c.json));
    EXPECT_EQ(*doc.root().number(), c.x);
  }
  // INT64_MIN is written exactly as an integer. UINT64_MAX goes through a double, becomes 2^64,
  // and is printed with the padded digits above.
  EXPECT_EQ(encoded(json::Value(std::int64_t{INT64_MIN})), "-9223372036854775808");
  EXPECT_EQ(encoded(json::Value(std::uint64_t{18446744073709551615u})), "18446744073709552000");  // as a double
}

// A NaN or infinity anywhere inside an array fails the whole encode and leaves no partial text
// behind. The NaN message wording is fixed.
TEST(JsonWriter, RefusesNumbersThatAreNotFinite) {
  for (double x : {std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}) {
    auto out = json::encode(json::Value::array({1, x}));
    EXPECT_FALSE(out);
    EXPECT_TRUE(out.text.empty());
  }
  EXPECT_EQ(json::encode(std::nan("")).error->text, "json: unsupported value: NaN");
}

// `positioned` has no entry in kSavedStateFields, so it is neither written nor read back.
struct SavedState {
  double X = 0, Y = 0, Width = 0, Height = 0;
  bool Maximized = false;
  bool positioned = false;
};
// The order of this table is the output order, which is not alphabetical.
const json::Fields<SavedState> kSavedStateFields{{"X", &SavedState::X},
                                                 {"Y", &SavedState::Y},
                                                 {"Width", &SavedState::Width},
                                                 {"Height", &SavedState::Height},
                                                 {"Maximized", &SavedState::Maximized}};

TEST(JsonWriter, PlacementFileKeepsTheDeclaredOrder) {
  // `positioned` is true here yet absent from the expected text, because only table entries are
  // written.
  SavedState s{64, 32, 1280, 820, false, true};
  EXPECT_EQ(json::encode(s, kSavedStateFields).text,
            R"({"X":64,"Y":32,"Width":1280,"Height":820,"Maximized":false})");
  SavedState back;
  ASSERT_FALSE(json::decode(R"({"X":64,"Y":32,"Width":1280,"Height":820,"Maximized":false})", back,
                            kSavedStateFields));
  EXPECT_EQ(back.Width, 1280);
}

// std::map iterates its keys in sorted order, and Value::object also writes keys sorted whatever
// order they were given in.
TEST(JsonWriter, MiniWindowFileIsATableWithSortedKeys) {
  const std::map<std::string, double> frame{{"X", 1556}, {"Y", 616}, {"Width", 340}, {"Height", 400}};
  EXPECT_EQ(json::encode(frame).text, R"({"Height":400,"Width":340,"X":1556,"Y":616})");
  EXPECT_EQ(encoded(json::Value::object({{"Y", 616}, {"X", 1556}, {"Width", 340}, {"Height", 400}})),
            R"({"Height":400,"Width":340,"X":1556,"Y":616})");
}

struct DesktopFile {
  bool CloseToTray = true;
};
// The JSON key differs in case from the member name; only this table links them.
const json::Fields<DesktopFile> kDesktopFileFields{{"closeToTray", &DesktopFile::CloseToTray}};

TEST(JsonWriter, PreferencesFileIsIndentedByTwoSpaces) {
  const std::string on = json::encodeIndented(DesktopFile{true}, kDesktopFileFields).text;
  const std::string off = json::encodeIndented(DesktopFile{false}, kDesktopFileFields).text;
  EXPECT_EQ(on, "{\n  \"closeToTray\": true\n}");
  EXPECT_EQ(off, "{\n  \"closeToTray\": false\n}");
  // 25 = "{\n" (2) + two spaces (2) + quoted key (13) + ": " (2) + "true" (4) + "\n}" (2), with no
  // trailing newline; "false" adds one character.
  EXPECT_EQ(on.size(), 25u);
  EXPECT_EQ(off.size(), 26u);
}

// Each nesting level adds one copy of the indent string. An empty array or object stays "[]" or
// "{}" on one line, and a Raw value is reparsed so that its own spacing is replaced by the
// writer's indentation.
TEST(JsonWriter, IndentsNestedValuesAndKeepsEmptyOnesShort) {
  auto v = json::Value::object({{"a", json::Value::array({1, json::Value::object()})},
                                {"b", json::Value::array()},
                                {"c", json::Value(json::Raw{"{ \"x\" : [ ] }"})}});
  json::Writer w("\t");
  w.value(v);
  EXPECT_EQ(w.text(), "{\n\t\"a\": [\n\t\t1,\n\t\t{}\n\t],\n\t\"b\": [],\n\t\"c\": {\n\t\t\"x\": []\n\t}\n}");
}

TEST(JsonWriter, TrayMenuText) {
  // The helper only forwards to Value::object. The expected text below lists each item's members
  // by sorted key, not in the order written here.
  auto item = [](std::initializer_list<std::pair<std::string_view, json::Value>> members) {
    return json::Value::object(members);
  };
  const json::Value menu = json::Value::array({
      item({{"label", "Open Ostrel Vane"}, {"action", "tray:open"}, {"enabled", true}}),
      item({{"type", "divider"}}),
      item({{"type", "checkbox"}, {"label", "Open at login"}, {"checked", false}, {"action", "tray:launch"},
            {"enabled", true}}),
      item({{"type", "checkbox"},
            {"label", "Keep running when the window is closed"},
            {"checked", true},
            {"action", "tray:keep"},
            {"enabled", true}}),
      item({{"type", "divider"}}),
      item({{"label", "Quit Ostrel Vane"}, {"action", "tray:quit"}, {"enabled", true}}),
  });
  EXPECT_EQ(
      encoded(menu),
      R"([{"action":"tray:open","enabled":true,"label":"Open Ostrel Vane"},{"type":"divider"},{"action":"tray:launch","checked":false,"enabled":true,"label":"Open at login","type":"checkbox"},{"action":"tray:keep","checked":true,"enabled":true,"label":"Keep running when the window is closed","type":"checkbox"},{"type":"divider"},{"action":"tray:quit","enabled":true,"label":"Quit Ostrel Vane"}])");
  EXPECT_EQ(encoded(item({{"label", "Tom & Jerry"}})), R"({"label":"Tom \u0026 Jerry"})");
  EXPECT_EQ(encoded(json::Value::array()), "[]");
}

// Decoding into a Value keeps every member, including unknown and nested ones. `set` then adds new
// keys, and writing sorts all of them together.
TEST(JsonWriter, MenuItemsPassUnknownMembersThrough) {
  const std::string text = R"({"role":"undo","x-icon":{"size":[16,16]},"accelerator":"Ctrl+Z","submenu":{"a":1}})";
  json::Value item;
  ASSERT_FALSE(json::decode(text, item));
  item.set("enabled", true);
  item.set("label", "Undo");
  EXPECT_EQ(encoded(item),
            R"({"accelerator":"Ctrl+Z","enabled":true,"label":"Undo","role":"undo","submenu":{"a":1},"x-icon":{"size":[16,16]}})");
}

// Reply members are sorted by key, and nullptr becomes null.
TEST(JsonWriter, RepliesAreTablesWithSortedKeys) {
  EXPECT_EQ(encoded(json::Value::object({{"id", 7}, {"ok", true}, {"result", nullptr}})),
            R"({"id":7,"ok":true,"result":null})");
  EXPECT_EQ(encoded(json::Value::object({{"ok", false}, {"id", 8}, {"error", "unknown command: x"}})),
            R"({"error":"unknown command: x","id":8,"ok":false})");
}

// Encoding the object's text a second time yields a quoted string with its inner quotes escaped;
// decoding that string gives back the first text character for character.
TEST(JsonWriter, PageSettingsEncodedTwiceMakeAStringLiteral) {
  const std::map<std::string, std::string> settings{
      {"token", "ab"}, {"platform", "windows"}, {"screenSource", ""}, {"origin", "https://app.example"}};
  const std::string object = json::encode(settings).text;
  EXPECT_EQ(object, R"({"origin":"https://app.example","platform":"windows","screenSource":"","token":"ab"})");
  const std::string literal = json::encode(object).text;
  EXPECT_EQ(literal,
            R"("{\"origin\":\"https://app.example\",\"platform\":\"windows\",\"screenSource\":\"\",\"token\":\"ab\"}")");
  std::string back;
  ASSERT_FALSE(json::decode(literal, back));
  EXPECT_EQ(back, object);
}

struct Handoff {
  std::optional<std::vector<std::string>> Args;
};
const json::Fields<Handoff> kHandoffFields{{"args", &Handoff::Args}};

// An empty optional is written as null rather than omitted or as [], while an empty vector is
// written as [].
TEST(JsonWriter, HandoffSendsNullForNoArguments) {
  EXPECT_EQ(json::encode(Handoff{}, kHandoffFields).text, R"({"args":null})");
  EXPECT_EQ(json::encode(Handoff{std::vector<std::string>{"--autostart", "ov://x?a=1&b=<2>"}}, kHandoffFields).text,
            R"({"args":["--autostart","ov://x?a=1\u0026b=\u003c2\u003e"]})");
  EXPECT_EQ(json::encode(std::vector<std::string>{}).text, "[]");
}

TEST(JsonWriter, RawValuesAreWrittenCompactAndSafe) {
  const struct {
    std::string raw;
    std::string json;
  } cases[] = {
      {"", "null"},
      {"null", "null"},
      {" { \"b\" : 1 ,\n \"a\" : [ 1 , 2 ] , \"b\" : 2 } ", R"({"b":1,"a":[1,2],"b":2})"},
      {"[ 1.50 , -0 , 1E+2 ]", "[1.50,-0,1E+2]"},
      {R"({"html":"<b>&amp;</b>"})", R"({"html":"\u003cb\u003e\u0026amp;\u003c/b\u003e"})"},
      {"\"line\xE2\x80\xA8sep\"", R"("line\u2028sep")"},
      {R"("\u0041\n")", R"("A\n")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.raw);
    EXPECT_EQ(encoded(json::Value(json::Raw{c.raw})), c.json);
  }
  // Each of these fails: an unclosed object, two values, a single-quoted string, and text with
  // extra bytes ahead of the number.
  for (const std::string bad : {"{", "1 2", "'x'", "\xEF\xBB\xBF" "1"}) {
    SCOPED_TRACE(bad);
    auto out = json::encode(json::Raw{bad});
    EXPECT_FALSE(out);
  }
}

// The input holds 5000 object-in-array pairs, 10000 containers in all. It must encode without
// error and come out with every space removed.
TEST(JsonWriter, RawValueNestedAsDeepAsTheReaderAllows) {
  std::string raw;
  for (int i = 0; i < 5000; ++i) raw += "{\"a\" : [";
  raw += "1";
  for (int i = 0; i < 5000; ++i) raw += "] }";
  std::string compact;
  for (int i = 0; i < 5000; ++i) compact += "{\"a\":[";
  compact += "1";
  for (int i = 0; i < 5000; ++i) compact += "]}";
  auto out = json::encode(json::Raw{raw});
  ASSERT_TRUE(out) << out.error->text;
  EXPECT_EQ(out.text, compact);
}

// A Raw member holds the value's text exactly as it appeared in the input.
struct Request {
  std::string Cmd;
  json::Raw Args;
};
const json::Fields<Request> kRequestFields{{"cmd", &Request::Cmd}, {"args", &Request::Args}};
struct Event {
  std::string Name;
  json::Raw Payload;
};
const json::Fields<Event> kEventFields{{"event", &Event::Name}, {"payload", &Event::Payload}};

// A value that a page sent, kept raw, forwarded in an event and read again is
// the same value: members in their order, repeated keys included.
TEST(JsonWriter, RawValuesSurviveARoundTrip) {
  // The cases include a repeated key and spacing inside an object, which the raw text must keep.
  const std::string cases[] = {
      "null",
      "true",
      "-12.50e-3",
      R"("\ud83d\ude00 \u2028 <&>")",
      R"({"action":"back"})",
      "{ \"z\" : 1 , \"a\" : { \"k\" : [ ] } , \"z\" : 2 }",
      R"([{"sdp":"v=0\r\no=- 1 2 IN IP4 127.0.0.1\r\n","type":"offer"},null,[[]]])",
  };
  for (const auto& payload : cases) {
    SCOPED_TRACE(payload);
    Request req;
    ASSERT_FALSE(json::decode(R"({"cmd":"call_mini_action","args":)" + payload + "}", req, kRequestFields));
    // `Args.text` is the exact slice of the request, whitespace included.
    EXPECT_EQ(req.Args.text, payload);

    auto sent = json::encode(Event{"ov:mini-action", req.Args}, kEventFields);
    ASSERT_TRUE(sent) << sent.error->text;
    // Compact output holds no newline, so the event can travel as a single line.
    EXPECT_EQ(sent.text.find('\n'), std::string::npos);

    Event got;
    ASSERT_FALSE(json::decode(sent.text, got, kEventFields));
    EXPECT_EQ(got.Name, "ov:mini-action");
    // Same value: written out once more, both give the same compact text.
    EXPECT_EQ(json::encode(got.Payload).text, json::encode(req.Args).text);
    // Parsing both texts and writing each root node compares them as values, independent of the
    // original spacing.
    json::Document original, forwarded;
    ASSERT_FALSE(original.parse(payload));
    ASSERT_FALSE(forwarded.parse(got.Payload.text));
    // A default-constructed Writer writes compact text with no indentation.
    json::Writer a, b;
    a.node(original.root());
    b.node(forwarded.root());
    EXPECT_EQ(a.text(), b.text());
  }
}

// Calls chain, each key is followed by its value, and containers are closed in reverse order of
// opening. With balanced calls `error()` stays false. Members come out in call order, not sorted
// as Value::object does.
TEST(JsonWriter, HandWrittenValues) {
  json::Writer w;
  w.beginObject().key("event").string("ov:window").key("payload").beginObject();
  w.key("focused").boolean(true).key("n").integer(-3).key("u").unsignedInteger(3).key("x").number(0.5);
  w.key("none").null().key("list").beginArray().string("a").beginArray().endArray().endArray();
  w.endObject().endObject();
  EXPECT_FALSE(w.error());
  EXPECT_EQ(w.text(),
            R"({"event":"ov:window","payload":{"focused":true,"n":-3,"u":3,"x":0.5,"none":null,"list":["a",[]]}})");
}

// With the key "b" given twice, the last one wins and keys come out sorted. `erase` is true only
// when the key existed, and `find` returns nullptr for an absent key. Equality treats 1 and 1.0 as
// equal but not 1 and true, or "1" and 1. `push` on a default Value turns it into an array.
// `asString` on null gives empty text, and `asBool` on a string gives false.
TEST(JsonValue, TableOperations) {
  json::Value v = json::Value::object({{"b", 1}, {"a", 2}, {"b", 3}});
  EXPECT_EQ(encoded(v), R"({"a":2,"b":3})");
  v.set("c", json::Value::array({"x"}));
  EXPECT_TRUE(v.erase("a"));
  EXPECT_FALSE(v.erase("a"));
  EXPECT_EQ(encoded(v), R"({"b":3,"c":["x"]})");
  EXPECT_EQ(v.find("b")->asInt64(), 3);
  EXPECT_EQ(v.find("z"), nullptr);
  EXPECT_EQ(json::Value(1), json::Value(1.0));
  EXPECT_NE(json::Value(1), json::Value(true));
  EXPECT_NE(json::Value("1"), json::Value(1));
  json::Value list;
  list.push(1);
  list.push("two");
  EXPECT_EQ(encoded(list), R"([1,"two"])");
  EXPECT_EQ(json::Value().asString(), "");
  EXPECT_FALSE(json::Value("x").asBool());
}

}  // namespace
