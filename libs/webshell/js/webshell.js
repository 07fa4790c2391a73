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
//
// The calls a document sends are bounded here, before the engine carries them: a call larger than
// the native side takes, one beyond the calls in flight it takes, and one beyond the budget of calls
// and bytes a second are refused without being posted (the native side bounds them again). A
// refusal settles the call later, after the time the budget needs to take it, so that a loop that
// calls again at once neither keeps its own page from running nor spends it on building calls.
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
  const min = Math.min;
  const max = Math.max;
  const later = setTimeout;
  const clock = performance;
  const clockNow = performance.now;

  const maxCall = __WEBSHELL_MAX_CALL__;
  const maxInFlight = __WEBSHELL_MAX_IN_FLIGHT__;
  const maxBytesInFlight = __WEBSHELL_MAX_BYTES_IN_FLIGHT__;
  const callRate = __WEBSHELL_CALL_RATE__;
  const byteRate = __WEBSHELL_BYTE_RATE__;
  const byteBurst = __WEBSHELL_BYTE_BURST__;
  const tooLarge = __WEBSHELL_TOO_LARGE__;
  const tooMany = __WEBSHELL_TOO_MANY__;
  let inFlight = 0;
  let bytesInFlight = 0;
  let callsLeft = callRate;
  let bytesLeft = byteBurst;
  let budgetAt = apply(clockNow, clock, []);

  // Takes one call of `size` from the budget: 0. Beyond it, nothing is taken, and the result is
  // the time in milliseconds until the budget would have room for it.
  function takeBudget(size) {
    const now = apply(clockNow, clock, []);
    const seconds = now > budgetAt ? (now - budgetAt) / 1000 : 0;
    budgetAt = now;
    callsLeft = min(callRate, callsLeft + seconds * callRate);
    bytesLeft = min(byteBurst, bytesLeft + seconds * byteRate);
    if (callsLeft >= 1 && bytesLeft >= size) {
      callsLeft -= 1;
      bytesLeft -= size;
      return 0;
    }
    return 1000 * max((1 - callsLeft) / callRate, (size - bytesLeft) / byteRate, 0);
  }

  // Fails with `text` after `wait` milliseconds: a refused call costs its sender the time that it
  // would have taken, so that a loop that calls again at once keeps to the budget by itself.
  function refuse(text, wait) {
    return new PromiseCtor(function (resolve, fail) { later(fail, wait, text); });
  }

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
    const size = text.length;
    if (size > maxCall) return refuse(tooLarge, 1000 * size / byteBurst);
    if (inFlight >= maxInFlight || bytesInFlight + size > maxBytesInFlight) return refuse(tooMany, 50);
    const wait = takeBudget(size);
    if (wait > 0) return refuse(tooMany, wait);
    // The key travels apart from the call, so the native side can drop a message without the
    // key before it reads, let alone parses, the rest; the command's name too, so that a page the
    // policy refuses is told which call was refused without its text being read.
    const message = create(null);
    message.key = key;
    message.origin = origin;
    message.cmd = cmd;
    message.call = text;
    const pending = apply(post, channel, [message]);
    ++inFlight;
    bytesInFlight += size;
    return new PromiseCtor(function (resolve, fail) {
      apply(then, pending, [function (reply) {
        --inFlight;
        bytesInFlight -= size;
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
        --inFlight;
        bytesInFlight -= size;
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
