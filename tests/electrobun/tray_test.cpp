// The tray, display queries, desktop actions and notifications, as the
// stand-in core sees them.
#include "electrobun/tray.h"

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
using ::testing::IsEmpty;

using TrayTest = StandinCoreTest;

TEST_F(TrayTest, TheTrayGetsItsArgumentsAndItsHandlerItsActions) {
  std::vector<std::string> seen;
  auto id = core->CreateTray("Ostrel Vane", "C:\\icons\\tray.ico", true, 16, 32,
                            [&](std::uint32_t tray, const std::string& action) {
                              seen.push_back(std::to_string(tray) + " " + action);
                            });
  ASSERT_TRUE(id.ok()) << id.error().text;
  // In the journal tokens, texts are quoted with their backslashes doubled, true is 1, and "cb"
  // marks a handler that was passed.
  EXPECT_THAT(onlyCall("createTray").args,
              ElementsAre("\"Ostrel Vane\"", "\"C:\\\\icons\\\\tray.ico\"", "1", "16", "32", "cb"));
  ASSERT_TRUE(standin->raise("tray", {std::to_string(*id), "\"tray:quit\""}).ok);
  // A null action reaches the handler as the empty text, so the second entry ends in a space.
  ASSERT_TRUE(standin->raise("tray", {std::to_string(*id), "null"}).ok);
  EXPECT_THAT(seen, ElementsAre(std::to_string(*id) + " tray:quit", std::to_string(*id) + " "));
  setStatusItemHandler(nullptr);
}

TEST_F(TrayTest, WithoutAHandlerTheCoreGetsNullAndTheSlotIsEmptied) {
  int earlier = 0;
  setStatusItemHandler([&](std::uint32_t, const std::string&) { ++earlier; });
  // A null handler makes the core receive null ("null" in the journal) and empties the
  // process-wide slot.
  auto id = core->CreateTray("", "", false, 0, 0, nullptr);
  ASSERT_TRUE(id.ok());
  EXPECT_THAT(onlyCall("createTray").args, ElementsAre("\"\"", "\"\"", "0", "0", "0", "null"));
  eb_shim_status_item(*id, "tray:open");
  // The earlier handler is reached neither for this tray's id nor for an unknown one.
  eb_shim_status_item(77, "tray:open");
  EXPECT_EQ(earlier, 0);
}

TEST_F(TrayTest, ARefusedTextLeavesTheSlotAndTheCoreAlone) {
  int earlier = 0;
  setStatusItemHandler([&](std::uint32_t, const std::string&) { ++earlier; });
  int replacement = 0;
  const std::string nul("a\0", 2);
  struct Case {
    std::string title, image, error;
  };
  const Case cases[] = {
      {nul, "i", "tray title contains an interior null byte"},
      {"t", nul, "tray image contains an interior null byte"},
      {nul, nul, "tray title contains an interior null byte"},
  };
  for (const auto& c : cases) {
    auto id = core->CreateTray(c.title, c.image, false, 16, 16,
                              [&](std::uint32_t, const std::string&) { ++replacement; });
    ASSERT_FALSE(id.ok());
    EXPECT_EQ(id.error().text, c.error);
  }
  EXPECT_THAT(calls(), IsEmpty());
  // The earlier handler still holds the slot, so this shim call reaches it once and never the
  // refused replacement.
  eb_shim_status_item(1, "tray:open");
  EXPECT_EQ(earlier, 1);
  EXPECT_EQ(replacement, 0);
  setStatusItemHandler(nullptr);
}

TEST_F(TrayTest, AFailedCreationKeepsTheNewHandler) {
  // The empty text shows that a failure with an empty last error is still a failure.
  for (const char* text : {"no notification area", ""}) {
    int items = 0;
    ASSERT_TRUE(standin->failNext("createTray", text).ok);
    auto id = core->CreateTray("t", "i", false, 16, 16,
                              [&](std::uint32_t, const std::string&) { ++items; });
    ASSERT_FALSE(id.ok());
    EXPECT_EQ(id.error().text, text);
    // The new handler was installed before the core call failed, so this shim call reaches it.
    eb_shim_status_item(0, "tray:open");
    EXPECT_EQ(items, 1);
  }
  setStatusItemHandler(nullptr);
}

