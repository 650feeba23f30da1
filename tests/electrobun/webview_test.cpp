// The web-view runtime, web-view creation and commands, and the page-message
// queue, as the stand-in core sees them.
#include "electrobun/webview.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "electrobun/callback_shims.h"
#include "standin_core.h"

namespace electrobun::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

using WebviewTest = StandinCoreTest;

// Copies the half-open range [from, to) of v into a new vector, so slice(args, 10, 15) yields the
// five elements at positions 10 to 14. The iterators are not checked, so callers must keep from <=
// to <= v.size().
std::vector<std::string> slice(const std::vector<std::string>& v, std::size_t from,
                               std::size_t to) {
  return std::vector<std::string>(v.begin() + from, v.begin() + to);
}

// Both preload files are read from resources() and passed quoted, after the number given as the
// second argument. An empty file still arrives as the quoted empty string "\"\"" and not as null.
TEST_F(WebviewTest, TheRuntimeGetsBothPreloadFilesAndTheValue) {
  ov::test::writeFile(resources() / "preload-full.js", "full();\n");
  ov::test::writeFile(resources() / "preload-sandboxed.js", "");
  ASSERT_TRUE(core->ConfigureWebviewRuntimeFromExecutableDir(bundle(), 0).ok());
  // The argument order is the number, then the full preload text with its newline escaped, then
  // the sandboxed preload text.
  EXPECT_THAT(onlyCall("configureWebviewRuntime").args, ElementsAre("0", "\"full();\\n\"", "\"\""));
  // A true answer is success; no last error is read after it.
  EXPECT_THAT(standin->calls("electrobun_core_last_error"), IsEmpty());

  // The journal keeps both configure calls in order, so back() is the second one, the call
  // carrying 42.
  ASSERT_TRUE(core->ConfigureWebviewRuntimeFromExecutableDir(bundle(), 42).ok());
  EXPECT_EQ(standin->calls("configureWebviewRuntime").back().args[0], "42");
}

// Any read or conversion failure in either preload file stops the call before
// configureWebviewRuntime runs, and the last check shows that none of the four attempts reached
// the core.
TEST_F(WebviewTest, TheRuntimeIsNotConfiguredWhenAPreloadFileFails) {
  const auto full = resources() / "preload-full.js";
  const auto sandboxed = resources() / "preload-sandboxed.js";

  // Both files are read before either is converted: the missing second file
  // wins over a NUL byte in the first.
  ov::test::writeFile(full, std::string("a\0b", 3));
  // Only the full file exists here, so opening the sandboxed file fails first. The error starts
  // with "open " and names preload-sandboxed.js.
  auto st = core->ConfigureWebviewRuntimeFromExecutableDir(bundle(), 0);
  ASSERT_FALSE(st.ok());
  EXPECT_THAT(st.error().text, StartsWith("open "));
  EXPECT_THAT(st.error().text, HasSubstr("preload-sandboxed.js: "));

  // Both files now open, so conversion runs. The NUL in the full file gives the interior-null
  // error, which names only the file and not its directory.
  ov::test::writeFile(sandboxed, "ok");
  st = core->ConfigureWebviewRuntimeFromExecutableDir(bundle(), 0);
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().text, "preload-full.js contains an interior null byte");

  ov::test::writeFile(full, "ok");
  // A file holding nothing but one NUL byte is refused in the same way as a NUL between other
  // bytes.
  ov::test::writeFile(sandboxed, std::string("\0", 1));
  st = core->ConfigureWebviewRuntimeFromExecutableDir(bundle(), 0);
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().text, "preload-sandboxed.js contains an interior null byte");

  // The full file is missing and the sandboxed file still holds a NUL. The open failure on the
  // full file is reported, which agrees with every read happening before any conversion.
  std::filesystem::remove(full);
  st = core->ConfigureWebviewRuntimeFromExecutableDir(bundle(), 0);
  ASSERT_FALSE(st.ok());
  EXPECT_THAT(st.error().text, HasSubstr("preload-full.js: "));
  EXPECT_THAT(calls(), IsEmpty());
}

