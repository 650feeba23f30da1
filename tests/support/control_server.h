// The test's end of the stand-in core's control channel: listens on a port
// of 127.0.0.1 chosen by the system (so tests running at once never share
// one); each process that loads the stand-in with OV_STANDIN_CONTROL set to
// endpoint() connects and introduces itself with its process id.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "standin_client.h"

namespace ov::test {

class ControlServer {
public:
    ControlServer();
    ~ControlServer();
    ControlServer(const ControlServer&) = delete;
    ControlServer& operator=(const ControlServer&) = delete;

    bool listening() const;
    // "tcp:127.0.0.1:PORT", the value for OV_STANDIN_CONTROL.
    std::string endpoint() const;

    // The stand-in of process `pid` (0: whichever connects first) once it has
    // connected; null after `limit`. Connections of other processes are kept
    // for later calls.
    std::unique_ptr<Standin> accept(std::uint32_t pid, std::chrono::milliseconds limit);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ov::test
