// The window shell's global script interface. Added to every web view as a document-start script
// for the top frame only; defines one frozen global, __WEBSHELL__.
//
// The per-launch bridge key is substituted for __WEBSHELL_KEY__ when the script is registered. It
// lives only in this outer function's scope: no function reachable from the page contains it in
// its source text (Function.prototype.toString shows source), and no property holds it. Every
// built-in the bridge relies on is captured before the page's own scripts can replace it.
//
// Each message names the origin of the document this copy of the script was injected into, read
// before any script of that document ran. The native side refuses a call whose origin is not the
// one of the document the window shows when the call arrives: a document that has navigated away
// (or sits in the back/forward cache) cannot have its calls judged as its successor's.
(function () {
  "use strict";
  const key = __WEBSHELL_KEY__;
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers.__WEBSHELL_CHANNEL__;
  if (!channel) return;
  const post = channel.postMessage;
  const origin = location.origin;
  const apply = Reflect.apply;
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const create = Object.create;
  const freeze = Object.freeze;
  const define = Object.defineProperty;
  const isArray = Array.isArray;
  const PromiseCtor = Promise;
  const reject = Promise.reject.bind(Promise);
  const then = Promise.prototype.then;
  const TypeErrorCtor = TypeError;
  const Uint8ArrayCtor = Uint8Array;

  // Sends one call and settles with the value, or rejects with the error text.
  function send(cmd, args) {
    // The objects have no prototype, so nothing the page adds to Object.prototype (a toJSON, a
    // setter) runs while they are serialised.
    const call = create(null);
    call.cmd = cmd;
    call.args = args;
    let text;
    try {
      text = apply(stringify, undefined, [call]);
    } catch (e) {
      return reject(e);
    }
    // The key travels apart from the call, so the native side can drop a message without the
    // key before it reads, let alone parses, the rest; the command's name too, so that a page the
    // policy refuses is told which call was refused without its text being read.
    const message = create(null);
    message.key = key;
    message.origin = origin;
    message.cmd = cmd;
    message.call = text;
    const pending = apply(post, channel, [message]);
    return new PromiseCtor(function (resolve, fail) {
      apply(then, pending, [function (reply) {
        let decoded;
        try {
          decoded = apply(parse, undefined, [reply]);
        } catch (e) {
          fail("malformed reply");
          return;
        }
        if (decoded.ok === true) resolve(decoded.value);
        else fail(decoded.error);
      }, function (error) {
        fail(typeof error === "string" ? error : String(error && error.message));
      }]);
    });
  }

  // invoke(name, args): args is a plain object, or omitted.
  function invoke(cmd, args) {
    if (typeof cmd !== "string") return reject(new TypeErrorCtor("command name must be a string"));
    if (args === undefined || args === null) args = {};
    if (typeof args !== "object" || isArray(args)) {
      return reject(new TypeErrorCtor("command arguments must be an object"));
    }
    return send(cmd, args);
  }

  function getDefaultWindowIcon() {
    return apply(then, send("app.default_window_icon", {}), [function (icon) {
      // The icon travels as base64 RGBA; pages get width, height and the bytes.
      const binary = atob(icon.rgba);
      const bytes = new Uint8ArrayCtor(binary.length);
      for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
      return freeze({ width: icon.width, height: icon.height, rgba: bytes });
    }]);
  }

  const api = freeze({
    core: freeze({ invoke: invoke }),
    app: freeze({
      getName: function () { return send("app.name", {}); },
      getVersion: function () { return send("app.version", {}); },
      getIdentifier: function () { return send("app.identifier", {}); },
      getDefaultWindowIcon: getDefaultWindowIcon,
    }),
  });
  define(window, "__WEBSHELL__", { value: api, writable: false, enumerable: false, configurable: false });
})();