// failNext makes the next configureWebviewRuntime answer false with the given text, and the status
// error carries that text unchanged. An empty last error still yields a failure, not success.
TEST_F(WebviewTest, AFalseAnswerIsAnErrorWithTheLastErrorText) {
  ov::test::writeFile(resources() / "preload-full.js", "f");
  ov::test::writeFile(resources() / "preload-sandboxed.js", "s");
  for (const char* text : {"no runtime", ""}) {
    ASSERT_TRUE(standin->failNext("configureWebviewRuntime", text).ok);
    auto st = core->ConfigureWebviewRuntimeFromExecutableDir(bundle(), 0);
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error().text, text);
  }
}

// NewWebviewOptions(5, url, 1024, 768.5) with nothing else set. The allowed protocols are sent in
// their own call before createWebview.
TEST_F(WebviewTest, DefaultOptionsReachTheCoreInOrder) {
  auto id = core->CreateWebview(NewWebviewOptions(5, "https://app.example/", 1024, 768.5));
  ASSERT_TRUE(id.ok()) << id.error().text;
  EXPECT_THAT(callNames(), ElementsAre("setNextWebviewAllowedProtocols", "createWebview"));
  // The two default protocol flags go as 1 and 0. EveryOptionGoesToItsPlace shows they are
  // ProtocolFlag1 and ProtocolFlag2 in that order.
  EXPECT_THAT(onlyCall("setNextWebviewAllowedProtocols").args, ElementsAre("1", "0"));
  const auto args = onlyCall("createWebview").args;
  // createWebview takes 22 arguments: ten leading values, five handler slots, three strings and
  // four flags.
  ASSERT_EQ(args.size(), 22u);
  // Traced against EveryOptionGoesToItsPlace: the given 5, SecondID 0, renderer "native", the URL,
  // frame x 0 and y 0, the given width and height, Flag1 as 1, and an empty partition.
  EXPECT_THAT(slice(args, 0, 10), ElementsAre("5", "0", "\"native\"", "\"https://app.example/\"",
                                              "0", "0", "1024", "768.5", "1", "\"\""));
  // With no handlers set, all five handler slots are null.
  EXPECT_THAT(slice(args, 10, 15), ElementsAre("null", "null", "null", "null", "null"));
  // Secret key, preload and views root default to empty strings, and the four trailing flags
  // default to 0.
  EXPECT_THAT(slice(args, 15, 22), ElementsAre("\"\"", "\"\"", "\"\"", "0", "0", "0", "0"));
}

TEST_F(WebviewTest, EveryOptionGoesToItsPlace) {
  WebviewOptions o = NewWebviewOptions(5, "u", 1, 2);
  o.SecondID = 9;
  o.Renderer = "cef";
  o.Frame = Rect{3, 4, 5, 6};
  o.Flag1 = false;
  o.Partition = "persist:ostrel-vane";
  o.SecretKey = "k";
  o.Preload = "p";
  o.ViewsRoot = "v";
  o.ProtocolFlag1 = false;
  o.ProtocolFlag2 = true;
  o.Flag2 = true;
  o.Flag4 = true;
  ASSERT_TRUE(core->CreateWebview(o).ok());
  // Flipping both protocol flags flips both arguments to 0 and 1.
  EXPECT_THAT(onlyCall("setNextWebviewAllowedProtocols").args, ElementsAre("0", "1"));
  const auto args = onlyCall("createWebview").args;
  // Rect{3, 4, 5, 6} lands at positions 4 to 7, and Flag1 set to false becomes "0" at position 8.
  EXPECT_THAT(slice(args, 0, 10), ElementsAre("5", "9", "\"cef\"", "\"u\"", "3", "4", "5", "6", "0",
                                              "\"persist:ostrel-vane\""));
  // The tail is secret key, preload and views root. The two trailing flags that were set show up
  // as 1 at positions 18 and 20.
  EXPECT_THAT(slice(args, 15, 22), ElementsAre("\"k\"", "\"p\"", "\"v\"", "1", "0", "1", "0"));
}

