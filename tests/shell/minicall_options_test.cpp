/*
 * Checks the options that build the call pop-up's window and its web view: the values passed
 * through from the inputs, the values each builder fixes, and which callbacks it wires. The
 * handlers and inputs record into a vector, so each wired callback can be called and shown to
 * reach the caller's function. Unwired callbacks are checked to be empty.
 */
#include "minicall_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using electrobun::Rect;

TEST(MiniOptions, Window) {
  std::vector<std::string> calls;
  ov::miniWindowHandlers handlers;
  handlers.Close = [&](std::uint32_t) { calls.push_back("close"); };
  handlers.ShouldClose = [&](std::uint32_t) { calls.push_back("should close"); };
  handlers.Move = [&](std::uint32_t, double, double) { calls.push_back("move"); };
  handlers.Resize = [&](std::uint32_t, double, double, double, double) { calls.push_back("resize"); };

  // The frame is passed through unchanged in Rect order: x, y, width and height.
  const electrobun::WindowOptions o = ov::miniWindowOptions(Rect{1556, 616, 340, 400}, handlers);
  EXPECT_EQ(o.Title, "Ostrel Vane");
  EXPECT_EQ(o.Frame.X, 1556);
  EXPECT_EQ(o.Frame.Y, 616);
  EXPECT_EQ(o.Frame.Width, 340);
  EXPECT_EQ(o.Frame.Height, 400);
  // The whole style is compared at once; a change to any field fails here.
  const electrobun::WindowStyle style{true, false, true, false, true, false, false, false, false, false, false, false};
  EXPECT_EQ(o.Style, style);
  EXPECT_EQ(o.TitleBarStyle, "hidden");
  EXPECT_FALSE(o.Flag1);
  EXPECT_FALSE(o.Flag2);
  EXPECT_FALSE(o.Flag3);
  EXPECT_FALSE(o.Flag4);
  EXPECT_EQ(o.Number1, 0);
  EXPECT_EQ(o.Number2, 0);

  ASSERT_TRUE(o.Callbacks.Close && o.Callbacks.ShouldClose && o.Callbacks.Move && o.Callbacks.Resize);
  // Calling each wired callback with window 1 has to reach the matching recording lambda, in the
  // order the callbacks are called.
  o.Callbacks.Close(1);
  o.Callbacks.ShouldClose(1);
  o.Callbacks.Move(1, 0, 0);
  o.Callbacks.Resize(1, 0, 0, 0, 0);
  EXPECT_EQ(calls, (std::vector<std::string>{"close", "should close", "move", "resize"}));
  EXPECT_FALSE(o.Callbacks.Focus) << "never the focused window";
  EXPECT_FALSE(o.Callbacks.Blur);
  EXPECT_FALSE(o.Callbacks.Key);
}

TEST(MiniOptions, Webview) {
  std::vector<std::string> calls;
  ov::miniWebviewInputs in;
  in.window = 42;
  in.url = "https://app.example.com/call-mini";
  in.frame = Rect{1556, 616, 340, 352};
  in.webviewKey = "1,2,3";
  in.preload = "preload();";
  in.event = [&](std::uint32_t, const std::string& name, const std::string&) { calls.push_back("event " + name); };
  in.hostBridge = [&](std::uint32_t, const std::string& m) { calls.push_back("host " + m); };

  const electrobun::WebviewOptions o = ov::miniWebviewOptions(in);
  EXPECT_EQ(o.WindowID, 42u);
  EXPECT_EQ(o.SecondID, 0u);
  EXPECT_EQ(o.Renderer, "native");
  EXPECT_EQ(o.URL, "https://app.example.com/call-mini");
  // The origin is set to 0,0 while the width and height are kept from in.frame, so the web view
  // sits at its window's corner.
  EXPECT_EQ(o.Frame.X, 0);
  EXPECT_EQ(o.Frame.Y, 0);
  EXPECT_EQ(o.Frame.Width, 340);
  EXPECT_EQ(o.Frame.Height, 352);
  EXPECT_TRUE(o.Flag1);
  EXPECT_EQ(o.Partition, "persist:ostrel-vane");
  // webviewKey is handed on unchanged as SecretKey.
  EXPECT_EQ(o.SecretKey, "1,2,3");
  EXPECT_EQ(o.Preload, "preload();");
  EXPECT_EQ(o.ViewsRoot, "");
  EXPECT_FALSE(o.ProtocolFlag1);
  EXPECT_FALSE(o.ProtocolFlag2);
  EXPECT_FALSE(o.Flag2);
  EXPECT_FALSE(o.Flag3);
  EXPECT_FALSE(o.Flag4);
  EXPECT_FALSE(o.Flag5);

  ASSERT_TRUE(o.Callbacks.DecideNavigation && o.Callbacks.Event && o.Callbacks.EventBridge && o.Callbacks.HostBridge);
  // The answer is 1 even for another origin, so this builder blocks no navigation.
  EXPECT_EQ(o.Callbacks.DecideNavigation(7, "https://elsewhere.example/"), 1u) << "every navigation allowed";
  // EventBridge is wired but reaches neither in.event nor hostBridge, which is why calls holds
  // only two entries.
  o.Callbacks.EventBridge(7, "ignored");
  o.Callbacks.Event(7, "did-navigate", "{}");
  o.Callbacks.HostBridge(7, "{\"ov\":1}");
  EXPECT_EQ(calls, (std::vector<std::string>{"event did-navigate", "host {\"ov\":1}"}));
  EXPECT_FALSE(o.Callbacks.BunBridge);
  EXPECT_FALSE(o.Callbacks.InternalBridge);
}

}  // namespace
