/*
 * Connects out on its own thread to the TCP endpoint that OV_STANDIN_CONTROL names and greets it
 * with the process id. It then passes each newline-terminated line through runCommand and writes
 * the reply back as one line. A Busy flag is set for the span of each command and its reply, so
 * settleControlChannel can wait for that reply before the process ends.
 */
#include "channel.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "control.h"

namespace ov::standin {

namespace {

struct Socket {
    SOCKET s = INVALID_SOCKET;
    ~Socket() {
        if (s != INVALID_SOCKET) closesocket(s);
    }
};

// Whether a command is between its arrival and the end of its reply.
struct Busy {
    std::mutex mu;  // guards busy
    std::condition_variable idle;
    bool busy = false;

    void set(bool value) {
        std::lock_guard lock(mu);
        busy = value;
        if (!busy) idle.notify_all();
    }
};

Busy& busy() {
    // Allocated and never destroyed, so the channel thread and settleControlChannel can still
    // reach it while statics are torn down at exit.
    static Busy* b = new Busy;
    return *b;
}

bool sendAll(SOCKET s, const std::string& text) {
    for (std::size_t done = 0; done < text.size();) {
        int n = send(s, text.data() + done, static_cast<int>(text.size() - done), 0);
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// "tcp:HOST:PORT"
bool parseEndpoint(const std::string& address, std::string& host, std::string& port) {
    if (address.rfind("tcp:", 0) != 0) return false;
    auto colon = address.rfind(':');
    if (colon <= 4) return false;
    host = address.substr(4, colon - 4);
    port = address.substr(colon + 1);
    return !host.empty() && !port.empty();
}

void serve(const std::string& address) {
    std::string host, port;
    if (!parseEndpoint(address, host, port)) return;
    WSADATA wsa;
    if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) return;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0) return;
    Socket sock;
    // Not inherited: a child of this process must not keep the channel open
    // after this process has gone.
    sock.s = WSASocketW(found->ai_family, found->ai_socktype, found->ai_protocol, nullptr, 0,
                        WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    // Clears the inherit flag on the handle itself as well.
    if (sock.s != INVALID_SOCKET) SetHandleInformation(reinterpret_cast<HANDLE>(sock.s), HANDLE_FLAG_INHERIT, 0);
    bool connected = sock.s != INVALID_SOCKET && connect(sock.s, found->ai_addr, static_cast<int>(found->ai_addrlen)) == 0;
    freeaddrinfo(found);
    if (!connected) return;
    if (!sendAll(sock.s, "hello\t" + std::to_string(GetCurrentProcessId()) + "\n")) return;
    std::string pending;
    char buf[4096];
    for (;;) {
        int n = recv(sock.s, buf, sizeof buf, 0);
        if (n <= 0) return;
        pending.append(buf, static_cast<std::size_t>(n));
        // One read can carry several lines or only part of one; an unfinished line waits in
        // pending for the next read.
        for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
            std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            // Busy covers both the command and its reply, so a settle that starts during either
            // one waits until the reply is written or sending fails.
            busy().set(true);
            bool sent = sendAll(sock.s, runCommand(line) + "\n");
            busy().set(false);
            if (!sent) return;
        }
    }
}

DWORD WINAPI channelThread(void* address) {
    std::string owned(static_cast<const char*>(address));
    std::free(address);
    serve(owned);
    return 0;
}

}  // namespace

void settleControlChannel() {
    std::unique_lock lock(busy().mu);
    // Returns as soon as no command is busy, or after five seconds at most.
    busy().idle.wait_for(lock, std::chrono::seconds(5), [] { return !busy().busy; });
}

void startControlChannel() {
    const char* address = std::getenv("OV_STANDIN_CONTROL");
    if (!address || !*address) return;
    // The thread gets its own copy and frees it after copying it into a string; if the thread
    // cannot start, the copy is freed here instead.
    char* copy = _strdup(address);
    if (!copy) return;
    HANDLE thread = CreateThread(nullptr, 0, channelThread, copy, 0, nullptr);
    if (thread) CloseHandle(thread);
    else std::free(copy);
}

}  // namespace ov::standin