// Each case plants a NUL in one or two text fields. The refusal names the first bad field in the
// order renderer, url, partition, secret key, preload, views root. With views root and url both
// bad, "webview url" wins; with preload and secret key both bad, "secret key" wins.
TEST_F(WebviewTest, TheFirstRefusedTextNamesItsLabelAndNoCoreFunctionRuns) {
  // The explicit length of 2 keeps the trailing NUL, which a plain literal would drop.
  const std::string nul("x\0", 2);
  // Builds one refusal check: the returned lambda makes fresh default options, applies spoil and
  // keeps only the status of CreateWebview.
  const auto create = [](std::function<void(WebviewOptions&)> spoil) {
    return [=](const Core& c) {
      WebviewOptions o = NewWebviewOptions(1, "https://a/", 1, 1);
      spoil(o);
      return statusOf(c.CreateWebview(o));
    };
  };
  // Neither setNextWebviewAllowedProtocols nor createWebview is called.
  expectRefusals({
      {"renderer", create([&](WebviewOptions& o) { o.Renderer = nul; })},
      {"webview url", create([&](WebviewOptions& o) { o.URL = nul; })},
      {"partition", create([&](WebviewOptions& o) { o.Partition = nul; })},
      {"secret key", create([&](WebviewOptions& o) { o.SecretKey = nul; })},
      {"preload", create([&](WebviewOptions& o) { o.Preload = nul; })},
      {"views root", create([&](WebviewOptions& o) { o.ViewsRoot = nul; })},
      {"webview url", create([&](WebviewOptions& o) { o.ViewsRoot = o.URL = nul; })},
      {"secret key", create([&](WebviewOptions& o) { o.Preload = o.SecretKey = nul; })},
  });
}

// Which of arguments 11 to 15 carry a shim, for the handlers given.
std::vector<std::string> callbackArgs(const std::vector<std::string>& args) {
  // Positions 10 to 14 of createWebview are the handler slots, each "cb" when a shim is passed and
  // "null" otherwise.
  return slice(args, 10, 15);
}

// One handler per case. HostBridge and BunBridge both fill the fourth slot, so either one makes
// that argument "cb".
TEST_F(WebviewTest, EachPresentHandlerGetsItsShim) {
  struct Case {
    std::function<void(WebviewCallbacks&)> set;
    std::vector<std::string> expected;
  };
  // A do-nothing message handler, shared by the four bridge cases.
  const auto msg = [](std::uint32_t, const std::string&) {};
  const Case cases[] = {
      {[](WebviewCallbacks& c) { c.DecideNavigation = AllowAllNavigation; },
       {"cb", "null", "null", "null", "null"}},
      {[](WebviewCallbacks& c) {
         c.Event = [](std::uint32_t, const std::string&, const std::string&) {};
       },
       {"null", "cb", "null", "null", "null"}},
      {[&](WebviewCallbacks& c) { c.EventBridge = msg; }, {"null", "null", "cb", "null", "null"}},
      {[&](WebviewCallbacks& c) { c.HostBridge = msg; }, {"null", "null", "null", "cb", "null"}},
      {[&](WebviewCallbacks& c) { c.BunBridge = msg; }, {"null", "null", "null", "cb", "null"}},
      {[&](WebviewCallbacks& c) { c.InternalBridge = msg; },
       {"null", "null", "null", "null", "cb"}},
  };
  for (const auto& c : cases) {
    // Resetting between cases leaves exactly one createWebview call in the journal for onlyCall.
    ASSERT_TRUE(standin->reset().ok);
    WebviewOptions o = NewWebviewOptions(1, "https://a/", 1, 1);
    c.set(o.Callbacks);
    ASSERT_TRUE(core->CreateWebview(o).ok());
    EXPECT_THAT(callbackArgs(onlyCall("createWebview").args), ElementsAreArray(c.expected));
  }
}

// A view with only BunBridge gets host-bridge messages through it. Once HostBridge is also set,
// the message goes to HostBridge alone, which is why "bun 2" never appears.
TEST_F(WebviewTest, BunBridgeStandsInForAMissingHostBridge) {
  std::vector<std::string> seen;
  WebviewOptions o = NewWebviewOptions(1, "https://a/", 1, 1);
  o.Callbacks.BunBridge = [&](std::uint32_t, const std::string& m) { seen.push_back("bun " + m); };
  // The value scriptFreshId returns is used as the new view's id in the events raised below.
  const auto onlyBun = scriptFreshId("createWebview");
  ASSERT_TRUE(core->CreateWebview(o).ok());
  // The message is raised quoted and reaches the handler unquoted, as "1".
  ASSERT_TRUE(standin->raise("host-bridge", {std::to_string(onlyBun), "\"1\""}).ok);

  o.Callbacks.HostBridge = [&](std::uint32_t, const std::string& m) {
    seen.push_back("host " + m);
  };
  const auto both = scriptFreshId("createWebview");
  ASSERT_TRUE(core->CreateWebview(o).ok());
  ASSERT_TRUE(standin->raise("host-bridge", {std::to_string(both), "\"2\""}).ok);
  EXPECT_THAT(seen, ElementsAre("bun 1", "host 2"));
}

