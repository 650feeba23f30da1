// Typed access to the stand-in core's control language (documented in
// standin_control.h), over any transport: the library loaded into the test
// process, or the control channel of another process.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tokens.h"

namespace ov::test {

using ov::standin::quote;

// One reply of the stand-in. Fields stay raw tokens; name=value fields can be
// read by name.
struct Reply {
    bool ok = false;
    std::string error;  // unquoted, when not ok
    std::vector<std::string> fields;

    // The raw token of field `name`, if present.
    std::optional<std::string> value(std::string_view name) const;
    // The text of field `name`, unquoted ("" when absent or null).
    std::string text(std::string_view name) const;
    // Field `name` read as a number (0 when absent or malformed).
    double number(std::string_view name) const;
    // Field `name` is 1.
    bool flag(std::string_view name) const;
};

// One journal line: the function's name and its arguments as raw tokens.
struct JournalCall {
    std::string name;
    std::vector<std::string> args;

    // Argument i unquoted ("" for null or a missing argument).
    std::string text(std::size_t i) const;
    bool isNull(std::size_t i) const;
};
JournalCall parseJournalLine(std::string_view line);
// Every line of a journal file.
std::vector<JournalCall> parseJournal(std::string_view text);
std::vector<JournalCall> callsNamed(const std::vector<JournalCall>& calls, std::string_view name);

struct LoopInfo {
    bool running = false;
    unsigned runs = 0;
    std::uint32_t thread = 0;
    bool firstThread = false;
    bool stopPending = false;
};

// Polls a condition that another process makes true (nothing of it can be
// awaited from here); false after 30 s.
template <class Condition>
bool eventually(Condition condition) {
    using namespace std::chrono_literals;
    for (auto until = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < until;
         std::this_thread::sleep_for(10ms))
        if (condition()) return true;
    return condition();
}

class Standin {
public:
    // Sends one command line and returns the reply line; empty when the
    // stand-in can no longer be reached.
    using Transport = std::function<std::optional<std::string>(const std::string& line)>;
    explicit Standin(Transport transport);

    // The stand-in loaded into this process from `dll` (default: the built
    // ElectrobunCore.dll); null when it cannot be loaded or bound.
    static std::unique_ptr<Standin> inProcess(const std::filesystem::path& dll = {});

    // Any command; fields are raw tokens (quote texts with quote()).
    Reply command(std::string_view name, const std::vector<std::string>& fields = {});

    Reply reset() { return command("reset"); }
    std::vector<JournalCall> journal();
    std::vector<JournalCall> calls(std::string_view name) { return callsNamed(journal(), name); }
    Reply clearJournal() { return command("journal_clear"); }
    // `token` is raw: "0", "1.5", quote("text"), "null".
    Reply setResult(std::string_view function, std::string token);
    Reply failNext(std::string_view function, std::string_view error);
    // nullopt makes the query return NULL.
    Reply setDisplays(const std::optional<std::string>& primary, const std::optional<std::string>& all);
    Reply queueHostMessage(std::uint32_t view, std::string_view text);
    // mode: "loop", "caller" or "thread"; args raw tokens.
    Reply raise(std::string_view kind, const std::vector<std::string>& args = {}, std::string_view mode = "loop");
    Reply stop() { return command("stop"); }
    LoopInfo loop();
    Reply app() { return command("app"); }
    Reply window(std::uint32_t id) { return command("window", {std::to_string(id)}); }
    Reply webview(std::uint32_t id) { return command("webview", {std::to_string(id)}); }
    Reply tray(std::uint32_t id) { return command("tray", {std::to_string(id)}); }
    std::vector<std::uint32_t> windows() { return ids("windows"); }
    std::vector<std::uint32_t> webviews() { return ids("webviews"); }
    std::vector<std::uint32_t> trays() { return ids("trays"); }
    // The ids of `kind` ("windows", "webviews" or "trays") once at least
    // `count` records exist, or as they are after 30 s. A call is journaled
    // as it starts, before it makes its record, so waitForCall alone does not
    // promise the record.
    std::vector<std::uint32_t> idsOnceMade(std::string_view kind, std::size_t count = 1);
    // pairs: name=token
    Reply setWindow(std::uint32_t id, const std::vector<std::string>& pairs);
    Reply strings() { return command("strings"); }
    // True once `function` was called `count` times since the journal was last
    // cleared; false after `limit`.
    bool waitForCall(std::string_view function, unsigned count = 1,
                     std::chrono::milliseconds limit = std::chrono::seconds(30));

    // True once the event loop runs; false after `limit`.
    bool waitForLoop(std::chrono::milliseconds limit = std::chrono::seconds(30));

private:
    std::vector<std::uint32_t> ids(std::string_view command);
    Transport transport_;
};

// The folder of the built stand-in core library.
std::filesystem::path builtCoreDir();

}  // namespace ov::test
