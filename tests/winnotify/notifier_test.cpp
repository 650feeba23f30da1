// A real notifier under Wine with an X display. A process holds at most one
// notifier for good, so every test needs a process of its own (ctest runs
// each test alone); a second test in the same process is skipped.
#include "winnotify/notifier.h"

#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include "icon_colour.h"

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using winnotify::ShellCall;
using ov::test::centreColour;
using ov::test::kBlue;
using ov::test::kGreen;
using ov::test::kRed;
using ov::test::kYellow;

// Long enough for a loaded machine; only guards against a hang.
constexpr auto kPatience = 60s;

constexpr UINT kNoticeIcon = WM_APP + 3;
constexpr DWORD kBalloonFlagsWithIcon = NIIF_USER | NIIF_LARGE_ICON;

std::string winPath(const std::string& unixPath) {
    std::string path = "Z:" + unixPath;
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

std::string testIcon(const char* colour) {
    return winPath(std::string(OV_SOURCE_DIR) + "/tests/winnotify/data/" + colour + ".ico");
}

// The popup thread's Shell_NotifyIconW calls, in order.
class ShellLog {
public:
    void add(const ShellCall& call) {
        std::lock_guard lock(mu_);
        calls_.push_back(call);
        changed_.notify_all();
    }

    ShellCall waitFor(DWORD message, std::uint32_t id) {
        std::unique_lock lock(mu_);
        const ShellCall* found = nullptr;
        const bool seen = changed_.wait_for(lock, kPatience, [&] {
            for (const ShellCall& c : calls_)
                if (c.message == message && c.id == id) return (found = &c) != nullptr;
            return false;
        });
        if (!seen) {
            ADD_FAILURE() << "no Shell_NotifyIconW(" << message << ") for id " << id;
            return {};
        }
        return *found;
    }

    int count(DWORD message, std::uint32_t id) {
        std::lock_guard lock(mu_);
        int n = 0;
        for (const ShellCall& c : calls_) n += c.message == message && c.id == id;
        return n;
    }

    // The NIM_* messages sent for one icon, in order.
    std::vector<DWORD> messages(std::uint32_t id) {
        std::lock_guard lock(mu_);
        std::vector<DWORD> sent;
        for (const ShellCall& c : calls_)
            if (c.id == id) sent.push_back(c.message);
        return sent;
    }

private:
    std::mutex mu_;
    std::condition_variable changed_;
    std::vector<ShellCall> calls_;
};

// Targets handed to the click callback, and the threads it ran on.
class Clicks {
public:
    ~Clicks() {
        for (HANDLE h : running_) CloseHandle(h);
    }

    void add(std::string target) {
        HANDLE self = nullptr;
        DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &self, SYNCHRONIZE, FALSE, 0);
        std::lock_guard lock(mu_);
        targets_.push_back(std::move(target));
        threads_.push_back(GetCurrentThreadId());
        if (self) running_.push_back(self);
        changed_.notify_all();
    }

    // Waits until every thread that ran the callback has ended: one still
    // returning from it while the test process exits can crash the exit.
    void waitForCallbackThreads() {
        std::vector<HANDLE> threads;
        {
            std::lock_guard lock(mu_);
            threads = running_;
        }
        for (HANDLE h : threads) EXPECT_EQ(WaitForSingleObject(h, 60000), WAIT_OBJECT_0);
    }

    // Waits for the n-th click (1 for the first) and returns every target so far.
    std::vector<std::string> waitFor(std::size_t n) {
        std::unique_lock lock(mu_);
        if (!changed_.wait_for(lock, kPatience, [&] { return targets_.size() >= n; }))
            ADD_FAILURE() << "the click callback ran " << targets_.size() << " times, not " << n;
        return targets_;
    }

    DWORD firstThread() {
        std::lock_guard lock(mu_);
        return threads_.empty() ? 0 : threads_.front();
    }

    std::string waitForFirst() {
        std::unique_lock lock(mu_);
        if (!changed_.wait_for(lock, kPatience, [&] { return !targets_.empty(); })) {
            ADD_FAILURE() << "the click callback did not run";
            return {};
        }
        return targets_.front();
    }

private:
    std::mutex mu_;
    std::condition_variable changed_;
    std::vector<std::string> targets_;
    std::vector<DWORD> threads_;
    std::vector<HANDLE> running_;  // owned; closed with this
};

