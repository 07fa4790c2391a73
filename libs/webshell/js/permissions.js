// For an engine whose navigator.permissions.query does not know what the shell decides: in every
// frame of the page's world, before the page's scripts run, the states of the camera and the
// microphone come from the shell (what the user answered for the asking frame's origin, which the
// shell takes from the engine, never from the message); every other name goes on to the query
// that was there before.
(function () {
  "use strict";
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers.__WEBSHELL_PERMISSIONS__;
  if (!channel) return;
  const post = channel.postMessage.bind(channel);
  const permissions = navigator.permissions;
  const before = permissions && typeof permissions.query === "function" ? permissions.query.bind(permissions) : null;
  const own = function (name, state) {
    const status = new EventTarget();
    Object.defineProperty(status, "name", {value: name, enumerable: true});
    Object.defineProperty(status, "state", {value: state, enumerable: true});
    status.onchange = null;
    return status;
  };
  const query = function (descriptor) {
    if (descriptor === null || typeof descriptor !== "object") {
      return Promise.reject(new TypeError("navigator.permissions.query needs a descriptor"));
    }
    const name = String(descriptor.name);
    if (name !== "camera" && name !== "microphone") {
      return before ? before(descriptor) : Promise.reject(new TypeError(name + " is not a permission here"));
    }
    return post({name: name}).then(function (state) {
      if (state !== "granted" && state !== "denied" && state !== "prompt") state = "prompt";
      // The engine's own status object where it has one (instanceof PermissionStatus holds), with
      // the shell's state.
      const engine = before ? before(descriptor).catch(function () { return null; }) : Promise.resolve(null);
      return engine.then(function (status) {
        if (!status) return own(name, state);
        Object.defineProperty(status, "state", {value: state, enumerable: true});
        return status;
      });
    });
  };
  if (permissions) {
    Object.defineProperty(permissions, "query", {value: query, writable: true, configurable: true});
  } else {
    Object.defineProperty(navigator, "permissions", {value: {query: query}, configurable: true});
  }
})();
