#!/usr/bin/env python3
"""KOVA desktop against a bare web-engine window: start-up, memory, idle wake-ups, bridge, exit, size.

The programs run one after the other (shell, bare, browser, shell, bare, browser, ...) under one
private Xvfb, each with a fresh HOME, against pages served by this script on 127.0.0.1. The browser
is Chromium in app mode (--app=URL), a window on the same page; --no-browser leaves it out. Every
figure is the median over the measured rounds; the first round of each program is a warm-up and is
dropped. Ratios are shell / bare and browser / bare within the same run, never absolute times
against another machine.

One run of one program:
  1. spawn; the server notes when the page's request arrives, the page notes its first script
     (performance.timeOrigin + performance.now(), the same clock as time.time_ns() here) and its
     load event;
  2. settle, then an idle interval: context switches of every thread of the program's own
     process are counted over it (nothing happens on the page meanwhile);
  3. memory: PSS and RSS from smaps_rollup, summed over the whole process tree;
  4. bridge: the page navigates to a cross-origin isolated page (where the engine's clock has
     20 us rather than 1 ms resolution) that times sequential round trips: the shell's admitted
     built-in command app.name, or the bare window's echo channel with a message of the same size;
  5. the shell only: one application command, then its new threads are watched at rest;
  6. exit: WM_DELETE_WINDOW is sent to the window, and the time to the program's end is taken
     (and to the end of the last helper process).
Start-up-only rounds follow the full ones: steps 1 and 6, plus the program's CPU time. The browser
has no bridge and runs no command (steps 4 and 5).

Warm start, last: a single-page application of about 2 MB (generated here, served with
Cache-Control max-age and an ETag, every request of it delayed by --spa-latency-ms), opened by each
program twice on the same HOME: cold (empty data and cache directories), then warm (what the cold
launch left). Spawn -> load event, and how many of the fixture's files got 200, 304, or no request.

Standard library only (X11 through ctypes). Run it through scripts/bench.sh.
"""

import argparse
import ctypes
import hashlib
import http.server
import json
import math
import os
import random
import select
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

# The shell's bridge message (the key, the document's origin and the call's JSON text): the bare
# window's echo message has the same shape and size.
ECHO_TEXT_JS = ("({key: '0123456789abcdef0123456789abcdef', origin: location.origin, "
                "call: JSON.stringify({cmd: 'app.name', args: {}})})")

# Upper bound for any wait: a guard against hangs, not a measurement.
PATIENCE_S = 60.0


# ---------------------------------------------------------------------------------------------
# Pages.

START_PAGE = """<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>bench</title>
<script>var t_first = performance.timeOrigin + performance.now();</script>
</head><body><h1>KOVA desktop benchmark</h1><p>Start-up page.</p>
<script>
addEventListener("load", function () {
  var t_load = performance.timeOrigin + performance.now();
  var body = JSON.stringify({tag: "start", first: t_first, load: t_load,
                             shell: typeof window.__WEBSHELL__ === "object"});
  // The report, then one pending request that the driver answers when the idle interval is over:
  // nothing on the page runs meanwhile.
  fetch("/report/TOKEN", {method: "POST", body: body})
    .then(function () { return fetch("/wait/TOKEN"); })
    .then(function (r) { return r.text(); })
    .then(function (next) { location.href = next; });
});
</script></body></html>
"""

BRIDGE_PAGE = """<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>bench</title></head><body><p>Bridge page.</p>
<script>
"use strict";
function report(value) {
  value.tag = "bridge";
  return fetch("/report/TOKEN", {method: "POST", body: JSON.stringify(value)});
}
async function main() {
  const shell = window.__WEBSHELL__;
  const echo = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.echo;
  const text = ECHO_TEXT;
  let call;
  if (shell) call = function () { return shell.core.invoke("app.name"); };
  else if (echo) call = function () { return echo.postMessage(text); };
  else return report({error: "no bridge and no echo channel"});
  const answer = await call();
  for (let i = 0; i < WARM; i++) await call();
  const samples = new Array(CALLS);
  for (let i = 0; i < CALLS; i++) {
    const a = performance.now();
    await call();
    samples[i] = (performance.now() - a) * 1000;
  }
  // Throughput: sequential calls for one second.
  const t0 = performance.now();
  let n = 0;
  while (performance.now() - t0 < 1000) { await call(); n++; }
  const rate = n * 1000 / (performance.now() - t0);
  await report({answer: answer, samples_us: samples, rate: rate, calls: 1 + WARM + CALLS + n,
                isolated: self.crossOriginIsolated});
  // The shell's one application command, once, so that its async runtime and blocking pool start
  // and can be watched at rest afterwards. The download it asks for gets a 404 from this server.
  if (shell && COMMAND) {
    await fetch("/wait-command/TOKEN");
    let outcome = null;
    try { await shell.core.invoke("install_desktop_update"); } catch (e) { outcome = String(e); }
    await fetch("/report/TOKEN", {method: "POST", body: JSON.stringify({tag: "command", outcome: outcome})});
  }
}
main().catch(function (e) { report({error: String(e)}); });
</script></body></html>
"""


# The warm-start fixture: a single-page application of about 2 MB (an HTML shell, one script
# bundle of about 1.7 MB and a style sheet of about 300 KB), the same for every launch, so that a
# second launch can take it from the engine's cache. The page reports its load event the way the
# start page does, to the address of the launch pair its path names.

SPA_PAGE = """<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>spa</title>
<script>var t_first = performance.timeOrigin + performance.now();</script>
<link rel="stylesheet" href="app.css">
<script src="app.js"></script>
</head><body><div id="app">Loading...</div>
<script>
addEventListener("load", function () {
  var t_load = performance.timeOrigin + performance.now();
  var pair = location.pathname.split("/")[2];
  var body = JSON.stringify({tag: "spa", first: t_first, load: t_load, rendered: window.spaRendered || 0});
  fetch("/spa-report/" + pair, {method: "POST", body: body});
});
</script></body></html>
"""

_SPA_FUNCTIONS = (
    """function formatRow{n}(row, opts) {{
  const cells = [];
  for (let i = 0; i < row.length; i++) {{
    const v = row[i];
    if (typeof v === "number") cells.push(v.toFixed(opts.digits || {d}));
    else if (v && v.label) cells.push(String(v.label).trim());
    else cells.push(String(v));
  }}
  return cells.join(opts.separator || " | ") + "#{n}";
}}
""",
    """class Store{n} {{
  constructor(initial) {{ this.state = Object.assign({{id: {n}, items: [], filter: ""}}, initial); this.listeners = []; }}
  subscribe(fn) {{ this.listeners.push(fn); return () => {{ this.listeners = this.listeners.filter(l => l !== fn); }}; }}
  dispatch(action) {{
    switch (action.type) {{
      case "add{n}": this.state = {{...this.state, items: [...this.state.items, action.item]}}; break;
      case "filter{n}": this.state = {{...this.state, filter: String(action.text).toLowerCase()}}; break;
      default: return this.state;
    }}
    this.listeners.forEach(l => l(this.state));
    return this.state;
  }}
}}
""",
    """const validate{n} = (input) => {{
  const errors = {{}};
  if (!input || typeof input.name !== "string" || input.name.length < {d}) errors.name = "name too short ({n})";
  if (input && input.email && !/^[^@\\s]+@[^@\\s]+\\.[a-z]{{2,}}$/i.test(input.email)) errors.email = "invalid email";
  if (input && Number.isFinite(input.age) && (input.age < 0 || input.age > 150)) errors.age = "out of range";
  return {{ok: Object.keys(errors).length === 0, errors}};
}};
""",
    """async function fetchPage{n}(client, page = 1) {{
  const url = "/api/v{d}/resource{n}?page=" + encodeURIComponent(page) + "&size=" + {size};
  const response = await client.get(url, {{headers: {{Accept: "application/json"}}}});
  if (!response.ok) throw new Error("request " + url + " failed: " + response.status);
  const data = await response.json();
  return data.items.map((item, index) => ({{...item, index: index + (page - 1) * {size}, source: {n}}}));
}}
""",
    """function render{n}(state, h) {{
  const visible = state.items.filter(item => !state.filter || item.title.toLowerCase().includes(state.filter));
  return h("section", {{class: "panel-{n}", "data-count": visible.length}},
    h("h2", null, "Panel {n}"),
    h("ul", null, visible.slice(0, {size}).map(item => h("li", {{key: item.id}}, item.title))));
}}
""",
)


