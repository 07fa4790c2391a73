// Type declarations for the desktop shell's global script interface, for web applications that
// run inside it. The global exists only in top-level documents of the shell's windows; check for
// it before use:  if (typeof window.__WEBSHELL__ !== "undefined") { ... }

export interface WebshellIcon {
  /** Width in pixels. */
  readonly width: number;
  /** Height in pixels. */
  readonly height: number;
  /** width * height * 4 bytes: red, green, blue, alpha (not premultiplied), rows top to bottom. */
  readonly rgba: Uint8Array;
}

export interface WebshellCore {
  /**
   * Calls a native command. Resolves with the command's value (null for commands without one).
   * Rejects with a string: "Command <name> not allowed by ACL" when the page, its window or the
   * name is not admitted; "Command <name> not found" when nothing handles an admitted name; or
   * the command's own error text. Rejects with a TypeError when `args` is not a plain object.
   * A call whose JSON text is larger than 16 MiB rejects with "invalid call: larger than 16 MiB";
   * beyond 64 calls in flight, or 128 calls and 4 MiB a second, with "too many calls: ...", later
   * (after the time the budget needs), without reaching the shell.
   */
  invoke<T = unknown>(command: string, args?: Record<string, unknown>): Promise<T>;
}

export interface WebshellApp {
  /** The product name ("KOVA"). */
  getName(): Promise<string>;
  /** The shell's version ("0.1.0"). */
  getVersion(): Promise<string>;
  /** The application identifier ("app.kova.desktop"). */
  getIdentifier(): Promise<string>;
  /** The default window icon. */
  getDefaultWindowIcon(): Promise<WebshellIcon>;
}

export interface Webshell {
  readonly core: WebshellCore;
  readonly app: WebshellApp;
}

declare global {
  interface Window {
    /** Present only inside the desktop shell. Frozen, non-writable, non-configurable. */
    readonly __WEBSHELL__?: Webshell;
    /** true inside KOVA desktop; undefined in a browser. */
    readonly __KOVA_DESKTOP__?: true;
    /** The desktop shell's version, e.g. "0.1.0"; undefined in a browser. */
    readonly __KOVA_DESKTOP_VERSION__?: string;
  }
}
