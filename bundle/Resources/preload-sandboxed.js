// Runtime preload for sandboxed web views: a send-only channel to the host and
// nothing else of the runtime.
(function () {
  "use strict";
  var bridge = window.__electrobunHostBridge;
  if (!bridge || window.__electrobun) return;
  window.__electrobun = Object.freeze({ postMessage: (message) => bridge.postMessage(String(message)) });
})();
