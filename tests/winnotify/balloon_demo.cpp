// Shows one balloon and keeps it up until a line (or the end) arrives on
// standard input, so that a script can take a screenshot of it.
//   winnotify_balloon_demo <small icon> <large icon>
#include "winnotify/notifier.h"

#include <condition_variable>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: winnotify_balloon_demo <small icon> <large icon>\n");
        return 2;
    }
    std::mutex mu;
    std::condition_variable changed;
    int outcome = 0;  // 1: balloon up, -1: refused

    winnotify::Seam seam;
    seam.shellCalls = [&](const winnotify::ShellCall& call) {
        if (call.message != 1 /* NIM_MODIFY */) return;
        std::lock_guard lock(mu);
        outcome = call.ok ? 1 : -1;
        changed.notify_all();
    };
    const ov::Result<winnotify::Notifier*> started =
        winnotify::New("Ostrel Vane", argv[1], argv[2], nullptr, seam);
    if (!started) {
        std::fprintf(stderr, "winnotify_balloon_demo: %s\n", started.error().text.c_str());
        return 1;
    }
    const ov::Status shown = (*started)->Show(
        "Ada Lovelace", "Still on for the review at three?\nI have the new sketches.", false,
        "/chat/ada");
    if (!shown) {
        std::fprintf(stderr, "winnotify_balloon_demo: %s\n", shown.error().text.c_str());
        return 1;
    }
    {
        std::unique_lock lock(mu);
        changed.wait(lock, [&] { return outcome != 0; });
    }
    if (outcome < 0) {
        std::fprintf(stderr, "winnotify_balloon_demo: the balloon was refused\n");
        return 1;
    }
    std::printf("balloon shown\n");
    std::fflush(stdout);
    std::string line;
    std::getline(std::cin, line);
    return 0;
}
