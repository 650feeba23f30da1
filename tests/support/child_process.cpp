/*
 * Starts a child suspended, with its standard output and error on pipes and its input on NUL, puts
 * it in a job that kills the tree when the job handle closes, then resumes it and starts a pump
 * thread. The pump reads both pipes into strings under a mutex without blocking. It stops once the
 * ended flag is set and a pass finds both pipes empty. wait() or the destructor set that flag
 * after the process has ended or been killed, then join the pump, and wait() copies out the
 * collected text. Environment builds the UTF-16 block handed to CreateProcessW.
 */
#include "child_process.h"

#include "sys_windows.h"

#include <windows.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace ov::test {

// CompareStringOrdinal with TRUE ignores case, so "Path" and "PATH" are one key; setting either
// replaces the value while the map keeps the key as first inserted.
bool Environment::NoCaseLess::operator()(const std::wstring& a, const std::wstring& b) const {
    return CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()), TRUE) ==
           CSTR_LESS_THAN;
}

Environment Environment::inherited() {
    Environment env;
    wchar_t* block = GetEnvironmentStringsW();
    // The block is a run of NUL-terminated entries ended by an empty one; the loop stops at that
    // empty entry.
    for (const wchar_t* entry = block; entry && *entry; entry += wcslen(entry) + 1) {
        std::wstring_view text(entry);
        // Names may begin with '=' (the per-drive folders): look past it.
        auto eq = text.find(L'=', 1);
        // For "=C:=C:\work" the search from index 1 finds the '=' at 3, giving the name "=C:"; an
        // entry with no '=' after its first character is dropped.
        if (eq == std::wstring_view::npos) continue;
        env.vars_[std::wstring(text.substr(0, eq))] = std::wstring(text.substr(eq + 1));
    }
    if (block) FreeEnvironmentStringsW(block);
    return env;
}

Environment& Environment::set(std::string_view name, std::string_view value) {
    vars_[widen(name)] = widen(value);
    return *this;
}

Environment& Environment::unset(std::string_view name) {
    vars_.erase(widen(name));
    return *this;
}

std::optional<std::string> Environment::get(std::string_view name) const {
    auto it = vars_.find(widen(name));
    if (it == vars_.end()) return std::nullopt;
    return narrow(it->second);
}

// Entries come out in the map's case-insensitive order, which gives the sorted block
// CreateProcessW expects.
std::wstring Environment::block() const {
    std::wstring out;
    for (const auto& [name, value] : vars_) {
        out += name + L"=" + value;
        out.push_back(L'\0');
    }
    // An empty map would otherwise give a single NUL; this one plus the final one make the empty
    // block two NULs.
    if (out.empty()) out.push_back(L'\0');
    out.push_back(L'\0');
    return out;
}

namespace {

using Handle = sys::uniqueHandle;
using electrobun::os::systemMessage;

// Reads what a pipe holds without blocking: a child may pass its end of the
// pipe on to processes that outlive it, so the end of the stream is not
// awaited.
bool drain(HANDLE pipe, std::string& into) {
    DWORD available = 0;
    // The peek reports how many bytes wait, so ReadFile is never asked for more and never blocks;
    // a failed peek counts as nothing read.
    if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr) || available == 0) return false;
    char buf[8192];
    DWORD got = 0;
    // At most 8192 bytes per call; the pump keeps looping while passes read anything.
    if (!ReadFile(pipe, buf, available < sizeof buf ? available : sizeof buf, &got, nullptr)) return false;
    into.append(buf, got);
    return got > 0;
}

}  // namespace

struct ChildProcess::Impl {
    Handle job, process, outRead, errRead;
    DWORD pid = 0;
    std::string startError;
    std::mutex mu;  // guards out and err
    std::string out, err;
    std::atomic<bool> ended{false};
    std::thread pump;

    void pumpOutput() {
        for (;;) {
            // The flag is loaded before the reads, so a pass that began after the end was marked
            // and found both pipes empty has seen everything written before that point.
            bool ended_ = ended.load();
            bool any;
            {
                std::lock_guard lock(mu);
                any = drain(outRead.get(), out);
                // The err read comes first in the expression so it always runs, even when out
                // already had data.
                any = drain(errRead.get(), err) || any;
            }
            // After the end, read until both pipes hold nothing more.
            if (ended_ && !any) return;
            // Idle passes sleep 2 ms so the pump does not spin.
            if (!any) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
};

ChildProcess::ChildProcess(const std::filesystem::path& exe, const std::vector<std::string>& args,
                           const Environment& env, const std::filesystem::path& workingDir,
                           std::uint32_t creationFlags)
    : impl_(std::make_unique<Impl>()) {
    // Pipe and NUL handles made with these attributes are inheritable, so the child can receive
    // them as its standard handles.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE outRead, outWrite, errRead, errWrite;
    if (!CreatePipe(&outRead, &outWrite, &inherit, 0)) {
        impl_->startError = "CreatePipe: " + systemMessage(GetLastError());
        return;
    }
    impl_->outRead.reset(outRead);
    // The write ends are closed here when the constructor returns, early or not, leaving the child
    // and what it starts as their only holders.
    Handle outWriteOwned(outWrite);
    if (!CreatePipe(&errRead, &errWrite, &inherit, 0)) {
        impl_->startError = "CreatePipe: " + systemMessage(GetLastError());
        return;
    }
    impl_->errRead.reset(errRead);
    Handle errWriteOwned(errWrite);
    // CreateProcessW passes on every inheritable handle, so the read ends are made non-inheritable
    // to keep them on the test's side alone.
    SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);
    Handle nul(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr));

