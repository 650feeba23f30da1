#pragma once

// An open registry key, closed with RegCloseKey when its owner lets it go.
// <windows.h> stays out of this header.

namespace ov {

class registryKey {
 public:
  registryKey() = default;
  explicit registryKey(void* hkey) : key_(hkey) {}
  registryKey(registryKey&& o) noexcept : key_(o.key_) { o.key_ = nullptr; }
  registryKey& operator=(registryKey&& o) noexcept;
  registryKey(const registryKey&) = delete;
  registryKey& operator=(const registryKey&) = delete;
  ~registryKey();

  void* get() const { return key_; }
  explicit operator bool() const { return key_ != nullptr; }

 private:
  void* key_ = nullptr;
};

}  // namespace ov
