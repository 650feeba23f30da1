// Desktop notifications shown as balloons of notification-area icons, each
// notification with an icon of its own, and clicks on them reported back.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "electrobun/error.h"

namespace winnotify {

// One Shell_NotifyIconW call as the popup thread made it, for tests.
struct ShellCall {
    std::uint32_t message = 0;  // NIM_*
    std::uintptr_t window = 0;
    std::uint32_t id = 0;
    std::uint32_t flags = 0;
    std::uint32_t callbackMessage = 0;
    std::uintptr_t icon = 0;
    std::uintptr_t balloonIcon = 0;
    std::uint32_t infoFlags = 0;
    std::uint32_t version = 0;
    std::u16string tip, infoTitle, info;  // up to the terminator
    bool ok = false;
};

// What a test may shorten, preset or watch; the defaults are production's.
struct Seam {
    std::chrono::milliseconds noticeTimeout{30000};
    std::uint32_t next = 0;                      // the last id given out
    std::optional<std::string> executablePath;   // where fallback icons come from
    std::function<void(const ShellCall&)> shellCalls;
};

class Notifier;

using Clicked = std::function<void(std::string target)>;

// Starts the one notifier of the process on a thread of its own and waits
// until it is ready or has failed. Icon paths are UTF-8; "" means none. The
// notifier lives until the process ends.
ov::Result<Notifier*> New(std::string_view tooltip, std::string_view smallIcon,
                          std::string_view largeIcon, Clicked clicked, Seam seam = {});

// Lets any process take the foreground, so that the running instance may
// bring its window to the front for us.
void AllowForeground();

class Notifier {
public:
    // Queues a notification for the popup thread; returns before it shows.
    ov::Status Show(std::string_view title, std::string_view body, bool sound,
                    std::string_view target);

    // The target of each notification whose icon is on screen, by id.
    std::map<std::uint32_t, std::string> shownTargets();

    ~Notifier();

private:
    struct pending {
        std::string title, body, target;
        bool sound = false;
    };
    struct Handles;  // the window, its class and the icons; popup thread only
    friend struct Popup;
    friend ov::Result<Notifier*> New(std::string_view, std::string_view, std::string_view, Clicked,
                                     Seam);

    Notifier(Clicked clicked, std::string tooltip, Seam seam);

    void loop(std::string smallPath, std::string largePath, std::promise<ov::Status> ready);
    void show(std::uint32_t id);
    void remove(std::uint32_t id);
    void click(std::uint32_t id);

    const Clicked clicked;
    const std::string tooltip;
    std::unique_ptr<Handles> os;
    const Seam seam;

    std::mutex mu;  // guards next, queued and shown
    std::uint32_t next = 0;
    std::map<std::uint32_t, pending> queued;
    std::map<std::uint32_t, std::string> shown;
};

}  // namespace winnotify