TEST_F(TrayTest, ItemsChosenWhileTheCoreCreatesTheTrayReachTheNewHandler) {
  std::vector<std::string> seen;
  // This scripts an item to be chosen during the createTray call itself, so the handler has to be
  // in its slot before the core is called.
  ASSERT_TRUE(standin->command("during", {"createTray", "tray", "new", "\"tray:open\""}).ok);
  auto id = core->CreateTray("t", "i", false, 16, 16, [&](std::uint32_t, const std::string& action) {
    seen.push_back(action);
  });
  ASSERT_TRUE(id.ok());
  EXPECT_THAT(seen, ElementsAre("tray:open"));
  setStatusItemHandler(nullptr);
}

TEST_F(TrayTest, CommandsPassTheirArgumentsAndReportTheLastError) {
  expectCommands({
      {"setTrayTitle",
       {"2", "\"Ostrel Vane (3)\""},
       [](const Core& c) { return c.SetTrayTitle(2, "Ostrel Vane (3)"); }},
      {"showItemInFolder",
       {"\"C:\\\\Users\\\\a\\\\f.pdf\""},
       [](const Core& c) { return c.ShowItemInFolder("C:\\Users\\a\\f.pdf"); }},
      // An empty subtitle goes as an empty C string, not NULL.
      {"showNotification",
       {"\"Title\"", "\"Body\"", "\"\"", "1"},
       [](const Core& c) { return c.ShowNotification("Title", "Body", "", true); }},
  });
}

TEST_F(TrayTest, RefusedTextsNameTheirLabels) {
  const std::string nul("\0", 1);
  expectRefusals({
      {"tray title", [&](const Core& c) { return c.SetTrayTitle(2, nul); }},
      {"path", [&](const Core& c) { return c.ShowItemInFolder(nul); }},
      {"url", [&](const Core& c) { return statusOf(c.OpenExternal(nul)); }},
      {"notification title",
       [&](const Core& c) { return c.ShowNotification(nul, "b", "s", false); }},
      {"notification body",
       [&](const Core& c) { return c.ShowNotification("t", nul, nul, false); }},
      {"notification subtitle",
       [&](const Core& c) { return c.ShowNotification("t", "b", nul, false); }},
  });
}

const char* const kDisplay =
    R"({"id":1,"bounds":{"x":0,"y":0,"width":1920,"height":1080},)"
    R"("workArea":{"x":0,"y":0,"width":1920,"height":1040},"scaleFactor":1.5,"isPrimary":true})";
// The same display, except that scaleFactor is a string and so of the wrong kind.
const char* const kDisplayWithTextScale =
    R"({"id":1,"bounds":{"x":0,"y":0,"width":1920,"height":1080},)"
    R"("workArea":{"x":0,"y":0,"width":1920,"height":1040},"scaleFactor":"1.5","isPrimary":true})";

void expectTheDisplay(const Display& d, double scale) {
  // Only some fields are checked: id, size, work-area origin and height, scale and primary flag.
  EXPECT_EQ(d.ID, 1);
  EXPECT_EQ(d.Bounds.Width, 1920);
  EXPECT_EQ(d.Bounds.Height, 1080);
  EXPECT_EQ(d.WorkArea.X, 0);
  EXPECT_EQ(d.WorkArea.Height, 1040);
  EXPECT_EQ(d.ScaleFactor, scale);
  EXPECT_TRUE(d.IsPrimary);
}

