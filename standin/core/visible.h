// The visible mode (OV_STANDIN_VISIBLE=1): real Win32 windows, web-view
// panels, notification-area icons and balloons that mirror the model, on the
// event loop's thread, which then runs a real message loop. The model stays
// the one source of truth: exports change it as always and the mirror catches
// up on the loop thread; what a person does to a real object changes the model
// and raises the core's callback, as a raised event does. Off, every function
// here does nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ov::standin::visible {

bool enabled();

// The model may have changed: the mirror catches up on the loop thread.
void modelChanged();

enum class Direction { ToHost, ToPage };
// A message to show in the web view's panel.
void noteMessage(std::uint32_t view, Direction direction, std::string_view road, std::string_view text);

// A notification through the core, as a balloon.
void showBalloon(std::string_view title, std::string_view body);

// The display reports from the real monitors; null when off.
const char* primaryDisplay();
const char* allDisplays();

// What the event loop waits with while it has no work: the message pump.
class Waiter {
public:
    virtual ~Waiter() = default;
    // Runs messages until woken; returns at once when woken meanwhile.
    virtual void wait() = 0;
    // From any thread.
    virtual void wake() = 0;
};
// The pump when on, else null. The first call makes the mirror's hidden
// window on the calling thread, the loop's.
Waiter* waiter();

// What a person would do, for tests; false when no loop pumps yet. They hand
// the act to the loop thread and return at once.
bool openMenu(std::uint32_t tray);       // as a click on the tray icon
bool pickMenu(std::string action);       // choose the open menu's entry
bool menuOpen();                         // a tray menu is up, waiting
bool typeLine(std::uint32_t view, std::string line);  // type into the input line, then Enter

// The panel's message lines, newest last.
std::vector<std::string> panelLines(std::uint32_t view);

// The screen rectangles of a window's real frame and of its first web view's
// address band, on the loop thread; none while it has no real window.
struct Frames {
    int x = 0, y = 0, width = 0, height = 0;
    int captionHeight = 0;
    bool hasPage = false;
    int pageX = 0, pageY = 0, pageWidth = 0, addressHeight = 0;
};
std::optional<Frames> frames(std::uint32_t window);

// The control command "visible ...".
std::string command(const std::vector<std::string_view>& args);

}  // namespace ov::standin::visible
