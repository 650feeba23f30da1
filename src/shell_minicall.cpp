// The mini call window in the shell: the call state's decisions (minicall.h)
// reach the core and the pages through here, and the pop-up is created,
// placed, handled and its placement saved here.
#include "minicall_commands.h"
#include "minicall_options.h"
#include "minicall_place.h"
#include "navigation.h"
#include "resources.h"
#include "shell.h"

namespace ov {

using electrobun::Rect;

Status shell::setCallMini(const json::Raw& state) { return mini.setCallMini(state); }
void shell::mainLeft() { mini.mainLeft(); }
void shell::mainBack() { mini.mainBack(); }
void shell::showMini() { mini.showMini(); }
void shell::hideMini() { mini.hideMini(); }
void shell::closeMini() { mini.closeMini(); }
bool shell::isMini(const miniWindow& w) { return mini.isMini(w); }

bool shell::mainInFront() {
  auto w = mainWindow();
  // The focus flag first: no core query while the main window is known to be away.
  if (!w || !w->isActive()) return false;
  if (!core.IsWindowVisible(w->id)) return false;
  return !core.IsWindowMinimized(w->id);
}

void shell::sendRaw(const miniWindow& w, std::string_view event, const json::Raw& payload) {
  send(w, rawEvent(event, payload));
}

void shell::sendRawMain(std::string_view event, const json::Raw& payload) {
  if (auto w = mainWindow()) sendRaw(w, event, payload);
}

void shell::showMiniWindow(const miniWindow& w) { (void)core.ShowWindow(w->id, false); }
void shell::hideMiniWindow(const miniWindow& w) { (void)core.HideWindow(w->id); }
void shell::closeMiniWindow(const miniWindow& w) { (void)core.CloseWindow(w->id); }

Result<shell::miniWindow> shell::openMini() {
  const Rect frame = miniFrame();
  const std::string url = pageURL(origin, kMiniPage);
  auto w = std::make_shared<appWindow>(false, url, false);
  std::weak_ptr<shell> weak = weak_from_this();

  miniWindowHandlers handlers;
  // A close request only hides the pop-up and dismisses it for this call; the
  // window stays for later shows.
  handlers.ShouldClose = [weak](std::uint32_t) {
    if (auto s = weak.lock()) s->later([s] { s->mini.dismiss(); });
  };
  handlers.Close = [weak, w](std::uint32_t) {
    if (auto s = weak.lock()) {
      s->later([s, w] {
        s->mini.forget(w);
        s->closed(w);
      });
    }
  };
  handlers.Move = [weak, w](auto&&...) {
    if (auto s = weak.lock()) s->miniMoved(w->id);
  };
  handlers.Resize = [weak, w](auto&&...) {
    if (auto s = weak.lock()) s->miniMoved(w->id);
  };

  auto id = core.CreateWindow(miniWindowOptions(frame, std::move(handlers)));
  if (!id) return std::move(id).error();
  w->id = *id;
  (void)core.SetWindowAlwaysOnTop(*id, true);
  (void)core.SetWindowVisibleOnAllWorkspaces(*id, true);

  miniWebviewInputs in;
  in.window = *id;
  in.url = url;
  in.frame = frame;
  in.webviewKey = webviewKey;
  in.preload = preload;
  in.event = [weak, w](std::uint32_t, const std::string& name, const std::string& detail) {
    if (auto s = weak.lock()) s->onMiniEvent(w, name, detail);
  };
  in.hostBridge = [weak](std::uint32_t view, const std::string& message) {
    if (auto s = weak.lock()) s->hostBridge(view, message);
  };
  auto view = core.CreateWebview(miniWebviewOptions(std::move(in)));
  if (!view) {
    (void)core.CloseWindow(*id);
    return std::move(view).error();
  }
  w->view = *view;

  {
    std::lock_guard lock(mu_);
    windows_[*id] = w;
  }
  (void)core.ShowWindow(*id, false);
  return w;
}

void shell::onMiniEvent(const miniWindow& w, const std::string& name, const std::string& detail) {
  // The pop-up keeps only the page bookkeeping and the new-window requests;
  // refused navigations and downloads are the application windows' concern.
  if (name == kDidNavigate || name == kDidCommitNavigation) {
    w->navigated();
    if (std::string u = eventURL(detail); !u.empty()) w->setURL(std::move(u));
    return;
  }
  if (name == kNewWindowOpen) later([this, u = eventURL(detail)] { openURL(u); });
}

std::string shell::miniFile() { return paths.UserData + "\\" + std::string(kMiniFileName); }

std::optional<Rect> shell::savedMiniFrame() { return readMiniFrame(miniFile()); }

Rect shell::miniFrame() {
  miniPlaceInputs in;
  in.saved = savedMiniFrame();
  auto workAreas = [this]() -> std::optional<std::vector<Rect>> {
    auto all = core.GetAllDisplays();
    if (!all) return std::nullopt;
    std::vector<Rect> areas;
    for (const auto& d : *all) areas.push_back(d.WorkArea);
    return areas;
  };
  if (in.saved) {
    in.workAreas = workAreas();
    if (in.workAreas) {
      if (auto restored = miniRestore(*in.saved, *in.workAreas)) return *restored;
    }
  }
  if (auto primary = core.GetPrimaryDisplay()) in.primaryArea = primary->WorkArea;
  if (auto w = mainWindow()) {
    if (auto frame = core.GetWindowFrame(w->id)) {
      in.mainFrame = *frame;
      // Asked again: the displays may have changed since the saved frame was tried.
      in.workAreas = workAreas();
    }
  }
  in.saved.reset();
  return miniFrameFrom(in);
}

void shell::miniMoved(std::uint32_t id) { mini.moved(id); }

void shell::saveMiniPlacement(std::uint32_t window) {
  auto frame = core.GetWindowFrame(window);
  if (!frame) return;
  // Too small or not finite: nothing is written, and the file stays as it was.
  (void)saveMiniFrame(miniFile(), *frame);
}

std::optional<commandResult> shell::miniCommand(const miniWindow& w, const std::string& name, const commandArgs& a) {
  miniReply reply = ov::miniCommand(mini, w, w && w->main, name, a.State, a.Action, a.Signal);
  if (!reply.handled) return std::nullopt;
  return commandResult{std::move(reply.result), std::move(reply.error)};
}

}  // namespace ov
