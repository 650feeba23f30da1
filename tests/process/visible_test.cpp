// The real application on the stand-in core's visible mode, under the test
// run's X display: its main window on the start page, its tray menu, a page
// command typed into the panel, and the mini call window in the display's
// corner. Screenshots of each are left in build/screenshots/; the main
// window's is checked where the drawn address band must be.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app_process.h"
#include "electrobun/unique_handle.h"
#include "host_paths.h"
#include "json/json.h"

using namespace ov::test;
using namespace std::chrono_literals;

namespace {

// A picture of the whole X screen, as 8-bit RGB.
struct Shot {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;

    unsigned pixel(int x, int y) const {
        const std::size_t at = (static_cast<std::size_t>(y) * width + x) * 3;
        return (unsigned{rgb[at]} << 16) | (unsigned{rgb[at + 1]} << 8) | rgb[at + 2];
    }
};

// Wine runs Unix programs too: ImageMagick takes the X screen of the test
// run's display and writes the PNG, and a raw copy for the checks. Wine does
// not wait for a Unix program to end, so the size file, moved into place
// last, tells that the picture is complete.
std::optional<Shot> screenshot(const std::string& name) {
    const std::string dir = std::string(OV_BUILD_DIR) + "/screenshots";
    const std::string png = dir + "/" + name + ".png", raw = dir + "/." + name + ".rgb", size = raw + ".size";
    std::error_code ec;
    std::filesystem::remove(hostPath(raw), ec);
    std::filesystem::remove(hostPath(size), ec);
    const std::string script = "mkdir -p '" + dir + "' && import -display \"$DISPLAY\" -window root '" + png +
                               "' && convert '" + png + "' -depth 8 'rgb:" + raw + "' && identify -format '%w %h' '" +
                               png + "' > '" + size + ".tmp' && mv '" + size + ".tmp' '" + size + "'";
    std::wstring command = L"Z:\\bin\\sh -c \"";
    for (char c : script) {
        if (c == '"') command += L'\\';
        command += static_cast<wchar_t>(c);
    }
    command += L'"';
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
        return std::nullopt;
    }
    sys::uniqueHandle thread(pi.hThread), process(pi.hProcess);
    const auto until = std::chrono::steady_clock::now() + 60s;
    while (!std::filesystem::exists(hostPath(size), ec)) {
        if (std::chrono::steady_clock::now() > until) return std::nullopt;
        std::this_thread::sleep_for(20ms);
    }
    Shot shot;
    std::ifstream sizes(hostPath(size));
    if (!(sizes >> shot.width >> shot.height)) return std::nullopt;
    std::ifstream pixels(hostPath(raw), std::ios::binary);
    shot.rgb.assign(std::istreambuf_iterator<char>(pixels), {});
    std::filesystem::remove(hostPath(raw), ec);
    std::filesystem::remove(hostPath(size), ec);
    if (shot.rgb.size() != static_cast<std::size_t>(shot.width) * shot.height * 3) return std::nullopt;
    return shot;
}

struct Frames {
    int x = 0, y = 0, width = 0, height = 0, caption = 0;
    int pageX = 0, pageY = 0, pageWidth = 0, addressHeight = 0;
};

// The real window's frame, once the mirror shows it.
std::optional<Frames> realFrames(Standin& core, std::uint32_t window) {
    const auto until = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < until) {
        Reply r = core.command("visible", {"frames", std::to_string(window)});
        if (r.ok && r.fields.size() == 9) {
            std::vector<int> v;
            for (const auto& f : r.fields) v.push_back(std::stoi(f));
            return Frames{v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]};
        }
        std::this_thread::yield();
    }
    return std::nullopt;
}

constexpr unsigned kAddressBand = 0xDDEBF7;

bool dark(unsigned rgb) { return ((rgb >> 16) & 0xFF) + ((rgb >> 8) & 0xFF) + (rgb & 0xFF) < 3 * 110; }

// The address band of the page: mostly its own colour, with dark text at its
// left where "Page: <address>" is drawn.
::testing::AssertionResult showsAddressBand(const Shot& shot, const Frames& f) {
    int band = 0, text = 0, total = 0;
    const int right = std::min(f.pageX + f.pageWidth, shot.width), bottom = std::min(f.pageY + f.addressHeight, shot.height);
    for (int y = std::max(f.pageY, 0); y < bottom; ++y) {
        for (int x = std::max(f.pageX, 0); x < right; ++x) {
            const unsigned p = shot.pixel(x, y);
            ++total;
            if (p == kAddressBand) ++band;
            if (dark(p) && x < f.pageX + 400) ++text;
        }
    }
    if (total == 0) return ::testing::AssertionFailure() << "the page lies off the screen";
    if (band * 2 < total) return ::testing::AssertionFailure() << "band colour on " << band << " of " << total << " pixels";
    if (text < 40) return ::testing::AssertionFailure() << "only " << text << " text pixels in the address band";
    return ::testing::AssertionSuccess();
}

