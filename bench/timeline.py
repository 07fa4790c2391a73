#!/usr/bin/env python3
"""Start-up timeline: where the time to a page's first script goes, for each program.

Runs each program a few times under `strace -f` (process starts and socket connections only) on a
private Xvfb against a local page, and prints the median time after spawn of each step:

  main thread connects to the X server   the toolkit's start (gtk_init) is under way
  network process started               the engine's network process (exec)
  web process started                   the engine's web process (exec)
  web process connects to the X server  the web process's own display and GL start
  page requested                        the server sees the request for the page
  first script                          the page's first script runs (its own clock)

strace slows every system call a little, so the absolute times are longer than in the benchmark;
the order of the steps and the gaps between them are what this shows. Usage:

  python3 bench/timeline.py --program shell=build/release/kova-desktop/kova-desktop \\
                            --program bare=build/release/bench/kova-bench-bare --runs 5
"""
import argparse
import http.server
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

from programs import environment_for
from x11 import start_xvfb

PAGE = (b"<!DOCTYPE html><html><head><script>fetch('/first?' + (performance.timeOrigin + performance.now()) / 1000)"
        b"</script><title>KOVA</title></head><body>timeline</body></html>")

STEPS = [
    ("x", "main thread connects to the X server"),
    ("network", "network process started"),
    ("web", "web process started"),
    ("web_x", "web process connects to the X server"),
    ("request", "page requested"),
    ("first", "first script"),
]


class Server:
    """The page and the first script's report, with the time each arrived."""

    def __init__(self):
        self.events = {}
        self.lock = threading.Lock()
        outer = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def do_GET(self):
                now = time.time()
                with outer.lock:
                    if self.path == "/":
                        outer.events.setdefault("request", now)
                    elif self.path.startswith("/first?"):
                        outer.events.setdefault("first", float(self.path.split("?", 1)[1]))
                body = PAGE if self.path == "/" else b""
                self.send_response(200)
                self.send_header("Content-Type", "text/html")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def origin(self):
        return "http://127.0.0.1:%d" % self.httpd.server_address[1]

    def reset(self):
        with self.lock:
            self.events = {}

    def get(self, name):
        with self.lock:
            return self.events.get(name)


def parse_trace(path, main_pid):
    """Times of the steps that strace saw: the first of each kind."""
    found = {}
    line_re = re.compile(r"(\d+)\s+(\d+\.\d+) (.*)")
    roles = {}
    for line in open(path, errors="replace"):
        m = line_re.match(line)
        if not m:
            continue
        pid, when, call = int(m.group(1)), float(m.group(2)), m.group(3)
        if call.startswith("execve(") and call.endswith("= 0"):
            name = call.split('"')[1].rsplit("/", 1)[-1]
            if name.startswith("WebKitNetworkProcess"):
                roles[pid] = "network"
                found.setdefault("network", when)
            elif name.startswith("WebKitWebProcess"):
                roles[pid] = "web"
                found.setdefault("web", when)
        elif call.startswith("connect(") and "X11-unix" in call:
            if pid == main_pid:
                found.setdefault("x", when)
            elif roles.get(pid) == "web":
                found.setdefault("web_x", when)
    return found


def run_once(program, server, display, workdir):
    home = tempfile.mkdtemp(prefix="home-", dir=workdir)
    os.makedirs(os.path.join(home, "tmp"))
    trace = os.path.join(workdir, "trace.txt")
    env = environment_for(home, display, server.origin() + "/")
    server.reset()
    spawned = time.time()
    tracer = subprocess.Popen(["strace", "-f", "-ttt", "-e", "trace=execve,connect", "-e", "signal=none", "-o", trace,
                               program], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                              start_new_session=True)
    deadline = time.time() + 60
    while server.get("first") is None and time.time() < deadline:
        time.sleep(0.05)
    time.sleep(0.2)
    os.killpg(tracer.pid, signal.SIGTERM)
    try:
        tracer.wait(timeout=10)
    except subprocess.TimeoutExpired:
        os.killpg(tracer.pid, signal.SIGKILL)
        tracer.wait()
    main_pid = None
    for line in open(trace, errors="replace"):
        main_pid = int(line.split()[0])
        break
    steps = parse_trace(trace, main_pid)
    steps["request"] = server.get("request")
    steps["first"] = server.get("first")
    shutil.rmtree(home, ignore_errors=True)
    return {k: (v - spawned) * 1000 for k, v in steps.items() if v is not None}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--program", action="append", required=True, metavar="NAME=PATH")
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()
    programs = [p.split("=", 1) for p in args.program]
    server = Server()
    xvfb, display = start_xvfb()
    workdir = tempfile.mkdtemp(prefix="kova-timeline-")
    results = {name: [] for name, _ in programs}
    try:
        for _ in range(args.runs):
            for name, path in programs:  # interleaved, like the benchmark
                results[name].append(run_once(path, server, display, workdir))
    finally:
        xvfb.terminate()
        shutil.rmtree(workdir, ignore_errors=True)
    names = [name for name, _ in programs]
    print("median ms after spawn, %d runs each, under strace" % args.runs)
    print("%-40s" % "step" + "".join("%12s" % n for n in names))
    for key, label in STEPS:
        row = "%-40s" % label
        for name in names:
            values = [r[key] for r in results[name] if key in r]
            row += "%12s" % ("%.0f" % statistics.median(values) if values else "-")
        print(row)
    return 0


if __name__ == "__main__":
    sys.exit(main())
