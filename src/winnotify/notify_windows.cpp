// The popup thread: its message-only window owns every notification icon.
#include "winnotify/layout.h"
#include "winnotify/notifier.h"
#include "winnotify/text.h"
#include "winnotify/handles.h"
#include "winnotify/win32.h"

#include <atomic>
#include <climits>
#include <system_error>
#include <thread>
#include <utility>

namespace winnotify {

using win32::procs;
using win32::UniqueIcon;

struct Notifier::Handles {
    // The class is declared first so that it outlives its window.
    win32::UniqueWindowClass windowClass;
    win32::UniqueWindow window;
    // loadIcons falls back to a shared stock icon, so this is empty only if that load fails too.
    UniqueIcon small;
    UniqueIcon large;  // may stay empty

    HWND hwnd() const { return window.get(); }
};

namespace {

constexpr wchar_t kClassName[] = L"OstrelVaneNotifications";

// Private messages posted to the popup window; WM_APP offsets keep them apart from system
// messages.
constexpr UINT wmShowNotice = WM_APP + 1;    // wParam: id of a queued notification
constexpr UINT wmRemoveNotice = WM_APP + 2;  // wParam: id to remove
constexpr UINT wmNoticeIcon = WM_APP + 3;    // callback message of every icon

// Set by New, cleared only when New fails; the window procedure finds its
// notifier here.
std::atomic<Notifier*> activeNotifier{nullptr};

// Goes through UTF-16 units, which map one to one onto wchar_t on Windows.
std::wstring wide(std::string_view utf8) {
    const std::u16string units = utf16(utf8);
    return std::wstring(units.begin(), units.end());
}

// GetSystemMetrics gives 0 when it cannot answer, so 0 is read as "use the fallback".
int metric(int index, int fallback) {
    const int value = procs().GetSystemMetrics(index);
    return value != 0 ? value : fallback;
}

UniqueIcon loadIcon(std::string_view path, int size) {
    // An embedded NUL would end the wide string early and name another file, so such a path loads
    // nothing.
    if (path.empty() || path.find('\0') != std::string_view::npos) return {};
    const std::wstring file = wide(path);
    HANDLE icon = procs().LoadImageW(nullptr, file.c_str(), IMAGE_ICON, size, size, LR_LOADFROMFILE);
    // If LoadImageW fails this wraps a null handle: the result tests false and its destructor
    // destroys nothing.
    return UniqueIcon::owned(static_cast<HICON>(icon));
}

std::optional<std::wstring> executablePath(const Seam& seam) {
    if (seam.executablePath) return wide(*seam.executablePath);
    std::wstring path(MAX_PATH, L'\0');
    // The buffer doubles from MAX_PATH: 260, 520, 1040 and so on up to 33280. The next doubling to
    // 66560 ends the loop with nothing.
    while (path.size() < 65536) {  // beyond the longest path Windows has
        const DWORD n = procs().GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return std::nullopt;
        // n equal to the buffer size means the name was cut short, so only a smaller n is taken as
        // the full path.
        if (n < path.size()) {
            path.resize(n);
            return path;
        }
        path.resize(path.size() * 2);
    }
    return std::nullopt;
}

std::pair<UniqueIcon, UniqueIcon> loadIcons(std::string_view smallPath, std::string_view largePath,
                                            const std::optional<std::wstring>& exe) {
    // The small icon is sized at SM_CXSMICON (16 if unknown); the large one at twice SM_CXICON (64
    // if unknown).
    UniqueIcon small = loadIcon(smallPath, metric(SM_CXSMICON, 16));
    UniqueIcon large = loadIcon(largePath, 2 * metric(SM_CXICON, 32));
    // Icons are taken from the executable only when one is missing and a path is known. The
    // candidates are the executable itself, then launcher.exe beside it.
    if ((!small || !large) && exe) {
        const std::size_t slash = exe->find_last_of(L"\\/");
        // The folder keeps its trailing separator. A path with no separator gives a bare
        // "launcher.exe".
        const std::wstring folder = slash == std::wstring::npos ? L"" : exe->substr(0, slash + 1);
        for (const std::wstring& candidate : {*exe, folder + L"launcher.exe"}) {
            HICON extractedLarge = nullptr, extractedSmall = nullptr;
            const UINT extracted =
                procs().ExtractIconExW(candidate.c_str(), 0, &extractedLarge, &extractedSmall, 1);
            // On failure the out handles may hold garbage (Wine writes them
            // anyway): never keep or destroy them.
            if (extracted == 0 || extracted == UINT_MAX) continue;
            // Whatever is not taken below is destroyed with these.
            UniqueIcon candidateLarge = UniqueIcon::owned(extractedLarge);
            UniqueIcon candidateSmall = UniqueIcon::owned(extractedSmall);
            // A candidate giving neither icon is skipped. The first one giving either icon ends
            // the search, even if it fills only one of the two slots.
            if (!candidateLarge && !candidateSmall) continue;
            if (!small) small = std::move(candidateSmall);
            if (!large) large = std::move(candidateLarge);
            break;
        }
    }
    // The stock fallback is marked shared, so it is never destroyed. The large icon gets no
    // fallback and may stay empty.
    if (!small) small = UniqueIcon::shared(procs().LoadIconW(nullptr, MAKEINTRESOURCEW(32512)));
    return {std::move(small), std::move(large)};
}

// Stops at the first NUL or at the end of the array, so an unterminated field is read no further
// than its size.
std::u16string untilNul(const WCHAR* field, std::size_t size) {
    std::u16string text;
    for (std::size_t i = 0; i < size && field[i] != 0; ++i) text.push_back(static_cast<char16_t>(field[i]));
    return text;
}

}  // namespace

// The parts of the notifier that deal in Windows types.
struct Popup {
    // The zeroed record names an icon by window and id, which is all NIM_DELETE needs.
    static NOTIFYICONDATAW data(const Notifier& n, std::uint32_t id) {
        NOTIFYICONDATAW record{};
        record.cbSize = sizeof record;
        record.hWnd = n.os->hwnd();
        record.uID = id;
        return record;
    }

