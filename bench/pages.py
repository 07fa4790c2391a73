"""The benchmark's pages: the start page, the bridge page and the warm-start fixture, a generated
single-page application of about 2 MB."""

import hashlib


# The shell's bridge message (the key, the document's origin and the call's JSON text): the bare
# window's echo message has the same shape and size.
ECHO_TEXT_JS = ("({key: '0123456789abcdef0123456789abcdef', origin: location.origin, "
                "call: JSON.stringify({cmd: 'app.name', args: {}})})")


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



# Frame cadence: frames per second of an animation driven by requestAnimationFrame, light (one plain
# box) and heavy (forty boxes with rounded corners and shadows, moving and turning over the whole
# window), each for LIGHT_MS; then a scripted session that shows VIEWS views (a heading and a list of
# forty items each) and waits one frame for each, as a test or a user stepping through an app does.
CADENCE_PAGE = """<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>cadence</title>
<style>
body { margin: 0; font: 14px sans-serif; overflow: hidden; }
.box { position: absolute; left: 0; top: 0; width: 80px; height: 80px; border-radius: 12px; background: #4a7bd0; }
.heavy { box-shadow: 0 8px 24px rgba(0, 0, 0, .45), 0 2px 6px rgba(0, 0, 0, .3); }
</style></head><body><div id="stage"></div><div id="view"></div>
<script>
"use strict";
function frame() { return new Promise(function (resolve) { requestAnimationFrame(resolve); }); }
async function animate(count, heavy, ms) {
  const stage = document.getElementById("stage");
  const boxes = [];
  for (let i = 0; i < count; i++) {
    const b = document.createElement("div");
    b.className = heavy ? "box heavy" : "box";
    stage.appendChild(b);
    boxes.push(b);
  }
  const first = await frame();
  let now = first, frames = 0;
  while (now - first < ms) {
    const w = innerWidth - 100, h = innerHeight - 100, t = now - first;
    boxes.forEach(function (b, i) {
      const p = (t / 1000 + i * 0.37) % 2, x = (p < 1 ? p : 2 - p) * w;
      const y = (Math.sin(t / 700 + i) * 0.5 + 0.5) * h;
      b.style.transform = "translate(" + x.toFixed(1) + "px," + y.toFixed(1) + "px) rotate(" + ((t / 10 + i * 9) % 360).toFixed(1) + "deg)";
    });
    now = await frame();
    frames++;
  }
  stage.textContent = "";
  return frames * 1000 / (now - first);
}
async function session(views) {
  const view = document.getElementById("view");
  await frame();
  const start = performance.now();
  for (let v = 0; v < views; v++) {
    let html = "<h2>View " + v + "</h2><ul>";
    for (let i = 0; i < 40; i++) html += "<li>Item " + v + "." + i + " <b>" + v * i + "</b></li>";
    view.innerHTML = html + "</ul>";
    await frame();
  }
  return performance.now() - start;
}
addEventListener("load", function () {
  setTimeout(async function () {
    const light = await animate(1, false, LIGHT_MS);
    const heavy = await animate(40, true, LIGHT_MS);
    const session_ms = await session(VIEWS);
    fetch("/report/TOKEN", {method: "POST", body: JSON.stringify({tag: "cadence", light_fps: light,
                                                                   heavy_fps: heavy, session_ms: session_ms})});
  }, 1000);
});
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


# The large application: a single-page application as big as a web code editor or a chat client
# (several MB of script), generated here and the same for every launch. Its page loads one large
# bundle; at load the bundle builds a view of many DOM nodes, starts two dedicated workers (each
# with a script of its own, which they parse and run before they answer) and registers a service
# worker that caches the application's files. The page reports once the view is built, both
# workers have answered, the service worker is active and the next frame has been drawn: the
# moment it is usable. Afterwards a clock on the page ticks once a second, as applications' do.

BIGAPP_PAGE = """<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>bigapp</title>
<link rel="stylesheet" href="app.css">
<script src="app.js" defer></script>
</head><body><header id="clock"></header><main id="app">Loading...</main></body></html>
"""

BIGAPP_BOOT = """
async function boot() {
  const token = location.pathname.split("/")[2];
  const report = (value) => fetch("/report/" + token, {method: "POST", body: JSON.stringify(value)});
  try {
    const loaded = new Promise((resolve) => {
      if (document.readyState === "complete") resolve(); else addEventListener("load", resolve);
    });
    // The view: ROWS rows of CELLS cells, each with a little text and a class of its own.
    const app = document.getElementById("app");
    const table = document.createElement("table");
    for (let r = 0; r < ROWS; r++) {
      const tr = document.createElement("tr");
      for (let c = 0; c < CELLS; c++) {
        const td = document.createElement("td");
        td.className = "panel-" + ((r * CELLS + c) % 400);
        td.textContent = formatRow0([r, c, r * c / 7], {}).slice(0, 24);
        tr.appendChild(td);
      }
      table.appendChild(tr);
    }
    app.textContent = "";
    app.appendChild(table);
    const workers = [0, 1].map((i) => new Promise((resolve, reject) => {
      const w = new Worker("worker.js");
      w.onmessage = (e) => resolve(e.data);
      w.onerror = (e) => reject(new Error("worker " + i + ": " + e.message));
      w.postMessage({n: 20000 + i});
    }));
    let serviceWorker = "none";
    const registered = navigator.serviceWorker
      ? navigator.serviceWorker.register("sw.js").then(() => navigator.serviceWorker.ready)
          .then(() => { serviceWorker = "active"; })
      : Promise.resolve();
    await Promise.all([loaded, registered].concat(workers));
    await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
    const usable = performance.timeOrigin + performance.now();
    const load = performance.timeOrigin + performance.getEntriesByType("navigation")[0].loadEventStart;
    await report({tag: "app", usable: usable, load: load, nodes: document.getElementsByTagName("*").length,
                  service_worker: serviceWorker});
    const clock = document.getElementById("clock");
    setInterval(() => { clock.textContent = new Date().toISOString(); }, 1000);
  } catch (e) {
    report({tag: "app", error: String(e && e.stack || e)});
  }
}
boot();
"""

BIGAPP_WORKER_END = """
onmessage = function (e) {
  let sum = 0;
  for (let i = 0; i < e.data.n; i++) sum += formatRow0([i, i / 3], {}).length;
  postMessage({sum: sum});
};
"""

BIGAPP_SERVICE_WORKER = """
const FILES = ["index.html", "app.js", "app.css", "worker.js"];
self.addEventListener("install", (e) => {
  e.waitUntil(caches.open("bigapp-v1").then((c) => c.addAll(FILES)).then(() => self.skipWaiting()));
});
self.addEventListener("activate", (e) => { e.waitUntil(self.clients.claim()); });
self.addEventListener("fetch", (e) => {
  e.respondWith(caches.match(e.request).then((hit) => hit || fetch(e.request)));
});
"""


def _generated_script(target, start=0):
    """Generated, ordinary JavaScript of about `target` bytes (the warm-start fixture's pieces)."""
    parts, n, size = [], start, 0
    while size < target:
        text = _SPA_FUNCTIONS[n % len(_SPA_FUNCTIONS)].format(n=n, d=1 + n % 7, size=10 + n % 40)
        parts.append(text)
        size += len(text)
        n += 1
    return "".join(parts)


def bigapp_fixture(script_mb=6.0, rows=1500, cells=12):
    """The large application's files: name -> (body, media type)."""
    script = ("\"use strict\";\n" + _generated_script(int(script_mb * 1_000_000))
              + BIGAPP_BOOT.replace("ROWS", str(rows)).replace("CELLS", str(cells)))
    worker = "\"use strict\";\n" + _generated_script(400_000) + BIGAPP_WORKER_END
    style = spa_fixture()["app.css"][0]
    return {
        "index.html": (BIGAPP_PAGE.encode(), "text/html; charset=utf-8"),
        "app.js": (script.encode(), "text/javascript"),
        "app.css": (style, "text/css"),
        "worker.js": (worker.encode(), "text/javascript"),
        "sw.js": (BIGAPP_SERVICE_WORKER.encode(), "text/javascript"),
    }
