// Reading the first value of a stream that arrives in pieces, as the
// single-instance hand-off does over its socket.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "json/json.h"

namespace {

using Status = json::StreamReader::Status;

struct Handoff {
  std::vector<std::string> Args;
};
const json::Fields<Handoff> kHandoffFields{{"args", &Handoff::Args}};

// Feeds text in pieces of the given size until the reader is done, then the
// remaining bytes at once.
Status feedInPieces(json::StreamReader& reader, const std::string& text, std::size_t piece) {
  std::size_t at = 0;
  // Feeding stops once the status leaves NeedMore. For 10 bytes in pieces of 3 that finish after
  // the second piece, at is 6 and bytes 6 to 9 then go in with one final feed, so rest() holds
  // everything after the value.
  for (; at < text.size() && reader.status() == Status::NeedMore; at += piece) {
    reader.feed(std::string_view(text).substr(at, piece));
  }
  if (at < text.size()) reader.feed(std::string_view(text).substr(at));
  return reader.status();
}

TEST(JsonStream, FindsTheFirstValueAndLeavesTheRest) {
  const struct {
    std::string text;
    std::string value;
    std::string rest;  // what is left once the value is complete
  } cases[] = {
      {"{\"args\":[\"a\",\"b\"]}\n", "{\"args\":[\"a\",\"b\"]}", "\n"},
      {"  {\"args\":null}\nnext line", "{\"args\":null}", "\nnext line"},
      {"[1, [2, {\"x\": \"]}\"}]] tail", "[1, [2, {\"x\": \"]}\"}]]", " tail"},
      {"\"a\\\"b\"rest", "\"a\\\"b\"", "rest"},
      {"true false", "true", " false"},
      {"null{", "null", "{"},
      {"-12.5e3,", "-12.5e3", ","},
      {"{} {}", "{}", " {}"},
      {"01", "0", "1"},  // a number ends where it cannot go on
  };
  for (const auto& c : cases) {
    for (std::size_t piece : {std::size_t{1}, std::size_t{3}, c.text.size()}) {
      SCOPED_TRACE(c.text + " in pieces of " + std::to_string(piece));
      json::StreamReader reader;
      // Each text is fed in single bytes, in threes and whole, and must give the same value and
      // rest; the reader keeps its state across feeds, even inside strings such as "]}" whose
      // brackets are not structure.
      ASSERT_EQ(feedInPieces(reader, c.text, piece), Status::Done);
      EXPECT_EQ(reader.document().root().raw(), c.value);
      EXPECT_EQ(reader.rest(), c.rest);
    }
  }
}

TEST(JsonStream, NumberAtTheEndNeedsTheEndOfTheStream) {
  json::StreamReader reader;
  EXPECT_EQ(reader.feed(" 123"), Status::NeedMore);
  EXPECT_EQ(reader.feed("4"), Status::NeedMore);
  // A number can always go on, so fed alone it stays NeedMore; finish() marks the end of the
  // stream and completes it.
  EXPECT_EQ(reader.finish(), Status::Done);
  EXPECT_EQ(reader.document().root().raw(), "1234");
  EXPECT_EQ(reader.rest(), "");
}

TEST(JsonStream, FailsAsSoonAsTheBytesCannotBeJson) {
  const std::string cases[] = {
      "x", "\xEF\xBB\xBF{}", "{]", "{\"a\" 1", "{\"a\":1,}", "[1,]", "[1 2]", "tx", "\"a\x01\"", "-x", "{1:2}",
  };
  for (const auto& text : cases) {
    SCOPED_TRACE(text);
    json::StreamReader reader;
    // The failure comes from the feed that holds the bad byte, not later at finish().
    EXPECT_EQ(reader.feed(text), Status::Failed);
    EXPECT_FALSE(reader.error().text.empty());
  }
}

TEST(JsonStream, AnEndInsideTheValueIsAnError) {
  for (const std::string text : {"", "   ", "{\"args\":[\"a\"", "\"open", "tru", "1.", "-"}) {
    SCOPED_TRACE(text);
    json::StreamReader reader;
    reader.feed(text);
    // Text that ends inside a value, or holds none, fails only at finish(), with the same message
    // parse gives for empty input.
    EXPECT_EQ(reader.finish(), Status::Failed);
    EXPECT_EQ(reader.error().text, "unexpected end of JSON input");
  }
}

TEST(JsonStream, ReadValuePullsFromASourceUntilTheValueIsComplete) {
  const std::string sent = "{\"ARGS\":[\"x\",null]}\nmore";
  std::size_t at = 0;
  int calls = 0;
  auto read = [&](char* buf, std::size_t size) -> std::ptrdiff_t {
    ++calls;
    const std::size_t n = std::min<std::size_t>({size, 5, sent.size() - at});
    sent.copy(buf, n, at);
    at += n;
    return static_cast<std::ptrdiff_t>(n);
  };
  json::Document doc;
  std::string rest;
  ASSERT_FALSE(json::readValue(read, doc, &rest));
  // The value is 19 bytes, so four reads of at most 5 bytes reach it, the fourth bringing its last
  // 4 bytes and the newline; rest holds only what was read past the value, so "more" is never
  // pulled.
  EXPECT_EQ(calls, 4);  // stops reading once the value is complete
  EXPECT_EQ(rest, "\n");

  Handoff handoff;
  // decode also accepts a node of an already parsed document; ARGS reaches the args field by case
  // folding.
  ASSERT_FALSE(json::decode(doc.root(), handoff, kHandoffFields));
  EXPECT_EQ(handoff.Args, (std::vector<std::string>{"x", ""}));
}

TEST(JsonStream, ReadValueReportsAnEndOrAFailureOfTheSource) {
  json::Document doc;
  auto nothing = [](char*, std::size_t) -> std::ptrdiff_t { return 0; };
  // A source returning 0 marks the end of the stream, which gives the usual end-of-input error; a
  // negative return counts as a failure of the source and also gives an error.
  EXPECT_EQ(json::readValue(nothing, doc)->text, "unexpected end of JSON input");
  auto broken = [](char*, std::size_t) -> std::ptrdiff_t { return -1; };
  EXPECT_TRUE(json::readValue(broken, doc));
}

}  // namespace