    // The call is made first, then reported to the seam together with its outcome.
    static bool shellNotify(const Notifier& n, DWORD message, NOTIFYICONDATAW& record) {
        const bool ok = procs().Shell_NotifyIconW(message, &record) != FALSE;
        if (n.seam.shellCalls) {
            ShellCall call;
            call.message = message;
            call.window = reinterpret_cast<std::uintptr_t>(record.hWnd);
            call.id = record.uID;
            call.flags = record.uFlags;
            call.callbackMessage = record.uCallbackMessage;
            call.icon = reinterpret_cast<std::uintptr_t>(record.hIcon);
            call.balloonIcon = reinterpret_cast<std::uintptr_t>(record.hBalloonIcon);
            call.infoFlags = record.dwInfoFlags;
            call.version = record.uVersion;
            call.tip = untilNul(record.szTip, std::size(record.szTip));
            call.infoTitle = untilNul(record.szInfoTitle, std::size(record.szInfoTitle));
            call.info = untilNul(record.szInfo, std::size(record.szInfo));
            call.ok = ok;
            n.seam.shellCalls(call);
        }
        return ok;
    }

    // Registers the class, creates the window and loads the icons; on failure
    // nothing of it is left behind.
    static ov::Status open(Notifier& n, std::string_view smallPath, std::string_view largePath) {
        HINSTANCE instance = procs().GetModuleHandleW(nullptr);
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = wndProc;
        windowClass.hInstance = instance;
        windowClass.lpszClassName = kClassName;
        if (procs().RegisterClassExW(&windowClass) == 0)
            return ov::Error::wrap("RegisterClassExW: ", win32::lastError());
        // From here the class is owned: if window creation fails, this destructor unregisters it
        // on the way out.
        win32::UniqueWindowClass registered(kClassName, instance);

        // HWND_MESSAGE makes a message-only window. It is never shown but still receives posted
        // messages, timers and icon callbacks.
        HWND window = procs().CreateWindowExW(0, kClassName, nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE,
                                              nullptr, instance, nullptr);
        if (window == nullptr) return ov::Error::wrap("CreateWindowExW: ", win32::lastError());

        // The handles reach the notifier only after both the class and the window exist.
        n.os->windowClass = std::move(registered);
        n.os->window = win32::UniqueWindow(window);
        // Icons that fail to load do not fail open; the popups go on with whatever loaded.
        auto [small, large] = loadIcons(smallPath, largePath, executablePath(n.seam));
        n.os->small = std::move(small);
        n.os->large = std::move(large);
        return {};
    }

