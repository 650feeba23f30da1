#pragma once

// The process's start-up sequence and its diagnostics.

#include <string_view>

#include "electrobun/error.h"
#include "stream.h"

namespace ov {

// Decides whether this process hands its launch to a running instance,
// restarts through the launcher, or becomes the running instance; in the last
// case runs the core's event loop on the calling thread (the process's first)
// until it stops. No error when the process should end normally; otherwise
// the failing step's error, unchanged.
Status run();
// The same with the single-instance endpoint over the given transport.
Status run(const streamTransport& endpointStreams);

// Writes "ostrel-vane: <text>\n" to standard error in one write.
void writeDiagnostic(std::string_view text);

}  // namespace ov
