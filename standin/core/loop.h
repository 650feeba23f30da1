// The stand-in's event loop. It runs on the thread that calls
// electrobun_core_run_main_thread and executes work that other threads hand to
// it, until it is stopped. Callbacks are raised through it so that they run on
// the loop thread, as a core raises its events.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace ov::standin {

class Loop {
public:
    static Loop& instance();

    // Runs until stopped and returns `status`. A stop requested while no loop
    // ran ends the next run at once.
    std::int32_t run(std::int32_t status);
    // From any thread, also from work running on the loop.
    void stop();
    // Stops a running loop; does nothing (and leaves no pending stop) otherwise.
    void stopIfRunning();
    // Forgets a stop that no run has taken yet.
    void forgetPendingStop();

    // Runs `work` on the loop thread and waits for it; runs it on the calling
    // thread when that is the loop thread or when no loop runs.
    void runOnLoop(const std::function<void()>& work);
    // Hands `work` to the loop without waiting; runs it at once when called on
    // the loop thread or when no loop runs.
    void post(std::function<void()> work);
    // Runs the work handed over so far; on the loop thread only (the visible
    // mode's pump calls it from inside modal loops).
    void runPending();

    // Waits until a loop runs; false when `limit` passed first.
    bool waitRunning(std::chrono::milliseconds limit);

    struct Info {
        bool running = false;
        unsigned runs = 0;          // loops started so far
        std::uint32_t thread = 0;   // thread of the latest run
        bool firstThread = false;   // that thread was the process's first
        bool stopPending = false;
    };
    Info info() const;

private:
    Loop();
    struct State;
    State* state_;
};

}  // namespace ov::standin