// The width of an icon's picture, in pixels.
int iconWidth(std::uintptr_t handle) {
    ICONINFO info{};
    if (!GetIconInfo(reinterpret_cast<HICON>(handle), &info)) return 0;
    BITMAP bitmap{};
    GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bitmap, &bitmap);
    if (info.hbmColor) DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    return bitmap.bmWidth;
}

bool startedInThisProcess = false;

// A bare Shell_NotifyIconW call from the test, for icons the notifier does not expect.
bool notifyIcon(DWORD message, HWND window, std::uint32_t id) {
    NOTIFYICONDATAW record{};
    record.cbSize = sizeof record;
    record.hWnd = window;
    record.uID = id;
    return Shell_NotifyIconW(message, &record) != FALSE;
}

class NotifierTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (startedInThisProcess) GTEST_SKIP() << "needs a process of its own";
    }
    void TearDown() override { clicks->waitForCallbackThreads(); }

    ov::Result<winnotify::Notifier*> start(winnotify::Seam seam = {},
                                           std::string smallIcon = testIcon("green"),
                                           std::string largeIcon = testIcon("yellow")) {
        seam.shellCalls = [log = log, also = also](const ShellCall& call) {
            if (also) also(call);
            log->add(call);
        };
        startedInThisProcess = true;
        return winnotify::New("Ostrel Vane", smallIcon, largeIcon,
                              [clicks = clicks](std::string target) { clicks->add(std::move(target)); },
                              std::move(seam));
    }

    // A started notifier; a failed start ends the test.
    winnotify::Notifier& running(winnotify::Seam seam = {}) {
        ov::Result<winnotify::Notifier*> started = start(std::move(seam));
        if (!started) throw std::runtime_error("New: " + started.error().text);
        return **started;
    }

    // Shows a notification and waits until its balloon is up.
    ShellCall showAndWait(winnotify::Notifier& n, std::uint32_t id, const std::string& title,
                          const std::string& body, bool sound, const std::string& target) {
        const ov::Status shown = n.Show(title, body, sound, target);
        EXPECT_TRUE(shown) << shown.error().text;
        ShellCall modify = log->waitFor(NIM_MODIFY, id);
        window = reinterpret_cast<HWND>(modify.window);
        settle();
        return modify;
    }

    // Returns once the popup thread has finished the message it was handling.
    void settle() { SendMessageW(window, WM_NULL, 0, 0); }

    // Posts an icon event as the shell sends it to version-4 icons.
    void postIconEvent(std::uint32_t id, UINT event) {
        ASSERT_TRUE(PostMessageW(window, kNoticeIcon, MAKEWPARAM(120, 340), MAKELPARAM(event, id)));
    }

    std::shared_ptr<ShellLog> log = std::make_shared<ShellLog>();
    // Runs on the popup thread right after each of its Shell_NotifyIconW calls.
    std::function<void(const ShellCall&)> also;
    std::shared_ptr<Clicks> clicks = std::make_shared<Clicks>();
    HWND window = nullptr;
};

TEST_F(NotifierTest, ShowAddsIconAndBalloon) {
    winnotify::Notifier& n = running();
    const ShellCall modify = showAndWait(n, 1, "New message", "From Ada:\nhello", true, "/inbox?x=1#m");

    const ShellCall add = log->waitFor(NIM_ADD, 1);
    EXPECT_TRUE(add.ok);
    EXPECT_EQ(add.flags, unsigned(NIF_MESSAGE | NIF_ICON | NIF_TIP));
    EXPECT_EQ(add.callbackMessage, kNoticeIcon);
    EXPECT_NE(add.icon, 0u);
    EXPECT_EQ(add.tip, u"Ostrel Vane");
    EXPECT_EQ(log->waitFor(NIM_SETVERSION, 1).version, unsigned(NOTIFYICON_VERSION_4));

    EXPECT_TRUE(modify.ok);
    EXPECT_EQ(modify.flags, unsigned(NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_INFO));
    EXPECT_EQ(modify.infoTitle, u"New message");
    EXPECT_EQ(modify.info, u"From Ada:\nhello");
    EXPECT_EQ(modify.infoFlags, kBalloonFlagsWithIcon);
    EXPECT_NE(modify.balloonIcon, 0u);

    EXPECT_EQ(n.shownTargets(), (std::map<std::uint32_t, std::string>{{1, "/inbox?x=1#m"}}));
    EXPECT_EQ(log->count(NIM_DELETE, 1), 0);

    // The icon at the small system size, the balloon's at twice the large one.
    EXPECT_EQ(iconWidth(add.icon), GetSystemMetrics(SM_CXSMICON));
    EXPECT_EQ(iconWidth(modify.balloonIcon), 2 * GetSystemMetrics(SM_CXICON));
}