// Each handler is reached through the id returned by createWebview.
TEST_F(WebviewTest, HandlersAreReachedUnderTheNewId) {
  std::vector<std::string> seen;
  WebviewOptions o = NewWebviewOptions(1, "https://a/", 1, 1);
  o.Callbacks.DecideNavigation = [&](std::uint32_t view, const std::string& url) {
    seen.push_back("nav " + url);
    // Answers 1 only for view 0, so the reply shows which view id reached the handler.
    return view == 0 ? 1u : 0u;
  };
  o.Callbacks.Event = [&](std::uint32_t, const std::string& name, const std::string& detail) {
    seen.push_back("event " + name + " " + detail);
  };
  o.Callbacks.EventBridge = NoopWebviewPostMessage;
  o.Callbacks.InternalBridge = [&](std::uint32_t, const std::string& m) {
    seen.push_back("internal " + m);
  };
  const auto id = scriptFreshId("createWebview");
  ASSERT_TRUE(core->CreateWebview(o).ok());
  const auto view = std::to_string(id);

  auto verdict = standin->raise("navigation", {view, "\"https://x/\""});
  ASSERT_TRUE(verdict.ok);
  // The reply field is the handler's return value passed back to the core: 0, because the new id
  // is not 0.
  EXPECT_THAT(verdict.fields, ElementsAre("0"));
  // A null detail reaches the handler as an empty string, which gives the trailing space in "event
  // did-navigate ".
  ASSERT_TRUE(standin->raise("webview-event", {view, "\"did-navigate\"", "null"}).ok);
  // EventBridge is a no-op, so this message adds nothing to seen.
  ASSERT_TRUE(standin->raise("event-bridge", {view, "\"ignored\""}).ok);
  ASSERT_TRUE(standin->raise("internal-bridge", {view, "\"i\""}).ok);
  EXPECT_THAT(seen, ElementsAre("nav https://x/", "event did-navigate ", "internal i"));
}

// Runs with a nonempty and with an empty last error. Each time the error text is returned, the
// protocols call was still made first, and host-bridge shim id 0 does not reach this creation's
// handler.
TEST_F(WebviewTest, AFailedCreationRegistersNothingButTheProtocolsWentToTheCore) {
  for (const char* text : {"no window", ""}) {
    int messages = 0;
    WebviewOptions o = NewWebviewOptions(1, "https://a/", 1, 1);
    o.Callbacks.HostBridge = [&](std::uint32_t, const std::string&) { ++messages; };
    // The reset at the top of each pass limits callNames to this pass's calls.
    ASSERT_TRUE(standin->reset().ok);
    ASSERT_TRUE(standin->failNext("createWebview", text).ok);
    auto id = core->CreateWebview(o);
    ASSERT_FALSE(id.ok());
    EXPECT_EQ(id.error().text, text);
    EXPECT_THAT(callNames(), ElementsAre("setNextWebviewAllowedProtocols", "createWebview"));
    eb_shim_webview_host_bridge(0, "m");
    EXPECT_EQ(messages, 0);
  }
}

// "during" makes the core ask about a navigation for the new view while createWebview is still
// running. The binding answers without calling DecideNavigation.
TEST_F(WebviewTest, ANavigationAskedDuringCreationIsAllowed) {
  std::vector<std::string> asked;
  WebviewOptions o = NewWebviewOptions(1, "https://a/", 1, 1);
  o.Callbacks.DecideNavigation = [&](std::uint32_t, const std::string& url) {
    asked.push_back(url);
    return 0u;
  };
  scriptFreshId("createWebview");
  ASSERT_TRUE(
      standin->command("during", {"createWebview", "navigation", "new", "\"https://a/\""}).ok);
  ASSERT_TRUE(core->CreateWebview(o).ok());
  // during_replies returns what the core received for the events raised during creation.
  auto during = standin->command("during_replies");
  ASSERT_TRUE(during.ok) << during.error;
  // The core got 1 (allow) although the handler would have refused.
  EXPECT_THAT(during.fields, ElementsAre(ov::test::quote("ok\t1")));
  EXPECT_THAT(asked, IsEmpty());
}

