// Runtime preload for web views with full access: gives the page the core's
// message channel to the host. Handed to the core unchanged.
(function () {
  "use strict";
  if (window.__electrobun) return;
  window.__electrobun = {
    postMessage: function (message) {
      if (window.__electrobunHostBridge) window.__electrobunHostBridge.postMessage(String(message));
    },
  };
})();
