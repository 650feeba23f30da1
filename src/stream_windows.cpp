// Winsock behind the local stream seam. Every socket is non-blocking; waits
// go through select with the time left before the deadline, so a deadline
// holds for a whole exchange and not per call.
#include <winsock2.h>
#include <windows.h>
#include <afunix.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <charconv>
#include <string>
#include <utility>

#include "electrobun/os.h"
#include "stream.h"
#include "sys_windows.h"

namespace ov {
namespace {

using Clock = std::chrono::steady_clock;
using electrobun::os::systemMessage;
using electrobun::os::widen;

// Winsock is started once and never cleaned up: sockets may be in use until
// the process ends.
bool winsockReady() {
  // The lambda runs once, on the first call, under the language's thread-safe static
  // initialisation; a failed start is kept too, so later calls report it without trying again.
  static const bool ready = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return ready;
}

// The error reads as the operation, a colon and the system's text for the Winsock or Windows code,
// for example "read: " followed by the message.
Error socketError(const std::string& op, int code) { return Error(op + ": " + systemMessage(code)); }

// Owns one SOCKET and closes it on destruction or reset; declaring the move operations removes the
// copies, and a moved-from object holds INVALID_SOCKET, so only one owner closes a handle.
class uniqueSocket {
 public:
  uniqueSocket() = default;
  explicit uniqueSocket(SOCKET s) : s_(s) {}
  uniqueSocket(uniqueSocket&& o) noexcept : s_(std::exchange(o.s_, INVALID_SOCKET)) {}
  uniqueSocket& operator=(uniqueSocket&& o) noexcept {
    // Self-move is skipped: resetting first would close the very socket about to be taken.
    if (this != &o) {
      reset();
      s_ = std::exchange(o.s_, INVALID_SOCKET);
    }
    return *this;
  }
  ~uniqueSocket() { reset(); }
  SOCKET get() const { return s_; }
  bool valid() const { return s_ != INVALID_SOCKET; }
  void reset() {
    if (s_ != INVALID_SOCKET) closesocket(s_);
    s_ = INVALID_SOCKET;
  }

 private:
  SOCKET s_ = INVALID_SOCKET;
};

// FIONBIO with a nonzero value switches the socket to non-blocking mode; true when the call
// succeeded.
bool setNonBlocking(SOCKET s) {
  u_long on = 1;
  return ioctlsocket(s, FIONBIO, &on) == 0;
}

// Waits until the socket can be read (or written); an error at the deadline.
// A deadline of time_point::max() waits without a limit.
Status waitReady(SOCKET s, bool forWrite, Clock::time_point deadline) {
  fd_set ready, failed;
  FD_ZERO(&ready);
  FD_ZERO(&failed);
  FD_SET(s, &ready);
  FD_SET(s, &failed);
  timeval limit{};
  timeval* limitPtr = nullptr;
  // Only a finite deadline gets a timeval; with time_point::max() the pointer stays null and
  // select waits without limit. A deadline already passed fails at once, before select is called.
  if (deadline != Clock::time_point::max()) {
    auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
    if (left.count() <= 0) return Error("i/o timeout");
    // Example: 1.5 s left is 1500000 microseconds, giving 1 second and 500000 microseconds.
    limit.tv_sec = static_cast<long>(left.count() / 1000000);
    limit.tv_usec = static_cast<long>(left.count() % 1000000);
    limitPtr = &limit;
  }
  // Winsock ignores the first argument. The socket is also in the except set, where a failed
  // non-blocking connect is reported, so such a failure ends the wait at once and the caller then
  // reads the outcome.
  int n = select(0, forWrite ? nullptr : &ready, forWrite ? &ready : nullptr, &failed, limitPtr);
  if (n == SOCKET_ERROR) return socketError("select", WSAGetLastError());
  // No socket ready means the time limit elapsed.
  if (n == 0) return Error("i/o timeout");
  return {};
}

// A connected socket behind localStream; every wait in read and write goes through waitReady with
// the one stored deadline, so successive calls share it.
class winsockStream final : public localStream {
 public:
  explicit winsockStream(uniqueSocket s) : s_(std::move(s)) {}

  void setDeadline(Clock::time_point at) override { deadline_ = at; }