TEST(NotifierSeam, ProductionLifetimeIsThirtySeconds) {
    EXPECT_EQ(winnotify::Seam{}.noticeTimeout, std::chrono::seconds(30));
}

TEST_F(NotifierTest, BalloonTextAndSound) {
    struct Case {
        std::string title, body;
        bool sound;
        std::u16string infoTitle, info;
        DWORD infoFlags;
    };
    const Case cases[] = {
        {"Only a title", "", true, u"Only a title", u"Only a title", kBalloonFlagsWithIcon},
        {"Blank body", " \t\n\u3000 ", true, u"Blank body", u"Blank body", kBalloonFlagsWithIcon},
        {"Quiet", "shh", false, u"Quiet", u"shh", kBalloonFlagsWithIcon | NIIF_NOSOUND},
        {"Two\r\nlines", "a\r\nb", true, u"Two lines", u"a \nb", kBalloonFlagsWithIcon},
    };
    winnotify::Notifier& n = running();
    std::uint32_t id = 0;
    for (const Case& c : cases) {
        const ShellCall modify = showAndWait(n, ++id, c.title, c.body, c.sound, "/");
        EXPECT_EQ(modify.infoTitle, c.infoTitle) << c.title;
        EXPECT_EQ(modify.info, c.info) << c.title;
        EXPECT_EQ(modify.infoFlags, c.infoFlags) << c.title;
    }
}

TEST_F(NotifierTest, ClickStartsCallbackWithTargetAndRemovesIcon) {
    winnotify::Notifier& n = running();
    showAndWait(n, 1, "Call", "Ada is calling", true, "/call/42");

    postIconEvent(1, NIN_BALLOONUSERCLICK);
    EXPECT_EQ(clicks->waitForFirst(), "/call/42");
    EXPECT_TRUE(log->waitFor(NIM_DELETE, 1).ok);
    settle();
    EXPECT_TRUE(n.shownTargets().empty());

    // Off the popup thread, which must go on with its messages.
    const DWORD popupThread = GetWindowThreadProcessId(window, nullptr);
    ASSERT_NE(popupThread, 0u);
    EXPECT_NE(clicks->firstThread(), popupThread);
    EXPECT_NE(clicks->firstThread(), GetCurrentThreadId());
}

TEST_F(NotifierTest, BalloonHideRemovesAtOnceAndALaterClickChangesNothing) {
    winnotify::Notifier& n = running();
    showAndWait(n, 1, "Gone soon", "", true, "/a");

    postIconEvent(1, NIN_BALLOONHIDE);
    EXPECT_TRUE(log->waitFor(NIM_DELETE, 1).ok);
    settle();
    EXPECT_TRUE(n.shownTargets().empty());

    // The click arrives after its icon went: the removal it posts finds nothing.
    postIconEvent(1, NIN_BALLOONUSERCLICK);
    // The click posts its removal while handled, so it is queued behind the
    // first marker; the second marker comes after it.
    showAndWait(n, 2, "Marker", "", true, "/b");
    showAndWait(n, 3, "Marker", "", true, "/c");
    EXPECT_EQ(log->count(NIM_DELETE, 1), 1);
    EXPECT_EQ(n.shownTargets(), (std::map<std::uint32_t, std::string>{{2, "/b"}, {3, "/c"}}));

    // Nor did it start the callback: the next click's is the only one.
    postIconEvent(3, NIN_BALLOONUSERCLICK);
    EXPECT_EQ(clicks->waitFor(1), std::vector<std::string>{"/c"});
}

