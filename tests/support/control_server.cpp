#include "control_server.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <mutex>
#include <utility>
#include <vector>

namespace ov::test {

namespace {

using Clock = std::chrono::steady_clock;

// A command waits this long for its reply: longer than any wait a test asks
// the stand-in for, short enough that a hung process fails the test.
constexpr auto kReplyLimit = std::chrono::seconds(120);

struct Winsock {
    Winsock() {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
    }
};

// The function-local static is built once, on the first call, so WSAStartup runs once per process
// before any socket is made.
void ensureWinsock() { static Winsock winsock; }

// Sockets are inheritable by default: a child started later would keep the
// test's end open.
SOCKET notInherited(SOCKET s) {
    if (s != INVALID_SOCKET) SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
    return s;
}

class Socket {
public:
    explicit Socket(SOCKET s = INVALID_SOCKET) : s_(s) {}
    ~Socket() { reset(); }
    Socket(Socket&& other) noexcept : s_(std::exchange(other.s_, INVALID_SOCKET)) {}
    Socket& operator=(Socket&& other) noexcept {
        if (this != &other) {
            reset();
            s_ = std::exchange(other.s_, INVALID_SOCKET);
        }
        return *this;
    }
    SOCKET get() const { return s_; }
    bool valid() const { return s_ != INVALID_SOCKET; }

private:
    void reset() {
        if (s_ != INVALID_SOCKET) closesocket(s_);
        s_ = INVALID_SOCKET;
    }
    SOCKET s_;
};

// Waits until `s` can be read; false after `limit`.
bool readable(SOCKET s, std::chrono::milliseconds limit) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(s, &set);
    // The limit is split into seconds and microseconds: 2500 ms gives 2 s and 500000 µs. Only a
    // result of 1, the one socket ready, counts; timeout and error give false.
    timeval tv{static_cast<long>(limit.count() / 1000), static_cast<long>((limit.count() % 1000) * 1000)};
    return select(0, &set, nullptr, nullptr, &tv) == 1;
}

std::chrono::milliseconds left(Clock::time_point deadline) {
    auto rest = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // Past the deadline this gives zero, so select polls once instead of receiving a negative
    // time.
    return rest.count() > 0 ? rest : std::chrono::milliseconds(0);
}

// One connected stand-in: commands go out one at a time, each answered by one
// line.
class Connection {
public:
    explicit Connection(SOCKET s) : socket_(s) {}

    // One line, or nothing once the peer is gone or `deadline` passed.
    std::optional<std::string> readLine(Clock::time_point deadline) {
        for (;;) {
            // Bytes past the newline stay in pending_ for the next call, and a line split across
            // several recv calls is joined here.
            if (auto end = pending_.find('\n'); end != std::string::npos) {
                std::string line = pending_.substr(0, end);
                pending_.erase(0, end + 1);
                return line;
            }
            if (!readable(socket_.get(), left(deadline))) return std::nullopt;
            char buf[65536];
            int n = recv(socket_.get(), buf, sizeof buf, 0);
            // Zero means the peer closed, a negative value an error; either way nothing is
            // returned and any partial line stays in pending_.
            if (n <= 0) return std::nullopt;
            pending_.append(buf, static_cast<std::size_t>(n));
        }
    }

    std::optional<std::string> command(const std::string& line) {
        // The lock spans the send and the reply read, so a reply cannot be taken by another
        // thread's command on the same connection.
        std::lock_guard lock(mu_);
        std::string out = line + "\n";
        // send may take only part of the buffer, so the loop goes on until all of it has gone.
        for (std::size_t done = 0; done < out.size();) {
            int n = send(socket_.get(), out.data() + done, static_cast<int>(out.size() - done), 0);
            if (n <= 0) return std::nullopt;
            done += static_cast<std::size_t>(n);
        }
        // Each command gets its own 120 s deadline, counted from when it was sent.
        return readLine(Clock::now() + kReplyLimit);
    }

private:
    std::mutex mu_;  // one command at a time
    Socket socket_;
    std::string pending_;
};

std::unique_ptr<Standin> standinOver(std::shared_ptr<Connection> connection) {
    // The lambda shares ownership of the connection, so the socket stays open as long as the
    // lambda the Standin holds.
    return std::make_unique<Standin>([connection](const std::string& line) { return connection->command(line); });
}

}  // namespace

struct ControlServer::Impl {
    Socket listener;
    std::string endpoint;
    std::mutex mu;  // guards waiting
    std::vector<std::pair<std::uint32_t, std::shared_ptr<Connection>>> waiting;
};

ControlServer::ControlServer() : impl_(std::make_unique<Impl>()) {
    ensureWinsock();
    Socket s(notInherited(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP)));
    if (!s.valid()) return;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose; getsockname then reads the chosen port back into address.
    address.sin_port = 0;
    int size = sizeof address;
    if (bind(s.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(s.get(), SOMAXCONN) != 0 ||
        getsockname(s.get(), reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        // On any failure the listener stays invalid and the endpoint empty, so listening() is
        // false and accept() can only hand out connections already set aside.
        return;
    }
    impl_->endpoint = "tcp:127.0.0.1:" + std::to_string(ntohs(address.sin_port));
    impl_->listener = std::move(s);
}

ControlServer::~ControlServer() = default;

bool ControlServer::listening() const { return impl_->listener.valid(); }

std::string ControlServer::endpoint() const { return impl_->endpoint; }

std::unique_ptr<Standin> ControlServer::accept(std::uint32_t pid, std::chrono::milliseconds limit) {
    // The lock is held through the whole wait, so accept calls on one server run one after
    // another.
    std::lock_guard lock(impl_->mu);
    auto matches = [pid](std::uint32_t other) { return pid == 0 || pid == other; };
    // Connections set aside by earlier calls are served first, in the order they arrived.
    for (auto it = impl_->waiting.begin(); it != impl_->waiting.end(); ++it) {
        if (matches(it->first)) {
            auto connection = it->second;
            impl_->waiting.erase(it);
            return standinOver(connection);
        }
    }
    if (!listening()) return nullptr;
    const auto deadline = Clock::now() + limit;
    // Every wait uses what is left of one deadline, including time spent reading hellos.
    while (readable(impl_->listener.get(), left(deadline))) {
        SOCKET s = notInherited(::accept(impl_->listener.get(), nullptr, nullptr));
        if (s == INVALID_SOCKET) continue;
        auto connection = std::make_shared<Connection>(s);
        // "hello<TAB>PID"
        auto hello = connection->readLine(deadline);
        // A connection whose hello does not arrive in time, or does not start with "hello<TAB>",
        // is dropped, and its socket closes with the last reference.
        if (!hello || hello->rfind("hello\t", 0) != 0) continue;
        // "hello\t4242" gives 4242; text that does not parse gives 0, which only an accept for any
        // process (pid 0) matches.
        auto peer = ov::standin::parseU32(std::string_view(*hello).substr(6)).value_or(0);
        if (matches(peer)) return standinOver(connection);
        // Connections of other processes wait here for a later accept with their pid or 0.
        impl_->waiting.emplace_back(peer, connection);
    }
    return nullptr;
}

}  // namespace ov::test