def spa_fixture():
    """The fixture's three files: generated, deterministic, parseable and run on load."""
    parts, n = ["\"use strict\";\n(function () {\n"], 0
    size = 0
    while size < 1_700_000:
        text = _SPA_FUNCTIONS[n % len(_SPA_FUNCTIONS)].format(n=n, d=1 + n % 7, size=10 + n % 40)
        parts.append(text)
        size += len(text)
        n += 1
    # Some of it runs: a few renders into a tiny element factory, as an application's first view.
    parts.append("""
const h = (tag, attrs, ...kids) => ({tag, attrs, kids});
const views = [%s];
let rendered = 0;
views.forEach(function (view, i) {
  if (view(new Store1({items: [{id: i, title: "Item " + i}]}).state, h)) rendered++;
});
formatRow0([1, 2.5, {label: " x "}], {});
validate2({name: "abc", email: "a@b.cd", age: 3});
window.spaRendered = rendered;
document.addEventListener("DOMContentLoaded", function () {
  document.getElementById("app").textContent = "Rendered " + rendered + " panels";
});
})();
""" % ", ".join("render%d" % i for i in range(4, n, 50)))
    script = "".join(parts).encode()
    rules, i = [], 0
    while sum(len(r) for r in rules) < 300_000:
        rules.append(".panel-%d > ul li:nth-child(%dn+1) { color: #%06x; padding: %dpx %dpx; "
                     "border-bottom: 1px solid rgba(0, 0, 0, 0.%02d); font: %d%% / 1.4 sans-serif; }\n"
                     "@media (max-width: %dpx) { .panel-%d { display: grid; grid-template-columns: repeat(%d, 1fr); } }\n"
                     % (i, 2 + i % 5, (i * 2654435761) & 0xFFFFFF, i % 9, i % 13, i % 100, 80 + i % 40,
                        600 + i % 700, i, 1 + i % 4))
        i += 1
    files = {
        "index.html": (SPA_PAGE.encode(), "text/html; charset=utf-8"),
        "app.js": (script, "text/javascript"),
        "app.css": ("".join(rules).encode(), "text/css"),
    }
    return {name: (body, kind, '"%s"' % hashlib.sha1(body).hexdigest()) for name, (body, kind) in files.items()}


FIXTURE_FILES = ("index.html", "app.js", "app.css")


class spa_launch:
    """What the server learns about one launch of the warm-start scenario."""

    def __init__(self):
        self.statuses = {}  # file -> list of statuses answered (200, 304)
        self.report = None


class run_record:
    """What the server learns about one run (one launch of one program)."""

    def __init__(self):
        self.page_request_ns = None
        self.reports = {}
        self.go = threading.Event()  # answers the start page's pending request
        self.go_command = threading.Event()  # lets the bridge page call the application command


class bench_server:
    """HTTP on 127.0.0.1 and a free port; one token per run keeps runs apart."""

    def __init__(self, calls, warm, command, spa_latency_s=0.05):
        self.m_cond = threading.Condition()
        self.m_runs = {}
        self.m_spa = spa_fixture()
        self.m_spa_launches = {}  # launch pair -> the launch of it now running
        outer = self
        bridge_page = (BRIDGE_PAGE.replace("ECHO_TEXT", ECHO_TEXT_JS)
                       .replace("CALLS", str(calls)).replace("WARM", str(warm))
                       .replace("COMMAND", "true" if command else "false"))

        class handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def reply(self, status, body=b"", content_type="text/plain", headers=(), cache="no-store"):
                self.send_response(status)
                self.send_header("Content-Type", content_type)
                self.send_header("Content-Length", str(len(body)))
                self.send_header("Cache-Control", cache)
                for k, v in headers:
                    self.send_header(k, v)
                self.end_headers()
                self.wfile.write(body)

            def spa_file(self):
                # /spa/<pair>/<file>: the fixture, after the added latency (this thread's only:
                # the server answers every request on a thread of its own), with ordinary cache
                # headers; a request that names the current entity tag gets 304 without a body.
                parts = urllib.parse.urlsplit(self.path).path.strip("/").split("/")
                if len(parts) != 3 or parts[2] not in outer.m_spa:
                    return self.reply(404)
                time.sleep(spa_latency_s)
                body, content_type, etag = outer.m_spa[parts[2]]
                status = 304 if self.headers.get("If-None-Match") == etag else 200
                with outer.m_cond:
                    launch = outer.m_spa_launches.get(parts[1])
                    if launch is not None:
                        launch.statuses.setdefault(parts[2], []).append(status)
                headers = (("ETag", etag),)
                if status == 304:
                    self.send_response(304)
                    self.send_header("ETag", etag)
                    self.send_header("Cache-Control", "max-age=3600")
                    self.end_headers()
                    return
                return self.reply(200, body, content_type, headers, cache="max-age=3600")

            def do_GET(self):
                arrived = time.time_ns()
                if self.path.startswith("/spa/"):
                    return self.spa_file()
                kind, token = outer.split(self.path)
                rec = outer.record(token)
                if rec is None:
                    return self.reply(404)
                if kind == "start":
                    with outer.m_cond:
                        if rec.page_request_ns is None:
                            rec.page_request_ns = arrived
                    return self.reply(200, START_PAGE.replace("TOKEN", token).encode(), "text/html; charset=utf-8")
                if kind == "wait":
                    rec.go.wait(PATIENCE_S * 4)
                    return self.reply(200, ("/bridge/" + token).encode())
                if kind == "wait-command":
                    rec.go_command.wait(PATIENCE_S * 4)
                    return self.reply(200)
                if kind == "bridge":
                    # Cross-origin isolation gives the page a 20 us clock instead of a 1 ms one.
                    isolation = (("Cross-Origin-Opener-Policy", "same-origin"),
                                 ("Cross-Origin-Embedder-Policy", "require-corp"))
                    return self.reply(200, bridge_page.replace("TOKEN", token).encode(), "text/html; charset=utf-8",
                                      isolation)
                return self.reply(404)

            def do_POST(self):
                kind, token = outer.split(self.path)
                length = int(self.headers.get("Content-Length", "0"))
                body = self.rfile.read(length)
                if kind == "spa-report":
                    with outer.m_cond:
                        launch = outer.m_spa_launches.get(token)
                        if launch is None:
                            return self.reply(404)
                        try:
                            launch.report = json.loads(body)
                        except ValueError:
                            return self.reply(400)
                        outer.m_cond.notify_all()
                    return self.reply(204)
                rec = outer.record(token)
                if kind != "report" or rec is None:
                    return self.reply(404)
                try:
                    value = json.loads(body)
                except ValueError:
                    return self.reply(400)
                with outer.m_cond:
                    rec.reports[value.get("tag", "")] = value
                    outer.m_cond.notify_all()
                return self.reply(204)

        class quiet_server(http.server.ThreadingHTTPServer):
            # A page that went away (its window closed) leaves a pending request whose answer
            # can no longer be written: nothing to report.
            def handle_error(self, request, client_address):
                pass

        self.m_httpd = quiet_server(("127.0.0.1", 0), handler)
        self.m_httpd.daemon_threads = True
        self.m_thread = threading.Thread(target=self.m_httpd.serve_forever, daemon=True)
        self.m_thread.start()

    @staticmethod
    def split(path):
        parts = urllib.parse.urlsplit(path).path.strip("/").split("/")
        return (parts[0], parts[1]) if len(parts) == 2 else ("", "")

    def record(self, token):
        with self.m_cond:
            return self.m_runs.get(token)

    def new_run(self, token):
        with self.m_cond:
            self.m_runs[token] = run_record()
            return self.m_runs[token]

    def new_spa_launch(self, pair):
        """The next launch of a pair (cold, then warm): requests under /spa/<pair>/ count for it."""
        with self.m_cond:
            self.m_spa_launches[pair] = spa_launch()
            return self.m_spa_launches[pair]

    def spa_files(self):
        return sorted(self.m_spa)

    def spa_bytes(self):
        return sum(len(body) for body, _, _ in self.m_spa.values())

    def wait_spa_report(self, launch, patience=PATIENCE_S):
        deadline = time.monotonic() + patience
        with self.m_cond:
            while launch.report is None:
                left = deadline - time.monotonic()
                if left <= 0:
                    raise RuntimeError("no report from the SPA page within %d s" % patience)
                self.m_cond.wait(left)
            return launch.report

    def wait_report(self, rec, tag, patience=PATIENCE_S):
        deadline = time.monotonic() + patience
        with self.m_cond:
            while tag not in rec.reports:
                left = deadline - time.monotonic()
                if left <= 0:
                    raise RuntimeError("no '%s' report from the page within %d s" % (tag, patience))
                self.m_cond.wait(left)
            return rec.reports[tag]

    def origin(self):
        return "http://127.0.0.1:%d" % self.m_httpd.server_address[1]

    def close(self):
        self.m_httpd.shutdown()


