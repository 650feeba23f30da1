#pragma once

// Owned kernel handles (process, thread, file, pipe, job): closed exactly
// once, by their owner. <windows.h> stays out of this header.

namespace sys {

class uniqueHandle {
 public:
  uniqueHandle() = default;
  explicit uniqueHandle(void* h) : h_(h) {}
  uniqueHandle(uniqueHandle&& o) noexcept : h_(o.release()) {}
  uniqueHandle& operator=(uniqueHandle&& o) noexcept {
    if (this != &o) reset(o.release());
    return *this;
  }
  uniqueHandle(const uniqueHandle&) = delete;
  uniqueHandle& operator=(const uniqueHandle&) = delete;
  ~uniqueHandle() { reset(); }

  void* get() const { return h_; }
  // Null and INVALID_HANDLE_VALUE both mean "no handle".
  bool valid() const { return h_ != nullptr && h_ != reinterpret_cast<void*>(-1); }
  explicit operator bool() const { return valid(); }
  void* release() {
    void* h = h_;
    h_ = nullptr;
    return h;
  }
  // Closes the handle held (if any) and takes h.
  void reset(void* h = nullptr);

 private:
  void* h_ = nullptr;
};

}  // namespace sys
