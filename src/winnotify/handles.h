// Owners of the OS handles the notification popups keep: icons, the message
// window and its window class.
#pragma once

#include <utility>

#include "winnotify/win32.h"

namespace winnotify::win32 {

// An icon handle; destroyed on release unless it is one of the system's
// shared icons.
class UniqueIcon {
public:
    UniqueIcon() = default;
    static UniqueIcon owned(HICON h) { return UniqueIcon(h, true); }
    static UniqueIcon shared(HICON h) { return UniqueIcon(h, false); }
    UniqueIcon(UniqueIcon&& o) noexcept { swap(o); }
    UniqueIcon& operator=(UniqueIcon&& o) noexcept {
        UniqueIcon(std::move(o)).swap(*this);
        return *this;
    }
    ~UniqueIcon();
    HICON get() const { return h_; }
    explicit operator bool() const { return h_ != nullptr; }

private:
    UniqueIcon(HICON h, bool owned) : h_(h), owned_(owned) {}
    void swap(UniqueIcon& o) noexcept {
        std::swap(h_, o.h_);
        std::swap(owned_, o.owned_);
    }
    HICON h_ = nullptr;
    bool owned_ = false;
};

// A window; destroyed on release (on the thread that created it).
class UniqueWindow {
public:
    UniqueWindow() = default;
    explicit UniqueWindow(HWND h) : h_(h) {}
    UniqueWindow(UniqueWindow&& o) noexcept : h_(std::exchange(o.h_, nullptr)) {}
    UniqueWindow& operator=(UniqueWindow&& o) noexcept {
        UniqueWindow(std::move(o)).swap(*this);
        return *this;
    }
    ~UniqueWindow();
    HWND get() const { return h_; }

private:
    void swap(UniqueWindow& o) noexcept { std::swap(h_, o.h_); }
    HWND h_ = nullptr;
};

// A registered window class; unregistered on release.
class UniqueWindowClass {
public:
    UniqueWindowClass() = default;
    UniqueWindowClass(const wchar_t* name, HINSTANCE instance) : name_(name), instance_(instance) {}
    UniqueWindowClass(UniqueWindowClass&& o) noexcept
        : name_(std::exchange(o.name_, nullptr)), instance_(std::exchange(o.instance_, nullptr)) {}
    UniqueWindowClass& operator=(UniqueWindowClass&& o) noexcept {
        UniqueWindowClass(std::move(o)).swap(*this);
        return *this;
    }
    ~UniqueWindowClass();

private:
    void swap(UniqueWindowClass& o) noexcept {
        std::swap(name_, o.name_);
        std::swap(instance_, o.instance_);
    }
    const wchar_t* name_ = nullptr;
    HINSTANCE instance_ = nullptr;
};

}  // namespace winnotify::win32
