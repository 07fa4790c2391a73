// For an engine that tells the shell nothing of a page's window.print(): in the window's document,
// before the page's scripts run, window.print() reports each call to the shell's channel
// (__WEBSHELL_PRINT__), captured now, and the shell decides whether the print dialog opens, as for
// any dialog of the page.
(function () {
  "use strict";
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers.__WEBSHELL_PRINT__;
  if (!channel) return;
  const report = channel.postMessage.bind(channel, null);
  window.print = function () {
    report();
  };
})();