TEST_F(TrayTest, ThePrimaryDisplayIgnoresDecodeErrors) {
  ASSERT_TRUE(standin->setDisplays(kDisplay, "[]").ok);
  auto d = core->GetPrimaryDisplay();
  ASSERT_TRUE(d.ok());
  expectTheDisplay(*d, 1.5);

  // A wrong kind spoils only its own field; keys match without regard to case.
  ASSERT_TRUE(standin->setDisplays(kDisplayWithTextScale, "[]").ok);
  d = core->GetPrimaryDisplay();
  ASSERT_TRUE(d.ok());
  // The text scale decodes as 0, while the other fields are still read.
  expectTheDisplay(*d, 0);
  ASSERT_TRUE(standin->setDisplays(R"({"ID":-7,"WORKAREA":{"Y":-3}})", "[]").ok);
  d = core->GetPrimaryDisplay();
  ASSERT_TRUE(d.ok());
  EXPECT_EQ(d->ID, -7);
  EXPECT_EQ(d->WorkArea.Y, -3);

  // Text that does not parse gives an all-zero Display, still reported as success.
  ASSERT_TRUE(standin->setDisplays("not json", "[]").ok);
  d = core->GetPrimaryDisplay();
  ASSERT_TRUE(d.ok());
  EXPECT_EQ(d->ID, 0);
  EXPECT_EQ(d->ScaleFactor, 0);
  EXPECT_FALSE(d->IsPrimary);
}

TEST_F(TrayTest, TheDisplayListReturnsDecodeErrors) {
  ASSERT_TRUE(standin->setDisplays(kDisplay, std::string("[") + kDisplay + "]").ok);
  auto all = core->GetAllDisplays();
  ASSERT_TRUE(all.ok());
  ASSERT_EQ(all->size(), 1u);
  expectTheDisplay(all->front(), 1.5);

  ASSERT_TRUE(standin->setDisplays(kDisplay, "[]").ok);
  all = core->GetAllDisplays();
  ASSERT_TRUE(all.ok());
  // An empty array and a JSON null both give an empty list.
  EXPECT_THAT(*all, IsEmpty());

  ASSERT_TRUE(standin->setDisplays(kDisplay, "null").ok);
  all = core->GetAllDisplays();
  ASSERT_TRUE(all.ok());
  EXPECT_THAT(*all, IsEmpty());

  // Unlike the primary query, a wrong kind in an element, a fractional id, an object instead of an
  // array or truncated JSON fails the list with a non-empty text.
  for (std::string bad : {std::string("[") + kDisplayWithTextScale + "]",
                          std::string("[{\"id\":1.5}]"), std::string("{}"), std::string("[")}) {
    ASSERT_TRUE(standin->setDisplays(kDisplay, bad).ok);
    all = core->GetAllDisplays();
    ASSERT_FALSE(all.ok()) << bad;
    EXPECT_NE(all.error().text, "") << bad;
  }
}

TEST_F(TrayTest, ANullDisplayTextIsTheLastError) {
  for (const char* text : {"no screens", ""}) {
    // With both display texts null, each query returns the core's last error as its error, even
    // when that text is empty.
    ASSERT_TRUE(standin->setDisplays(std::nullopt, std::nullopt).ok);
    ASSERT_TRUE(standin->failNext("getPrimaryDisplay", text).ok);
    ASSERT_TRUE(standin->failNext("getAllDisplays", text).ok);
    auto primary = core->GetPrimaryDisplay();
    ASSERT_FALSE(primary.ok());
    EXPECT_EQ(primary.error().text, text);
    auto all = core->GetAllDisplays();
    ASSERT_FALSE(all.ok());
    EXPECT_EQ(all.error().text, text);
  }
}

TEST_F(TrayTest, OpenExternalTakesTheCoresAnswerAndNoLastError) {
  ASSERT_TRUE(standin->setResult("openExternal", "1").ok);
  auto opened = core->OpenExternal("https://example.com/");
  ASSERT_TRUE(opened.ok());
  EXPECT_TRUE(*opened);
  EXPECT_THAT(onlyCall("openExternal").args, ElementsAre("\"https://example.com/\""));

  ASSERT_TRUE(standin->failNext("openExternal", "no handler").ok);
  opened = core->OpenExternal("mailto:x");
  // A failed open is the answer false, not an error, and the last error is never read for this
  // call.
  ASSERT_TRUE(opened.ok());
  EXPECT_FALSE(*opened);
  EXPECT_THAT(standin->calls("electrobun_core_last_error"), IsEmpty());
}

}  // namespace
}  // namespace electrobun::test