# ---------------------------------------------------------------------------------------------
# X11: find a top-level window by its name and ask it to close, as a window manager does.

class _client_message(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class _x_event(ctypes.Union):
    _fields_ = [("xclient", _client_message), ("pad", ctypes.c_long * 24)]


class x_display:
    CLIENT_MESSAGE = 33

    def __init__(self, name):
        x = ctypes.CDLL("libX11.so.6")
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                 ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                                 ctypes.POINTER(ctypes.c_uint)]
        x.XFetchName.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_void_p)]
        x.XGetWindowProperty.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_long,
                                         ctypes.c_long, ctypes.c_int, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                         ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_ulong),
                                         ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.c_void_p)]
        x.XInternAtom.restype = ctypes.c_ulong
        x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                 ctypes.POINTER(_x_event)]
        x.XFlush.argtypes = [ctypes.c_void_p]
        x.XFree.argtypes = [ctypes.c_void_p]
        x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        # Xlib's default error handler ends the process; a window that went away is no reason to.
        handler_type = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
        self.m_on_error = handler_type(lambda d, e: 0)
        x.XSetErrorHandler.argtypes = [handler_type]
        x.XSetErrorHandler(self.m_on_error)
        self.m_x = x
        self.m_d = x.XOpenDisplay(name.encode())
        if not self.m_d:
            raise RuntimeError("cannot open X display " + name)
        self.m_net_wm_name = x.XInternAtom(self.m_d, b"_NET_WM_NAME", 0)
        self.m_utf8_string = x.XInternAtom(self.m_d, b"UTF8_STRING", 0)

    def find(self, title, patience=PATIENCE_S):
        deadline = time.monotonic() + patience
        while time.monotonic() < deadline:
            for w in self.toplevels():
                if self.name(w) == title:
                    return w
            time.sleep(0.02)
        raise RuntimeError("no window named %r" % title)

    def toplevels(self):
        x, d = self.m_x, self.m_d
        root, parent, n = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_uint()
        children = ctypes.POINTER(ctypes.c_ulong)()
        if not x.XQueryTree(d, x.XDefaultRootWindow(d), ctypes.byref(root), ctypes.byref(parent),
                            ctypes.byref(children), ctypes.byref(n)):
            return []
        out = [children[i] for i in range(n.value)]
        if children:
            x.XFree(children)
        return out

    def name(self, w):
        """The window's title: WM_NAME as GTK sets it (type STRING), else _NET_WM_NAME, which is all
        that XFetchName misses when a program (Chromium) sets WM_NAME as UTF8_STRING."""
        raw = ctypes.c_void_p()
        if self.m_x.XFetchName(self.m_d, w, ctypes.byref(raw)) and raw.value:
            text = ctypes.string_at(raw.value).decode(errors="replace")
            self.m_x.XFree(raw)
            return text
        kind, fmt = ctypes.c_ulong(), ctypes.c_int()
        count, after, data = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_void_p()
        if self.m_x.XGetWindowProperty(self.m_d, w, self.m_net_wm_name, 0, 1024, 0, self.m_utf8_string,
                                       ctypes.byref(kind), ctypes.byref(fmt), ctypes.byref(count),
                                       ctypes.byref(after), ctypes.byref(data)) != 0 or not data.value:
            return None
        text = ctypes.string_at(data.value, count.value).decode(errors="replace") if fmt.value == 8 else None
        self.m_x.XFree(data)
        return text

    def request_close(self, w):
        x, d = self.m_x, self.m_d
        ev = _x_event()
        ev.xclient.type = self.CLIENT_MESSAGE
        ev.xclient.window = w
        ev.xclient.message_type = x.XInternAtom(d, b"WM_PROTOCOLS", 0)
        ev.xclient.format = 32
        ev.xclient.data[0] = x.XInternAtom(d, b"WM_DELETE_WINDOW", 0)
        ev.xclient.data[1] = 0  # CurrentTime
        x.XSendEvent(d, w, 0, 0, ctypes.byref(ev))
        x.XFlush(d)

    def close(self):
        self.m_x.XCloseDisplay(self.m_d)


def start_xvfb():
    """A private Xvfb on a display number it picks itself; returns (process, ':N')."""
    r, w = os.pipe()
    proc = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1920x1080x24", "-nolisten", "tcp",
                             "-noreset"], pass_fds=[w], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(w)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(r, 16)
        if not chunk:
            break
        number += chunk
    os.close(r)
    if not number.strip():
        proc.kill()
        raise RuntimeError("Xvfb did not report its display")
    return proc, ":" + number.decode().strip()


# ---------------------------------------------------------------------------------------------
# /proc: the process tree, its memory and its threads' context switches.