    static LRESULT CALLBACK wndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        Notifier* n = activeNotifier.load();
        // Messages sent while the window is being created take this path.
        if (n == nullptr || n->os->hwnd() == nullptr || window != n->os->hwnd())
            return procs().DefWindowProcW(window, message, wParam, lParam);

        switch (message) {
        case wmShowNotice:
            n->show(static_cast<std::uint32_t>(wParam));
            return 0;
        case wmRemoveNotice:
        // The timer id is the notice id (see show), so a timeout removes the notice just as
        // wmRemoveNotice does.
        case WM_TIMER:
            n->remove(static_cast<std::uint32_t>(wParam));
            return 0;
        case wmNoticeIcon: {
            const IconEvent e = event(wParam, static_cast<std::uint64_t>(lParam));
            // The removal is posted rather than done here, so it runs after this callback has
            // returned.
            if (e.event == kBalloonHide) {
                procs().PostMessageW(window, wmRemoveNotice, e.id, 0);
            } else if (e.event == kBalloonUserClick) {
                n->click(e.id);
            }
            return 0;
        }
        default:
            return procs().DefWindowProcW(window, message, wParam, lParam);
        }
    }
};

Notifier::Notifier(Clicked clicked, std::string tooltip, Seam seam)
    : clicked(std::move(clicked)),
      tooltip(std::move(tooltip)),
      os(std::make_unique<Handles>()),
      seam(std::move(seam)),
      next(this->seam.next) {}

Notifier::~Notifier() = default;

ov::Result<Notifier*> New(std::string_view tooltip, std::string_view smallIcon,
                          std::string_view largeIcon, Clicked clicked, Seam seam) {
    std::unique_ptr<Notifier> n(new Notifier(std::move(clicked), std::string(tooltip), std::move(seam)));
    Notifier* none = nullptr;
    // Only one notifier may hold the slot. A second New fails, and its unused Notifier is freed
    // with the unique_ptr.
    if (!activeNotifier.compare_exchange_strong(none, n.get()))
        return ov::Error("a notifier is already running");

    std::promise<ov::Status> ready;
    std::future<ov::Status> readiness = ready.get_future();
    std::thread popup;
    try {
        popup = std::thread(&Notifier::loop, n.get(), std::string(smallIcon), std::string(largeIcon),
                            std::move(ready));
    } catch (const std::system_error& e) {
        // The slot is cleared so that a later New can try again.
        activeNotifier.store(nullptr);
        return ov::Error(e.what());
    }
    // Blocks until loop has run open and set the promise.
    ov::Status started = readiness.get();
    if (!started) {
        // loop returns right after reporting a failure, so this join finishes.
        popup.join();
        activeNotifier.store(nullptr);
        return std::move(started).error();
    }
    // The popup thread and its notifier run until the process ends.
    popup.detach();
    // The notifier is never freed, so activeNotifier and the window procedure keep a live pointer.
    return n.release();
}

void AllowForeground() { procs().AllowSetForegroundWindow(ASFW_ANY); }

void Notifier::loop(std::string smallPath, std::string largePath, std::promise<ov::Status> ready) {
    ov::Status opened = Popup::open(*this, smallPath, largePath);
    // The outcome is read before opened is moved into the promise.
    const bool failed = !opened;
    ready.set_value(std::move(opened));
    if (failed) return;

    MSG message{};
    // GetMessageW returns 0 for WM_QUIT and -1 on error. Taken as signed, both end the loop.
    while (static_cast<std::int32_t>(procs().GetMessageW(&message, nullptr, 0, 0)) > 0) {
        procs().TranslateMessage(&message);
        procs().DispatchMessageW(&message);
    }
}

