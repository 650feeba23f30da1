/*
 * Fills a buffer of the requested length from the system's RtlGenRandom entry, which is looked up
 * at run time in advapi32. A missing entry and a failed call each return their own error text.
 */
#include "random_windows.h"

#include <windows.h>

#include "sys_windows.h"

namespace ov {

namespace {
// RtlGenRandom, exported by advapi32 under this name.
using genRandomFn = BOOLEAN WINAPI(PVOID buffer, ULONG length);
sys::proc<genRandomFn> genRandom{sys::advapi32, "SystemFunction036"};
}  // namespace

Result<std::string> secureRandomBytes(std::size_t count) {
  auto* fn = genRandom.get();
  if (!fn) return Error("no secure random source");
  std::string bytes(count, '\0');
  // A count of zero still calls the source, and returns an empty string on success.
  if (!fn(bytes.data(), static_cast<ULONG>(count))) return Error("the secure random source failed");
  return bytes;
}

}  // namespace ov
