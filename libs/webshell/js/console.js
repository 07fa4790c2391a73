// Development builds only: copies what pages write to the console to the shell's standard error.
// Added to every frame as a document-start script; each console method still does what it did.
(function () {
  "use strict";
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers.__WEBSHELL_CONSOLE_CHANNEL__;
  if (!channel) return;
  const post = channel.postMessage.bind(channel);
  const text = (value) => {
    if (typeof value === "string") return value;
    try {
      const json = JSON.stringify(value);
      return json === undefined ? String(value) : json;
    } catch (e) {
      return String(value);
    }
  };
  for (const level of ["log", "info", "warn", "error", "debug"]) {
    const original = console[level];
    console[level] = function (...args) {
      try {
        post(level + ": " + args.map(text).join(" ") + " (" + location.href + ")");
      } catch (e) {
        // The console keeps working when the message cannot be sent.
      }
      return original.apply(this, args);
    };
  }
})();