TEST_F(NotifierTest, BalloonTimeoutLeavesIconUntilItsTimer) {
    winnotify::Notifier& n = running();
    showAndWait(n, 1, "Stays", "", true, "/a");

    postIconEvent(1, NIN_BALLOONTIMEOUT);
    showAndWait(n, 2, "Marker", "", true, "/b");  // handled after the time-out
    EXPECT_EQ(log->count(NIM_DELETE, 1), 0);
    EXPECT_EQ(n.shownTargets(), (std::map<std::uint32_t, std::string>{{1, "/a"}, {2, "/b"}}));
}

TEST_F(NotifierTest, TimerRemovesIcon) {
    winnotify::Seam seam;
    seam.noticeTimeout = 50ms;
    winnotify::Notifier& n = running(seam);
    ASSERT_TRUE(n.Show("Brief", "", true, "/a"));

    EXPECT_TRUE(log->waitFor(NIM_DELETE, 1).ok);
    settle();
    EXPECT_TRUE(n.shownTargets().empty());
}

TEST_F(NotifierTest, IdsStartOverAfter65534) {
    winnotify::Seam seam;
    seam.next = 65533;  // as after 65533 notifications
    winnotify::Notifier& n = running(seam);
    showAndWait(n, 65534, "65534th", "", true, "/a");
    showAndWait(n, 1, "65535th", "", true, "/b");
    EXPECT_EQ(n.shownTargets(), (std::map<std::uint32_t, std::string>{{1, "/b"}, {65534, "/a"}}));
}

TEST_F(NotifierTest, RefusedIconsAreDroppedQuietly) {
    // Icon 3 is taken away between its adding and its balloon.
    also = [](const ShellCall& call) {
        if (call.message == NIM_ADD && call.id == 3 && call.ok)
            notifyIcon(NIM_DELETE, reinterpret_cast<HWND>(call.window), 3);
    };
    winnotify::Notifier& n = running();
    showAndWait(n, 1, "First", "", true, "/a");
    // Icon 2 is taken before the notifier adds it.
    ASSERT_TRUE(notifyIcon(NIM_ADD, window, 2));

    ASSERT_TRUE(n.Show("Add refused", "", true, "/b"));
    ASSERT_TRUE(n.Show("Balloon refused", "", true, "/c"));
    showAndWait(n, 4, "Marker", "", true, "/d");  // handled after both

    EXPECT_EQ(log->messages(2), std::vector<DWORD>{NIM_ADD});
    EXPECT_EQ(log->messages(3),
              (std::vector<DWORD>{NIM_ADD, NIM_SETVERSION, NIM_MODIFY, NIM_DELETE}));
    EXPECT_EQ(log->waitFor(NIM_DELETE, 3).flags, 0u);  // a fresh record
    EXPECT_EQ(n.shownTargets(), (std::map<std::uint32_t, std::string>{{1, "/a"}, {4, "/d"}}));
    notifyIcon(NIM_DELETE, window, 2);
}

TEST_F(NotifierTest, ShowReportsAFailedPost) {
    winnotify::Notifier& n = running();
    showAndWait(n, 1, "First", "", true, "/a");
    // Closing the message-only window destroys it; posts to it fail from then on.
    SendMessageW(window, WM_CLOSE, 0, 0);
    ASSERT_FALSE(IsWindow(window));

    const ov::Status shown = n.Show("Lost", "", true, "/b");
    ASSERT_FALSE(shown);
    EXPECT_EQ(shown.error().text, "PostMessageW: Invalid window handle.");
}

TEST_F(NotifierTest, SecondNewFailsAndLeavesFirstRunning) {
    winnotify::Notifier& first = running();
    const ov::Result<winnotify::Notifier*> second = start();
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error().text, "a notifier is already running");

    showAndWait(first, 1, "Still here", "", true, "/a");
    EXPECT_EQ(first.shownTargets().size(), 1u);
}

