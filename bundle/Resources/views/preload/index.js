// The desktop client's preload: runs before every page of the application.
// The host writes the page settings (application origin, platform and bridge
// token) over the quoted placeholder below before the script is handed to a
// web view.
(function () {
  "use strict";
  var config = "__OV_DESKTOP_CONFIG__";
  if (typeof config !== "object" || config === null) return;
  if (location.origin !== config.origin) return;

  var nextId = 1;
  var pending = new Map();
  var listeners = new Map();

  window.__ovDesktopReceive = function (message) {
    if (message && typeof message.event === "string") {
      (listeners.get(message.event) || []).forEach(function (fn) {
        try { fn(message.payload); } catch (e) { console.error(e); }
      });
      return;
    }
    var waiting = message && pending.get(message.id);
    if (!waiting) return;
    pending.delete(message.id);
    if (message.ok) waiting.resolve(message.result);
    else waiting.reject(new Error(message.error || "desktop command failed"));
  };

  function invoke(cmd, args) {
    var id = String(nextId++);
    return new Promise(function (resolve, reject) {
      pending.set(id, { resolve: resolve, reject: reject });
      window.__electrobun.postMessage(JSON.stringify({ ov: config.token, id: id, cmd: cmd, args: args || {} }));
    });
  }

  function on(event, fn) {
    if (!listeners.has(event)) listeners.set(event, []);
    listeners.get(event).push(fn);
    return function () {
      var list = listeners.get(event) || [];
      var i = list.indexOf(fn);
      if (i >= 0) list.splice(i, 1);
    };
  }

  Object.defineProperty(window, "ostrelDesktop", {
    value: Object.freeze({ platform: config.platform, invoke: invoke, on: on }),
  });
})();
