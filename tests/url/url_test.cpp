/*
 * Table-driven tests of URL parsing and writing. Each parse case is checked through every
 * accessor, and a list of malformed inputs must each fail to parse. toString cases also check that
 * the written form parses back to itself. Two tests edit a parsed URL and check how a new path is
 * escaped and kept from reading as an authority.
 */
#include "url/url.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using url::URL;

// Expected accessor results for one input; an empty string stands for an absent part as well as an
// empty one.
struct Components {
  const char* text;
  const char* scheme;
  const char* host;
  const char* hostname;
  const char* port;
  const char* path;
  const char* rawQuery;
  const char* fragment;
};

// The cases show the split rules: the scheme is lowercased but the host keeps its case; host keeps
// the port and IPv6 brackets while hostname drops them; path and fragment are decoded but the
// query stays raw. In "/a?b?c#d#e" only the first '?' and the first '#' act as delimiters.
TEST(UrlParse, SplitsComponents) {
  const Components cases[] = {
      {"HTTPS://User:Pw@App.Example:8443/a%20b/c?x=%41&y#top%20two", "https", "App.Example:8443", "App.Example", "8443",
       "/a b/c", "x=%41&y", "top two"},
      {"https://app.example", "https", "app.example", "app.example", "", "", "", ""},
      {"http://[::1]:8080/x", "http", "[::1]:8080", "::1", "8080", "/x", "", ""},
      {"http://[fe80::1%25en0]/", "http", "[fe80::1%en0]", "fe80::1%en0", "", "/", "", ""},
      {"http://h%C3%A9/", "http", "h\xC3\xA9", "h\xC3\xA9", "", "/", "", ""},
      {"http://:80/", "http", ":80", "", "80", "/", "", ""},
      {"http://a:/", "http", "a:", "a", "", "/", "", ""},
      {"mailto:someone@example.com", "mailto", "", "", "", "", "", ""},
      {"ostrel-vane:///a//b", "ostrel-vane", "", "", "", "/a//b", "", ""},
      {"com.ostrelvane.desktop://callback?code=1", "com.ostrelvane.desktop", "callback", "callback", "", "", "code=1",
       ""},
      {"/docs/x?y=1#z", "", "", "", "", "/docs/x", "y=1", "z"},
      {"docs", "", "", "", "", "docs", "", ""},
      {"//evil.example/x", "", "evil.example", "evil.example", "", "/x", "", ""},
      {"/a?b?c#d#e", "", "", "", "", "/a", "b?c", "d#e"},
      // The query is never decoded, so a "%" that starts no escape stays in it.
      {"https://app.example/search?q=50%#%41", "https", "app.example", "app.example", "", "/search", "q=50%", "A"},
      {"/x?a=%g1&b=%", "", "", "", "", "/x", "a=%g1&b=%", ""},
      {"", "", "", "", "", "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto u = URL::parse(c.text);
    // ASSERT_TRUE returns from the whole test, so a failed parse skips the cases after it.
    ASSERT_TRUE(u);
    EXPECT_EQ(u->scheme(), c.scheme);
    EXPECT_EQ(u->host(), c.host);
    EXPECT_EQ(u->hostname(), c.hostname);
    EXPECT_EQ(u->port(), c.port);
    EXPECT_EQ(u->path(), c.path);
    EXPECT_EQ(u->rawQuery(), c.rawQuery);
    EXPECT_EQ(u->fragment(), c.fragment);
  }
}

TEST(UrlParse, KeepsUserInformationApartFromTheHost) {
  // Escaped '@' and ':' inside user information are decoded only after splitting. The text before
  // the first ':' is the username "a@b", and a literal '@' after it stays in the password "p:w@c";
  // the host starts after the last '@'.
  auto u = URL::parse("http://a%40b:p%3Aw@c@host.example:81/");
  ASSERT_TRUE(u);
  EXPECT_TRUE(u->hasUser());
  EXPECT_EQ(u->username(), "a@b");
  EXPECT_TRUE(u->hasPassword());
  EXPECT_EQ(u->password(), "p:w@c");
  EXPECT_EQ(u->host(), "host.example:81");
}

TEST(UrlParse, TellsEmptyPartsFromAbsentOnes) {
  // "///" gives an authority that is present but empty, and a trailing '?' gives an empty query;
  // "file:/x" has neither.
  auto withEmpty = URL::parse("file:///x?");
  ASSERT_TRUE(withEmpty);
  EXPECT_TRUE(withEmpty->hasAuthority());
  EXPECT_TRUE(withEmpty->hasQuery());
  auto without = URL::parse("file:/x");
  ASSERT_TRUE(without);
  EXPECT_FALSE(without->hasAuthority());
  EXPECT_FALSE(without->hasQuery());
}

TEST(UrlParse, Rejects) {
  const char* cases[] = {
      // control characters, wherever they stand
      "http://a/\n",
      "http://a/b\tc",
      "http://a/#x\x7f",
      "/x?\r",
      // malformed percent escapes
      "/%zz",
      "/%4",
      "/a%",
      "http://a/#%",
      "http://u%zz@a/",
      "mailto:%x",
      // characters outside a host's grammar
      "http://a b/",
      "http://a<b/",
      "http://a\"b/",
      "http://a]b/",
      "http://a:b:80/",
      "http://a\\b/",
      "http://a%2Fb/",
      "http://a%41/",
      "http://a%25b/",
      "http://u^v@a/",
      // IP literals
      "http://[::1/",
      "http://[1.2.3.4]/",
      "http://[::1::2]/",
      "http://[1:2:3:4:5:6:7:8:9]/",
      "http://[12345::]/",
      "http://[::256.1.1.1]/",
      "http://[fe80::1%25]/",
      "http://[fe80::1%25a%2Fb]/",
      // ports
      "http://a:80x/",
      "http://a:-1/",
      "http://[::1]x/",
      "http://a: 80/",
      // scheme trouble
      ":foo",
      "1a:b/c",
  };
  for (const char* c : cases) {
    // Each input must make parse return an empty result.
    EXPECT_FALSE(URL::parse(c)) << c;
  }
}

TEST(UrlParse, AcceptsIPLiterals) {
  // Covers the unspecified address, a full eight groups, "::" at the end, an embedded IPv4 tail, a
  // zone with an escaped '%', and a "v7." future-format literal.
  const char* cases[] = {"http://[::]/",
                         "http://[1:2:3:4:5:6:7:8]/",
                         "http://[1:2:3:4:5:6:7::]/",
                         "http://[::ffff:192.0.2.1]/",
                         "http://[fe80::a%25eth0]/",
                         "http://[v7.a:b!]/"};
  for (const char* c : cases) {
    EXPECT_TRUE(URL::parse(c)) << c;
  }
}

// Rules shown by the cases: valid escapes are kept as written, and characters that need escaping
// are escaped. An empty query keeps its '?', but an empty fragment loses its '#'. The query is
// written as it was parsed, space included.
TEST(UrlString, WritesTheNormalForm) {
  const struct {
    const char* text;
    const char* normal;
  } cases[] = {
      {"HTTPS://App.Example:8443/x", "https://App.Example:8443/x"},
      {"https://app.example", "https://app.example"},
      {"http://a/b%2Fc%41", "http://a/b%2Fc%41"},  // valid escaping stays as written
      {"http://a/a b", "http://a/a%20b"},          // invalid escaping is redone
      {"http://a/a*b", "http://a/a*b"},
      {"http://a/b?", "http://a/b?"},
      {"http://a/b?x y", "http://a/b?x y"},
      {"https://app.example/search?q=50%", "https://app.example/search?q=50%"},
      {"http://a/b#", "http://a/b"},
      {"http://a/b#a b", "http://a/b#a%20b"},
      {"http://a/b#s/./x", "http://a/b#s/./x"},
      {"http://h\xC3\xA9/", "http://h%C3%A9/"},
      {"http://[fe80::1%25en0]:1/", "http://[fe80::1%25en0]:1/"},
      {"http://u%3A:p%40@a/", "http://u%3A:p%40@a/"},
      {"http://u;=:p!@a/", "http://u;=:p%21@a/"},
      {"mailto:someone@example.com", "mailto:someone@example.com"},
      {"ostrel-vane:", "ostrel-vane:"},
      {"file:///C:/x", "file:///C:/x"},
      {"http://", "http://"},
      {"//", "//"},
      {"./a:b", "./a:b"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto u = URL::parse(c.text);
    ASSERT_TRUE(u);
    EXPECT_EQ(u->toString(), c.normal);
    // The normal form reads back to itself.
    auto again = URL::parse(u->toString());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->toString(), c.normal);
  }
}

TEST(UrlString, EditedPathIsEscapedAndRootedUnderAHost) {
  auto u = URL::parse("https://app.example/old?q#f");
  ASSERT_TRUE(u);
  // The space is escaped as %20 and '?' as %3F, so the new path cannot start a query; a leading
  // '/' is added because the URL has a host.
  u->setPath("new path?");
  u->clearQuery();
  u->clearFragment();
  EXPECT_EQ(u->toString(), "https://app.example/new%20path%3F");
}

TEST(UrlString, PathThatLooksLikeAnAuthorityStaysAPath) {
  auto u = URL::parse("x:/%2F/evil.example");
  ASSERT_TRUE(u);
  // With no authority, a path starting with "//" is written with a "/." prefix, and parsing the
  // result back must find no host.
  u->setPath("//evil.example");
  std::string text = u->toString();
  EXPECT_EQ(text, "x:/.//evil.example");
  auto back = URL::parse(text);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->host(), "");
}

}  // namespace
