#pragma once

// The local stream connections that the single-instance endpoint runs over:
// connect with a time limit, listen, accept, deadlines, read, write, close
// (by destruction). Two transports: AF_UNIX stream sockets bound to the socket
// file (the shipped one), and loopback TCP whose port is written in the socket
// file (Wine has no AF_UNIX; test builds use it there). <windows.h> stays out
// of this header.

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "electrobun/error.h"

namespace ov {

// One connection; closed when the object goes.
class localStream {
 public:
  virtual ~localStream() = default;
  // Reads and writes fail once this moment has passed.
  virtual void setDeadline(std::chrono::steady_clock::time_point at) = 0;
  // Up to `size` bytes; 0 at the end of the stream.
  virtual Result<std::size_t> read(char* buffer, std::size_t size) = 0;
  // All of the bytes.
  virtual Status write(std::string_view bytes) = 0;
};

// A listening endpoint; the socket is closed when the object goes.
class streamListener {
 public:
  virtual ~streamListener() = default;
  // Blocks for the next connection; an error once close() was called.
  virtual Result<std::unique_ptr<localStream>> accept() = 0;
  // Ends a blocked accept and every later one; safe from any thread.
  virtual void close() = 0;
};

class streamTransport {
 public:
  virtual ~streamTransport() = default;
  // Gives up after `limit`.
  virtual Result<std::unique_ptr<localStream>> connect(const std::string& path,
                                                       std::chrono::milliseconds limit) const = 0;
  // Fails when a file already stands at `path`.
  virtual Result<std::unique_ptr<streamListener>> listen(const std::string& path) const = 0;
};

// AF_UNIX stream sockets bound to the socket file.
const streamTransport& unixStreams();
// TCP on 127.0.0.1; the socket file holds the listener's port in decimal.
const streamTransport& loopbackStreams();

// Whether this system can make AF_UNIX stream sockets; when not, why.
bool unixStreamsAvailable(std::string* why = nullptr);

}  // namespace ov
