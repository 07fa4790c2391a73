"""The benchmark's HTTP server on 127.0.0.1: serves the pages, notes when each run's page request
arrives, keeps what the pages report, and holds the start page's pending request until the driver
lets it go."""

import http.server
import json
import threading
import time
import urllib.parse

from pages import BRIDGE_PAGE, CADENCE_PAGE, ECHO_TEXT_JS, START_PAGE, bigapp_fixture, spa_fixture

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
    """HTTP on 127.0.0.1 and a free port; one token per run keeps runs apart. `patience` bounds
    every wait for a page, as a guard against hangs."""

    def __init__(self, calls, warm, command, patience, spa_latency_s=0.05, cadence_ms=3000, cadence_views=100):
        self.m_patience = patience
        self.m_cond = threading.Condition()
        self.m_runs = {}
        self.m_spa = spa_fixture()
        self.m_bigapp = bigapp_fixture()
        self.m_spa_launches = {}  # launch pair -> the launch of it now running
        outer = self
        bridge_page = (BRIDGE_PAGE.replace("ECHO_TEXT", ECHO_TEXT_JS)
                       .replace("CALLS", str(calls)).replace("WARM", str(warm))
                       .replace("COMMAND", "true" if command else "false"))
        cadence_page = CADENCE_PAGE.replace("LIGHT_MS", str(cadence_ms)).replace("VIEWS", str(cadence_views))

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
                if self.path.startswith("/bigapp/"):
                    # /bigapp/<token>/<file>: the large application, cacheable like any site's.
                    parts = urllib.parse.urlsplit(self.path).path.strip("/").split("/")
                    if len(parts) != 3 or parts[2] not in outer.m_bigapp:
                        return self.reply(404)
                    body, content_type = outer.m_bigapp[parts[2]]
                    return self.reply(200, body, content_type, cache="max-age=3600")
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
                    rec.go.wait(patience * 4)
                    return self.reply(200, ("/bridge/" + token).encode())
                if kind == "wait-command":
                    rec.go_command.wait(patience * 4)
                    return self.reply(200)
                if kind == "cadence":
                    return self.reply(200, cadence_page.replace("TOKEN", token).encode(), "text/html; charset=utf-8")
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

    def bigapp_bytes(self):
        return sum(len(body) for body, _ in self.m_bigapp.values())

    def spa_bytes(self):
        return sum(len(body) for body, _, _ in self.m_spa.values())

    def wait_spa_report(self, launch):
        patience = self.m_patience
        deadline = time.monotonic() + patience
        with self.m_cond:
            while launch.report is None:
                left = deadline - time.monotonic()
                if left <= 0:
                    raise RuntimeError("no report from the SPA page within %d s" % patience)
                self.m_cond.wait(left)
            return launch.report

    def wait_report(self, rec, tag):
        patience = self.m_patience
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
