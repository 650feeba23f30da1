/*
 * Implements the client over a bare transport. Each command joins its name and raw-token fields
 * with tabs into one line and passes it to the transport. The reply line is split back into a
 * success flag and raw fields, which the Reply accessors read as name=value pairs. The journal
 * comes back as one command whose fields are each a quoted journal line, unquoted and then split
 * like a line of a journal file. inProcess binds the library's command and free functions as the
 * transport.
 */
#include "standin_client.h"

#include "host_paths.h"
#include "library.h"
#include "standin_control.h"

namespace ov::test {

using ov::standin::parseDouble;
using ov::standin::parseToken;
using ov::standin::splitFields;

namespace {

// A token that does not parse, or the null token, both give the empty string, so callers cannot
// tell them apart.
std::string unquoted(std::string_view token) {
    auto parsed = parseToken(token);
    return parsed && !parsed->isNull ? parsed->text : std::string();
}

Reply parseReply(const std::optional<std::string>& line) {
    Reply reply;
    if (!line) {
        reply.error = "the stand-in cannot be reached";
        return reply;
    }
    auto fields = splitFields(*line);
    reply.ok = fields.front() == "ok";
    for (std::size_t i = 1; i < fields.size(); ++i) reply.fields.emplace_back(fields[i]);
    if (!reply.ok) reply.error = reply.fields.empty() ? *line : unquoted(reply.fields.front());
    return reply;
}

}  // namespace

std::optional<std::string> Reply::value(std::string_view name) const {
    for (const auto& f : fields) {
        // The '=' must follow the name directly, so a field "runs=3" answers value("runs") with
        // "3" but not value("run"), whose next character is 's'. The first matching field wins.
        if (f.size() > name.size() && f.compare(0, name.size(), name) == 0 && f[name.size()] == '=') {
            return f.substr(name.size() + 1);
        }
    }
    return std::nullopt;
}

std::string Reply::text(std::string_view name) const {
    auto v = value(name);
    return v ? unquoted(*v) : std::string();
}

double Reply::number(std::string_view name) const {
    auto v = value(name);
    // A missing field and an unparsable one both read as 0.
    return v ? parseDouble(*v).value_or(0) : 0;
}

// Only the exact raw token "1" counts; an absent field compares as unequal.
bool Reply::flag(std::string_view name) const { return value(name) == "1"; }

std::string JournalCall::text(std::size_t i) const { return i < args.size() ? unquoted(args[i]) : std::string(); }

// An index past the end is not null; text() gives "" for it as for null.
bool JournalCall::isNull(std::size_t i) const { return i < args.size() && args[i] == "null"; }

JournalCall parseJournalLine(std::string_view line) {
    auto fields = splitFields(line);
    JournalCall call{std::string(fields.front()), {}};
    for (std::size_t i = 1; i < fields.size(); ++i) call.args.emplace_back(fields[i]);
    return call;
}

std::vector<JournalCall> parseJournal(std::string_view text) {
    std::vector<JournalCall> calls;
    while (!text.empty()) {
        auto end = text.find('\n');
        auto line = text.substr(0, end);
        // Drops one trailing carriage return, so files written with CRLF endings parse the same.
        // Blank lines are skipped, and a last line without a newline is still read.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!line.empty()) calls.push_back(parseJournalLine(line));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return calls;
}

std::vector<JournalCall> callsNamed(const std::vector<JournalCall>& calls, std::string_view name) {
    std::vector<JournalCall> out;
    for (const auto& c : calls) {
        if (c.name == name) out.push_back(c);
    }
    return out;
}

Standin::Standin(Transport transport) : transport_(std::move(transport)) {}

std::unique_ptr<Standin> Standin::inProcess(const std::filesystem::path& dll) {
    std::filesystem::path path = dll.empty() ? builtCoreDir() / "ElectrobunCore.dll" : dll;
    auto library = Library::load(path);
    if (!library) return nullptr;
    auto run = library->function<standin_command_fn>("standin_command");
    auto release = library->function<standin_free_fn>("standin_free");
    if (!run || !release) return nullptr;
    // The reply buffer belongs to the library, so it is copied into a std::string before being
    // handed back to standin_free. A null reply becomes nullopt, which parseReply reports as
    // unreachable.
    return std::make_unique<Standin>([run, release](const std::string& line) -> std::optional<std::string> {
        char* reply = run(line.c_str());
        if (!reply) return std::nullopt;
        std::string copy(reply);
        release(reply);
        return copy;
    });
}

Reply Standin::command(std::string_view name, const std::vector<std::string>& fields) {
    std::string line(name);
    // Fields are appended as given, with no quoting here, so text arguments must already be
    // tokens.
    for (const auto& f : fields) line += '\t' + f;
    return parseReply(transport_(line));
}

std::vector<JournalCall> Standin::journal() {
    std::vector<JournalCall> calls;
    // Each journal field is itself a quoted line and is unquoted before it is split into name and
    // arguments.
    for (const auto& line : command("journal").fields) calls.push_back(parseJournalLine(unquoted(line)));
    return calls;
}

Reply Standin::setResult(std::string_view function, std::string token) {
    return command("result", {std::string(function), std::move(token)});
}

Reply Standin::failNext(std::string_view function, std::string_view error) {
    return command("fail", {std::string(function), quote(error)});
}

Reply Standin::setDisplays(const std::optional<std::string>& primary, const std::optional<std::string>& all) {
    // An absent value is sent as the bare null token rather than as a quoted text.
    return command("displays", {primary ? quote(*primary) : "null", all ? quote(*all) : "null"});
}

Reply Standin::queueHostMessage(std::uint32_t view, std::string_view text) {
    return command("host_message", {std::to_string(view), quote(text)});
}

Reply Standin::raise(std::string_view kind, const std::vector<std::string>& args, std::string_view mode) {
    std::vector<std::string> fields = {std::string(mode), std::string(kind)};
    fields.insert(fields.end(), args.begin(), args.end());
    return command("raise", fields);
}

LoopInfo Standin::loop() {
    Reply r = command("loop");
    return LoopInfo{r.flag("running"), static_cast<unsigned>(r.number("runs")),
                    static_cast<std::uint32_t>(r.number("thread")), r.flag("first_thread"), r.flag("stop_pending")};
}

Reply Standin::setWindow(std::uint32_t id, const std::vector<std::string>& pairs) {
    std::vector<std::string> fields = {std::to_string(id)};
    fields.insert(fields.end(), pairs.begin(), pairs.end());
    return command("window_set", fields);
}

bool Standin::waitForCall(std::string_view function, unsigned count, std::chrono::milliseconds limit) {
    return command("wait", {std::string(function), std::to_string(count), std::to_string(limit.count())}).ok;
}

bool Standin::waitForLoop(std::chrono::milliseconds limit) {
    return command("wait_loop", {std::to_string(limit.count())}).ok;
}

std::vector<std::uint32_t> Standin::idsOnceMade(std::string_view kind, std::size_t count) {
    std::vector<std::uint32_t> made;
    eventually([&] {
        made = ids(kind);
        return made.size() >= count;
    });
    // On timeout this still returns the ids last read, which may be fewer than count.
    return made;
}

std::vector<std::uint32_t> Standin::ids(std::string_view name) {
    std::vector<std::uint32_t> out;
    // An id that does not parse as an unsigned 32-bit number is kept as 0, so the count of ids
    // still matches the count of fields.
    for (const auto& f : command(name).fields) out.push_back(ov::standin::parseU32(f).value_or(0));
    return out;
}

std::filesystem::path builtCoreDir() { return hostPath(OV_TEST_STANDIN_CORE_DIR); }

}  // namespace ov::test
