// The tray, display queries, the two desktop actions and the core's
// notifications.
#include <utility>

#include "electrobun/core.h"
#include "electrobun/core_commands.h"
#include "electrobun/trampolines.h"
#include "json/json.h"

namespace electrobun {
namespace {

const json::Fields<Rect> kRectFields{
    {"x", &Rect::X},
    {"y", &Rect::Y},
    {"width", &Rect::Width},
    {"height", &Rect::Height},
};

const json::Fields<Display> kDisplayFields{
    {"id", &Display::ID},
    {"bounds", &Display::Bounds, kRectFields},
    {"workArea", &Display::WorkArea, kRectFields},
    {"scaleFactor", &Display::ScaleFactor},
    {"isPrimary", &Display::IsPrimary},
};

}  // namespace

ov::Result<std::uint32_t> Core::CreateTray(const std::string& title, const std::string& image,
                                           bool flag, std::uint32_t width, std::uint32_t height,
                                           TrayItemHandler handler) const {
  auto texts = cStrings({{title, "tray title"}, {image, "tray image"}});
  if (!texts) return std::move(texts).error();
  const auto& [cTitle, cImage] = *texts;

  // Stored first, so that items chosen while the core is still creating the
  // tray reach it; it stays whatever the core answers.
  const bool present = static_cast<bool>(handler);
  setStatusItemHandler(std::move(handler));

  const std::uint32_t id = eb_call_create_tray(symbol("createTray"), cTitle.get(), cImage.get(),
                                               cbool(flag), width, height, cbool(present));
  if (id == 0) return ov::Error(LastError());
  return id;
}

ov::Status Core::SetTrayTitle(std::uint32_t tray, const std::string& title) const {
  return idTextCommand(*this, "setTrayTitle", tray, title, "tray title");
}

// The display texts stay the core's: copied at once, never freed.

ov::Result<Display> Core::GetPrimaryDisplay() const {
  const char* text = eb_call_string_ret(symbol("getPrimaryDisplay"));
  if (!text) return ov::Error(LastError());
  Display display;
  // A broken text leaves what could be read; it is not an error here.
  (void)json::decode(cConstString(text), display, kDisplayFields);
  return display;
}

ov::Result<std::vector<Display>> Core::GetAllDisplays() const {
  const char* text = eb_call_string_ret(symbol("getAllDisplays"));
  if (!text) return ov::Error(LastError());
  std::vector<Display> displays;
  if (auto err = json::decode(cConstString(text), displays, kDisplayFields)) {
    return ov::Error(std::move(err->text));
  }
  return displays;
}

ov::Status Core::ShowItemInFolder(const std::string& path) const {
  auto cPath = cString(path, "path");
  if (!cPath) return std::move(cPath).error();
  eb_call_string(symbol("showItemInFolder"), cPath->get());
  return ensureLastCallSucceeded();
}

ov::Result<bool> Core::OpenExternal(const std::string& url) const {
  auto cURL = cString(url, "url");
  if (!cURL) return std::move(cURL).error();
  // false is the core's answer, not a failure: no last error is read.
  return eb_call_string_bool_ret(symbol("openExternal"), cURL->get());
}

ov::Status Core::ShowNotification(const std::string& title, const std::string& body,
                                  const std::string& subtitle, bool flag) const {
  auto texts = cStrings({{title, "notification title"},
                         {body, "notification body"},
                         {subtitle, "notification subtitle"}});
  if (!texts) return std::move(texts).error();
  const auto& [cTitle, cBody, cSubtitle] = *texts;
  eb_call_notification(symbol("showNotification"), cTitle.get(), cBody.get(), cSubtitle.get(),
                       cbool(flag));
  return ensureLastCallSucceeded();
}

}  // namespace electrobun