ov::Status Notifier::Show(std::string_view title, std::string_view body, bool sound,
                          std::string_view target) {
    std::uint32_t id;
    {
        std::lock_guard lock(mu);
        id = nextId(next);
        next = id;
        // The notice is queued under the lock before the post, so show always finds it. For
        // example, next = 0 gives id 1, and next = 65534 gives 1 again.
        queued[id] = pending{std::string(title), std::string(body), std::string(target), sound};
    }
    if (procs().PostMessageW(os->hwnd(), wmShowNotice, id, 0) != FALSE) return {};
    ov::Error failed = ov::Error::wrap("PostMessageW: ", win32::lastError());
    std::lock_guard lock(mu);
    // On a failed post the notice is dropped again, so it does not linger in queued.
    queued.erase(id);
    return failed;
}

std::map<std::uint32_t, std::string> Notifier::shownTargets() {
    std::lock_guard lock(mu);
    return shown;
}

void Notifier::show(std::uint32_t id) {
    pending notice;
    {
        std::lock_guard lock(mu);
        auto it = queued.find(id);
        // An id that is no longer queued has nothing to show.
        if (it == queued.end()) return;
        notice = std::move(it->second);
        queued.erase(it);
    }

    NOTIFYICONDATAW record = Popup::data(*this, id);
    record.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    record.uCallbackMessage = wmNoticeIcon;
    record.hIcon = os->small.get();
    copyText(record.szTip, fit(tooltip, std::size(record.szTip), false));
    // If NIM_ADD fails, nothing is recorded in shown and no timer is set.
    if (!Popup::shellNotify(*this, NIM_ADD, record)) return;

    // Version 4 icons report their event and id together in lParam, which is the form event()
    // decodes first.
    record.uVersion = NOTIFYICON_VERSION_4;
    Popup::shellNotify(*this, NIM_SETVERSION, record);

    record.uFlags |= NIF_INFO;
    copyText(record.szInfoTitle, fit(notice.title, std::size(record.szInfoTitle), false));
    // A blank body shows the title as the balloon text.
    const std::string& text = isBlank(notice.body) ? notice.title : notice.body;
    copyText(record.szInfo, fit(text, std::size(record.szInfo), true));
    record.dwInfoFlags = 0;
    // Without a large icon, dwInfoFlags stays 0 apart from the sound flag.
    if (os->large) {
        record.dwInfoFlags = NIIF_USER | NIIF_LARGE_ICON;
        record.hBalloonIcon = os->large.get();
    }
    if (!notice.sound) record.dwInfoFlags |= NIIF_NOSOUND;
    if (!Popup::shellNotify(*this, NIM_MODIFY, record)) {
        // A record of only the window and id deletes the icon that was added.
        NOTIFYICONDATAW gone = Popup::data(*this, id);
        Popup::shellNotify(*this, NIM_DELETE, gone);
        return;
    }

    {
        std::lock_guard lock(mu);
        // The target is recorded only once the balloon is up; shownTargets reports exactly these.
        shown[id] = std::move(notice.target);
    }
    // The timer id is the notice id, so its WM_TIMER carries the id that remove needs.
    procs().SetTimer(os->hwnd(), id, static_cast<UINT>(seam.noticeTimeout.count()), nullptr);
}

void Notifier::remove(std::uint32_t id) {
    // The timer is killed even for an id that was never shown.
    procs().KillTimer(os->hwnd(), id);
    bool wasShown;
    {
        std::lock_guard lock(mu);
        wasShown = shown.erase(id) > 0;
    }
    // A second removal of the same id, as from a balloon hide followed by a timer, finds nothing
    // and makes no shell call.
    if (!wasShown) return;
    NOTIFYICONDATAW record = Popup::data(*this, id);
    Popup::shellNotify(*this, NIM_DELETE, record);
}

void Notifier::click(std::uint32_t id) {
    std::optional<std::string> target;
    {
        std::lock_guard lock(mu);
        // The target is copied under the lock because remove may erase it afterwards.
        if (auto it = shown.find(id); it != shown.end()) target = it->second;
    }
    // A clicked notice is removed whether or not its target is known.
    procs().PostMessageW(os->hwnd(), wmRemoveNotice, id, 0);
    if (!target || !clicked) return;
    try {
        // The callback runs on a detached thread of its own, so the window procedure never waits
        // on it.
        std::thread(clicked, std::move(*target)).detach();
    } catch (const std::system_error&) {
        // No thread to be had: the click is lost, the popups go on.
    }
}

}  // namespace winnotify