    // With KILL_ON_JOB_CLOSE, closing the job handle when Impl goes ends every process still in
    // the job; without a job only the child itself can be terminated.
    impl_->job.reset(CreateJobObjectW(nullptr, nullptr));
    if (impl_->job) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        SetInformationJobObject(impl_->job.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits);
    }

    std::vector<std::string> argv{narrow(exe.wstring())};
    argv.insert(argv.end(), args.begin(), args.end());
    std::wstring commandLine = widen(sys::commandLine(argv));
    std::wstring block = env.block();
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = nul.get();
    startup.hStdOutput = outWrite;
    startup.hStdError = errWrite;
    PROCESS_INFORMATION info{};
    // Under the load of a parallel test run, Wine now and then fails a process
    // start with ERROR_INTERNAL_ERROR ("Internal error"): the new process died
    // before it ran any of its own code. That says nothing about the program
    // under test, so the start is made again, a few times at most.
    DWORD startFailure = 0;
    for (int attempt = 0; attempt < 5; ++attempt) {
        std::wstring writable = commandLine;  // CreateProcessW may write into it
        // CREATE_SUSPENDED keeps the child from running until it is in the job, so processes it
        // starts join the job too; CREATE_UNICODE_ENVIRONMENT matches the UTF-16 block.
        if (CreateProcessW(exe.c_str(), writable.data(), nullptr, nullptr, TRUE,
                           creationFlags | CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT, block.data(),
                           workingDir.empty() ? nullptr : workingDir.c_str(), &startup, &info)) {
            startFailure = 0;
            break;
        }
        startFailure = GetLastError();
        // Any other error stops at once; after five internal errors startFailure still holds the
        // last one.
        if (startFailure != ERROR_INTERNAL_ERROR) break;
    }
    // The process handle stays empty here, so started() is false and wait() reports this message.
    if (startFailure != 0) {
        impl_->startError = "CreateProcessW " + exe.string() + ": " + systemMessage(startFailure);
        return;
    }
    impl_->process.reset(info.hProcess);
    Handle thread(info.hThread);
    impl_->pid = info.dwProcessId;
    if (impl_->job) AssignProcessToJobObject(impl_->job.get(), info.hProcess);
    ResumeThread(info.hThread);
    // The pump holds a raw Impl pointer; wait() and the destructor join it before Impl can be
    // destroyed.
    impl_->pump = std::thread([impl = impl_.get()] { impl->pumpOutput(); });
}

// Kill first, then allow up to 10 s for the end, then stop and join the pump; after wait() the
// thread is no longer joinable and the join is skipped.
ChildProcess::~ChildProcess() {
    killTree();
    if (impl_->process) WaitForSingleObject(impl_->process.get(), 10000);
    impl_->ended = true;
    if (impl_->pump.joinable()) impl_->pump.join();
}

bool ChildProcess::started() const { return impl_->process.valid(); }

std::uint32_t ChildProcess::pid() const { return impl_->pid; }

void ChildProcess::killTree() {
    // The job covers the children; TerminateProcess also covers a child that is not in a job.
    if (impl_->job) TerminateJobObject(impl_->job.get(), 1);
    if (impl_->process) TerminateProcess(impl_->process.get(), 1);
}

ProcessResult ChildProcess::wait(std::chrono::milliseconds limit) {
    ProcessResult result;
    if (!started()) {
        result.startError = impl_->startError;
        return result;
    }
    result.started = true;
    // A process still running after the limit is killed and then awaited without limit before its
    // exit code is read.
    if (WaitForSingleObject(impl_->process.get(), static_cast<DWORD>(limit.count())) != WAIT_OBJECT_0) {
        result.timedOut = true;
        killTree();
        WaitForSingleObject(impl_->process.get(), INFINITE);
    }
    DWORD code = 0;
    GetExitCodeProcess(impl_->process.get(), &code);
    result.exitCode = code;
    // The pump stops only after the process has ended, so the copied output holds what it wrote up
    // to its end.
    impl_->ended = true;
    if (impl_->pump.joinable()) impl_->pump.join();
    std::lock_guard lock(impl_->mu);
    result.out = impl_->out;
    result.err = impl_->err;
    return result;
}

}  // namespace ov::test
