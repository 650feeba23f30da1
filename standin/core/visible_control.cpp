// The control command "visible": what a person does by hand, done by a test.
//   visible menu TRAY          open the tray's menu, as a click on its icon
//   visible menu_open          ok 1 while a tray menu is up and waits, else 0
//   visible pick ACTION        choose the open menu's entry with that action
//   visible type VIEW TEXT     type TEXT into the web view's input line, Enter
//   visible panel VIEW         ok, then the panel's message lines, quoted
//   visible frames WINDOW      ok x y width height caption page_x page_y
//                              page_width address_height (page fields 0
//                              without a web view)
// err "not visible" when the visible mode is off, "no loop" before the loop
// pumps.
#include "tokens.h"
#include "visible.h"

namespace ov::standin::visible {

namespace {

std::string err(std::string_view text) { return "err\t" + quote(text); }

std::string ok(const std::vector<std::string>& fields) {
    std::string reply = "ok";
    for (const auto& f : fields) reply += '\t' + f;
    return reply;
}

std::string done(bool posted) { return posted ? ok({}) : err("no loop"); }

}  // namespace

std::string command(const std::vector<std::string_view>& a) {
    if (!enabled()) return err("not visible");
    if (a.empty()) return err("bad arguments");
    const std::string_view verb = a[0];
    const std::optional<std::uint32_t> parsed = a.size() >= 2 ? parseU32(a[1]) : std::nullopt;
    const bool hasId = parsed.has_value();
    const std::uint32_t id = parsed.value_or(0);
    if (verb == "menu" && a.size() == 2 && hasId) return done(openMenu(id));
    if (verb == "menu_open" && a.size() == 1) return ok({menuOpen() ? "1" : "0"});
    if (verb == "pick" && a.size() == 2) {
        auto action = parseToken(a[1]);
        if (!action || action->isNull) return err("bad arguments");
        return done(pickMenu(action->text));
    }
    if (verb == "type" && a.size() == 3 && hasId) {
        auto text = parseToken(a[2]);
        if (!text || text->isNull) return err("bad arguments");
        return done(typeLine(id, text->text));
    }
    if (verb == "panel" && a.size() == 2 && hasId) {
        std::vector<std::string> lines;
        for (const std::string& line : panelLines(id)) lines.push_back(quote(line));
        return ok(lines);
    }
    if (verb == "frames" && a.size() == 2 && hasId) {
        std::optional<Frames> f = frames(id);
        if (!f) return err("no real window");
        auto n = [](int v) { return numberToken(std::int64_t{v}); };
        return ok({n(f->x), n(f->y), n(f->width), n(f->height), n(f->captionHeight), n(f->pageX), n(f->pageY),
                   n(f->pageWidth), n(f->addressHeight)});
    }
    return err("bad arguments");
}

}  // namespace ov::standin::visible
