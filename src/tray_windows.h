#pragma once

// What the tray asks of Windows itself. <windows.h> stays out of this header.

namespace ov {

// The system's small-icon width (SM_CXSMICON); 0 when it cannot be asked.
int systemSmallIconWidth();

}  // namespace ov
