// A shell built on the stand-in core loaded into the test process, with a
// bundle and user folders of its own, for tests of the shell's operations.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bridge.h"
#include "electrobun/core.h"
#include "json/json.h"
#include "shell.h"
#include "standin_client.h"
#include "temp_dir.h"

namespace ov::test {

inline constexpr const char* kAppOrigin = "https://app.example";
inline constexpr const char* kStartPage = "https://app.example/home";
inline constexpr const char* kEvaluate = "evaluateJavaScriptWithNoCompletion";

// What a page received: the JSON value handed to its receiver function.
struct Delivery {
    std::uint32_t view = 0;
    std::string raw;
    json::Value value;
};

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(dir.path() / "Resources" / "views" / "preload");
        writeFile(dir.path() / "Resources" / "views" / "preload" / "index.js",
                  "window.__ovConfig = JSON.parse('__OV_DESKTOP_CONFIG__');\n");
        electrobun::BundlePaths bundle{builtCoreDir().string(), (dir.path() / "Resources").string()};
        auto loaded = electrobun::loadCoreFrom(bundle);
        ASSERT_TRUE(loaded.ok()) << loaded.error().text;
        // The same module that the core binding loaded, so both see one model.
        core = Standin::inProcess(builtCoreDir() / "ElectrobunCore.dll");
        ASSERT_TRUE(core);
        ASSERT_TRUE(core->reset().ok);
        electrobun::Paths paths;
        paths.UserData = (dir.path() / "user").string();
        auto made = newShell(*loaded, bundle, electrobun::AppInfo{"com.ostrelvane.test", "Ostrel Vane", channel()},
                             paths, kStartPage);
        ASSERT_TRUE(made.ok()) << made.error().text;
        sh = *made;
    }

    virtual std::string channel() const { return "stable"; }

    // A window opened as the shell's main window (through the reopen road,
    // which opens one when there is none), with the window's ids.
    std::shared_ptr<appWindow> openMain() {
        sh->showMain();
        auto w = sh->mainWindow();
        EXPECT_NE(w, nullptr);
        return w;
    }

    // Runs one request through the checks and waits for its reply: the
    // reply's JSON text as the page received it.
    std::string request(const std::shared_ptr<appWindow>& w, std::int64_t id, const std::string& cmd,
                        const std::string& args = "") {
        std::size_t before = core->calls(kEvaluate).size();
        std::string message = R"({"ov":")" + sh->token + R"(","id":)" + std::to_string(id) + R"(,"cmd":")" + cmd + '"';
        if (!args.empty()) message += R"(,"args":)" + args;
        message += '}';
        sh->onHostMessage(w, message);
        for (std::size_t n = before + 1;; ++n) {
            if (!core->waitForCall(kEvaluate, static_cast<unsigned>(n))) break;
            auto all = deliveries();
            for (std::size_t i = before; i < all.size(); ++i) {
                const json::Value* rid = all[i].value.find("id");
                if (all[i].view == w->view && rid && rid->asInt64() == id && all[i].value.find("ok")) return all[i].raw;
            }
        }
        ADD_FAILURE() << "no reply to " << cmd;
        return {};
    }

    // Every delivery so far, once there are at least `count`.
    std::vector<Delivery> waitDeliveries(std::size_t count) {
        EXPECT_TRUE(core->waitForCall(kEvaluate, static_cast<unsigned>(count)));
        return deliveries();
    }

    std::vector<Delivery> deliveries() {
        static const std::string prefix = "window.__ovDesktopReceive&&window.__ovDesktopReceive(";
        std::vector<Delivery> out;
        for (const auto& c : core->calls(kEvaluate)) {
            std::string script = c.text(1);
            EXPECT_EQ(script.rfind(prefix, 0), 0u) << script;
            EXPECT_EQ(script.back(), ')');
            Delivery d;
            d.view = static_cast<std::uint32_t>(std::stoul(c.args.at(0)));
            d.raw = script.substr(prefix.size(), script.size() - prefix.size() - 1);
            EXPECT_FALSE(json::decode(d.raw, d.value));
            out.push_back(std::move(d));
        }
        return out;
    }

    // The payloads, as JSON text, of the page events named `event` delivered
    // to the view so far.
    std::vector<std::string> events(std::uint32_t view, const std::string& event) {
        std::vector<std::string> out;
        for (const auto& d : deliveries()) {
            const json::Value* e = d.value.find("event");
            if (d.view != view || !e || e->asString() != event) continue;
            json::Document doc;
            EXPECT_FALSE(doc.parse(d.raw));
            out.emplace_back(doc.root().find("payload")->raw());
        }
        return out;
    }

    // Waits for a state that a task brings about.
    template <class Pred>
    bool eventually(Pred pred) {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!pred()) {
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    // Waits until every event of w handed over so far has been handled: a
    // probe queued behind them on the window's ordered queue has run.
    bool eventsHandled(const std::shared_ptr<appWindow>& w) {
        struct probe {
            std::mutex mu;
            std::condition_variable cv;
            bool ran = false;
        };
        auto p = std::make_shared<probe>();
        if (!w->events
                 .post([p] {
                     std::lock_guard lock(p->mu);
                     p->ran = true;
                     p->cv.notify_all();
                 })
                 .ok())
            return false;
        std::unique_lock lock(p->mu);
        return p->cv.wait_for(lock, std::chrono::seconds(30), [&] { return p->ran; });
    }

    // A hold of the stand-in's next call of `name`, released when it goes
    // out of scope if the test has not released it: a failed assertion never
    // leaves the core's caller stuck behind it.
    class Hold {
    public:
        Hold(Standin& core, std::string name) : core_(core), name_(std::move(name)) {
            placed_ = core_.command("hold", {name_}).ok;
        }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
        ~Hold() { release(); }
        bool placed() const { return placed_; }
        bool release() {
            if (!placed_) return false;
            placed_ = false;
            return core_.command("release", {name_}).ok;
        }

    private:
        Standin& core_;
        std::string name_;
        bool placed_ = false;
    };

    TempDir dir{"ov-shell"};
    std::unique_ptr<Standin> core;
    std::shared_ptr<shell> sh;
};

}  // namespace ov::test
