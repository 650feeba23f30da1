/*
 * Tests the shell's handling of addresses and webview events. routeForURL sorts an address into an
 * application window, the outside browser, or nothing, by comparing it with the application
 * origin. externalOrigins and navigationRules turn a list of addresses into origins, and the
 * origins into a JSON rule list. eventURL and readWebviewEvent read a webview event's name and
 * detail into the step the shell takes. Each test is a table of cases, and a failure message names
 * the case that failed.
 */
#include "navigation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ov::urlRoute;
using step = ov::webviewEventStep::kind;

// The application origin that every routing case is compared with: scheme and host only, with no
// port, path or trailing slash.
const std::string kApp = "https://app.example";

// From the cases: appWindow needs https, the same host in any letter case, and no explicit port.
// Any other web or mail address goes outside. Control characters, quotes, other schemes, relative
// references and a leading space all give nothing. An address with an unreadable escape or an
// escaped dot in the host, as with %zz or app%2eexample, goes outside even when its host reads as
// ours.
TEST(RouteForURL, ApplicationPagesOutsideLinksAndNothing) {
  using namespace std::string_literals;
  // The fields are std::string rather than const char*, so the cases built with the s suffix keep
  // the bytes after their embedded NUL.
  const struct {
    std::string address;
    urlRoute route;
  } cases[] = {
      {"https://app.example/docs?x=1#y", urlRoute::appWindow},
      {"https://app.example", urlRoute::appWindow},
      {"HTTPS://APP.Example/docs", urlRoute::appWindow},
      {"https://app.example/%2e%2e/%2e%2e/x", urlRoute::appWindow},  // dots climb no higher than the root
      {"https://someone@app.example/", urlRoute::appWindow},         // user information is not the host
      // Another origin goes to the browser, however much it looks like ours.
      {"https://other.example/x", urlRoute::outside},
      {"https://app.example.evil.example/", urlRoute::outside},
      {"https://app.example@evil.example/", urlRoute::outside},
      {"https://app.example%2f@evil.example/", urlRoute::outside},
      {"https://app.example:443/", urlRoute::outside},  // a default port makes another origin
      {"http://app.example/", urlRoute::outside},
      {"HTTPS://Other.Example/X", urlRoute::outside},
      {"https:\\\\evil.example", urlRoute::outside},  // a web address all the same, for the browser to read
      {"mailto:someone@app.example", urlRoute::outside},
      {"tel:+15551234", urlRoute::outside},
      {"Mailto:Someone@App.Example", urlRoute::outside},
      // The scheme as written decides, parsable or not: these are no page of
      // ours, and the browser reads them as it reads any other link.
      {"https://example.com/50%off", urlRoute::outside},
      {"https://example.com/100%", urlRoute::outside},
      {"mailto:a%zz@x.com", urlRoute::outside},
      {"tel:+1%", urlRoute::outside},
      {"https://evil.example\\@app.example/", urlRoute::outside},
      {"https://app.example\\x", urlRoute::outside},
      {"https://app%2eexample/", urlRoute::outside},
      {"https://app.example/%zz", urlRoute::outside},
      // Nothing that could break out of the handler's command line.
      {"https://app.example/\0https://evil.example"s, urlRoute::nothing},
      {"https://evil.example/\0"s, urlRoute::nothing},
      {"https://evil.example/\tx", urlRoute::nothing},
      {"mailto:a@x.com\r\nbcc:b@x.com", urlRoute::nothing},
      {"https://evil.example/\nx", urlRoute::nothing},
      {"tel:+1\x7f", urlRoute::nothing},
      {"https://evil.example/\" --x", urlRoute::nothing},
      {"mailto:a@x.com\"", urlRoute::nothing},
      // Other schemes and references without a scheme.
      {"javascript:alert(document.cookie)", urlRoute::nothing},
      {"JavaScript:alert(1)", urlRoute::nothing},
      {"file:///C:/Windows/System32/calc.exe", urlRoute::nothing},
      {"data:text/html,<script>alert(1)</script>", urlRoute::nothing},
      {"ostrel-vane://docs", urlRoute::nothing},
      {"//app.example/x", urlRoute::nothing},
      {"//evil.example/x", urlRoute::nothing},
      {"/docs", urlRoute::nothing},
      {"\\\\evil.example\\share\\x", urlRoute::nothing},
      {" https://app.example/", urlRoute::nothing},
      {"httpx://example.com/", urlRoute::nothing},
      {"", urlRoute::nothing},
  };
  // Streaming the address makes a failing case name itself among the many in the table.
  for (const auto& c : cases) {
    EXPECT_EQ(ov::routeForURL(c.address, kApp), c.route) << c.address;
  }
  // With an empty application origin no address can be an application page, so an https address
  // falls to outside.
  EXPECT_EQ(ov::routeForURL("https://app.example/", ""), urlRoute::outside) << "no application origin: no page of it";
}

