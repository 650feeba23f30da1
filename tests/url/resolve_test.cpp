#include <gtest/gtest.h>

#include "url/url.h"

namespace {

using url::URL;

std::string resolved(const char* base, const char* ref) {
  auto b = URL::parse(base);
  auto r = URL::parse(ref);
  if (!b || !r) return "<unparsable>";
  return b->resolve(*r).toString();
}

struct Example {
  const char* ref;
  const char* target;
};

// RFC 3986 section 5.4, against its base.
constexpr const char* kRfcBase = "http://a/b/c/d;p?q";

TEST(UrlResolve, RfcNormalExamples) {
  const Example cases[] = {
      {"g:h", "g:h"},
      {"g", "http://a/b/c/g"},
      {"./g", "http://a/b/c/g"},
      {"g/", "http://a/b/c/g/"},
      {"/g", "http://a/g"},
      {"//g", "http://g"},
      {"?y", "http://a/b/c/d;p?y"},
      {"g?y", "http://a/b/c/g?y"},
      {"#s", "http://a/b/c/d;p?q#s"},
      {"g#s", "http://a/b/c/g#s"},
      {"g?y#s", "http://a/b/c/g?y#s"},
      {";x", "http://a/b/c/;x"},
      {"g;x", "http://a/b/c/g;x"},
      {"g;x?y#s", "http://a/b/c/g;x?y#s"},
      {"", "http://a/b/c/d;p?q"},
      {".", "http://a/b/c/"},
      {"./", "http://a/b/c/"},
      {"..", "http://a/b/"},
      {"../", "http://a/b/"},
      {"../g", "http://a/b/g"},
      {"../..", "http://a/"},
      {"../../", "http://a/"},
      {"../../g", "http://a/g"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(resolved(kRfcBase, c.ref), c.target) << c.ref;
  }
}

TEST(UrlResolve, RfcAbnormalExamples) {
  const Example cases[] = {
      {"../../../g", "http://a/g"},
      {"../../../../g", "http://a/g"},
      {"/./g", "http://a/g"},
      {"/../g", "http://a/g"},
      {"g.", "http://a/b/c/g."},
      {".g", "http://a/b/c/.g"},
      {"g..", "http://a/b/c/g.."},
      {"..g", "http://a/b/c/..g"},
      {"./../g", "http://a/b/g"},
      {"./g/.", "http://a/b/c/g/"},
      {"g/./h", "http://a/b/c/g/h"},
      {"g/../h", "http://a/b/c/h"},
      {"g;x=1/./y", "http://a/b/c/g;x=1/y"},
      {"g;x=1/../y", "http://a/b/c/y"},
      {"g?y/./x", "http://a/b/c/g?y/./x"},
      {"g?y/../x", "http://a/b/c/g?y/../x"},
      {"g#s/./x", "http://a/b/c/g#s/./x"},
      {"g#s/../x", "http://a/b/c/g#s/../x"},
      {"http:g", "http:g"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(resolved(kRfcBase, c.ref), c.target) << c.ref;
  }
}

TEST(UrlResolve, EdgeCases) {
  const struct {
    const char* base;
    const char* ref;
    const char* target;
  } cases[] = {
      // A base without a path merges under "/".
      {"https://app.example", "docs", "https://app.example/docs"},
      {"https://app.example", "", "https://app.example"},
      // The base's fragment never carries over.
      {"http://a/b?q#f", "", "http://a/b?q"},
      // An empty authority is still an authority.
      {"http://a/b", "//", "http://"},
      {"http://a/b", "///x", "http:///x"},
      // Empty segments are kept.
      {"http://a/b/c/d", "..//x", "http://a/b//x"},
      // Escapes carry over as written.
      {"http://a/%7Eb/c", "d%2Fe", "http://a/%7Eb/d%2Fe"},
      // A rootless base path merges like any other.
      {"mailto:x/y", "z", "mailto:x/z"},
      // A merged path that begins with "//" must not turn into an authority.
      {"x:/a", "..//evil.example", "x:/.//evil.example"},
      // Relative bases give relative results.
      {"a", "./c:d", "./c:d"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(resolved(c.base, c.ref), c.target) << c.base << " + " << c.ref;
  }
}

}  // namespace
