// Added to every frame as a document-start script by a backend whose engine does not say which
// frame a permission request or a new window comes from: in a frame of another origin than the
// window's document (an embedded advertisement, a widget), what would ask the user (notifications,
// the camera and microphone, the screen, the location, the clipboard, a script's paste) is refused
// at once, as the shell refuses such frames, and so is a popup. Every frame a page creates (about:blank ones too) gets the script before its own
// scripts run, so a frame cannot reach the engine's originals through a child frame either.
(function () {
  "use strict";
  let foreign;
  try {
    foreign = window.top.location.origin !== location.origin;
  } catch (e) {
    foreign = true;  // the window's document is of another origin: its location is out of reach
  }
  if (!foreign) return;
  const define = Object.defineProperty;
  const refuse = function (name) {
    return function () {
      return Promise.reject(new DOMException("refused in a frame of another origin", name));
    };
  };
  const fix = function (object, name, value) {
    if (object) define(object, name, {value: value, writable: false, configurable: false});
  };
  if (window.Notification) {
    fix(window.Notification, "requestPermission", function (callback) {
      if (typeof callback === "function") setTimeout(callback, 0, "denied");
      return Promise.resolve("denied");
    });
  }
  const media = window.MediaDevices && window.MediaDevices.prototype;
  fix(media, "getUserMedia", refuse("NotAllowedError"));
  fix(media, "getDisplayMedia", refuse("NotAllowedError"));
  const geo = window.Geolocation && window.Geolocation.prototype;
  const denied = function (success, failure) {
    if (typeof failure === "function") {
      setTimeout(failure, 0, {code: 1, message: "refused in a frame of another origin", PERMISSION_DENIED: 1});
    }
    return 0;
  };
  fix(geo, "getCurrentPosition", denied);
  fix(geo, "watchPosition", denied);
  // A popup (window.open with features) is the page's own: a frame of another origin opens none.
  // Plain window.open (a new window, which goes to the user's browser) stays.
  const open = window.open;
  const apply = Reflect.apply;
  const toText = String;
  fix(window, "open", function (url, target, features) {
    // Converted once: what is judged is what the engine would get.
    if (features !== undefined && toText(features) !== "") return null;
    return apply(open, window, [url, target]);
  });
  const clipboard = window.Clipboard && window.Clipboard.prototype;
  fix(clipboard, "read", refuse("NotAllowedError"));
  fix(clipboard, "readText", refuse("NotAllowedError"));
  // Pasting by script asks the user for the clipboard: refused here, every other command goes on.
  const documents = window.Document && window.Document.prototype;
  if (documents && typeof documents.execCommand === "function") {
    const execute = Function.prototype.apply.bind(documents.execCommand);
    const lower = Function.prototype.call.bind(String.prototype.toLowerCase);
    const text = String;
    fix(documents, "execCommand", function (command) {
      // Converted once: what is judged is what the engine gets.
      const name = text(command);
      if (lower(name) === "paste") return false;
      arguments[0] = name;
      return execute(this, arguments);
    });
  }
})();