def process_table():
    """pid -> parent pid, for every process that can be seen."""
    table = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                stat = f.read()
        except OSError:
            continue
        # The command name may hold spaces and parentheses; the fields after the last ')' do not.
        fields = stat[stat.rindex(")") + 2:].split()
        table[int(entry)] = int(fields[1])
    return table


def process_tree(root, marker=None):
    """The program and its descendants; with `marker` (the run's HOME), also every process whose
    command line names it: Chromium starts its crash handlers with a double fork, so that they
    belong to init and not to the browser, and names the profile in their command line."""
    table = process_table()
    tree, frontier = ([root], [root]) if root is not None else ([], [])
    while frontier:
        parent = frontier.pop()
        kids = [p for p, pp in table.items() if pp == parent]
        tree += kids
        frontier += kids
    if marker:
        needle = marker.encode()
        for pid in sorted(table):
            if pid not in tree and needle in read_bytes("/proc/%d/cmdline" % pid):
                tree.append(pid)
    return tree


def read_text(path):
    try:
        with open(path) as f:
            return f.read()
    except OSError:
        return ""


def read_bytes(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError:
        return b""


def comm_of(pid, tid=None):
    path = "/proc/%d/comm" % pid if tid is None else "/proc/%d/task/%d/comm" % (pid, tid)
    return read_text(path).strip()


def memory_of(pids):
    """Summed PSS and RSS in KiB, and a per-process breakdown."""
    total = {"pss_kib": 0, "rss_kib": 0}
    each = []
    for pid in pids:
        values = {}
        for line in read_text("/proc/%d/smaps_rollup" % pid).splitlines():
            key, _, rest = line.partition(":")
            if key in ("Pss", "Rss"):
                values[key.lower() + "_kib"] = int(rest.split()[0])
        if values:
            total["pss_kib"] += values.get("pss_kib", 0)
            total["rss_kib"] += values.get("rss_kib", 0)
            each.append({"pid": pid, "name": comm_of(pid), **values})
    total["processes"] = len(pids)
    total["each"] = each
    return total


def cpu_ms_of(pids):
    """CPU time of the processes `pids` so far, in ms: their own (every thread) and that of the
    children they have reaped. A live process's children are in the list themselves and not yet
    in its reaped figure, so nothing counts twice."""
    tick_ms = 1000 / os.sysconf("SC_CLK_TCK")
    total = 0
    for pid in pids:
        stat = read_text("/proc/%d/stat" % pid)
        if stat:
            fields = stat[stat.rindex(")") + 2:].split()
            total += sum(int(v) for v in fields[11:15])  # utime, stime, cutime, cstime
    return total * tick_ms


def thread_switches(pid):
    """tid -> (name, voluntary, involuntary context switches) for every thread of `pid`."""
    out = {}
    try:
        tids = [int(t) for t in os.listdir("/proc/%d/task" % pid)]
    except OSError:
        return out
    for tid in tids:
        vol = invol = None
        for line in read_text("/proc/%d/task/%d/status" % (pid, tid)).splitlines():
            if line.startswith("voluntary_ctxt_switches:"):
                vol = int(line.split()[1])
            elif line.startswith("nonvoluntary_ctxt_switches:"):
                invol = int(line.split()[1])
        if vol is not None and invol is not None:
            out[tid] = (comm_of(pid, tid), vol, invol)
    return out


def watch_threads(pids, seconds, step=0.25):
    """Per-thread wake-ups of the processes `pids` over `seconds`. A thread wakes once for every time
    it went to sleep (a voluntary switch); involuntary switches are preemptions of a running thread.
    Reading /proc wakes nobody, so the threads are sampled every `step` seconds: a thread that ends
    during the interval keeps its last counts, plus the one wake-up in which it ended."""
    def sample():
        out = {}
        for pid in pids:
            for tid, v in thread_switches(pid).items():
                out[(pid, tid)] = v
        return out

    first = sample()
    last = dict(first)
    ended = set()
    deadline = time.monotonic() + seconds
    while True:
        left = deadline - time.monotonic()
        if left <= 0:
            break
        time.sleep(min(step, left))
        now = sample()
        ended |= set(last) - set(now)
        last.update(now)
    threads = []
    for key, (name, vol, invol) in sorted(last.items()):
        pid, tid = key
        v0, i0 = first[key][1:] if key in first else (0, 0)
        threads.append({"pid": pid, "tid": tid, "name": name, "main": tid == pid == pids[0],
                        "new": key not in first, "ended": key in ended,
                        "wakeups": vol - v0 + (1 if key in ended else 0), "preempted": invol - i0})
    return threads


# ---------------------------------------------------------------------------------------------
# One run of one program.

class program:
    """One program of the comparison. `title` is its window's title, or None for the browser,
    whose window takes the page's title."""

    def __init__(self, label, path, title, argv=None):
        self.label = label
        self.path = path
        self.title = title
        self.m_argv = argv

    def argv(self, home, url):
        return self.m_argv(self.path, home, url) if self.m_argv else [self.path]

    def window_title(self, page_title):
        return self.title or page_title


def chromium_argv(path, home, url):
    """Chromium as a user starts a web application in a window of its own, with a profile of its
    own in the run's HOME. The three --disable flags keep it off the network, which is closed here:
    without them every start tries to reach Google's servers (component updates, sync, field trials,
    safe browsing lists) and the failing connections land in the figures. --no-sandbox only where
    running as root forces it (the sandbox refuses to start as root)."""
    argv = [path, "--user-data-dir=" + home + "/chromium-profile", "--app=" + url, "--no-first-run",
            "--no-default-browser-check", "--disable-background-networking", "--disable-component-update",
            "--disable-sync", "--ozone-platform=x11"]
    if os.geteuid() == 0:
        argv.append("--no-sandbox")
    return argv


def environment_for(home, display, url):
    env = dict(os.environ)
    for k in ("WAYLAND_DISPLAY", "KOVA_DESKTOP_URL"):
        env.pop(k, None)
    env.update({
        "HOME": home,
        "XDG_CONFIG_HOME": home + "/.config",
        "XDG_DATA_HOME": home + "/.local/share",
        "XDG_CACHE_HOME": home + "/.cache",
        "TMPDIR": home + "/tmp",
        "DISPLAY": display,
        "GDK_BACKEND": "x11",
        # No accessibility bus and no session bus: otherwise the toolkit autolaunches bus daemons
        # that outlive the program (and would be counted in one run's tree but not another's).
        "GTK_A11Y": "none",
        "DBUS_SESSION_BUS_ADDRESS": "unix:path=" + home + "/no-session-bus",
        "KOVA_DESKTOP_URL": url,
    })
    return env


def wait_pidfds(fds, patience):
    """Waits until every pidfd is readable (its process ended); returns when the last one did."""
    poller = select.poll()
    for fd in fds:
        poller.register(fd, select.POLLIN)
    left = set(fds)
    deadline = time.monotonic() + patience
    last = time.time_ns()
    while left:
        timeout = max(0, int((deadline - time.monotonic()) * 1000))
        events = poller.poll(timeout)
        if not events:
            return None
        now = time.time_ns()
        for fd, _ in events:
            if fd in left:
                left.discard(fd)
                poller.unregister(fd)
                last = now
    return last


def launch(prog, home, display, url):
    """Spawns the program on `url` with `home` as its HOME; returns the process and the spawn time."""
    os.makedirs(home + "/tmp", exist_ok=True)
    env = environment_for(home, display, url)
    with open(home + "/stderr.txt", "ab") as err:
        spawned = time.time_ns()
        proc = subprocess.Popen(prog.argv(home, url), env=env, stdin=subprocess.DEVNULL, stdout=err, stderr=err,
                                process_group=0)
    return proc, spawned


def close_and_wait(prog, proc, window, home, xd):
    """Sends WM_DELETE_WINDOW and waits for the program and every process of its run to end.
    Returns (close -> program ended, close -> last process ended) in ns and wait4's resource usage."""
    # Exit: pidfds of the whole tree, taken before the close, tell when each process ended.
    fds = []
    for pid in process_tree(proc.pid, home):
        try:
            fds.append(os.pidfd_open(pid))
        except OSError:
            pass
    main_fd = fds[0]
    closed = time.time_ns()
    xd.request_close(window)
    poller = select.poll()
    poller.register(main_fd, select.POLLIN)
    if not poller.poll(int(PATIENCE_S * 1000)):
        raise RuntimeError("%s did not end after its window was closed" % prog.label)
    ended = time.time_ns()
    tree_ended = wait_pidfds(fds, PATIENCE_S)
    for fd in fds:
        os.close(fd)
    # wait4 gives the process's CPU time, all of its threads (ended ones too) and the children it
    # reaped included.
    _, status, usage = os.wait4(proc.pid, 0)
    proc.returncode = os.waitstatus_to_exitcode(status)
    if proc.returncode != 0:
        raise RuntimeError("%s ended with status %d" % (prog.label, proc.returncode))
    return ended - closed, (tree_ended - closed) if tree_ended else None, usage


def end_leftovers(proc, home):
    """Kills whatever of the run is still alive (after a failure, or helpers that outlived the
    program) and waits until it has gone, so that the next launch never overlaps this one. The
    descendants are looked up by parent only while the program is not yet reaped (its pid is its
    own until then), and held by pidfds, so that no reused pid is ever signalled."""
    fds = []
    for pid in process_tree(proc.pid if proc.returncode is None else None, home):
        if pid == proc.pid:
            continue
        try:
            fds.append(os.pidfd_open(pid))
        except OSError:
            pass
    if proc.poll() is None:
        proc.kill()
        proc.wait()
    try:
        os.killpg(proc.pid, signal.SIGKILL)
    except OSError:
        pass
    for fd in fds:
        try:
            signal.pidfd_send_signal(fd, signal.SIGKILL)
        except OSError:
            pass
    wait_pidfds(fds, PATIENCE_S)
    for fd in fds:
        os.close(fd)


def run_once(prog, server, xd, display, args, token, workdir, start_only=False):
    home = tempfile.mkdtemp(prefix="home-", dir=workdir)
    rec = server.new_run(token)
    stderr_path = home + "/stderr.txt"
    result = {"program": prog.label}
    proc, spawned = launch(prog, home, display, server.origin() + "/start/" + token)
    try:
        start = server.wait_report(rec, "start")
        result["to_page_request_ms"] = (rec.page_request_ns - spawned) / 1e6
        result["to_first_script_ms"] = start["first"] - spawned / 1e6
        result["to_load_ms"] = start["load"] - spawned / 1e6
        window = xd.find(prog.window_title("bench"))
        if start_only:
            # The whole tree's CPU time up to the load, the same figure for every program, whichever
            # of its processes reaps which.
            result["start_tree_cpu_ms"] = cpu_ms_of(process_tree(proc.pid, home))
        # A start-up-only run closes its window at once, and waits like the others for the whole
        # tree to end, so that the next launch never overlaps the last one's teardown.
        if not start_only:
            # Settle, then count wake-ups over an idle interval; memory at its end.
            time.sleep(args.settle)
            tree = process_tree(proc.pid, home)
            threads = watch_threads(tree, args.idle)
            result["idle_threads"] = [t for t in threads if t["pid"] == proc.pid]
            result["idle_tree_wakeups"] = sum(t["wakeups"] for t in threads)
            result["idle_s"] = args.idle
            tree = process_tree(proc.pid, home)
            result["memory"] = memory_of(tree)

            # The browser has no bridge: its page stays on the start page.
            if prog.label != "browser":
                rec.go.set()
                bridge = server.wait_report(rec, "bridge")
                if "error" in bridge:
                    raise RuntimeError("bridge page: " + bridge["error"])
                samples = sorted(bridge["samples_us"])
                result["bridge"] = {
                    "p50_us": percentile(samples, 50), "p99_us": percentile(samples, 99),
                    "mean_us": statistics.fmean(samples), "calls_per_s": bridge["rate"],
                    "answer": bridge["answer"], "isolated": bridge["isolated"],
                }
            if prog.label == "shell" and args.command_idle > 0:
                # At rest after one application command: the threads that the command started
                # (the async runtime's, the blocking pool's) are those that did not exist before it.
                before = set(thread_switches(proc.pid))
                rec.go_command.set()
                result["command_outcome"] = server.wait_report(rec, "command")["outcome"]
                threads = watch_threads([proc.pid], args.command_idle)
                for t in threads:
                    t["started_by_command"] = t["tid"] not in before
                result["command_idle_threads"] = threads

        exit_ns, tree_exit_ns, usage = close_and_wait(prog, proc, window, home, xd)
        result["exit_status"] = proc.returncode
        if start_only:
            result["start_cpu_ms"] = (usage.ru_utime + usage.ru_stime) * 1000
        else:
            result["exit_ms"] = exit_ns / 1e6
            result["tree_exit_ms"] = tree_exit_ns / 1e6 if tree_exit_ns is not None else None
    except Exception:
        sys.stderr.write(read_text(stderr_path))
        raise
    finally:
        end_leftovers(proc, home)
        rec.go.set()  # the start page's pending request, if the page never took it
        shutil.rmtree(home, ignore_errors=True)
    return result


def run_spa_pair(prog, server, xd, display, args, pair, workdir):
    """The warm-start scenario for one program: a cold launch on an empty HOME, then a warm one on
    the same HOME, whose data and cache directories (the browser's profile) the first one left."""
    home = tempfile.mkdtemp(prefix="home-", dir=workdir)
    url = server.origin() + "/spa/" + pair + "/index.html"
    results = []
    try:
        for phase in ("cold", "warm"):
            record = server.new_spa_launch(pair)
            proc, spawned = launch(prog, home, display, url)
            try:
                report = server.wait_spa_report(record)
                if not report.get("rendered"):
                    raise RuntimeError("%s: the fixture's script bundle did not run" % prog.label)
                window = xd.find(prog.window_title("spa"))
                # A moment on the page, as anyone gives it before closing: the engines write their
                # cache entries after the load, not during it.
                time.sleep(args.spa_settle)
                exit_ns, _, _ = close_and_wait(prog, proc, window, home, xd)
            except Exception:
                sys.stderr.write(read_text(home + "/stderr.txt"))
                raise
            finally:
                end_leftovers(proc, home)
            with server.m_cond:
                statuses = {k: list(v) for k, v in record.statuses.items()}
            answers = [st for v in statuses.values() for st in v]
            results.append({
                "program": prog.label, "phase": phase,
                "to_first_script_ms": report["first"] - spawned / 1e6,
                "to_load_ms": report["load"] - spawned / 1e6,
                "rendered": report.get("rendered"),
                "statuses": statuses,
                "requests_200": answers.count(200),
                "requests_304": answers.count(304),
                "not_requested": sum(1 for f in server.spa_files() if f not in statuses),
                "exit_ms": exit_ns / 1e6,
            })
    finally:
        shutil.rmtree(home, ignore_errors=True)
    return results


def percentile(sorted_values, p):
    """Nearest-rank percentile."""
    rank = max(1, math.ceil(p / 100 * len(sorted_values)))
    return sorted_values[rank - 1]


# ---------------------------------------------------------------------------------------------
# Size and linking.

def needed_of(path):
    out = subprocess.run(["readelf", "-d", path], capture_output=True, text=True, check=True).stdout
    return [line.split("[")[1].split("]")[0] for line in out.splitlines() if "(NEEDED)" in line]


def closure_of(path):
    out = subprocess.run(["ldd", path], capture_output=True, text=True, check=True).stdout
    return {line.split()[0] for line in out.splitlines() if line.strip()}


def stripped_size(path, workdir):
    target = os.path.join(workdir, os.path.basename(path) + ".stripped")
    subprocess.run(["strip", "-o", target, path], check=True)
    size = os.path.getsize(target)
    os.remove(target)
    return size


def size_report(shell, bare, workdir):
    shell_closure, bare_closure = closure_of(shell.path), closure_of(bare.path)
    return {
        "shell_bytes": os.path.getsize(shell.path),
        "shell_stripped_bytes": stripped_size(shell.path, workdir),
        "bare_stripped_bytes": stripped_size(bare.path, workdir),
        "needed_beyond_bare": sorted(set(needed_of(shell.path)) - set(needed_of(bare.path))),
        "loaded_beyond_bare": sorted(shell_closure - bare_closure),
    }


# ---------------------------------------------------------------------------------------------
# Summary.

def thread_kind(name, program_name):
    """A thread's name with the program's own name taken out, so that the threads of the shell and
    of the bare window can be matched: GLib calls its pool threads "pool-<program>", Mesa its cache
    threads "<program, cut>:disk$N", and an unnamed thread carries the program's name."""
    if name == program_name:
        return "(unnamed)"
    if name == "pool" or name.startswith("pool-"):
        return "pool"
    head, sep, tail = name.partition(":")
    if sep and len(head) >= 4 and program_name.startswith(head):
        return "(program):" + tail
    return name


def threads_by_kind(run):
    program_name = next((t["name"] for t in run["idle_threads"] if t["main"]), "")
    kinds = {}
    for t in run["idle_threads"]:
        kinds.setdefault("(main thread)" if t["main"] else thread_kind(t["name"], program_name), []).append(t)
    return kinds


def idle_summary(run, reference):
    """Wake-ups over the idle interval: of the main thread; of the threads that the reference
    (the bare window's run of the same round) does not have, which are the program's own, the
    busiest of a kind counted first; and of all the others, which are the toolkit's and the
    engine's. Returns (main, own threads, own wake-ups, others)."""
    mine, theirs = threads_by_kind(run), threads_by_kind(reference) if reference else {}
    main = sum(t["wakeups"] for t in mine.get("(main thread)", []))
    own_threads = own_wakeups = others = 0
    for kind, threads in mine.items():
        if kind == "(main thread)":
            continue
        busiest = sorted((t["wakeups"] for t in threads), reverse=True)
        extra = max(0, len(threads) - len(theirs.get(kind, []))) if reference else 0
        own_threads += extra
        own_wakeups += sum(busiest[:extra])
        others += sum(busiest[extra:])
    return main, own_threads, own_wakeups, others


ROWS = [
    # (label, function of a run, format, target as (kind, bound) or None)
    ("start: spawn -> page request (ms)", lambda r: r["to_page_request_ms"], "%.1f", None),
    ("start: spawn -> first script (ms)", lambda r: r["to_first_script_ms"], "%.1f", ("ratio", 1.02)),
    ("start: spawn -> load event (ms)", lambda r: r["to_load_ms"], "%.1f", None),
    ("start: CPU of the program's process, to load and close (ms)", lambda r: r["start_cpu_ms"], "%.1f", None),
    ("start: CPU of the process tree, to load (ms)", lambda r: r["start_tree_cpu_ms"], "%.1f", None),
    ("memory: PSS, process tree (MiB)", lambda r: r["memory"]["pss_kib"] / 1024, "%.1f", ("ratio", 1.02)),
    ("memory: RSS, process tree (MiB)", lambda r: r["memory"]["rss_kib"] / 1024, "%.1f", None),
    ("memory: processes", lambda r: r["memory"]["processes"], "%.0f", None),
    ("memory: PSS, program's own process (MiB)", lambda r: r["memory"]["each"][0]["pss_kib"] / 1024, "%.1f", None),
    ("exit: close -> program ended (ms)", lambda r: r["exit_ms"], "%.1f", None),
    # The shell ends after the engine's network process, once the website data is written; the
    # bare window ends first and leaves its helpers to end on their own. The comparable moment is
    # the end of the whole tree.
    ("exit: close -> last helper ended (ms)", lambda r: r["tree_exit_ms"], "%.1f", ("ratio", 1.5)),
    ("bridge: round trip p50 (us)", lambda r: r["bridge"]["p50_us"], "%.0f", ("ratio", 1.5)),
    ("bridge: round trip p99 (us)", lambda r: r["bridge"]["p99_us"], "%.0f", ("below", 5000)),
    ("bridge: sequential calls per second", lambda r: r["bridge"]["calls_per_s"], "%.0f", None),
    ("idle: main-thread wake-ups", lambda r: r["idle"][0], "%.0f", None),
    ("idle: threads beyond the bare window's", lambda r: r["idle"][1], "%.0f", None),
    ("idle: wake-ups of those threads", lambda r: r["idle"][2], "%.0f", ("below", 1)),
    ("idle: wake-ups of the toolkit's and engine's threads", lambda r: r["idle"][3], "%.0f", None),
    ("idle: wake-ups of every thread of the process tree", lambda r: r["idle_tree_wakeups"], "%.0f", None),
    ("after one command: threads it started", lambda r: r["after_command"][0], "%.0f", None),
    ("after one command: their wake-ups", lambda r: r["after_command"][1], "%.0f", None),
]


def value_of(get, run):
    """A row's figure for one run, or None where the run has none (the bare window runs no command)."""
    try:
        return get(run)
    except (KeyError, TypeError, IndexError):
        return None


def median_or_none(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else None


def verdict(target, shell_value, ratio, interval=None):
    """ok, MISS, or "noise" where the median misses a ratio bound but its interval reaches it."""
    if target is None:
        return ""
    kind, bound = target
    if kind == "ratio":
        if ratio is not None and ratio <= bound:
            word = "ok"
        elif interval is not None and interval[0] <= bound:
            word = "noise"
        else:
            word = "MISS"
        return "%-5s <= %.2fx" % (word, bound)
    ok = shell_value is not None and shell_value < bound
    return "%-5s < %g" % ("ok" if ok else "MISS", bound)


def ratio_interval(pairs, draws=2000):
    """A 95 % bootstrap interval of median(shell) / median(bare), resampling whole rounds."""
    if len(pairs) < 4:
        return None
    rng = random.Random(7)
    ratios = []
    for _ in range(draws):
        sample = [pairs[rng.randrange(len(pairs))] for _ in pairs]
        b = statistics.median(p[1] for p in sample)
        if b:
            ratios.append(statistics.median(p[0] for p in sample) / b)
    ratios.sort()
    return ratios[int(0.025 * len(ratios))], ratios[int(0.975 * len(ratios)) - 1]


def print_table(runs, sizes, args, out):
    by_program = {p: [r for r in runs if r["program"] == p] for p in ("shell", "bare", "browser")}
    shell_runs, bare_runs, browser_runs = by_program["shell"], by_program["bare"], by_program["browser"]
    full = {p: [r for r in group if not r.get("start_only")] for p, group in by_program.items()}
    # Threads are matched against the bare window's run of the same round.
    bare_of_round = {r["round"]: r for r in bare_runs}
    for r in full["shell"]:
        r["idle"] = idle_summary(r, bare_of_round.get(r["round"]))
        if "command_idle_threads" in r:
            started = [t for t in r["command_idle_threads"] if t["started_by_command"]]
            r["after_command"] = (len(started), sum(t["wakeups"] for t in started))
    for r in full["bare"]:
        r["idle"] = idle_summary(r, r)
    # The browser's threads have nothing to match against: its main thread, and the whole tree's row.
    for r in full["browser"]:
        r["idle"] = (idle_summary(r, r)[0], None, None, None)
    out.write("\nKOVA desktop against the bare window: medians of %d rounds (start-up: %d) after %d warm-up round(s)\n"
              % (max(len(g) for g in full.values()), max(len(g) for g in by_program.values()), args.warmup))
    out.write("settle %.1f s, idle interval %.1f s, %d timed bridge calls per run; "
              "interval: 95 %% bootstrap interval of the ratio\n" % (args.settle, args.idle, args.calls))
    if browser_runs:
        out.write("browser: Chromium in app mode on the same page, against the same bare window (no bridge)\n")
    out.write("\n")
    line = "%-60s %10s %10s %7s  %-13s %-15s %10s %8s  %s\n"
    head = line % ("metric", "shell", "bare", "ratio", "interval", "target", "browser", "brw/bare", "interval")
    out.write(head)
    out.write("-" * len(head.rstrip()) + "\n")

    def ratio_of(get, group):
        pairs = [(value_of(get, r), value_of(get, bare_of_round[r["round"]])) for r in group
                 if r["round"] in bare_of_round]
        return [p for p in pairs if p[0] is not None and p[1] is not None]

    for label, get, fmt, target in ROWS:
        s = median_or_none([value_of(get, r) for r in shell_runs])
        b = median_or_none([value_of(get, r) for r in bare_runs])
        w = median_or_none([value_of(get, r) for r in browser_runs])
        ratio = s / b if s is not None and b else None
        interval = ratio_interval(ratio_of(get, shell_runs)) if target and target[0] == "ratio" else None
        w_ratio = w / b if w is not None and b else None
        w_interval = ratio_interval(ratio_of(get, browser_runs)) if w_ratio is not None else None
        out.write(line % (
            label, fmt % s if s is not None else "-", fmt % b if b is not None else "-",
            "%.3f" % ratio if ratio is not None else "-",
            "%.3f-%.3f" % interval if interval else "", verdict(target, s, ratio, interval) if s is not None else "",
            fmt % w if w is not None else "-", "%.3f" % w_ratio if w_ratio is not None else "-",
            "%.3f-%.3f" % w_interval if w_interval else ""))
    if sizes:
        out.write(line % (
            "size: stripped executable (KiB)", "%.0f" % (sizes["shell_stripped_bytes"] / 1024),
            "%.0f" % (sizes["bare_stripped_bytes"] / 1024), "-", "",
            verdict(("below", 1024), sizes["shell_stripped_bytes"] / 1024, None), "-", "-", ""))
        out.write("\nlinked directly beyond the bare window: %s\n" % (", ".join(sizes["needed_beyond_bare"]) or "nothing"))
        out.write("loaded beyond the bare window (whole ldd closure): %s\n"
                  % (", ".join(sizes["loaded_beyond_bare"]) or "nothing"))

    # Which threads woke, per program (medians per thread name), so the engine's own can be told apart.
    for label in ("shell", "bare", "browser"):
        group = full[label]
        if not group:
            continue
        names = {}
        for r in group:
            per_run = {}
            for t in r["idle_threads"]:
                key = ("main thread" if t["main"] else t["name"])
                per_run[key] = per_run.get(key, 0) + t["wakeups"]
            for k, v in per_run.items():
                names.setdefault(k, []).append(v)
        busy = sorted(((statistics.median(v), k) for k, v in names.items()), reverse=True)
        out.write("\nidle wake-ups per thread name, %s (median over rounds, %.1f s): %s\n"
                  % (label, args.idle, ", ".join("%s %g" % (k, v) for v, k in busy if v > 0) or "none"))
        out.write("threads in the %s's own process: %d\n" % (label, len(group[-1]["idle_threads"])))
    # Per-process memory of the last round, to see where the tree's memory lives.
    for label in ("shell", "bare", "browser"):
        group = full[label]
        if group:
            each = ", ".join("%s %.1f" % (p["name"], p.get("pss_kib", 0) / 1024) for p in group[-1]["memory"]["each"])
            out.write("PSS per process (MiB), %s, last round: %s\n" % (label, each))


def print_spa_table(spa_runs, args, fixture_bytes, out):
    """The warm-start scenario: per program, cold and warm launch, their ratio and its interval."""
    programs = [p for p in ("shell", "bare", "browser") if any(r["program"] == p for r in spa_runs)]
    if not programs:
        return
    rounds = len({r["round"] for r in spa_runs})
    out.write("\nWarm start: a %.2f MB single-page application, %d ms added to every request of it; "
              "medians of %d rounds\n" % (fixture_bytes / 1e6, args.spa_latency_ms, rounds))
    out.write("cold: empty HOME; warm: the same HOME again; interval: 95 % bootstrap interval of warm / cold\n\n")
    line = "%-44s" + " %22s" * len(programs) + "\n"
    head = line % (("metric",) + tuple(programs))
    out.write(head)
    out.write("-" * len(head.rstrip()) + "\n")

    def runs_of(program, phase):
        return {r["round"]: r for r in spa_runs if r["program"] == program and r["phase"] == phase}

    def cell(values, fmt):
        m = median_or_none(values)
        return fmt % m if m is not None else "-"

    for key, what in (("to_first_script_ms", "first script"), ("to_load_ms", "load event")):
        for phase in ("cold", "warm"):
            out.write(line % (("%s: spawn -> %s (ms)" % (phase, what),)
                              + tuple(cell([r[key] for r in runs_of(p, phase).values()], "%.1f") for p in programs)))
        cells = []
        for p in programs:
            cold, warm = runs_of(p, "cold"), runs_of(p, "warm")
            pairs = [(warm[i][key], cold[i][key]) for i in cold if i in warm]
            if not pairs:
                cells.append("-")
                continue
            ratio = statistics.median(v for v, _ in pairs) / statistics.median(v for _, v in pairs)
            interval = ratio_interval(pairs)
            cells.append("%.3f" % ratio + (" (%.3f-%.3f)" % interval if interval else ""))
        out.write(line % (("warm / cold, %s" % what,) + tuple(cells)))
    for phase in ("cold", "warm"):
        cells = []
        for p in programs:
            group = list(runs_of(p, phase).values())
            cells.append("%s / %s / %s" % tuple(cell([r[k] for r in group], "%.0f")
                                                for k in ("requests_200", "requests_304", "not_requested")))
        out.write(line % (("%s: requests 200 / 304 / not requested" % phase,) + tuple(cells)))
    for phase in ("cold", "warm"):
        out.write(line % (("%s: close -> program ended (ms)" % phase,)
                          + tuple(cell([r["exit_ms"] for r in runs_of(p, phase).values()], "%.1f") for p in programs)))
    # Which file got what, in the last round, to see which of them a program revalidates.
    last = max(r["round"] for r in spa_runs)
    for p in programs:
        detail = []
        for phase in ("cold", "warm"):
            r = runs_of(p, phase).get(last)
            if r:
                detail.append("%s %s" % (phase, ", ".join("%s %s" % (f, "/".join(map(str, r["statuses"].get(f, []))) or "-")
                                                         for f in sorted(FIXTURE_FILES))))
        out.write("answers per file, %s, last round: %s\n" % (p, "; ".join(detail)))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    build = os.path.join(here, "..", "build", "release")
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--shell", default=os.path.join(build, "kova-desktop", "kova-desktop"))
    parser.add_argument("--bare", default=os.path.join(build, "bench", "kova-bench-bare"))
    parser.add_argument("--rounds", type=int, default=8, help="measured rounds (default 8)")
    parser.add_argument("--warmup", type=int, default=1, help="warm-up rounds, dropped (default 1)")
    parser.add_argument("--start-rounds", type=int, default=16,
                        help="further rounds that measure start-up only (default 16)")
    parser.add_argument("--settle", type=float, default=2.0, help="seconds after the load event before the idle interval")
    parser.add_argument("--idle", type=float, default=5.0, help="seconds of the idle interval")
    parser.add_argument("--calls", type=int, default=2000, help="timed bridge calls per run")
    parser.add_argument("--command-idle", type=float, default=12.0,
                        help="seconds the shell is watched at rest after one application command (0: no command)")
    parser.add_argument("--json", help="write every run's raw figures to this file")
    parser.add_argument("--only", choices=["shell", "bare", "browser"], help="run one program only (for profiling)")
    parser.add_argument("--browser", default="chromium",
                        help="the browser of the third column, started in app mode (default: chromium)")
    parser.add_argument("--no-browser", action="store_true", help="leave the browser column out")
    parser.add_argument("--spa-rounds", type=int, default=6,
                        help="measured rounds of the warm-start scenario, after --warmup ones (default 6; 0: none)")
    parser.add_argument("--spa-latency-ms", type=int, default=50,
                        help="latency the server adds to every request of the warm-start fixture (default 50)")
    parser.add_argument("--spa-settle", type=float, default=1.0,
                        help="seconds on the fixture's page after its load event before the window is closed")
    parser.add_argument("--table", metavar="JSON", help="print the table of an earlier run's --json file and stop")
    args = parser.parse_args()
    if args.table:
        with open(args.table) as f:
            saved = json.load(f)
        saved_args = argparse.Namespace(**saved["args"])
        print_table([r for r in saved["runs"] if not r["warmup"]], saved["sizes"], saved_args, sys.stdout)
        spa_runs = [r for r in saved.get("spa_runs", []) if not r["warmup"]]
        print_spa_table(spa_runs, saved_args, saved.get("spa_bytes", 0), sys.stdout)
        return
    if args.rounds < 1:
        parser.error("--rounds must be at least 1")

    shell = program("shell", os.path.abspath(args.shell), "KOVA")
    bare = program("bare", os.path.abspath(args.bare), "bare-window")
    programs = [shell, bare]
    if not args.no_browser and args.only in (None, "browser"):
        found = shutil.which(args.browser)
        if not found:
            parser.error("no browser %r: install it (apt-get install chromium; scripts/bench.sh does) "
                         "or pass --no-browser" % args.browser)
        programs.append(program("browser", found, None, chromium_argv))
    order = [p for p in programs if args.only in (None, p.label)]
    for p in order:
        if not os.access(p.path, os.X_OK):
            parser.error("not an executable: " + p.path)

    workdir = tempfile.mkdtemp(prefix="kova-bench-")
    xvfb, display = start_xvfb()
    server = bench_server(args.calls, warm=200, command=args.command_idle > 0,
                          spa_latency_s=args.spa_latency_ms / 1000)
    xd = x_display(display)
    runs = []
    spa_runs = []
    try:
        sizes = size_report(shell, bare, workdir) if shell in order and bare in order else None
        total = args.warmup + args.rounds
        for i in range(total):
            for prog in order:
                r = run_once(prog, server, xd, display, args, "%s-%d" % (prog.label, i), workdir)
                r["round"] = i
                r["warmup"] = i < args.warmup
                bridge = "%5.0f us" % r["bridge"]["p50_us"] if "bridge" in r else "       -"
                sys.stderr.write("round %d/%d %-7s first script %7.1f ms  PSS %6.1f MiB  bridge p50 %s  "
                                 "exit %6.1f ms\n" % (i + 1, total, prog.label, r["to_first_script_ms"],
                                                      r["memory"]["pss_kib"] / 1024, bridge, r["exit_ms"]))
                runs.append(r)
        # Start-up varies most from launch to launch, and a launch that stops at the first script is
        # short: more of them narrow its median. They only add to the start-up rows.
        for i in range(total, total + args.start_rounds):
            for prog in order:
                r = run_once(prog, server, xd, display, args, "%s-%d" % (prog.label, i), workdir, start_only=True)
                r["round"] = i
                r["warmup"] = False
                r["start_only"] = True
                sys.stderr.write("start %d/%d %-7s first script %7.1f ms\n"
                                 % (i - total + 1, args.start_rounds, prog.label, r["to_first_script_ms"]))
                runs.append(r)
        # Warm start: per round and program a cold launch and a warm one, interleaved like the rest.
        spa_total = args.warmup + args.spa_rounds if args.spa_rounds > 0 else 0
        for i in range(spa_total):
            for prog in order:
                for r in run_spa_pair(prog, server, xd, display, args, "%s-%d" % (prog.label, i), workdir):
                    r["round"] = i
                    r["warmup"] = i < args.warmup
                    sys.stderr.write("spa %d/%d %-7s %s load event %7.1f ms  200/304/none %d/%d/%d\n"
                                     % (i + 1, spa_total, prog.label, r["phase"], r["to_load_ms"],
                                        r["requests_200"], r["requests_304"], r["not_requested"]))
                    spa_runs.append(r)
    finally:
        xd.close()
        server.close()
        xvfb.terminate()
        xvfb.wait()
        shutil.rmtree(workdir, ignore_errors=True)

    measured = [r for r in runs if not r["warmup"]]
    print_table(measured, sizes, args, sys.stdout)
    print_spa_table([r for r in spa_runs if not r["warmup"]], args, server.spa_bytes(), sys.stdout)
    if args.json:
        with open(args.json, "w") as f:
            json.dump({"args": vars(args), "sizes": sizes, "runs": runs, "spa_runs": spa_runs,
                       "spa_bytes": server.spa_bytes()}, f, indent=1)


if __name__ == "__main__":
    main()