  Result<std::size_t> read(char* buffer, std::size_t size) override {
    // The request is capped at 1 MiB so that it fits the int recv takes; a caller asking for more
    // gets at most that much per call.
    int want = static_cast<int>(std::min<std::size_t>(size, 1 << 20));
    for (;;) {
      // Checked on every pass, so a socket that keeps reporting would-block cannot loop past the
      // deadline.
      if (Clock::now() >= deadline_) return Error("read: i/o timeout");
      int n = recv(s_.get(), buffer, want, 0);
      // Zero from recv is the peer's orderly close and is passed up as the end of the stream.
      if (n >= 0) return static_cast<std::size_t>(n);
      int code = WSAGetLastError();
      // Only WSAEWOULDBLOCK means wait and retry; any other code ends the read with that error.
      if (code != WSAEWOULDBLOCK) return socketError("read", code);
      if (auto ready = waitReady(s_.get(), false, deadline_); !ready)
        return Error::wrap("read: ", std::move(ready).error());
    }
  }

  // Loops until every byte is sent, since send may take only part of a chunk; the deadline covers
  // the whole string, not each chunk.
  Status write(std::string_view bytes) override {
    while (!bytes.empty()) {
      if (Clock::now() >= deadline_) return Error("write: i/o timeout");
      int chunk = static_cast<int>(std::min<std::size_t>(bytes.size(), 1 << 20));
      int n = send(s_.get(), bytes.data(), chunk, 0);
      if (n >= 0) {
        // A partial send drops just the bytes taken, and the next pass sends the rest.
        bytes.remove_prefix(static_cast<std::size_t>(n));
        continue;
      }
      int code = WSAGetLastError();
      if (code != WSAEWOULDBLOCK) return socketError("write", code);
      if (auto ready = waitReady(s_.get(), true, deadline_); !ready)
        return Error::wrap("write: ", std::move(ready).error());
    }
    return {};
  }

 private:
  uniqueSocket s_;
  // time_point::max() until setDeadline is called: no limit.
  Clock::time_point deadline_ = Clock::time_point::max();
};

// A manual-reset event, owned.
class uniqueEvent {
 public:
  // WSACreateEvent makes a manual-reset event that starts unsignalled; on failure the handle is
  // WSA_INVALID_EVENT and valid() is false, which arm() checks.
  uniqueEvent() : h_(WSACreateEvent()) {}
  ~uniqueEvent() {
    if (h_ != WSA_INVALID_EVENT) WSACloseEvent(h_);
  }
  uniqueEvent(const uniqueEvent&) = delete;
  uniqueEvent& operator=(const uniqueEvent&) = delete;
  HANDLE get() const { return h_; }
  bool valid() const { return h_ != WSA_INVALID_EVENT; }

 private:
  HANDLE h_;
};

// Accept waits on the socket's accept event and on a stop event, so that
// close() wakes it without closing a socket that another thread is using;
// the socket itself goes with the object.
class winsockListener final : public streamListener {
  // How long accept waits for an event before it tries accept again.
  static constexpr DWORD kMissedAcceptRetry = 200;  // ms

 public:
  explicit winsockListener(uniqueSocket s) : s_(std::move(s)) {}

  // Must succeed before accept is used: it ties FD_ACCEPT to accepted_, and WSAEventSelect also
  // keeps the listening socket non-blocking.
  Status arm() {
    if (!accepted_.valid() || !stop_.valid()) return socketError("listen", WSAGetLastError());
    if (WSAEventSelect(s_.get(), accepted_.get(), FD_ACCEPT) == SOCKET_ERROR)
      return socketError("listen", WSAGetLastError());
    return {};
  }

  Result<std::unique_ptr<localStream>> accept() override {
    for (;;) {
      // A zero-timeout poll of the stop event; being manual-reset it stays set, so once close()
      // has run this check ends each later call.
      if (WaitForSingleObject(stop_.get(), 0) == WAIT_OBJECT_0) return Error("accept: listener closed");
      // Reset before trying accept, so a connection arriving after the attempt sets the event
      // again and the wait below sees it.
      WSAResetEvent(accepted_.get());
      SOCKET c = ::accept(s_.get(), nullptr, nullptr);
      if (c != INVALID_SOCKET) {
        uniqueSocket conn(c);
        // A connection inherits the listener's event selection; it waits
        // through select instead. It stays non-blocking.
        WSAEventSelect(conn.get(), nullptr, 0);
        setNonBlocking(conn.get());
        return std::unique_ptr<localStream>(new winsockStream(std::move(conn)));
      }
      int code = WSAGetLastError();
      // WSAEWOULDBLOCK means no connection is queued yet; anything else is returned as the error.
      if (code != WSAEWOULDBLOCK) return socketError("accept", code);
      // Wine's event selection now and then misses a connection that comes
      // just as accept re-enables it (seen under load): a wait that times out
      // tries accept again, so such a connection waits at most that long.
      HANDLE both[2] = {stop_.get(), accepted_.get()};
      // Returns on stop, on a new connection or after the retry time; only a failed wait ends the
      // call here, and the loop head then decides between stop and another accept.
      if (WaitForMultipleObjects(2, both, FALSE, kMissedAcceptRetry) == WAIT_FAILED)
        return socketError("accept", static_cast<int>(GetLastError()));
    }
  }

