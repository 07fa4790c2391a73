"""One run of one program: launched under the run's own HOME, measured while the driver steps its
pages through start-up, idle, bridge and one command, closed as a window manager closes it, and
awaited to the end of its last process. And the warm-start scenario's cold and warm launch."""

import os
import select
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

from procfs import (cpu_ms_of, memory_of, process_tree, read_text, thread_switches, wait_pidfds, watch_threads,
                    web_processes_sandboxed)
from programs import environment_for
from report import percentile

# Upper bound for any wait: a guard against hangs, not a measurement.
PATIENCE_S = 60.0


def launch(prog, home, display, url, fresh_cache=None):
    """Spawns the program on `url` with `home` as its HOME; returns the process and the spawn time."""
    os.makedirs(home + "/tmp", exist_ok=True)
    env = environment_for(home, display, url, fresh_cache)
    env.update(prog.env)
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


def run_once(prog, server, xd, display, args, token, workdir, start_only=False, fresh_cache=None):
    home = tempfile.mkdtemp(prefix="home-", dir=workdir)
    rec = server.new_run(token)
    stderr_path = home + "/stderr.txt"
    result = {"program": prog.label}
    proc, spawned = launch(prog, home, display, server.origin() + "/start/" + token, fresh_cache)
    try:
        start = server.wait_report(rec, "start")
        result["to_page_request_ms"] = (rec.page_request_ns - spawned) / 1e6
        result["to_first_script_ms"] = start["first"] - spawned / 1e6
        result["to_load_ms"] = start["load"] - spawned / 1e6
        window = xd.find(prog.window_title("bench"), PATIENCE_S)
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
            result["sandboxed"] = web_processes_sandboxed(tree)

            # The browser has no bridge: its page stays on the start page.
            if prog.label not in ("browser", "floor"):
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


def run_cadence(prog, server, xd, display, args, token, workdir):
    """Frame cadence: the program on the cadence page, which animates, steps through its views
    and reports; then it is closed like the others."""
    home = tempfile.mkdtemp(prefix="home-", dir=workdir)
    rec = server.new_run(token)
    proc, _ = launch(prog, home, display, server.origin() + "/cadence/" + token)
    try:
        report = server.wait_report(rec, "cadence")
        window = xd.find(prog.window_title("cadence"), PATIENCE_S)
        close_and_wait(prog, proc, window, home, xd)
        return {"program": prog.label, "light_fps": report["light_fps"], "heavy_fps": report["heavy_fps"],
                "session_ms": report["session_ms"]}
    except Exception:
        sys.stderr.write(read_text(home + "/stderr.txt"))
        raise
    finally:
        end_leftovers(proc, home)
        shutil.rmtree(home, ignore_errors=True)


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
                window = xd.find(prog.window_title("spa"), PATIENCE_S)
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


def run_session_end(prog, server, xd, display, args, token, workdir):
    """A session's end: once the page has loaded and settled, SIGTERM goes to the program's whole
    process group at once (what a session manager, systemd or a terminal's hang-up sends), and the
    time to the program's end and to the end of the last process of its tree is taken."""
    home = tempfile.mkdtemp(prefix="home-", dir=workdir)
    rec = server.new_run(token)
    proc, _ = launch(prog, home, display, server.origin() + "/start/" + token)
    try:
        server.wait_report(rec, "start")
        xd.find(prog.window_title("bench"), PATIENCE_S)
        time.sleep(args.settle)
        fds = []
        for pid in process_tree(proc.pid, home):
            try:
                fds.append(os.pidfd_open(pid))
            except OSError:
                pass
        signalled = time.time_ns()
        os.killpg(proc.pid, signal.SIGTERM)
        poller = select.poll()
        poller.register(fds[0], select.POLLIN)
        if not poller.poll(int(PATIENCE_S * 1000)):
            raise RuntimeError("%s did not end after SIGTERM" % prog.label)
        ended = time.time_ns()
        tree_ended = wait_pidfds(fds, PATIENCE_S)
        for fd in fds:
            os.close(fd)
        _, status, _ = os.wait4(proc.pid, 0)
        proc.returncode = os.waitstatus_to_exitcode(status)
        return {"program": prog.label, "exit_ms": (ended - signalled) / 1e6,
                "tree_exit_ms": (tree_ended - signalled) / 1e6 if tree_ended else None,
                "exit_status": proc.returncode}
    except Exception:
        sys.stderr.write(read_text(home + "/stderr.txt"))
        raise
    finally:
        end_leftovers(proc, home)
        rec.go.set()
        shutil.rmtree(home, ignore_errors=True)


def run_app(prog, server, xd, display, args, token, workdir):
    """The large application: from the spawn to the moment it is usable (its view built, its two
    workers answered, its service worker active, the next frame drawn); then, after --app-settle
    seconds, the PSS of the whole tree and its CPU time over --app-idle seconds of rest (the
    application keeps one clock ticking every second, as applications do)."""
    home = tempfile.mkdtemp(prefix="home-", dir=workdir)
    rec = server.new_run(token)
    proc, spawned = launch(prog, home, display, server.origin() + "/bigapp/" + token + "/index.html")
    try:
        report = server.wait_report(rec, "app")
        if "error" in report:
            raise RuntimeError("%s: the large application failed: %s" % (prog.label, report["error"]))
        window = xd.find(prog.window_title("bigapp"), PATIENCE_S)
        time.sleep(args.app_settle)
        tree = process_tree(proc.pid, home)
        memory = memory_of(tree)
        cpu_before = cpu_ms_of(tree)
        time.sleep(args.app_idle)
        cpu_idle = cpu_ms_of(process_tree(proc.pid, home)) - cpu_before
        close_and_wait(prog, proc, window, home, xd)
        return {"program": prog.label, "to_usable_ms": report["usable"] - spawned / 1e6,
                "to_load_ms": report["load"] - spawned / 1e6, "nodes": report["nodes"],
                "service_worker": report["service_worker"], "pss_kib": memory["pss_kib"],
                "pss_mib": memory["pss_kib"] / 1024,
                "each": memory["each"], "idle_cpu_ms": cpu_idle, "idle_s": args.app_idle}
    except Exception:
        sys.stderr.write(read_text(home + "/stderr.txt"))
        raise
    finally:
        end_leftovers(proc, home)
        shutil.rmtree(home, ignore_errors=True)
