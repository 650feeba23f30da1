// Decoding into records, containers and Value, by the matching rules that
// every reader of the client relies on.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "json/json.h"

namespace {

// Shapes of the records that the client reads.

struct Request {
  std::string Token;
  // Token is read from the key "ov", not "token": a member is tied to its JSON key only through
  // kRequestFields, so renaming the member changes nothing on the wire.
  std::int64_t ID = 0;
  std::string Cmd;
  // Args keeps the undecoded bytes of "args" as written, inner spaces included; a JSON null is
  // kept as the text null, and an absent key leaves the text empty.
  json::Raw Args;
};
// Each entry pairs a JSON key with a member pointer; decode matches incoming keys against these
// names, first exactly and then without regard to case.
const json::Fields<Request> kRequestFields{
    {"ov", &Request::Token}, {"id", &Request::ID}, {"cmd", &Request::Cmd}, {"args", &Request::Args}};

struct Rect {
  // All four are doubles, so negative and fractional coordinates such as -1920 in ListsOfRecords
  // decode without error.
  double X = 0, Y = 0, Width = 0, Height = 0;
};
const json::Fields<Rect> kRectFields{
    {"x", &Rect::X}, {"y", &Rect::Y}, {"width", &Rect::Width}, {"height", &Rect::Height}};

struct Display {
  std::int64_t ID = 0;
  Rect Bounds, WorkArea;
  double ScaleFactor = 0;
  bool IsPrimary = false;
};
// Bounds and WorkArea are records themselves, so their entries pass kRectFields as a third
// argument, the table used to read the nested object.
const json::Fields<Display> kDisplayFields{{"id", &Display::ID},
                                           {"bounds", &Display::Bounds, kRectFields},
                                           {"workArea", &Display::WorkArea, kRectFields},
                                           {"scaleFactor", &Display::ScaleFactor},
                                           {"isPrimary", &Display::IsPrimary}};

struct PrefsChange {
  // optional members tell an absent or null key (nullopt) apart from an explicit false, which
  // CommandArguments checks for both members.
  std::optional<bool> LaunchAtLogin, CloseToTray;
};
const json::Fields<PrefsChange> kPrefsChangeFields{{"launchAtLogin", &PrefsChange::LaunchAtLogin},
                                                   {"closeToTray", &PrefsChange::CloseToTray}};

struct CommandArgs {
  std::string Title, Subtitle, Body, Target;
  bool Sound = false;
  std::int64_t Count = 0;
  // ID is optional so that an absent id stays nullopt, while Count, a plain integer, stays 0.
  std::optional<std::int64_t> ID;
  std::string URL;
  std::vector<std::string> Origins;
  json::Raw Labels;
  PrefsChange Change;
  std::string Step;
  // These stay raw: a key given as null gives isNull(), and a key never present gives empty() and
  // missing().
  json::Raw State, Action, Signal;
};
const json::Fields<CommandArgs> kCommandArgsFields{
    {"title", &CommandArgs::Title},     {"subtitle", &CommandArgs::Subtitle},
    {"body", &CommandArgs::Body},       {"target", &CommandArgs::Target},
    {"sound", &CommandArgs::Sound},     {"count", &CommandArgs::Count},
    {"id", &CommandArgs::ID},           {"url", &CommandArgs::URL},
    {"origins", &CommandArgs::Origins}, {"labels", &CommandArgs::Labels},
    {"change", &CommandArgs::Change, kPrefsChangeFields},
    {"step", &CommandArgs::Step},       {"state", &CommandArgs::State},
    {"action", &CommandArgs::Action},   {"signal", &CommandArgs::Signal}};

struct BuildConfig {
  struct Runtime {
    std::optional<bool> ExitOnLastWindowClosed;
  };
  // The member is named in lower case, but the key "Runtime" still reaches it, because keys are
  // matched without regard to case.
  Runtime runtime;
};
const json::Fields<BuildConfig::Runtime> kRuntimeFields{
    {"exitOnLastWindowClosed", &BuildConfig::Runtime::ExitOnLastWindowClosed}};
const json::Fields<BuildConfig> kBuildConfigFields{{"runtime", &BuildConfig::runtime, kRuntimeFields}};

struct TrayLabels {
  std::string Open, LaunchAtLogin, KeepRunning, Quit, Tooltip;
};
const json::Fields<TrayLabels> kTrayLabelsFields{{"open", &TrayLabels::Open},
                                                 {"launchAtLogin", &TrayLabels::LaunchAtLogin},
                                                 {"keepRunning", &TrayLabels::KeepRunning},
                                                 {"quit", &TrayLabels::Quit},
                                                 {"tooltip", &TrayLabels::Tooltip}};

struct SavedState {
  double X = 0, Y = 0, Width = 0, Height = 0;
  bool Maximized = false;
  bool positioned = false;  // worked out, never stored
};
// Keys are capitalised here, so the lower-case "maximized" in the tests reaches Maximized only
// through case folding; positioned has no entry, so no JSON key can set it.
const json::Fields<SavedState> kSavedStateFields{{"X", &SavedState::X},
                                                 {"Y", &SavedState::Y},
                                                 {"Width", &SavedState::Width},
                                                 {"Height", &SavedState::Height},
                                                 {"Maximized", &SavedState::Maximized}};

struct Download {
  std::string Filename, DestinationPath;
};
const json::Fields<Download> kDownloadFields{{"filename", &Download::Filename},
                                             {"destinationPath", &Download::DestinationPath}};

struct MiniState {
  bool Active = false;
};
const json::Fields<MiniState> kMiniStateFields{{"active", &MiniState::Active}};

struct Narrow {
  // Fixed-width members whose limits IntegerRanges probes: a value outside their range is an
  // error, not a truncation.
  std::uint32_t U = 0;
  std::int32_t I = 0;
};
const json::Fields<Narrow> kNarrowFields{{"u", &Narrow::U}, {"i", &Narrow::I}};

TEST(JsonDecodeRequest, FollowsThePageBridgeRules) {
  // args is compared with Raw::text, so each expected string is the exact slice of the input,
  // spaces and duplicate keys included; an empty string means the key never appeared.
  const struct {
    std::string text;
    bool ok;
    std::string token;
    std::int64_t id;
    std::string cmd;
    std::string args;
  } cases[] = {
      {R"({"ov":"t","id":7,"cmd":"zoom","args":{"step":"in"}})", true, "t", 7, "zoom", R"({"step":"in"})"},
      {R"({"OV":"t","Id":1,"CMD":"x"})", true, "t", 1, "x", ""},  // keys without regard to case
      {R"({"ov":"t","cmd":"x","args":null})", true, "t", 0, "x", "null"},
      {R"({"ov":null,"id":null,"cmd":null})", true, "", 0, "", ""},
      {R"({"args" : [ 1 ,{"b":1,"b":2} ] , "extra":{"deep":[true]}})", true, "", 0, "", R"([ 1 ,{"b":1,"b":2} ])"},
      {R"({"id":-9223372036854775808})", true, "", INT64_MIN, "", ""},
      {"null", true, "", 0, "", ""},
      {R"({"id":7.0})", false, "", 0, "", ""},
      {R"({"id":7e0})", false, "", 0, "", ""},
      {R"({"id":"7"})", false, "", 0, "", ""},
      {R"({"id":9223372036854775808})", false, "", 0, "", ""},
      {R"({"ov":1})", false, "", 0, "", ""},
      {R"({"cmd":["x"]})", false, "", 0, "", ""},
      {"[]", false, "", 0, "", ""},
      {"\"x\"", false, "", 0, "", ""},
      {R"({"ov":"t"} x)", false, "", 0, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Request r;
    // err is false on success; when set, err->text holds the message that is printed beside a
    // failed check.
    auto err = json::decode(c.text, r, kRequestFields);
    EXPECT_EQ(!err, c.ok) << (err ? err->text : "");
    // A failed decode may already have filled some members, so only success cases have their
    // values checked.
    if (!c.ok) continue;
    EXPECT_EQ(r.Token, c.token);
    EXPECT_EQ(r.ID, c.id);
    EXPECT_EQ(r.Cmd, c.cmd);
    EXPECT_EQ(r.Args.text, c.args);
  }
}

TEST(JsonDecodeRecord, ExactKeyBeforeFoldedKeyAndTheLastOneCounts) {
  const struct {
    std::string text;
    // x is what SavedState::X holds afterwards; 0 means that no key reached it.
    double x;
  } cases[] = {
      {R"({"X":1})", 1},
      {R"({"x":2})", 2},
      {R"({"X":1,"x":2})", 2},  // each key in document order: the last one counts
      {R"({"x":2,"X":1})", 1},
      {R"({"X":1,"X":3})", 3},
      {R"({"X":1,"X":null})", 1},  // null leaves a value as it was
      {R"({"\u0058":4})", 4},      // keys are compared after escapes are resolved
      {R"({"X ":5})", 0},
      {R"({"maximized":true,"xx":6})", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    SavedState s;
    // Every case must succeed: keys that match no field, such as "X " with its trailing space or
    // "xx", are skipped rather than refused.
    ASSERT_FALSE(json::decode(c.text, s, kSavedStateFields));
    EXPECT_EQ(s.X, c.x);
  }
}

// Two fields whose names fold to the same text: the exact match wins, and a
// key that matches neither exactly goes to the first folded match.
TEST(JsonDecodeRecord, ExactMatchWinsOverAFieldThatFoldsAlike) {
  struct Ids {
    std::int64_t lower = 0, upper = 0;
  };
  const json::Fields<Ids> fields{{"id", &Ids::lower}, {"ID", &Ids::upper}};
  // The same two fields in the opposite order; the order matters only for a key that matches
  // neither name exactly.
  const json::Fields<Ids> reversed{{"ID", &Ids::upper}, {"id", &Ids::lower}};
  const struct {
    std::string text;
    std::int64_t lower, upper;
    // Trace of {"iD":4,"ID":2}: with fields, iD folds onto the first entry, id, so lower is 4, and
    // ID then matches upper exactly. With reversed, iD folds onto ID, giving upper 4, which ID
    // then overwrites with 2, so lower stays 0.
    std::int64_t lowerReversed, upperReversed;
  } cases[] = {
      {R"({"id":1})", 1, 0, 1, 0},
      {R"({"ID":2})", 0, 2, 0, 2},
      {R"({"ID":2,"id":1})", 1, 2, 1, 2},
      {R"({"Id":3})", 3, 0, 0, 3},
      {R"({"iD":4,"ID":2})", 4, 2, 0, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Ids a, b;
    ASSERT_FALSE(json::decode(c.text, a, fields));
    EXPECT_EQ(a.lower, c.lower);
    EXPECT_EQ(a.upper, c.upper);
    ASSERT_FALSE(json::decode(c.text, b, reversed));
    EXPECT_EQ(b.lower, c.lowerReversed);
    EXPECT_EQ(b.upper, c.upperReversed);
  }
}

// A number beyond the double range is an error that leaves the field as it
// was; one below it reads as zero. The written exponent may pass 64 bits.
TEST(JsonDecodeRecord, NumbersAroundTheDoubleRange) {
  const struct {
    std::string x;
    bool ok;
    // Overflow is an error that keeps 7; underflow reads as 0 without error, even when the written
    // exponent does not fit a signed 64-bit integer.
    double value;  // the field starts at 7
  } cases[] = {
      {"1e308", true, 1e308},
      {"1e309", false, 7},
      {"1e9223372036854775807", false, 7},
      {"1e99999999999999999999", false, 7},
      {"1e-400", true, 0},
      {"0.001e-9223372036854775807", true, 0},
      {"1e-99999999999999999999", true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.x);
    Rect r;
    r.X = 7;
    // The number goes inside an object, so the error names the field x, and the message quotes the
    // literal exactly as written.
    auto err = json::decode(R"({"x":)" + c.x + "}", r, kRectFields);
    EXPECT_EQ(!err, c.ok);
    if (err) {
      EXPECT_EQ(err->text, "json: cannot decode number " + c.x + " into x (number)");
    }
    EXPECT_EQ(r.X, c.value);
  }
}

TEST(JsonDecodeRecord, FoldsCaseLikeGo) {
  TrayLabels labels;
  // The keys mix upper-case ASCII, non-ASCII characters and extra trailing characters; only the
  // matches asserted below hold, and an exact name such as launchAtLogin matches directly.
  ASSERT_FALSE(json::decode(
      "{\"OPEN\":\"o\",\"\xE2\x84\xAA" "eeprunning\":\"k\",\"launchAtLogin\":\"l\",\"quit\xC3\xA9\":\"q\","
      "\"TOOLTIP\xC5\xBF\":\"t\"}",
      labels, kTrayLabelsFields));
  EXPECT_EQ(labels.Open, "o");
  EXPECT_EQ(labels.KeepRunning, "k");  // KELVIN SIGN folds onto k
  EXPECT_EQ(labels.LaunchAtLogin, "l");
  EXPECT_EQ(labels.Quit, "");    // a different name
  EXPECT_EQ(labels.Tooltip, "");  // one letter too many

  SavedState s;
  ASSERT_FALSE(json::decode("{\"maximized\":true,\"heig\xC5\xBF\":1}", s, kSavedStateFields));
  EXPECT_TRUE(s.Maximized);
  EXPECT_EQ(s.Height, 0);  // LONG S is not h
}

TEST(JsonDecodeRecord, DisplayValuesAndTheWrongKind) {
  const std::string good =
      R"({"id":1,"bounds":{"x":0,"y":0,"width":1920,"height":1080},"workArea":{"x":0,"y":0,"width":1920,"height":1040},"scaleFactor":1.5,"isPrimary":true})";
  Display d;
  ASSERT_FALSE(json::decode(good, d, kDisplayFields));
  EXPECT_EQ(d.ID, 1);
  EXPECT_EQ(d.Bounds.Height, 1080);
  EXPECT_EQ(d.WorkArea.Height, 1040);
  EXPECT_EQ(d.ScaleFactor, 1.5);
  EXPECT_TRUE(d.IsPrimary);

  // A value of the wrong kind: every other field is filled all the same.
  const std::string textScale =
      R"({"id":1,"bounds":{"x":0,"y":0,"width":1920,"height":1080},"scaleFactor":"1.5","isPrimary":true,"workArea":{"width":"wide","height":1040}})";
  Display kept;
  // By default decode keeps the first error and goes on, so every later field of the right kind is
  // still written, while the field that failed keeps its earlier value.
  auto err = json::decode(textScale, kept, kDisplayFields);
  ASSERT_TRUE(err);
  EXPECT_EQ(err->text, "json: cannot decode string into scaleFactor (number)");  // the first error
  EXPECT_EQ(kept.ScaleFactor, 0);
  EXPECT_EQ(kept.Bounds.Width, 1920);
  EXPECT_TRUE(kept.IsPrimary);
  // The nested workArea is still read in spite of its bad width, and the error returned is still
  // the one for scaleFactor, the first in document order.
  EXPECT_EQ(kept.WorkArea.Height, 1040);

  // Stopping at the first one keeps only what came before it.
  Display stopped;
  // OnError::Stop returns at the first error: bounds, which comes before scaleFactor, is written,
  // but isPrimary and workArea, which come after it, are not.
  ASSERT_TRUE(json::decode(textScale, stopped, kDisplayFields, json::OnError::Stop));
  EXPECT_EQ(stopped.Bounds.Width, 1920);
  EXPECT_FALSE(stopped.IsPrimary);
  EXPECT_EQ(stopped.WorkArea.Height, 0);

  // Not JSON: nothing at all.
  Display none;
  none.ScaleFactor = 2;
  // The missing closing brace fails the whole text, so even the complete scaleFactor pair is never
  // applied and the field keeps 2.
  ASSERT_TRUE(json::decode("{\"scaleFactor\":1.5", none, kDisplayFields));
  EXPECT_EQ(none.ScaleFactor, 2);
}

TEST(JsonDecodeRecord, ListsOfRecords) {
  const std::string one =
      R"({"id":2,"bounds":{"x":-1920,"y":0,"width":1920,"height":1080},"workArea":{"x":-1920,"y":0,"width":1920,"height":1040},"scaleFactor":1,"isPrimary":false})";
  std::vector<Display> list;
  ASSERT_FALSE(json::decode("[" + one + "," + one + "]", list, kDisplayFields));
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[1].WorkArea.X, -1920);

  std::vector<Display> empty{Display{}};
  // Decoding into a vector replaces its contents: both [] and null leave it empty, even when it
  // held an element.
  ASSERT_FALSE(json::decode("[]", empty, kDisplayFields));
  EXPECT_TRUE(empty.empty());
  std::vector<Display> null{Display{}};
  ASSERT_FALSE(json::decode("null", null, kDisplayFields));
  EXPECT_TRUE(null.empty());

  std::vector<Display> bad;
  auto err = json::decode(R"([{"id":1},{"id":2,"scaleFactor":"x"}])", bad, kDisplayFields);
  ASSERT_TRUE(err);
  // An error inside an array is located by the element's index, here [1] for the second one,
  // followed by the key.
  EXPECT_EQ(err->text, "json: cannot decode string into [1].scaleFactor (number)");
}

TEST(JsonDecodeRecord, NestedRecordMatchedWithoutRegardToCase) {
  const struct {
    std::string text;
    bool ok;
    std::optional<bool> exit;
  } cases[] = {
      {R"({"runtime":{"exitOnLastWindowClosed":false}})", true, false},
      {R"({"Runtime":{"ExitOnLastWindowClosed":true,"appUrl":"x"}})", true, true},
      {R"({"runtime":{"exitOnLastWindowClosed":null}})", true, std::nullopt},
      {R"({"runtime":null})", true, std::nullopt},
      {R"({})", true, std::nullopt},
      {R"({"runtime":{"exitOnLastWindowClosed":"false"}})", false, std::nullopt},
      {R"({"runtime":"x"})", false, std::nullopt},
      {R"([])", false, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    BuildConfig b;
    // The exit value is checked only for successful decodes; an unknown key such as appUrl is
    // skipped, and a null nested record leaves the optional unset.
    EXPECT_EQ(!json::decode(c.text, b, kBuildConfigFields), c.ok);
    if (c.ok) {
      EXPECT_EQ(b.runtime.ExitOnLastWindowClosed, c.exit);
    }
  }
}

TEST(JsonDecodeRecord, CommandArguments) {
  CommandArgs a;
  ASSERT_FALSE(json::decode(
      R"({"title":"T","sound":true,"count":-5,"id":3,"origins":["https://a.example",null],"labels":{"quit":"Q"},
          "change":{"closeToTray":false,"launchAtLogin":null},"state":null,"action":{"action":"back"}})",
      a, kCommandArgsFields));
  EXPECT_EQ(a.Title, "T");
  EXPECT_TRUE(a.Sound);
  EXPECT_EQ(a.Count, -5);
  EXPECT_EQ(a.ID, 3);
  // In a vector of strings a null element becomes an empty string, whereas a null given for a
  // whole field leaves that field as it was.
  EXPECT_EQ(a.Origins, (std::vector<std::string>{"https://a.example", ""}));
  EXPECT_EQ(a.Labels.text, R"({"quit":"Q"})");
  EXPECT_EQ(a.Change.CloseToTray, false);
  EXPECT_EQ(a.Change.LaunchAtLogin, std::nullopt);
  EXPECT_TRUE(a.State.isNull());
  EXPECT_EQ(a.Action.text, R"({"action":"back"})");
  EXPECT_TRUE(a.Signal.empty());
  EXPECT_TRUE(a.Signal.missing());

  // A key of the record with a value of the wrong kind fails every command.
  for (const std::string text : {"[]", "\"x\"", R"({"count":"3"})", R"({"id":1.5})", R"({"origins":"a"})",
                                 R"({"change":{"closeToTray":"no"}})", R"({"sound":1})"}) {
    SCOPED_TRACE(text);
    CommandArgs bad;
    EXPECT_TRUE(json::decode(text, bad, kCommandArgsFields));
  }
}

TEST(JsonDecodeRecord, StopKeepsTheFieldsReadBeforeTheFailure) {
  Download d;
  // destinationPath fails and Stop returns there, so the later "Filename" key, which would fold
  // onto Filename and replace a.txt, is never reached.
  ASSERT_TRUE(json::decode(R"({"filename":"a.txt","destinationPath":5,"Filename":"b.txt"})", d, kDownloadFields,
                           json::OnError::Stop));
  EXPECT_EQ(d.Filename, "a.txt");
  EXPECT_EQ(d.DestinationPath, "");
}

TEST(JsonDecodeRecord, TrayLabelsRefuseAWrongKindAfterDecodingOthers) {
  TrayLabels l;
  // A single wrong kind fails the default-mode decode even though quit, which comes before it, is
  // a valid string.
  EXPECT_TRUE(json::decode(R"({"quit":"Q","open":5})", l, kTrayLabelsFields));
  TrayLabels n;
  ASSERT_FALSE(json::decode("null", n, kTrayLabelsFields));
  // Empty input is not JSON and fails, while the literal null succeeds and leaves every label
  // empty.
  EXPECT_TRUE(json::decode("", n, kTrayLabelsFields));
}

TEST(JsonDecodeRecord, CallState) {
  const struct {
    std::string text;
    bool ok;
    bool active;
  } cases[] = {
      {"null", true, false},
      {"{}", true, false},
      {R"({"active":null})", true, false},
      {R"({"active":true,"peer":{"name":"A"}})", true, true},
      {R"({"Active":true})", true, true},
      {R"({"active":"yes"})", false, false},
      {"[]", false, false},
      {"1", false, false},
      {"true", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    MiniState s;
    EXPECT_EQ(!json::decode(c.text, s, kMiniStateFields), c.ok);
    // Active is checked on failures too: no failing case sets it, so it stays false.
    EXPECT_EQ(s.Active, c.active);
  }
}

TEST(JsonDecodeRecord, IntegerRanges) {
  const struct {
    std::string text;
    // -0 fits an unsigned field but -1 does not; 1.0 is refused because integer fields take only
    // integer literals.
    bool ok;
  } cases[] = {
      {R"({"u":4294967295,"i":-2147483648})", true},
      {R"({"u":-0,"i":-0})", true},
      {R"({"u":4294967296})", false},
      {R"({"u":-1})", false},
      {R"({"i":2147483648})", false},
      {R"({"i":1.0})", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Narrow n;
    EXPECT_EQ(!json::decode(c.text, n, kNarrowFields), c.ok);
  }
}

TEST(JsonDecodeContainers, ArgumentListFromTheEnvironment) {
  const struct {
    std::string text;
    bool ok;
    std::vector<std::string> args;
  } cases[] = {
      {R"(["a","b"])", true, {"a", "b"}},
      {R"(["a",null])", true, {"a", ""}},
      {"null", true, {}},
      {"[]", true, {}},
      {"[1]", false, {}},
      {R"("a")", false, {}},
      {R"(["a"] x)", false, {}},
      {R"(["a"] )", true, {"a"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<std::string> args;
    // A vector of strings needs no field table; white space after the value is allowed, but any
    // other trailing text fails.
    EXPECT_EQ(!json::decode(c.text, args, json::OnError::Stop), c.ok);
    if (c.ok) {
      EXPECT_EQ(args, c.args);
    }
  }
}

// A table of raw values looked up byte for byte, as the bundle's version file is read.
TEST(JsonDecodeContainers, TableOfRawValues) {
  const std::string text = R"({"identifier":"com.x","Name":"N","channel":null,"n":5,"identifier":"com.y"})";
  std::map<std::string, json::Raw> table;
  // With a map target each key is stored byte for byte and a repeated key replaces the earlier
  // entry, so identifier ends as com.y and "Name" is not found as "name".
  ASSERT_FALSE(json::decode(text, table));
  EXPECT_EQ(table.at("identifier").text, "\"com.y\"");
  EXPECT_EQ(table.count("name"), 0u);
  EXPECT_EQ(table.at("channel").text, "null");

  std::string s = "fallback";
  // The text of a Raw can be decoded again on its own: null into a string is no error and changes
  // nothing, while the number 5 is refused.
  ASSERT_FALSE(json::decode(table.at("channel").text, s));
  EXPECT_EQ(s, "fallback");  // null leaves a string as it was
  EXPECT_TRUE(json::decode(table.at("n").text, s));

  std::map<std::string, json::Raw> bom;
  // A leading byte-order mark fails, and so does an array, since a map needs an object.
  EXPECT_TRUE(json::decode("\xEF\xBB\xBF{}", bom));
  std::map<std::string, json::Raw> array;
  EXPECT_TRUE(json::decode("[]", array));
}

TEST(JsonDecodeValue, KeepsEveryMemberAsATable) {
  json::Value v;
  ASSERT_FALSE(json::decode(
      R"([{"label":"Cut","role":"cut","x-custom":{"deep":[1,2.5,"s"]},"enabled":null,"role":"copy"},9007199254740993,12345678901234567890])",
      v));
  ASSERT_TRUE(v.isArray());
  const json::Value& item = v.items()[0];
  std::vector<std::string> keys;
  for (const auto& m : item.members()) keys.push_back(m.key);
  // A Value keeps its members sorted by key rather than in document order, and the repeated role
  // keeps only its last value.
  EXPECT_EQ(keys, (std::vector<std::string>{"enabled", "label", "role", "x-custom"}));
  EXPECT_EQ(item.find("role")->asString(), "copy");
  EXPECT_TRUE(item.find("enabled")->isNull());
  EXPECT_EQ(item.find("x-custom")->find("deep")->items()[1].asDouble(), 2.5);
  EXPECT_EQ(v.items()[1].asInt64(), 9007199254740993);  // exact beyond 2^53
  // 12345678901234567890 does not fit 64 bits, so asInt64 gives an empty result while asDouble
  // still reads it.
  EXPECT_FALSE(v.items()[2].asInt64());
  EXPECT_EQ(v.items()[2].asDouble(), 12345678901234567890.0);

  json::Value big;
  // 1e400 fits no double, so decoding fails even when it sits inside an array.
  EXPECT_TRUE(json::decode("[1e400]", big));
}

// A value field given a number out of range keeps what it held, like a number
// field; inside an array the element becomes null.
TEST(JsonDecodeValue, NumberOutOfRangeKeepsTheEarlierValue) {
  struct Holder {
    json::Value v;
  };
  const json::Fields<Holder> fields{{"v", &Holder::v}};
  const struct {
    std::string text;
    bool ok;
    // written is the encoding of h.v afterwards; a Value never assigned encodes as null, and an
    // element out of range inside an array comes out as null.
    std::string written;
  } cases[] = {
      {R"({"v":1,"v":1e400})", false, "1"},
      {R"({"v":"a","v":1e9223372036854775807})", false, "\"a\""},
      {R"({"v":1e400})", false, "null"},
      {R"({"v":1,"v":null})", true, "null"},
      {R"({"v":1,"v":[2,1e400]})", false, "[2,null]"},
      {R"({"v":1,"v":1e-400})", true, "0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Holder h;
    // An error does not stop later keys, so even when ok is false, v shows what the last storable
    // key left there.
    EXPECT_EQ(!json::decode(c.text, h, fields), c.ok);
    EXPECT_EQ(json::encode(h.v).text, c.written);
  }
}

// "-0" comes back out with its sign, as "-0.0" and "-0e0" do.
TEST(JsonDecodeValue, NegativeZeroKeepsItsSign) {
  for (const std::string text : {"-0", "-0.0", "-0e0", "[-0]"}) {
    SCOPED_TRACE(text);
    json::Value v;
    ASSERT_FALSE(json::decode(text, v));
    const json::Value& number = v.isArray() ? v.items()[0] : v;
    EXPECT_TRUE(std::signbit(number.asDouble()));
    EXPECT_EQ(json::encode(number).text, "-0");
    // Comparison treats negative zero as equal to 0, although the encoding keeps the sign.
    EXPECT_EQ(number, json::Value(0));  // still equal to zero
  }
  json::Value zero;
  ASSERT_FALSE(json::decode("0", zero));
  EXPECT_EQ(json::encode(zero).text, "0");
}

// The reader takes deeper nesting than a Value can safely hold: refused, not
// a stack overflow.
TEST(JsonDecodeValue, RefusesNestingTooDeepForAValue) {
  const struct {
    int depth;
    bool ok;
  } cases[] = {{1000, true}, {1001, false}, {10000, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.depth);
    std::string text;
    // Openings alternate between array and object so that both count toward depth; depth 3 builds
    // [{"k":[1]}].
    for (int i = 0; i < c.depth; ++i) text += (i % 2) ? "{\"k\":" : "[";
    text += "1";
    for (int i = c.depth - 1; i >= 0; --i) text += (i % 2) ? "}" : "]";
    json::Value v;
    auto err = json::decode(text, v);
    // A Value takes at most 1000 levels, whereas the document reader alone takes 10000 (see
    // LimitsNesting), so the 10000 case fails only when the Value is built.
    EXPECT_EQ(!err, c.ok);
    if (err) {
      EXPECT_EQ(err->text, "json: exceeded max depth");
    }
  }
}

}  // namespace
