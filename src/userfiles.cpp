#include "userfiles.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <system_error>

#include "electrobun/os.h"
#include "sys_windows.h"

namespace ov {

namespace {

Error fileError(const char* op, const std::string& path) {
  return Error(std::string(op) + " " + path + ": " + electrobun::os::systemMessage(GetLastError()));
}

// A name no other live write uses, in the file's own folder so the final move
// stays on one volume. A file already there under that name can only be the
// leftover of a killed process that had this process id, so it is replaced.
std::wstring temporaryBeside(const std::wstring& path) {
  static std::atomic<unsigned> counter{0};
  return path + L"." + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++counter) + L".tmp";
}

bool writeAll(HANDLE file, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1u << 20));
    DWORD written = 0;
    if (!WriteFile(file, bytes.data(), chunk, &written, nullptr) || written == 0) return false;
    bytes.remove_prefix(written);
  }
  return true;
}

Status writeTemporary(const std::wstring& temp, const std::string& shown, std::string_view bytes,
                      const std::function<bool()>& midWrite) {
  sys::uniqueHandle file(CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return fileError("open", shown);
  const std::string_view first = bytes.substr(0, bytes.size() / 2);
  if (!writeAll(file.get(), first)) return fileError("write", shown);
  if (midWrite && !midWrite())
    return Error("write " + shown + ": interrupted");
  if (!writeAll(file.get(), bytes.substr(first.size()))) return fileError("write", shown);
  // On disk before it replaces the old file, or a crash could leave an empty one.
  if (!FlushFileBuffers(file.get())) return fileError("flush", shown);
  return {};
}

}  // namespace

Status writeUserFile(const std::string& path, std::string_view bytes, const std::function<bool()>& midWrite) {
  const std::filesystem::path target(sys::widen(path));
  std::error_code ignored;
  std::filesystem::create_directories(target.parent_path(), ignored);

  const std::wstring temp = temporaryBeside(target.native());
  Status written = writeTemporary(temp, path, bytes, midWrite);
  if (written.ok() && !MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    written = fileError("rename", path);
  if (!written.ok()) DeleteFileW(temp.c_str());
  return written;
}

}  // namespace ov
