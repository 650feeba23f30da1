/*
 * Runs test command lines. Each line is split into fields, the first field is looked up in a name
 * table, and its handler reads or changes the journal, script, model, core strings, displays or
 * loop state. Replies are "ok" followed by tab-joined fields, or "err" followed by one quoted
 * text. After every known command, visible::modelChanged runs. runStartupScript feeds the lines of
 * OV_STANDIN_SCRIPT through this same path once, before the first call is journaled.
 */
#include "control.h"

#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

#include "classes.h"
#include "core_strings.h"
#include "displays.h"
#include "events.h"
#include "journal.h"
#include "loop.h"
#include "model.h"
#include "script.h"
#include "tokens.h"
#include "visible.h"

namespace ov::standin {

namespace {

using Args = std::vector<std::string_view>;

// Each field follows a tab, so ok({"a", "b"}) gives "ok\ta\tb", and ok() gives a bare "ok".
std::string ok(const std::vector<std::string>& fields = {}) {
    std::string reply = "ok";
    for (const auto& f : fields) reply += '\t' + f;
    return reply;
}

// The text is quoted so that a tab or line feed in it cannot break the reply into more fields or
// lines.
std::string err(std::string_view text) { return "err\t" + quote(text); }

// Commands on one kind of model record: show one, change one, list the ids.
template <class Record>
struct RecordCommands {
    // Used in "unknown <noun>" errors; table points at the ModelState map this kind uses, and
    // fields supplies the descriptors that describe and assign work from.
    const char* noun;
    std::map<std::uint32_t, Record> ModelState::*table;
    const std::vector<Field<Record>>& (*fields)();

    std::string show(const Args& a) const {
        // Takes exactly one argument, the record id; the lookup runs inside Model::with, and an
        // empty optional stands for an id not in the map.
        auto id = a.size() == 1 ? parseU32(a[0]) : std::nullopt;
        if (!id) return err("bad arguments");
        auto described = Model::instance().with([&](ModelState& s) -> std::optional<std::vector<std::string>> {
            auto it = (s.*table).find(*id);
            if (it == (s.*table).end()) return std::nullopt;
            return describe(it->second, fields());
        });
        return described ? ok(*described) : err(std::string("unknown ") + noun);
    }

    std::string change(const Args& a) const {
        // The first argument is the id and each later one an assignment, applied in order; the
        // first assignment that assign rejects ends the command and is named in the error.
        auto id = !a.empty() ? parseU32(a[0]) : std::nullopt;
        if (!id) return err("bad arguments");
        std::string problem = Model::instance().with([&](ModelState& s) -> std::string {
            auto it = (s.*table).find(*id);
            if (it == (s.*table).end()) return std::string("unknown ") + noun;
            for (std::size_t i = 1; i < a.size(); ++i) {
                if (!assign(it->second, fields(), a[i])) return "bad field " + std::string(a[i]);
            }
            return {};
        });
        return problem.empty() ? ok() : err(problem);
    }

