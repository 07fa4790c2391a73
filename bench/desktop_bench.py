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

Warm start: a single-page application of about 2 MB (generated here, served with
Cache-Control max-age and an ETag, every request of it delayed by --spa-latency-ms), opened by each
program twice on the same HOME: cold (empty data and cache directories), then warm (what the cold
launch left). Spawn -> load event, and how many of the fixture's files got 200, 304, or no request.

Frame cadence, last: a page animates one plain box, then forty boxes with shadows, with
requestAnimationFrame (frames per second), then steps through 100 views waiting one frame for each
(the session's time).

Every run has its own HOME, but all share one Mesa shader cache, as every program of a user's
session does: a GL program's first start on an empty cache compiles its shaders (the toolkit's GL
renderer takes about half a second here, on a software rasterizer); the warm-up round fills it.
--fresh-shader-cache gives every run an empty one instead.

Standard library only (X11 through ctypes). Run it through scripts/bench.sh. Beside this command
line: pages.py (the pages and the warm-start fixture), server.py (the HTTP server), x11.py (Xvfb,
and closing a window), procfs.py (the process tree's memory, CPU time and wake-ups), programs.py
(how each program is started; sizes), runs.py (one run of one program) and report.py (statistics
and tables).
"""

import argparse
import json
import os
import shutil
import sys
import tempfile

import programs as programs_module
from programs import chromium_argv, program, size_report
from report import (print_app_table, print_cadence_table, print_first_start_table, print_session_end_table,
                    print_spa_table, print_table)
from runs import PATIENCE_S, run_app, run_cadence, run_once, run_session_end, run_spa_pair
from server import bench_server
from x11 import start_xvfb, x_display


_warned = set()


def warn_unsandboxed(run, prog):
    """Says once per program when its engine runs without its sandbox: such figures are not the
    ones users get (the sandbox costs start-up time and memory)."""
    if run.get("sandboxed") is not False or prog.label in _warned:
        return
    _warned.add(prog.label)
    why = (" (/.flatpak-info exists: the engine believes it runs inside Flatpak)"
           if os.path.exists("/.flatpak-info") else "")
    sys.stderr.write("WARNING: the %s's web processes run without the engine's sandbox%s; the figures are "
                     "not those of a user's machine\n" % (prog.label, why))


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
    parser.add_argument("--only", choices=["shell", "floor", "bare", "browser"],
                        help="run one program only (for profiling)")
    parser.add_argument("--browser", default="chromium",
                        help="the browser of the third column, started in app mode (default: chromium)")
    parser.add_argument("--no-browser", action="store_true", help="leave the browser column out")
    parser.add_argument("--spa-rounds", type=int, default=6,
                        help="measured rounds of the warm-start scenario, after --warmup ones (default 6; 0: none)")
    parser.add_argument("--spa-latency-ms", type=int, default=50,
                        help="latency the server adds to every request of the warm-start fixture (default 50)")
    parser.add_argument("--spa-settle", type=float, default=1.0,
                        help="seconds on the fixture's page after its load event before the window is closed")
    parser.add_argument("--cadence-rounds", type=int, default=3,
                        help="measured rounds of the frame-cadence scenario, after --warmup ones (default 3; 0: none)")
    parser.add_argument("--cadence-ms", type=int, default=3000,
                        help="milliseconds each animation of the cadence page runs (default 3000)")
    parser.add_argument("--cadence-views", type=int, default=100,
                        help="views of the cadence page's scripted session (default 100)")
    parser.add_argument("--fresh-shader-cache", action="store_true",
                        help="every run gets an empty Mesa shader cache: each start is a first start on the machine")
    parser.add_argument("--first-start-rounds", type=int, default=6,
                        help="rounds of start-up with an empty shader cache: a first start after install (default 6; 0: none)")
    parser.add_argument("--session-end-rounds", type=int, default=5,
                        help="rounds of a session's end, SIGTERM to the process group (default 5; 0: none)")
    parser.add_argument("--app-rounds", type=int, default=3,
                        help="measured rounds of the large application, after --warmup ones (default 3; 0: none)")
    parser.add_argument("--app-settle", type=float, default=5.0,
                        help="seconds on the large application once usable, before its memory is read")
    parser.add_argument("--app-idle", type=float, default=10.0,
                        help="seconds over which the large application's CPU time at rest is taken")
    parser.add_argument("--no-cpu-painting", action="store_true",
                        help="leave out the cadence column of the shell with the engine compositing on the CPU")
    parser.add_argument("--table", metavar="JSON", help="print the table of an earlier run's --json file and stop")
    args = parser.parse_args()
    if args.table:
        with open(args.table) as f:
            saved = json.load(f)
        saved_args = argparse.Namespace(**saved["args"])
        print_table([r for r in saved["runs"] if not r["warmup"]], saved["sizes"], saved_args, sys.stdout)
        spa_runs = [r for r in saved.get("spa_runs", []) if not r["warmup"]]
        print_spa_table(spa_runs, saved_args, saved.get("spa_bytes", 0), sys.stdout)
        print_cadence_table([r for r in saved.get("cadence_runs", []) if not r["warmup"]], saved_args, sys.stdout)
        print_first_start_table(saved.get("first_start_runs", []), saved_args, sys.stdout)
        print_session_end_table(saved.get("session_end_runs", []), saved_args, sys.stdout)
        print_app_table([r for r in saved.get("app_runs", []) if not r["warmup"]], saved_args,
                        saved.get("app_bytes", 0), sys.stdout)
        return
    if args.rounds < 1:
        parser.error("--rounds must be at least 1")

    programs_module.fresh_shader_cache = args.fresh_shader_cache
    shell = program("shell", os.path.abspath(args.shell), "KOVA")
    # The floor: the bare window drawing as the shell draws (toolkit renderer, engine compositing).
    floor = program("floor", os.path.abspath(args.bare), "bare-window", args=["--floor"])
    bare = program("bare", os.path.abspath(args.bare), "bare-window")
    # For the heavy painting: the shell with the engine's compositing painted on the CPU.
    shell_cpu = program("shell-cpu", os.path.abspath(args.shell), "KOVA",
                        env={"WEBKIT_SKIA_ENABLE_CPU_RENDERING": "1"})
    programs = [shell, floor, bare]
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
    server = bench_server(args.calls, warm=200, command=args.command_idle > 0, patience=PATIENCE_S,
                          spa_latency_s=args.spa_latency_ms / 1000, cadence_ms=args.cadence_ms,
                          cadence_views=args.cadence_views)
    xd = x_display(display)
    runs = []
    spa_runs = []
    cadence_runs = []
    first_start_runs = []
    session_end_runs = []
    app_runs = []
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
                warn_unsandboxed(r, prog)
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
        # A first start after install: an empty shader cache (and, as always, a fresh HOME).
        for i in range(args.first_start_rounds):
            for prog in order:
                r = run_once(prog, server, xd, display, args, "%s-first-%d" % (prog.label, i), workdir,
                             start_only=True, fresh_cache=True)
                r["round"] = i
                sys.stderr.write("first start %d/%d %-7s first script %7.1f ms\n"
                                 % (i + 1, args.first_start_rounds, prog.label, r["to_first_script_ms"]))
                first_start_runs.append(r)
        # A session's end: SIGTERM to the whole process group.
        for i in range(args.session_end_rounds):
            for prog in order:
                r = run_session_end(prog, server, xd, display, args, "%s-end-%d" % (prog.label, i), workdir)
                r["round"] = i
                sys.stderr.write("session end %d/%d %-7s program %7.1f ms  tree %7.1f ms\n"
                                 % (i + 1, args.session_end_rounds, prog.label, r["exit_ms"], r["tree_exit_ms"] or -1))
                session_end_runs.append(r)
        # The large application: shell, floor and browser.
        app_total = args.warmup + args.app_rounds if args.app_rounds > 0 else 0
        for i in range(app_total):
            for prog in order:
                if prog.label == "bare":
                    continue
                r = run_app(prog, server, xd, display, args, "%s-app-%d" % (prog.label, i), workdir)
                r["round"] = i
                r["warmup"] = i < args.warmup
                sys.stderr.write("app %d/%d %-7s usable %7.1f ms  PSS %6.1f MiB  idle CPU %5.0f ms\n"
                                 % (i + 1, app_total, prog.label, r["to_usable_ms"], r["pss_mib"], r["idle_cpu_ms"]))
                app_runs.append(r)
        # Frame cadence, interleaved like the rest; with the shell painting on the CPU beside.
        cadence_order = list(order)
        if not args.no_cpu_painting and shell in order:
            cadence_order.insert(1, shell_cpu)
        cadence_total = args.warmup + args.cadence_rounds if args.cadence_rounds > 0 else 0
        for i in range(cadence_total):
            for prog in cadence_order:
                r = run_cadence(prog, server, xd, display, args, "%s-cadence-%d" % (prog.label, i), workdir)
                r["round"] = i
                r["warmup"] = i < args.warmup
                sys.stderr.write("cadence %d/%d %-7s light %5.1f fps  heavy %5.1f fps  session %7.0f ms\n"
                                 % (i + 1, cadence_total, prog.label, r["light_fps"], r["heavy_fps"],
                                    r["session_ms"]))
                cadence_runs.append(r)
    finally:
        xd.close()
        server.close()
        xvfb.terminate()
        xvfb.wait()
        shutil.rmtree(workdir, ignore_errors=True)

    measured = [r for r in runs if not r["warmup"]]
    print_table(measured, sizes, args, sys.stdout)
    print_spa_table([r for r in spa_runs if not r["warmup"]], args, server.spa_bytes(), sys.stdout)
    print_cadence_table([r for r in cadence_runs if not r["warmup"]], args, sys.stdout)
    print_first_start_table(first_start_runs, args, sys.stdout)
    print_session_end_table(session_end_runs, args, sys.stdout)
    print_app_table([r for r in app_runs if not r["warmup"]], args, server.bigapp_bytes(), sys.stdout)
    if args.json:
        with open(args.json, "w") as f:
            json.dump({"args": vars(args), "sizes": sizes, "runs": runs, "spa_runs": spa_runs,
                       "spa_bytes": server.spa_bytes(), "cadence_runs": cadence_runs,
                       "first_start_runs": first_start_runs, "session_end_runs": session_end_runs,
                       "app_runs": app_runs, "app_bytes": server.bigapp_bytes()}, f, indent=1)


if __name__ == "__main__":
    main()
