// Development builds only: copies what pages write to the console to the shell's standard error,
// and the errors nobody caught: uncaught exceptions and promise rejections nobody handled.
// Added to every frame as a document-start script; each console method still does what it did.
(function () {
  "use strict";
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers.__WEBSHELL_CONSOLE_CHANNEL__;
  if (!channel) return;
  const post = channel.postMessage.bind(channel);
  const text = (value) => {
    if (typeof value === "string") return value;
    if (value instanceof Error) return String(value);
    try {
      const json = JSON.stringify(value);
      return json === undefined ? String(value) : json;
    } catch (e) {
      return String(value);
    }
  };
  const send = (line) => {
    try {
      post(line + " (" + location.href + ")");
    } catch (e) {
      // The page keeps working when the message cannot be sent.
    }
  };
  for (const level of ["log", "info", "warn", "error", "debug"]) {
    const original = console[level];
    console[level] = function (...args) {
      send(level + ": " + args.map(text).join(" "));
      return original.apply(this, args);
    };
  }
  window.addEventListener("error", (event) => {
    const where = event.filename ? " at " + event.filename + ":" + event.lineno + ":" + event.colno : "";
    send("uncaught error: " + (event.error !== undefined ? text(event.error) : event.message) + where);
  });
  window.addEventListener("unhandledrejection", (event) => {
    send("unhandled rejection: " + text(event.reason));
  });
})();