  // Only signals; the socket is closed when the object is destroyed.
  void close() override { WSASetEvent(stop_.get()); }

 private:
  uniqueSocket s_;
  uniqueEvent accepted_;
  uniqueEvent stop_;
};

// Opens a stream socket of the given family, not inherited by child processes and already
// non-blocking; on either failure uniqueSocket closes it.
Result<uniqueSocket> openSocket(int family) {
  if (!winsockReady()) return Error("socket: Winsock could not start");
  uniqueSocket s(WSASocketW(family, SOCK_STREAM, 0, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT));
  if (!s.valid()) return socketError("socket", WSAGetLastError());
  if (!setNonBlocking(s.get())) return socketError("socket", WSAGetLastError());
  return s;
}

Result<std::unique_ptr<localStream>> connectTo(uniqueSocket s, const sockaddr* address, int size,
                                               std::chrono::milliseconds limit) {
  // An immediate success returns the stream at once; WSAEWOULDBLOCK means the connect is in
  // progress, finished when the socket becomes writable or is reported failed.
  if (::connect(s.get(), address, size) == SOCKET_ERROR) {
    int code = WSAGetLastError();
    if (code != WSAEWOULDBLOCK) return socketError("connect", code);
    if (auto ready = waitReady(s.get(), true, Clock::now() + limit); !ready)
      return Error::wrap("connect: ", std::move(ready).error());
    int failure = 0;
    int failureSize = sizeof failure;
    // SO_ERROR holds the outcome of the pending connect: zero for success, otherwise the system
    // code, which becomes the error.
    if (getsockopt(s.get(), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&failure), &failureSize) ==
        SOCKET_ERROR)
      return socketError("connect", WSAGetLastError());
    if (failure != 0) return socketError("connect", failure);
  }
  return std::unique_ptr<localStream>(new winsockStream(std::move(s)));
}

Result<std::unique_ptr<streamListener>> listenOn(uniqueSocket s, const std::string& path) {
  // SOMAXCONN lets the system pick the backlog length.
  if (::listen(s.get(), SOMAXCONN) == SOCKET_ERROR) return socketError("listen " + path, WSAGetLastError());
  auto ln = std::make_unique<winsockListener>(std::move(s));
  // If arming fails, the listener and its socket are destroyed before returning.
  if (auto armed = ln->arm(); !armed) return std::move(armed).error();
  return std::unique_ptr<streamListener>(std::move(ln));
}

class unixTransport final : public streamTransport {
 public:
  Result<std::unique_ptr<localStream>> connect(const std::string& path,
                                               std::chrono::milliseconds limit) const override {
    auto address = addressOf(path);
    if (!address) return std::move(address).error();
    auto s = openSocket(AF_UNIX);
    if (!s) return std::move(s).error();
    return connectTo(std::move(*s), reinterpret_cast<const sockaddr*>(&*address), sizeof(SOCKADDR_UN),
                     limit);
  }

  Result<std::unique_ptr<streamListener>> listen(const std::string& path) const override {
    auto address = addressOf(path);
    if (!address) return std::move(address).error();
    auto s = openSocket(AF_UNIX);
    if (!s) return Error::wrap("listen " + path + ": ", std::move(s).error());
    // Binding creates the socket file; when one already stands at the path the bind fails, which
    // the listen contract relies on.
    if (bind(s->get(), reinterpret_cast<const sockaddr*>(&*address), sizeof(SOCKADDR_UN)) == SOCKET_ERROR)
      return socketError("listen " + path + ": bind", WSAGetLastError());
    return listenOn(std::move(*s), path);
  }

