#include "coreext.h"

#include <gtest/gtest.h>

#include "bundle.h"
#include "standin_client.h"
#include "temp_dir.h"

namespace {

using ov::test::CoreVariant;
using ov::test::coreVariantDir;
using ov::test::Standin;

// Loads the variant the way the binding does, and binds the stand-in's
// control functions from that same module.
std::unique_ptr<Standin> loadVariant(CoreVariant variant) {
  auto standin = Standin::inProcess(coreVariantDir(variant) / "ElectrobunCore.dll");
  // The reset comes before loadCoreExt, so only this test's calls are counted below.
  if (standin) standin->reset();
  return standin;
}

TEST(CoreExt, HandsTheMenuAndTheImageToTheCore) {
  auto standin = loadVariant(CoreVariant::Full);
  ASSERT_TRUE(standin);
  // loadCoreExt is given the folder, not the DLL path; a folder without the core fails to open.
  auto ext = ov::loadCoreExt(coreVariantDir(CoreVariant::Full).string());
  ASSERT_TRUE(ext.ok()) << ext.error().text;
  EXPECT_NE(ext->setTrayImage, nullptr);

  ext->SetTrayMenu(7, R"([{"label":"a \u0026 b"}])");
  EXPECT_TRUE(ext->SetTrayImage(7, R"(C:\bundle\Resources\views\assets\tray.ico)"));
  auto menus = standin->calls("setTrayMenu");
  ASSERT_EQ(menus.size(), 1u);
  EXPECT_EQ(menus[0].args.at(0), "7");
  EXPECT_EQ(menus[0].text(1), R"([{"label":"a \u0026 b"}])");
  auto images = standin->calls("setTrayImage");
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0].args.at(0), "7");
  EXPECT_EQ(images[0].text(1), R"(C:\bundle\Resources\views\assets\tray.ico)");
}

TEST(CoreExt, WithoutSetTrayMenuThereIsNoRecord) {
  auto standin = loadVariant(CoreVariant::NoTrayMenu);
  ASSERT_TRUE(standin);
  auto ext = ov::loadCoreExt(coreVariantDir(CoreVariant::NoTrayMenu).string());
  ASSERT_FALSE(ext.ok());
  EXPECT_EQ(ext.error().text, "Electrobun's core has no setTrayMenu");
}

TEST(CoreExt, WithoutSetTrayImageMenusStillWork) {
  auto standin = loadVariant(CoreVariant::NoTrayImage);
  ASSERT_TRUE(standin);
  auto ext = ov::loadCoreExt(coreVariantDir(CoreVariant::NoTrayImage).string());
  ASSERT_TRUE(ext.ok()) << ext.error().text;
  EXPECT_EQ(ext->setTrayImage, nullptr);
  // With no image export, SetTrayImage reports false and reaches the core not at all, so the
  // journal holds only the menu call.
  EXPECT_FALSE(ext->SetTrayImage(3, "tray.ico"));
  ext->SetTrayMenu(3, "[]");
  auto journal = standin->journal();
  ASSERT_EQ(journal.size(), 1u) << "the menu call only";
  EXPECT_EQ(journal[0].name, "setTrayMenu");
}

TEST(CoreExt, AFolderWithoutTheCoreCannotOpen) {
  ov::test::TempDir empty("ov-coreext");
  auto ext = ov::loadCoreExt(empty.path().string());
  ASSERT_FALSE(ext.ok());
  EXPECT_EQ(ext.error().text, "can't open Electrobun's core");
}

TEST(CoreExt, AnAbsentRecordDoesNothing) {
  // A default record has no core behind it: the menu call is ignored and the image call reports
  // false.
  const ov::coreExt none;
  none.SetTrayMenu(1, "[]");
  EXPECT_FALSE(none.SetTrayImage(1, "tray.ico"));
}

}  // namespace