TEST_F(NotifierTest, FailedNewLeavesNoneRunningAndALaterNewStartsAfresh) {
    // Taking the class name first makes the popup thread's registration fail.
    WNDCLASSEXW taken{};
    taken.cbSize = sizeof taken;
    taken.lpfnWndProc = DefWindowProcW;
    taken.hInstance = GetModuleHandleW(nullptr);
    taken.lpszClassName = L"OstrelVaneNotifications";
    ASSERT_NE(RegisterClassExW(&taken), 0);

    const ov::Result<winnotify::Notifier*> failed = start();
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().text, "RegisterClassExW: Class already exists.");

    ASSERT_TRUE(UnregisterClassW(L"OstrelVaneNotifications", GetModuleHandleW(nullptr)));
    winnotify::Notifier& n = running();
    showAndWait(n, 1, "Afresh", "", true, "/a");
}

constexpr std::uint32_t kAppIcon = 1;  // the system's standard application icon
constexpr std::uint32_t kNone = 0;

struct IconCase {
    const char* name;
    bool smallFile, largeFile;  // green.ico and yellow.ico, else a missing file
    const char* exe;            // "red": an executable with a red icon; "none": none of its own
    bool launcher;              // launcher.exe (blue) beside the executable
    std::uint32_t small, large;
};

void PrintTo(const IconCase& c, std::ostream* os) { *os << c.name; }

const IconCase kIconCases[] = {
    {"FilesLoaded", true, true, "red", true, kGreen, kYellow},
    {"MissingSmallFromExecutable", false, true, "red", true, kRed, kYellow},
    {"MissingLargeFromExecutable", true, false, "red", false, kGreen, kRed},
    {"BothFromExecutableBeforeLauncher", false, false, "red", true, kRed, kRed},
    {"FromLauncherWhenExecutableHasNone", false, false, "none", true, kBlue, kBlue},
    {"MissingLargeFromLauncher", true, false, "none", true, kGreen, kBlue},
    {"StandardIconAndNoBalloonIcon", false, false, "none", false, kAppIcon, kNone},
};

class IconFallbackTest : public NotifierTest, public ::testing::WithParamInterface<IconCase> {
protected:
    void TearDown() override {
        NotifierTest::TearDown();
        std::error_code ignored;
        if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
    }
    std::filesystem::path folder;
};

TEST_P(IconFallbackTest, LoadsIconsOrFallsBack) {
    const IconCase& c = GetParam();
    folder = std::filesystem::temp_directory_path() /
             ("winnotify-icons-" + std::to_string(GetCurrentProcessId()) + "-" + c.name);
    std::filesystem::create_directories(folder);
    const std::filesystem::path exe = folder / "app.exe";
    if (std::string(c.exe) == "red")
        std::filesystem::copy_file(winPath(WINNOTIFY_RED_EXE), exe);
    else
        std::filesystem::copy_file(winPath(WINNOTIFY_PLAIN_EXE), exe);
    if (c.launcher) std::filesystem::copy_file(winPath(WINNOTIFY_BLUE_EXE), folder / "launcher.exe");

    winnotify::Seam seam;
    seam.executablePath = exe.string();
    const std::string missing = (folder / "missing.ico").string();
    const ov::Result<winnotify::Notifier*> started =
        start(seam, c.smallFile ? testIcon("green") : missing, c.largeFile ? testIcon("yellow") : missing);
    ASSERT_TRUE(started) << started.error().text;
    const ShellCall modify = showAndWait(**started, 1, "Icons", "", true, "/");

    const HICON small = reinterpret_cast<HICON>(modify.icon);
    const HICON large = reinterpret_cast<HICON>(modify.balloonIcon);
    if (c.small == kAppIcon)
        EXPECT_EQ(small, LoadIconW(nullptr, MAKEINTRESOURCEW(32512)));
    else
        EXPECT_EQ(centreColour(small), c.small);
    if (c.large == kNone) {
        EXPECT_EQ(large, nullptr);
        EXPECT_EQ(modify.infoFlags, 0u);  // sound on and no balloon icon
    } else {
        EXPECT_EQ(centreColour(large), c.large);
        EXPECT_EQ(modify.infoFlags, kBalloonFlagsWithIcon);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, IconFallbackTest, ::testing::ValuesIn(kIconCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