 private:
  // The path goes in as UTF-8, the process's code page.
  static Result<SOCKADDR_UN> addressOf(const std::string& path) {
    SOCKADDR_UN address{};
    address.sun_family = AF_UNIX;
    // The path must be shorter than sun_path so the value-initialised buffer keeps a terminating
    // zero after the copy.
    if (path.size() >= sizeof address.sun_path) return Error("socket path too long: " + path);
    std::copy(path.begin(), path.end(), address.sun_path);
    return address;
  }
};

sockaddr_in loopbackAddress(unsigned short port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  return address;
}

class loopbackTransport final : public streamTransport {
 public:
  Result<std::unique_ptr<localStream>> connect(const std::string& path,
                                               std::chrono::milliseconds limit) const override {
    auto text = electrobun::os::readFile(path);
    if (!text) return Error::wrap("connect: ", std::move(text).error());
    unsigned short port = 0;
    // The file must hold only the decimal port: from_chars has to consume every byte, so a
    // trailing newline or space, a value over 65535 or zero is refused as no port.
    auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), port);
    if (ec != std::errc() || end != text->data() + text->size() || port == 0)
      return Error("connect: no port in " + path);
    auto s = openSocket(AF_INET);
    if (!s) return std::move(s).error();
    sockaddr_in address = loopbackAddress(port);
    return connectTo(std::move(*s), reinterpret_cast<const sockaddr*>(&address), sizeof address, limit);
  }

  // Like a bind of an AF_UNIX socket, creating the file fails when one is
  // already there.
  Result<std::unique_ptr<streamListener>> listen(const std::string& path) const override {
    auto s = openSocket(AF_INET);
    if (!s) return Error::wrap("listen " + path + ": ", std::move(s).error());
    // Port 0 lets the system choose a free loopback port, read back by getsockname below.
    sockaddr_in address = loopbackAddress(0);
    if (bind(s->get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == SOCKET_ERROR)
      return socketError("listen " + path + ": bind", WSAGetLastError());
    int size = sizeof address;
    if (getsockname(s->get(), reinterpret_cast<sockaddr*>(&address), &size) == SOCKET_ERROR)
      return socketError("listen " + path, WSAGetLastError());
    // The socket is already listening when the file appears, so a client that reads the port finds
    // it accepting.
    auto ln = listenOn(std::move(*s), path);
    if (!ln) return ln;

    // The port is written to a file of this process's own first and then
    // moved into place, so that a newcomer never reads a half-written file
    // and the move fails, as a bind would, when a file is already there.
    const std::wstring target = widen(path);
    // The staging name adds the process id and the port field, so two processes listening on the
    // same path do not write the same staging file.
    const std::wstring staged = target + L"." + std::to_wstring(GetCurrentProcessId()) + L"." +
                                std::to_wstring(address.sin_port) + L".tmp";
    {
      // Share mode 0 opens the staging file exclusively, and CREATE_ALWAYS truncates any old file
      // of that name.
      sys::uniqueHandle file(CreateFileW(staged.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                         FILE_ATTRIBUTE_NORMAL, nullptr));
      if (!file) return Error("listen " + path + ": bind: " + systemMessage(GetLastError()));
      // ntohs turns the stored port into host order before it is written in decimal.
      std::string port = std::to_string(ntohs(address.sin_port));
      DWORD written = 0;
      if (!WriteFile(file.get(), port.data(), static_cast<DWORD>(port.size()), &written, nullptr) ||
          written != port.size()) {
        Error failed("listen " + path + ": write: " + systemMessage(GetLastError()));
        // The handle is closed before the delete.
        file.reset();
        DeleteFileW(staged.c_str());
        return failed;
      }
    }
    // Flags 0 means no replacing: the move fails when the target exists, and the listener in ln is
    // then destroyed with its socket on return.
    if (!MoveFileExW(staged.c_str(), target.c_str(), 0)) {
      Error failed("listen " + path + ": bind: " + systemMessage(GetLastError()));
      DeleteFileW(staged.c_str());
      return failed;
    }
    return ln;
  }
};

}  // namespace

// A function-local static: each transport is built once on first use and shared by every caller.
const streamTransport& unixStreams() {
  static const unixTransport transport;
  return transport;
}

const streamTransport& loopbackStreams() {
  static const loopbackTransport transport;
  return transport;
}

bool unixStreamsAvailable(std::string* why) {
  // A probe: an AF_UNIX socket is created and, on success, closed at once when s goes.
  auto s = openSocket(AF_UNIX);
  if (s) return true;
  // The reason is the socket error's text, set only when the caller passed somewhere to put it.
  if (why) *why = s.error().text;
  return false;
}

}  // namespace ov
