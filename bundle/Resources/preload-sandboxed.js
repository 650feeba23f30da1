// Runtime preload for sandboxed web views: only the message channel to the host.
(function () {
  "use strict";
  if (window.__electrobun) return;
  window.__electrobun = {
    postMessage: function (message) {
      if (window.__electrobunHostBridge) window.__electrobunHostBridge.postMessage(String(message));
    },
  };
})();
