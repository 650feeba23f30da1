// The control channel to a test in another process (see standin_control.h).
#pragma once

namespace ov::standin {

// Starts the channel's thread when OV_STANDIN_CONTROL names an endpoint.
// Safe to call while the library loads: the thread does its work later.
void startControlChannel();

// Waits (a few seconds at most) for a command that is being answered to get
// its reply out. Called as the event loop returns: the process may end right
// after, and a test that stopped the loop still hears its answer.
void settleControlChannel();

}  // namespace ov::standin
