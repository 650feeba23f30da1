#pragma once

#include <mutex>

#include "sync_windows.h"

namespace ov::standin {

// Closed until released, once; every waiter then goes on. Whoever releases it
// while another thread waits shares its ownership (std::shared_ptr): the
// waiter may wake and return while release() is still returning.
struct Gate {
    ov::slimMutex mu;  // guards open
    ov::slimCondition opened;
    bool open = false;

    void release() {
        {
            std::lock_guard lock(mu);
            open = true;
        }
        opened.notify_all();
    }
    void wait() {
        std::unique_lock lock(mu);
        opened.wait(lock, [this] { return open; });
    }
};

}  // namespace ov::standin