// Each entry gives a core function name, its expected journaled arguments and the binding call.
// Text goes quoted and escaped: "[\"^*\"]" shows as "\"[\\\"^*\\\"]\"" and an empty script as
// "\"\"".
TEST_F(WebviewTest, CommandsPassTheirArgumentsAndReportTheLastError) {
  expectCommands({
      {"webviewReload", {"4"}, [](const Core& c) { return c.ReloadWebview(4); }},
      {"setWebviewNavigationRules",
       {"4", "\"[\\\"^*\\\"]\""},
       [](const Core& c) { return c.SetWebviewNavigationRules(4, "[\"^*\"]"); }},
      {"webviewToggleDevTools", {"4"}, [](const Core& c) { return c.ToggleWebviewDevtools(4); }},
      {"webviewSetPageZoom",
       {"4", "1.1"},
       [](const Core& c) { return c.SetWebviewPageZoom(4, 1.1); }},
      {"evaluateJavaScriptWithNoCompletion",
       {"4", "\"\""},
       [](const Core& c) { return c.EvaluateJavaScriptWithNoCompletion(4, ""); }},
  });
}

// A NUL in navigation rules or in a script is refused under its own label.
TEST_F(WebviewTest, RulesAndScriptsWithANullByteAreRefused) {
  const std::string nul("a\0", 2);
  expectRefusals({
      {"navigation rules json", [&](const Core& c) { return c.SetWebviewNavigationRules(4, nul); }},
      {"javascript", [&](const Core& c) { return c.EvaluateJavaScriptWithNoCompletion(4, nul); }},
  });
}

// The zoom comes from the core unchanged: 1.25 after setting it, and 0.3 for id 12345, which no
// creation returned.
TEST_F(WebviewTest, PageZoomIsTheCoresNumber) {
  auto id = core->CreateWebview(NewWebviewOptions(1, "https://a/", 1, 1));
  ASSERT_TRUE(id.ok());
  ASSERT_TRUE(core->SetWebviewPageZoom(*id, 1.25).ok());
  EXPECT_EQ(core->GetWebviewPageZoom(*id), 1.25);
  // Also for a web view the core does not know.
  ASSERT_TRUE(standin->setResult("webviewGetPageZoom", "0.3").ok);
  EXPECT_EQ(core->GetWebviewPageZoom(12345), 0.3);
}

// With nothing queued, Found is false, Webview is 0 and Message is empty. Only the pop is called,
// and freeCoreString is not, because no string was handed out.
TEST_F(WebviewTest, AnEmptyQueueGivesNothingAndFreesNothing) {
  auto popped = core->PopNextQueuedHostMessageString();
  EXPECT_FALSE(popped.Found);
  EXPECT_EQ(popped.Webview, 0u);
  EXPECT_EQ(popped.Message, "");
  EXPECT_THAT(callNames(), ElementsAre("popNextQueuedHostMessage"));
}

// Messages come out first in, first out. Each pop copies the text and then frees the core's
// string.
TEST_F(WebviewTest, EachMessageIsCopiedAndHandedBackOnce) {
  ASSERT_TRUE(standin->queueHostMessage(3, "{\"id\":1}").ok);
  ASSERT_TRUE(standin->queueHostMessage(8, "").ok);

  auto first = core->PopNextQueuedHostMessageString();
  EXPECT_TRUE(first.Found);
  EXPECT_EQ(first.Webview, 3u);
  EXPECT_EQ(first.Message, "{\"id\":1}");
  // freeCoreString got the very text that was handed out.
  EXPECT_THAT(onlyCall("freeCoreString").args, ElementsAre("\"{\\\"id\\\":1}\""));

  auto second = core->PopNextQueuedHostMessageString();
  EXPECT_TRUE(second.Found);
  EXPECT_EQ(second.Webview, 8u);
  // An empty message is still found and still freed, as the journal and the string counts show.
  EXPECT_EQ(second.Message, "");
  EXPECT_FALSE(core->PopNextQueuedHostMessageString().Found);

  EXPECT_THAT(callNames(),
              ElementsAre("popNextQueuedHostMessage", "freeCoreString", "popNextQueuedHostMessage",
                          "freeCoreString", "popNextQueuedHostMessage"));
  // The counts are two strings handed out, two released and none bad, so each core string was
  // freed exactly once.
  auto strings = standin->strings();
  EXPECT_EQ(strings.number("handed_out"), 2);
  EXPECT_EQ(strings.number("released"), 2);
  EXPECT_EQ(strings.number("bad"), 0);
}

}  // namespace
}  // namespace electrobun::test