// The window's caption: one fill colour (neither the page's white nor its
// band colour) over most of it, with the title written on it in another.
::testing::AssertionResult showsCaption(const Shot& shot, const Frames& f) {
    if (f.caption < 10) return ::testing::AssertionFailure() << "no caption (" << f.caption << " pixels)";
    std::map<unsigned, int> counts;
    int total = 0;
    for (int y = std::max(f.y + 2, 0); y < f.y + f.caption - 2 && y < shot.height; ++y) {
        for (int x = std::max(f.x + 2, 0); x < f.x + f.width - 2 && x < shot.width; ++x) {
            ++counts[shot.pixel(x, y)];
            ++total;
        }
    }
    if (counts.count(kAddressBand)) return ::testing::AssertionFailure() << "page pixels in the caption";
    auto fill = std::max_element(counts.begin(), counts.end(),
                                 [](const auto& a, const auto& b) { return a.second < b.second; });
    if (fill == counts.end() || fill->second * 2 < total || fill->first == 0xFFFFFF) {
        return ::testing::AssertionFailure() << "no caption fill";
    }
    if (total - fill->second < 40) return ::testing::AssertionFailure() << "nothing written on the caption";
    return ::testing::AssertionSuccess();
}

// The id of a message the panel shows with the given prefix; nullopt for a
// line of another kind.
std::optional<std::int64_t> panelMessageId(const std::string& field, std::string_view prefix) {
    auto text = ov::standin::parseToken(field);
    if (!text || !text->text.starts_with(prefix)) return std::nullopt;
    json::Value message;
    if (json::decode(std::string_view(text->text).substr(prefix.size()), message)) return std::nullopt;
    const json::Value* id = message.find("id");
    return id ? id->asInt64() : std::nullopt;
}

// The reply of a command typed into the panel: the delivery line that answers
// the request the panel sent for it, found by the request's id. The panel
// shows a delivery only after the core call that makes it is journaled, and
// other deliveries (events) may come between.
std::string typeCommand(Standin& core, std::uint32_t view, const std::string& line) {
    constexpr std::string_view kSent = "page -> host (typed, host-bridge): ";
    constexpr std::string_view kDelivered = "host -> page (delivery): ";
    auto panel = [&] { return core.command("visible", {"panel", std::to_string(view)}).fields; };
    std::optional<std::int64_t> before;
    for (const auto& field : panel()) {
        if (auto id = panelMessageId(field, kSent)) before = id;
    }
    EXPECT_TRUE(core.command("visible", {"type", std::to_string(view), quote(line)}).ok);
    std::string reply;
    eventually([&] {
        std::optional<std::int64_t> sent;
        for (const auto& field : panel()) {
            if (auto id = panelMessageId(field, kSent); id > before) sent = id;
            if (sent && panelMessageId(field, kDelivered) == sent) {
                reply = ov::standin::parseToken(field)->text;
                return true;
            }
        }
        return false;
    });
    return reply;
}

// Xvfb has no window manager to draw frames, so Wine is told to draw the
// application's own (its per-program setting in the test prefix), for the
// length of the test.
class OwnFrames {
public:
    OwnFrames() {
        ok_ = RegSetKeyValueW(HKEY_CURRENT_USER, kKey, L"Decorated", REG_SZ, L"N", 4) == ERROR_SUCCESS;
    }
    ~OwnFrames() {
        if (ok_) RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Wine\\AppDefaults\\ostrel-vane.exe");
    }
    OwnFrames(const OwnFrames&) = delete;
    OwnFrames& operator=(const OwnFrames&) = delete;

private:
    static constexpr const wchar_t* kKey = L"Software\\Wine\\AppDefaults\\ostrel-vane.exe\\X11 Driver";
    bool ok_ = false;
};

// Whether the prefix has a font of this face. The caption buttons are glyphs
// of Marlett: without it they are drawn as the letters "0 1 r".
bool hasFont(const wchar_t* face) {
    LOGFONTW wanted{};
    wanted.lfCharSet = DEFAULT_CHARSET;
    wcsncpy(wanted.lfFaceName, face, LF_FACESIZE - 1);
    bool found = false;
    HDC screen = GetDC(nullptr);
    EnumFontFamiliesExW(
        screen, &wanted,
        [](const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM seen) -> int {
            *reinterpret_cast<bool*>(seen) = true;
            return 0;
        },
        reinterpret_cast<LPARAM>(&found), 0);
    ReleaseDC(nullptr, screen);
    return found;
}

}  // namespace

