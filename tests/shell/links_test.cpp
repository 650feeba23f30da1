// The link rules of a launch: which arguments are links, the page a deep
// link names, which links are sign-in callbacks and the page they open.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "build_config.h"
#include "links.h"

namespace {

using ov::foundPage;
using Links = std::vector<std::string>;

// Links built from the build's identifier follow whatever identifier the build has; the tests
// never assume its spelling.
const std::string ID = buildconfig::appIdentifier;

// Uppercases ASCII letters only and leaves every other byte as it is, so "ab-1" becomes "AB-1".
std::string upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

// A link needs the exact scheme, in any case, followed by ':'. Bare "ostrel-vane", ID + "x:y" and
// an https address with the scheme as host are all dropped, and the kept links stay in order.
TEST(Links, LinksInKeepsBothSchemesInAnyCaseInOrder) {
  Links args = {"x", "ostrel-vane:a", "--autostart", upper(ID) + "://callback", "Ostrel-Vane://a",
                ID + "x:y", "ostrel-vane", "https://ostrel-vane:1", ID + ":"};
  EXPECT_EQ(ov::linksIn(args),
            (Links{"ostrel-vane:a", upper(ID) + "://callback", "Ostrel-Vane://a", ID + ":"}));
  EXPECT_EQ(ov::linksIn({}), Links{});
}

TEST(Links, LinksInLowersByUnicode) {
  // The Kelvin sign's lower case is "k": an identifier with a "k" in it
  // matches the link spelled with the sign.
  auto k = ID.find('k');
  // Without a 'k' there is nothing to replace.
  if (k == std::string::npos) GTEST_SKIP() << "the identifier has no k";
  // Only the first 'k' is swapped. The link must come back byte for byte, so the match is made on
  // the lowered form and not on the returned text.
  std::string kelvin = ID.substr(0, k) + "\xE2\x84\xAA" + ID.substr(k + 1) + "://callback";
  EXPECT_EQ(ov::linksIn({kelvin}), Links{kelvin});
}

// The scheme may be in any case, a "//" host is folded into the path ("//docs/abc" gives
// "/docs/abc"), an empty link gives "/", and escapes and fragments are kept. A control character,
// another scheme or a near-miss prefix gives the empty foundPage.
TEST(Links, DeepLinkPath) {
  struct Case {
    std::string link;
    foundPage page;
  };
  const Case cases[] = {
      {"ostrel-vane://docs/abc?x=1", {"/docs/abc?x=1", true}},
      {"OSTREL-VANE:docs", {"/docs", true}},
      {"ostrel-vane:", {"/", true}},
      {"ostrel-vane:///a//b", {"/a//b", true}},
      {"Ostrel-Vane://a", {"/a", true}},
      {"ostrel-vane://a/%41#frag", {"/a/%41#frag", true}},
      // Leading backslashes go with the slashes: a browser reads them as slashes.
      {"ostrel-vane:/\\evil.example", {"/evil.example", true}},
      {"ostrel-vane:\\\\/x", {"/x", true}},
      {"ostrel-vane:docs\\x/\\y", {"/docs\\x/\\y", true}},
      {"ostrel-van", {}},
      {"ostrel-vanex:docs", {}},
      {ID + "://docs", {}},
      {"ostrel-vane://bad\x01host", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(ov::deepLinkPath(c.link), c.page) << c.link;
}

// The scheme may be in any case, but "callback" must match exactly. It may be the host, followed
// by at most "/", or the whole path under any host. The opaque form and a control character do not
// count.
TEST(Links, IsCallback) {
  struct Case {
    std::string link;
    bool callback;
  };
  const Case cases[] = {
      {ID + ":///callback?code=1", true},
      {ID + "://callback?code=1", true},
      {ID + "://callback/?code=1", true},
      {ID + "://any.host/callback", true},
      {upper(ID) + "://callback", true},
      {ID + "://callback/x", false},
      {ID + "://CALLBACK?code=1", false},
      {ID + ":callback", false},
      {ID + "://host/callback/", false},
      {ID + "://host/Callback", false},
      {"ostrel-vane://callback", false},
      {ID + "://callback\x01", false},
  };
  for (const auto& c : cases) EXPECT_EQ(ov::isCallback(c.link), c.callback) << c.link;
}

// The query is kept undecoded, and an empty "?" is dropped. The fragment is dropped even when a
// '?' follows it, and a control character before the '?' loses the query.
TEST(Links, CallbackPathKeepsTheRawQueryAndDropsTheFragment) {
  struct Case {
    std::string link;
    std::string path;
  };
  const Case cases[] = {
      {ID + "://callback?code=a%20b&state=x#frag", "/callback?code=a%20b&state=x"},
      {ID + "://callback", "/callback"},
      {ID + "://callback?", "/callback"},
      {ID + "://callback#x?y", "/callback"},
      {ID + "://callback\x01?code=1", "/callback"},
  };
  for (const auto& c : cases) EXPECT_EQ(ov::callbackPath(c.link), c.path) << c.link;
}

// A callback anywhere beats an earlier deep link. Otherwise the first deep link that parses wins,
// so an invalid first one is skipped. A plain link of the identifier's scheme, or no links at all,
// gives the empty foundPage.
TEST(Links, FirstPagePrefersACallbackAnywhere) {
  struct Case {
    Links links;
    foundPage page;
  };
  const Case cases[] = {
      {{"ostrel-vane://a", ID + "://callback?code=1"}, {"/callback?code=1", true}},
      {{"ostrel-vane://a", "ostrel-vane://b"}, {"/a", true}},
      {{"ostrel-vane://bad\x01", "ostrel-vane://b"}, {"/b", true}},
      {{ID + "://other"}, {}},
      {{}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(ov::firstPage(c.links), c.page) << ::testing::PrintToString(c.links);
}

}  // namespace
