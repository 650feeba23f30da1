// A started application whose main window exists, driven as a page would
// drive it: requests by the host-bridge road, and what its pages received.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "app_process.h"

namespace ov::test {

inline constexpr const char* kEvaluateScript = "evaluateJavaScriptWithNoCompletion";

class StartedApp {
 public:
  explicit StartedApp(const AppOptions& options = {}) : app(options) {
    core = app.core();
    if (!core || !core->waitForCall("createWebview")) return;
    auto views = core->idsOnceMade("webviews");
    if (views.empty()) return;
    view = views.front();
    window = static_cast<std::uint32_t>(core->webview(view).number("window"));
    std::smatch m;
    preload = core->webview(view).text("preload");
    static const std::regex tokenInPreload(R"re(\\"token\\":\\"([0-9a-f]{64})\\")re");
    if (std::regex_search(preload, m, tokenInPreload)) token = m[1];
    key = core->webview(view).text("secret_key");
  }

  bool ready() const { return core && view && !token.empty(); }

  // The JSON texts that reached the page of the view (0: the main window's).
  std::vector<std::string> delivered(std::uint32_t toView = 0) {
    static const std::string receiver = "window.__ovDesktopReceive&&window.__ovDesktopReceive(";
    std::vector<std::string> out;
    for (const auto& c : core->calls(kEvaluateScript)) {
      if (c.args.at(0) != std::to_string(toView ? toView : view)) continue;
      std::string script = c.text(1);
      if (script.rfind(receiver, 0) != 0) continue;
      out.push_back(script.substr(receiver.size(), script.size() - receiver.size() - 1));
    }
    return out;
  }

  bool received(const std::string& text, std::uint32_t toView = 0) {
    auto all = delivered(toView);
    return std::find(all.begin(), all.end(), text) != all.end();
  }

  // One page message with the bridge token.
  std::string message(std::int64_t id, const std::string& cmd, const std::string& args = "") const {
    std::string m = R"({"ov":")" + token + R"(","id":)" + std::to_string(id) + R"(,"cmd":")" + cmd + '"';
    if (!args.empty()) m += R"(,"args":)" + args;
    return m + "}";
  }

  // Sends a request by the host-bridge road and waits for its reply (a
  // success or an error), looking only at what reached the page after it.
  std::string call(std::int64_t id, const std::string& cmd, const std::string& args = "") {
    static const std::string receiver = "window.__ovDesktopReceive&&window.__ovDesktopReceive(";
    std::size_t before = core->calls(kEvaluateScript).size();
    EXPECT_TRUE(core->raise("host-bridge", {std::to_string(view), quote(message(id, cmd, args))}).ok);
    const std::string prefix = R"({"id":)" + std::to_string(id) + ",";
    const std::string idMember = R"(,"id":)" + std::to_string(id) + ",";
    for (unsigned n = static_cast<unsigned>(before) + 1; core->waitForCall(kEvaluateScript, n); ++n) {
      auto calls = core->calls(kEvaluateScript);
      for (std::size_t i = before; i < calls.size(); ++i) {
        std::string script = calls[i].text(1);
        if (calls[i].args.at(0) != std::to_string(view) || script.rfind(receiver, 0) != 0) continue;
        std::string d = script.substr(receiver.size(), script.size() - receiver.size() - 1);
        if (d.rfind(prefix, 0) == 0 || (d.rfind(R"({"error":)", 0) == 0 && d.find(idMember) != std::string::npos)) {
          return d;
        }
      }
    }
    ADD_FAILURE() << "no reply to " << cmd;
    return {};
  }

  // The first file of that name under the process's own user folders.
  std::filesystem::path userFile(const std::string& name) {
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(app.bundle().scratch() / "user", ec);
         !ec && it != decltype(it)(); it.increment(ec)) {
      if (it->path().filename() == name) return it->path();
    }
    return {};
  }

  AppProcess app;
  Standin* core = nullptr;
  std::uint32_t view = 0, window = 0;
  std::string preload, token, key;
};

}  // namespace ov::test