TEST(Visible, MainWindowTrayMenuPanelAndMiniCallWindowAreShownAndWork) {
    OwnFrames frames;
    AppOptions options;
    options.env.emplace_back("OV_STANDIN_VISIBLE", "1");
    AppProcess app(options);
    Standin* core = app.core();
    ASSERT_NE(core, nullptr);
    ASSERT_TRUE(core->waitForCall("createWebview"));
    ASSERT_TRUE(core->waitForCall("createTray"));
    const std::vector<std::uint32_t> views = core->idsOnceMade("webviews");
    ASSERT_FALSE(views.empty());
    const std::uint32_t view = views.front();
    const auto window = static_cast<std::uint32_t>(core->webview(view).number("window"));
    EXPECT_EQ(core->window(window).text("title"), "Ostrel Vane");

    // The main window on its start page, with its title and address.
    std::optional<Frames> main = realFrames(*core, window);
    ASSERT_TRUE(main);
    std::optional<Shot> shot = screenshot("main-window");
    ASSERT_TRUE(shot) << "no screenshot";
    EXPECT_TRUE(showsAddressBand(*shot, *main));
    EXPECT_TRUE(showsCaption(*shot, *main));
    EXPECT_TRUE(hasFont(L"Marlett")) << "the caption buttons would show letters";

    // A page command typed into the panel is answered there, and the bridge
    // token shows nowhere in it.
    std::string reply = typeCommand(*core, view, "window_state");
    EXPECT_NE(reply.find(R"("ok":true)"), std::string::npos) << reply;
    Reply panel = core->command("visible", {"panel", std::to_string(view)});
    ASSERT_FALSE(panel.fields.empty());
    const auto settings = core->webview(view).text("preload");
    const auto at = settings.find(R"(\"token\":\")");
    ASSERT_NE(at, std::string::npos);
    const std::string secret = settings.substr(at + 12, 64);
    for (const auto& line : panel.fields) EXPECT_EQ(line.find(secret), std::string::npos) << line;
    EXPECT_NE(typeCommand(*core, view, "no_such_command {}").find(R"("ok":false)"), std::string::npos);

    // The tray menu, open; choosing its keep-running entry reaches the client,
    // which sets the menu again with the entry's check flipped.
    const std::vector<std::uint32_t> trays = core->idsOnceMade("trays");
    ASSERT_FALSE(trays.empty());
    const std::uint32_t tray = trays.front();
    const std::string menuBefore = core->tray(tray).text("menu");
    ASSERT_TRUE(core->command("visible", {"menu", std::to_string(tray)}).ok);
    const auto until = std::chrono::steady_clock::now() + 30s;
    while (core->command("visible", {"menu_open"}).fields != std::vector<std::string>{"1"} &&
           std::chrono::steady_clock::now() < until) {
        std::this_thread::yield();
    }
    ASSERT_EQ(core->command("visible", {"menu_open"}).fields, std::vector<std::string>{"1"});
    ASSERT_TRUE(screenshot("tray-menu"));
    ASSERT_TRUE(core->command("visible", {"pick", quote("tray:keep")}).ok);
    // Waited for in the model: a call is journaled as it starts, and a menu
    // set during the start may land first.
    EXPECT_TRUE(eventually([&] { return core->tray(tray).text("menu") != menuBefore; }));
    EXPECT_NE(core->tray(tray).text("menu"), menuBefore);

    // The mini call window: a call under way, the main window left for good.
    EXPECT_NE(typeCommand(*core, view, R"(call_mini_state {"state":{"active":true}})").find(R"("ok":true)"),
              std::string::npos);
    for (int i = 0; i < 5 && core->windows().size() < 2; ++i) {
        core->raise("window-blur", {std::to_string(window)}, "thread");
        core->waitForCall("showWindow", 2, 3s);
    }
    std::vector<std::uint32_t> windows = core->windows();
    ASSERT_EQ(windows.size(), 2u);
    const std::uint32_t pop = windows[0] == window ? windows[1] : windows[0];
    std::optional<Frames> mini = realFrames(*core, pop);
    ASSERT_TRUE(mini);
    shot = screenshot("mini-call");
    ASSERT_TRUE(shot);
    // In the bottom-right corner of the display's work area.
    EXPECT_GT(mini->x + mini->width, shot->width - 80);
    EXPECT_GT(mini->y + mini->height, shot->height - 120);
    EXPECT_TRUE(showsAddressBand(*shot, *mini));

    // What a person does to the real main window reaches the model and the
    // client: a move by hand, then the close button, which (keep-running now
    // off) ends the run.
    HWND real = GetAncestor(WindowFromPoint(POINT{main->x + 60, main->y + main->caption / 2}), GA_ROOT);
    ASSERT_NE(real, nullptr);
    const bool maximized = core->window(window).flag("maximized");
    if (!maximized) {
        ASSERT_TRUE(SetWindowPos(real, nullptr, 40, 30, 900, 600, SWP_NOZORDER | SWP_NOACTIVATE));
        Reply moved = core->window(window);
        EXPECT_EQ(moved.number("x"), 40);
        EXPECT_EQ(moved.number("y"), 30);
        EXPECT_EQ(moved.number("width"), 900);
        EXPECT_EQ(moved.number("height"), 600);
    }
    ASSERT_TRUE(PostMessageW(real, WM_CLOSE, 0, 0));
    ProcessResult end = app.wait(60s);
    EXPECT_FALSE(end.timedOut);
    EXPECT_GE(app.journalFile().size(), 1u);
    bool askedToClose = false;
    for (const auto& c : callsNamed(app.journalFile(), "closeWindow")) askedToClose |= c.args.at(0) == std::to_string(window);
    EXPECT_TRUE(askedToClose);
}
