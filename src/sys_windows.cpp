#include "sys_windows.h"

#include <windows.h>

#include <filesystem>

#include "electrobun/os.h"

namespace sys {

procAttrs quiet() { return {CREATE_NO_WINDOW, true}; }

procAttrs detached() { return {CREATE_NEW_PROCESS_GROUP | DETACHED_PROCESS, false}; }

std::string quoteArg(std::string_view arg) {
  if (arg.empty()) return "\"\"";
  const bool space = arg.find_first_of(" \t") != std::string_view::npos;
  const bool special = arg.find_first_of("\"\\") != std::string_view::npos;
  if (!space && !special) return std::string(arg);

  std::string out;
  if (space) out += '"';
  size_t slashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++slashes;
    } else {
      // Backslashes only escape when a quote follows them.
      if (c == '"') out.append(slashes + 1, '\\');
      slashes = 0;
    }
    out += c;
  }
  if (space) {
    out.append(slashes, '\\');  // so that they do not escape the closing quote
    out += '"';
  }
  return out;
}

std::string commandLine(const std::vector<std::string>& argv) {
  std::string line;
  for (const auto& a : argv) {
    if (!line.empty()) line += ' ';
    line += quoteArg(a);
  }
  return line;
}

std::string findOnPath(std::string_view name) {
  const std::wstring path = widen(electrobun::os::getEnv("PATH"));
  if (path.empty()) return {};
  const std::wstring file = widen(name);

  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(L';', start);
    if (end == std::wstring::npos) end = path.size();
    std::wstring dir = path.substr(start, end - start);
    start = end + 1;
    if (dir.size() >= 2 && dir.front() == L'"' && dir.back() == L'"') dir = dir.substr(1, dir.size() - 2);
    // A relative entry would resolve against the current folder.
    if (dir.empty() || !std::filesystem::path(dir).is_absolute()) continue;
    std::filesystem::path candidate = std::filesystem::path(dir) / file;
    DWORD attrs = GetFileAttributesW(candidate.c_str());
    if (attrs != INVALID_FILE_ATTRIBUTES && !(attrs & FILE_ATTRIBUTE_DIRECTORY))
      return narrow(candidate.native());
  }
  return {};
}

ov::Result<std::uint32_t> child::wait() {
  if (WaitForSingleObject(process_.get(), INFINITE) != WAIT_OBJECT_0)
    return ov::Error("wait: " + electrobun::os::systemMessage(GetLastError()));
  DWORD code = 0;
  if (!GetExitCodeProcess(process_.get(), &code))
    return ov::Error("wait: " + electrobun::os::systemMessage(GetLastError()));
  return static_cast<std::uint32_t>(code);
}

namespace {

// A thread attribute list that lets the child inherit exactly one handle.
// list() is null when it could not be built (error() then holds the code).
class inheritOnly {
 public:
  explicit inheritOnly(HANDLE h) : handle_(h) {
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    buf_.resize(size);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(buf_.data());
    if (size == 0 || !InitializeProcThreadAttributeList(list, 1, 0, &size)) {
      error_ = GetLastError();
      return;
    }
    ready_ = true;
    if (!UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, &handle_, sizeof handle_, nullptr,
                                   nullptr)) {
      error_ = GetLastError();
      return;
    }
    list_ = list;
  }
  ~inheritOnly() {
    if (ready_) DeleteProcThreadAttributeList(reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(buf_.data()));
  }
  inheritOnly(const inheritOnly&) = delete;
  inheritOnly& operator=(const inheritOnly&) = delete;
  LPPROC_THREAD_ATTRIBUTE_LIST list() const { return list_; }
  DWORD error() const { return error_; }

 private:
  HANDLE handle_;
  DWORD error_ = 0;
  std::vector<char> buf_;
  bool ready_ = false;
  LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

}  // namespace

ov::Result<child> spawn(const std::string& program, const std::vector<std::string>& args,
                        procAttrs attrs) {
  std::vector<std::string> argv;
  argv.reserve(args.size() + 1);
  argv.push_back(program);
  argv.insert(argv.end(), args.begin(), args.end());
  std::wstring line = widen(commandLine(argv));

  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  uniqueHandle nul(CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               &inheritable, OPEN_EXISTING, 0, nullptr));
  if (!nul) return ov::Error("open NUL: " + electrobun::os::systemMessage(GetLastError()));
  inheritOnly inherit(nul.get());
  if (!inherit.list())
    return ov::Error("start " + program + ": " + electrobun::os::systemMessage(inherit.error()));

  STARTUPINFOEXW si{};
  si.StartupInfo.cb = sizeof si;
  si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  si.StartupInfo.hStdInput = si.StartupInfo.hStdOutput = si.StartupInfo.hStdError = nul.get();
  if (attrs.hideWindow) {
    si.StartupInfo.dwFlags |= STARTF_USESHOWWINDOW;
    si.StartupInfo.wShowWindow = SW_HIDE;
  }
  si.lpAttributeList = inherit.list();
  const DWORD flags = attrs.creationFlags | CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT;

  // ERROR_INTERNAL_ERROR ("Internal error") is a start whose new process
  // died before it ran any of its own code; Wine reports it now and then when
  // many processes start at once. Nothing of the child ran, so it is started
  // again, a few times at most; every other failure is the error at once.
  PROCESS_INFORMATION pi{};
  const std::wstring path = widen(program);
  DWORD failure = 0;
  for (int attempt = 0; attempt < 3; ++attempt) {
    std::wstring writable = line;  // CreateProcessW may write into it
    failure = CreateProcessW(path.c_str(), writable.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr,
                             &si.StartupInfo, &pi)
                  ? 0
                  : GetLastError();
    if (failure != ERROR_INTERNAL_ERROR) break;
  }
  if (failure != 0) return ov::Error("start " + program + ": " + electrobun::os::systemMessage(failure));
  uniqueHandle thread(pi.hThread);
  return child(uniqueHandle(pi.hProcess));
}

}  // namespace sys
