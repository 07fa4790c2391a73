// For an engine whose notifications the shell cannot offer pages (WKWebView has a Notification of
// its own that refuses every page): a standard Notification object in the window's document, backed
// by the shell, in place of the engine's in every case, and navigator.permissions.query answered
// from it for notifications. The channel is captured before the page's scripts run; the shell
// judges every message by the frame that posted it (only the window's own document of an origin the
// user allowed may show one). Clicks come back through an event the shell dispatches in this
// document, naming the notification by its number here.
(function () {
  "use strict";
  if (window.top !== window) return;
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers.__WEBSHELL_NOTIFICATIONS__;
  if (!channel) return;
  const post = channel.postMessage.bind(channel);
  let permission = "default";
  let next = 0;
  const shown = new Map();
  const settle = function (answer) {
    if (answer === "granted" || answer === "denied" || answer === "default") permission = answer;
    return permission;
  };
  class Notification extends EventTarget {
    constructor(title, options) {
      super();
      if (arguments.length === 0) throw new TypeError("Notification needs a title");
      const o = options || {};
      const id = String(++next);
      define(this, {title: String(title), body: o.body === undefined ? "" : String(o.body),
                    tag: o.tag === undefined ? "" : String(o.tag), data: o.data === undefined ? null : o.data});
      this.onclick = this.onshow = this.onclose = this.onerror = null;
      const self = this;
      shown.set(id, this);
      this.close = function () {
        if (!shown.delete(id)) return;
        post({kind: "close", id: id});
        self.fire("close");
      };
      post({kind: "show", id: id, title: this.title, body: this.body}).then(function (ok) {
        if (ok === true) {
          self.fire("show");
        } else {
          shown.delete(id);
          self.fire("error");
        }
      }, function () {
        shown.delete(id);
        self.fire("error");
      });
    }
    fire(type) {
      const event = new Event(type, {cancelable: type === "click"});
      const handler = this["on" + type];
      if (typeof handler === "function") handler.call(this, event);
      this.dispatchEvent(event);
    }
    static get permission() {
      return permission;
    }
    static requestPermission(callback) {
      return post({kind: "request"}).then(settle, function () { return permission; }).then(function (p) {
        if (typeof callback === "function") callback(p);
        return p;
      });
    }
  }
  const define = function (object, values) {
    for (const name of Object.keys(values)) {
      Object.defineProperty(object, name, {value: values[name], enumerable: true});
    }
  };
  Object.defineProperty(Notification, "maxActions", {value: 0});
  Object.defineProperty(window, "Notification", {value: Notification, writable: true, configurable: true});
  // navigator.permissions.query about notifications says what Notification.permission says.
  const permissions = window.Permissions && window.Permissions.prototype;
  const query = permissions && permissions.query;
  if (typeof query === "function") {
    const ask = Function.prototype.call.bind(query);
    class Status extends EventTarget {
      constructor(state) {
        super();
        define(this, {name: "notifications", state: state});
        this.onchange = null;
      }
    }
    Object.defineProperty(permissions, "query", {
      value: function (descriptor) {
        if (descriptor && descriptor.name === "notifications") {
          return post({kind: "state"}).then(settle, function () { return permission; }).then(function (p) {
            return new Status(p === "default" ? "prompt" : p);
          });
        }
        return ask(this, descriptor);
      },
      writable: true,
      configurable: true,
    });
  }
  // The shell reports a click on one of this document's notifications.
  window.addEventListener("__WEBSHELL_NOTIFICATIONS__:click", function (event) {
    const n = shown.get(event.detail);
    if (n) n.fire("click");
  });
  post({kind: "state"}).then(settle, function () {});
})();
