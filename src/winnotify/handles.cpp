/*
 * Destructors that release each handle through procs(). Empty handles and shared icons are left
 * alone; window classes are unregistered by name and instance.
 */
#include "winnotify/handles.h"

namespace winnotify::win32 {

UniqueIcon::~UniqueIcon() {
    if (h_ != nullptr && owned_) procs().DestroyIcon(h_);
}

UniqueWindow::~UniqueWindow() {
    if (h_ != nullptr) procs().DestroyWindow(h_);
}

UniqueWindowClass::~UniqueWindowClass() {
    if (name_ != nullptr) procs().UnregisterClassW(name_, instance_);
}

}  // namespace winnotify::win32
