// For an engine that offers pages no badge: navigator.setAppBadge(contents) and clearAppBadge() in
// the window's own document, which post the badge to the shell's channel with this launch's key
// (held in this closure, which no page script can read) and the document's origin. The shell shows
// it on the application's icon when the access policy admits the page. Frames get neither call.
(function () {
  "use strict";
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers.__WEBSHELL_BADGE__;
  if (!channel || typeof Navigator === "undefined" || "setAppBadge" in Navigator.prototype) return;
  const post = channel.postMessage.bind(channel);
  const key = __WEBSHELL_KEY__;
  const send = function (badge) {
    post({key: key, origin: location.origin, badge: badge});
    return Promise.resolve();
  };
  const define = function (name, f) {
    Object.defineProperty(Navigator.prototype, name, {value: f, writable: true, configurable: true});
  };
  // As the standard has it: no contents is a flag without a number, 0 clears the badge, and
  // anything that is not a whole number from 0 to 2^53 - 1 is refused.
  define("setAppBadge", function setAppBadge(contents) {
    if (contents === undefined) return send("flag");
    const n = Math.trunc(Number(contents));
    if (!Number.isFinite(n) || n < 0 || n > Number.MAX_SAFE_INTEGER) {
      return Promise.reject(new TypeError("setAppBadge: the contents must be a whole number from 0"));
    }
    return send(String(n));
  });
  define("clearAppBadge", function clearAppBadge() {
    return send("0");
  });
})();