TEST(ExternalOrigins, KeepsOrderAndRepeatsAndDropsTheRest) {
  EXPECT_EQ(ov::externalOrigins({"https://b.example/x", "HTTPS://A.Example:8443/y", "https://b.example/z", "",
                                 "mailto:x@b.example", "https://app.example/docs", "//c.example/", "javascript:x"},
                                kApp),
            (std::vector<std::string>{"https://b.example", "https://a.example:8443", "https://b.example"}));
  // An empty list gives an empty list, not an error.
  EXPECT_TRUE(ov::externalOrigins({}, kApp).empty());
}

TEST(NavigationRules, OneRulePerOriginAsCompactJSON) {
  EXPECT_EQ(*ov::navigationRules({}), "[]");
  EXPECT_EQ(*ov::navigationRules({"https://b.example", "https://a.example:8443", "https://b.example"}),
            R"(["^https://b.example/*","^https://a.example:8443/*","^https://b.example/*"])");
}

// Plain text is returned as it is. A JSON object gives its url member, matched in any letter case,
// and only when that member is a string. A non-string or missing member gives empty. So does text
// that starts like an object but does not read whole, such as "{" or an object with trailing text.
TEST(EventURL, DetailOrItsURLMember) {
  const struct {
    const char* detail;
    const char* url;
  } cases[] = {
      {"https://app.example/x", "https://app.example/x"},
      {"", ""},
      {"not an address", "not an address"},
      {R"({"url":"https://app.example/y","other":1})", "https://app.example/y"},
      {R"({"URL":"https://app.example/y"})", "https://app.example/y"},
      {R"({"url":5})", ""},
      {R"({"url":null})", ""},
      {"{}", ""},
      {"{", ""},
      {R"({"url":"https://app.example/y"} trailing)", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ov::eventURL(c.detail), c.url) << c.detail;
  }
}

// Event names match exactly, letter case included. Navigation events give their URL even when it
// is empty. will-navigate opens outside only when its detail is an object whose string url is a
// plain https web address and whose allowed is false or absent. A mail link, an escape that does
// not read, or allowed given as a string all give nothing. new-window-open gives openURL whatever
// eventURL yields, even empty.
TEST(WebviewEvents, WhatTheShellDoes) {
  const struct {
    const char* name;
    const char* detail;
    step what;
    const char* url;
  } cases[] = {
      {"did-navigate", "https://app.example/a", step::navigated, "https://app.example/a"},
      {"did-commit-navigation", R"({"url":"https://app.example/b"})", step::navigated, "https://app.example/b"},
      {"did-navigate", "", step::navigated, ""},  // ids forgotten, address kept
      {"Did-Navigate", "https://app.example/a", step::nothing, ""},
      {"did-navigate-in-page", "https://app.example/a", step::nothing, ""},
      // Refused navigations leave for the browser only as web addresses.
      {"will-navigate", R"({"url":"https://Other.example/p?q=1","allowed":false})", step::openOutside,
       "https://Other.example/p?q=1"},
      {"will-navigate", R"({"url":"https://other.example/p"})", step::openOutside, "https://other.example/p"},
      {"will-navigate", R"({"url":"https://other.example/p","allowed":true})", step::nothing, ""},
      {"will-navigate", R"({"url":"mailto:x@other.example","allowed":false})", step::nothing, ""},
      {"will-navigate", R"x({"url":"javascript:alert(1)","allowed":false})x", step::nothing, ""},
      {"will-navigate", R"({"url":"file:///C:/x","allowed":false})", step::nothing, ""},
      {"will-navigate", R"({"url":"//other.example/p","allowed":false})", step::nothing, ""},
      {"will-navigate", R"({"url":"https://other.example\\x","allowed":false})", step::nothing, ""},
      {"will-navigate", R"({"url":"https://other.example/\u0000","allowed":false})", step::nothing, ""},
      {"will-navigate", R"({"url":"https://other.example/\"x","allowed":false})", step::nothing, ""},
      {"will-navigate", R"({"url":"https://other.example/50%off","allowed":false})", step::nothing, ""},
      {"will-navigate", R"({"url":"https://other.example/p","allowed":"false"})", step::nothing, ""},
      {"will-navigate", R"({"url":7,"allowed":false})", step::nothing, ""},
      {"will-navigate", "https://other.example/p", step::nothing, ""},
      {"will-navigate", R"(["https://other.example/p"])", step::nothing, ""},
      {"will-navigate", "null", step::nothing, ""},
      {"new-window-open", "https://app.example/c", step::openURL, "https://app.example/c"},
      {"new-window-open", R"({"url":"https://other.example/d"})", step::openURL, "https://other.example/d"},
      {"new-window-open", "{", step::openURL, ""},
      {"download-completed", R"({"filename":"a.txt"})", step::downloadCompleted, ""},
      {"download-failed", "", step::downloadFailed, ""},
      {"", "", step::nothing, ""},
  };
  // Both the step and the URL are checked, and the message names the event and its detail.
  for (const auto& c : cases) {
    auto got = ov::readWebviewEvent(c.name, c.detail);
    EXPECT_EQ(got.what, c.what) << c.name << " " << c.detail;
    EXPECT_EQ(got.url, c.url) << c.name << " " << c.detail;
  }
}

}  // namespace