    std::string list() const {
        return ok(Model::instance().with([&](ModelState& s) {
            std::vector<std::string> ids;
            // Ids come out in ascending order, since the table is a std::map.
            for (const auto& [id, record] : s.*table) ids.push_back(numberToken(std::uint64_t{id}));
            return ids;
        }));
    }
};

// The three record kinds share one implementation, differing only in noun, map and field list.
const RecordCommands<WindowRecord> windowCommands{"window", &ModelState::windows, windowFields};
const RecordCommands<WebviewRecord> webviewCommands{"webview", &ModelState::webviews, webviewFields};
const RecordCommands<TrayRecord> trayCommands{"tray", &ModelState::trays, trayFields};

std::string reset() {
    Journal::instance().clear();
    Script::instance().clear();
    Model::instance().reset();
    CoreStrings::instance().reset();
    Displays::instance().reset();
    Loop::instance().forgetPendingStop();
    clearDuringReplies();
    return ok();
}

std::string journal() {
    std::vector<std::string> quoted;
    for (const auto& line : Journal::instance().lines()) quoted.push_back(quote(line));
    return ok(quoted);
}

std::string result(const Args& a) {
    // Expects a call name and one token, which Script keeps until a later Call of that name takes
    // it.
    auto value = a.size() == 2 ? parseToken(a[1]) : std::nullopt;
    if (!value) return err("bad arguments");
    Script::instance().pushResult(std::string(a[0]), *value);
    return ok();
}

std::string fail(const Args& a) {
    auto text = a.size() == 2 ? parseToken(a[1]) : std::nullopt;
    // The failure text must be a non-null token; a Call that takes it answers zero and sets that
    // text as the last error when it ends.
    if (!text || text->isNull) return err("bad arguments");
    Script::instance().pushFailure(std::string(a[0]), text->text);
    return ok();
}

std::string displays(const Args& a) {
    // Two tokens: the primary display first, then all displays.
    auto primary = a.size() == 2 ? parseToken(a[0]) : std::nullopt;
    auto all = a.size() == 2 ? parseToken(a[1]) : std::nullopt;
    if (!primary || !all) return err("bad arguments");
    Displays::instance().set(*primary, *all);
    return ok();
}

std::string hostMessage(const Args& a) {
    auto view = a.size() == 2 ? parseU32(a[0]) : std::nullopt;
    auto text = a.size() == 2 ? parseToken(a[1]) : std::nullopt;
    if (!view || !text || text->isNull) return err("bad arguments");
    CoreStrings::instance().queueHostMessage(*view, text->text);
    return ok();
}

std::string raise(const Args& a) {
    // The size check comes before the mode parse, so a[1] exists; any fields after the event name
    // are passed on to raiseEvent.
    auto mode = a.size() >= 2 ? parseRaiseMode(a[0]) : std::nullopt;
    if (!mode) return err("bad arguments");
    RaiseOutcome outcome = raiseEvent(*mode, a[1], Args(a.begin() + 2, a.end()));
    return outcome.ok ? ok(outcome.fields) : err(outcome.error);
}

std::string during(const Args& a) {
    if (a.size() < 2) return err("bad arguments");
    // Stores the first two fields and any that follow in Script.
    Script::instance().pushDuring(std::string(a[0]), std::string(a[1]), std::vector<std::string>(a.begin() + 2, a.end()));
    return ok();
}

std::string hold(const Args& a) {
    if (a.size() != 1) return err("bad arguments");
    Script::instance().pushHold(std::string(a[0]));
    return ok();
}

std::string release(const Args& a) {
    if (a.size() != 1) return err("bad arguments");
    // Replies with an error when Script reports no hold under that name.
    return Script::instance().release(a[0]) ? ok() : err("not held");
}

std::string duringRepliesCommand() {
    std::vector<std::string> quoted;
    for (const auto& line : duringReplies()) quoted.push_back(quote(line));
    return ok(quoted);
}

std::string loopInfo() {
    Loop::Info info = Loop::instance().info();
    // Each value goes out as a key=value field, for example "running=" followed by the bool token.
    return ok({"running=" + boolToken(info.running), "runs=" + numberToken(std::uint64_t{info.runs}),
               "thread=" + numberToken(std::uint64_t{info.thread}), "first_thread=" + boolToken(info.firstThread),
               "stop_pending=" + boolToken(info.stopPending)});
}

std::string app(const Args& a) {
    // With no arguments, shows the app record; otherwise each argument is an assignment, applied
    // in order until one is rejected.
    if (a.empty()) return ok(Model::instance().with([](ModelState& s) { return describe(s.app, appFields()); }));
    std::string problem = Model::instance().with([&](ModelState& s) -> std::string {
        for (auto pair : a) {
            if (!assign(s.app, appFields(), pair)) return "bad field " + std::string(pair);
        }
        return {};
    });
    return problem.empty() ? ok() : err(problem);
}

std::string strings() {
    auto c = CoreStrings::instance().counts();
    return ok({"handed_out=" + numberToken(c.handedOut), "released=" + numberToken(c.released),
               "bad=" + numberToken(c.bad), "queued=" + numberToken(c.queued)});
}

std::string wait(const Args& a) {
    // Takes a journal name, a count and a limit in milliseconds; replies "timeout" when waitFor
    // gives up.
    auto count = a.size() == 3 ? parseU32(a[1]) : std::nullopt;
    auto limit = a.size() == 3 ? parseU32(a[2]) : std::nullopt;
    if (!count || !limit) return err("bad arguments");
    return Journal::instance().waitFor(a[0], *count, std::chrono::milliseconds(*limit)) ? ok() : err("timeout");
}

std::string waitLoop(const Args& a) {
    auto limit = a.size() == 1 ? parseU32(a[0]) : std::nullopt;
    if (!limit) return err("bad arguments");
    return Loop::instance().waitRunning(std::chrono::milliseconds(*limit)) ? ok() : err("timeout");
}

std::string windowClass(const Args& a) {
    auto name = a.size() == 1 ? parseToken(a[0]) : std::nullopt;
    // A null or empty name is refused before any class is registered.
    if (!name || name->isNull || name->text.empty()) return err("bad arguments");
    return takeWindowClass(name->text) ? ok() : err("not registered");
}

using Handler = std::function<std::string(const Args&)>;

const std::map<std::string, Handler, std::less<>>& commands() {
    // Built once on first use; std::less<> lets find look up a string_view field without first
    // building a std::string.
    static const std::map<std::string, Handler, std::less<>> table = {
        {"reset", [](const Args&) { return reset(); }},
        {"journal", [](const Args&) { return journal(); }},
        {"journal_clear", [](const Args&) { Journal::instance().clear(); return ok(); }},
        {"result", result},
        {"fail", fail},
        {"displays", displays},
        {"host_message", hostMessage},
        {"raise", raise},
        {"during", during},
        {"during_replies", [](const Args&) { return duringRepliesCommand(); }},
        {"hold", hold},
        {"release", release},
        {"stop", [](const Args&) { Loop::instance().stop(); return ok(); }},
        {"loop", [](const Args&) { return loopInfo(); }},
        {"app", app},
        {"window", [](const Args& a) { return windowCommands.show(a); }},
        {"window_set", [](const Args& a) { return windowCommands.change(a); }},
        {"windows", [](const Args&) { return windowCommands.list(); }},
        {"webview", [](const Args& a) { return webviewCommands.show(a); }},
        {"webview_set", [](const Args& a) { return webviewCommands.change(a); }},
        {"webviews", [](const Args&) { return webviewCommands.list(); }},
        {"tray", [](const Args& a) { return trayCommands.show(a); }},
        {"tray_set", [](const Args& a) { return trayCommands.change(a); }},
        {"trays", [](const Args&) { return trayCommands.list(); }},
        {"strings", [](const Args&) { return strings(); }},
        {"wait", wait},
        {"wait_loop", waitLoop},
        {"window_class", windowClass},
        {"visible", visible::command},
    };
    return table;
}

}  // namespace

std::string runCommand(std::string_view line) {
    Args fields = splitFields(line);
    auto it = commands().find(fields.front());
    // An unknown verb returns before modelChanged runs; every known verb reaches it, whatever its
    // reply.
    if (it == commands().end()) return err("unknown command");
    std::string reply = it->second(Args(fields.begin() + 1, fields.end()));
    visible::modelChanged();
    return reply;
}

void runStartupScript() {
    static std::once_flag once;
    // call_once runs the script at most once per process, even when calls arrive on several
    // threads at the same time.
    std::call_once(once, [] {
        const char* script = std::getenv("OV_STANDIN_SCRIPT");
        if (!script) return;
        std::string_view rest(script);
        // Lines end at line feeds: empty lines are skipped, a last line without a line feed still
        // runs, and replies are dropped, so "reset\n\njournal_clear" runs two commands.
        while (!rest.empty()) {
            std::size_t end = rest.find('\n');
            std::string_view line = rest.substr(0, end);
            if (!line.empty()) runCommand(line);
            rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        }
    });
}

}  // namespace ov::standin
