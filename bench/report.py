"""The summary: medians, ratios against the bare window with their 95 % bootstrap interval, the
verdict against each target, and the two tables (the comparison and the warm-start scenario)."""

import math
import random
import statistics

from pages import FIXTURE_FILES


def percentile(sorted_values, p):
    """Nearest-rank percentile."""
    rank = max(1, math.ceil(p / 100 * len(sorted_values)))
    return sorted_values[rank - 1]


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
    labels = ("shell", "floor", "bare", "browser")
    by_program = {p: [r for r in runs if r["program"] == p] for p in labels}
    shell_runs, browser_runs = by_program["shell"], by_program["browser"]
    # The reference of the ratios: the floor (the engine and toolkit set up as the shell sets them
    # up) where it ran, else the plain bare window.
    ref = "floor" if by_program["floor"] else "bare"
    full = {p: [r for r in group if not r.get("start_only")] for p, group in by_program.items()}
    # Threads are matched against the reference's run of the same round.
    ref_of_round = {r["round"]: r for r in by_program[ref]}
    browser_of_round = {r["round"]: r for r in browser_runs}
    for r in full["shell"]:
        r["idle"] = idle_summary(r, ref_of_round.get(r["round"]))
        if "command_idle_threads" in r:
            started = [t for t in r["command_idle_threads"] if t["started_by_command"]]
            r["after_command"] = (len(started), sum(t["wakeups"] for t in started))
    for label in ("floor", "bare"):
        for r in full[label]:
            r["idle"] = idle_summary(r, r)
    # The browser's threads have nothing to match against: its main thread, and the whole tree's row.
    for r in full["browser"]:
        r["idle"] = (idle_summary(r, r)[0], None, None, None)
    out.write("\nKOVA desktop against the %s: medians of %d rounds (start-up: %d) after %d warm-up round(s)\n"
              % ("floor (the bare window drawing as the shell draws)" if ref == "floor" else "bare window",
                 max(len(g) for g in full.values()), max(len(g) for g in by_program.values()), args.warmup))
    out.write("settle %.1f s, idle interval %.1f s, %d timed bridge calls per run; "
              "interval: 95 %% bootstrap interval of the ratio\n" % (args.settle, args.idle, args.calls))
    if browser_runs:
        out.write("browser: Chromium in app mode on the same page (no bridge)\n")
    out.write("\n")
    line = "%-60s %9s %9s %7s  %-13s %-15s %9s %9s %8s  %s\n"
    head = line % ("metric", "shell", ref, "ratio", "interval", "target", "bare" if ref == "floor" else "",
                   "browser", "shl/brw", "interval")
    out.write(head)
    out.write("-" * len(head.rstrip()) + "\n")

    def pairs_of(get, group, other):
        pairs = [(value_of(get, r), value_of(get, other[r["round"]])) for r in group if r["round"] in other]
        return [p for p in pairs if p[0] is not None and p[1] is not None]

    bare_of_round = {r["round"]: r for r in by_program["bare"]}
    for label, get, fmt, target in ROWS:
        # The bridge is measured against the bare window's echo channel: the floor has none.
        row_ref, row_ref_of_round = (("bare", bare_of_round) if label.startswith("bridge:")
                                     else (ref, ref_of_round))
        s = median_or_none([value_of(get, r) for r in shell_runs])
        f = median_or_none([value_of(get, r) for r in by_program[row_ref]])
        b = median_or_none([value_of(get, r) for r in by_program["bare"]]) if ref == "floor" else None
        w = median_or_none([value_of(get, r) for r in browser_runs])
        ratio = s / f if s is not None and f else None
        interval = (ratio_interval(pairs_of(get, shell_runs, row_ref_of_round)) if target and target[0] == "ratio"
                    else None)
        w_ratio = s / w if s is not None and w else None
        w_interval = ratio_interval(pairs_of(get, shell_runs, browser_of_round)) if w_ratio is not None else None
        out.write(line % (
            label, fmt % s if s is not None else "-", fmt % f if f is not None else "-",
            "%.3f" % ratio if ratio is not None else "-",
            "%.3f-%.3f" % interval if interval else "", verdict(target, s, ratio, interval) if s is not None else "",
            fmt % b if b is not None else ("-" if ref == "floor" else ""),
            fmt % w if w is not None else "-", "%.3f" % w_ratio if w_ratio is not None else "-",
            "%.3f-%.3f" % w_interval if w_interval else ""))
    if sizes:
        out.write(line % (
            "size: stripped executable (KiB)", "%.0f" % (sizes["shell_stripped_bytes"] / 1024),
            "%.0f" % (sizes["bare_stripped_bytes"] / 1024), "-", "",
            verdict(("below", 1024), sizes["shell_stripped_bytes"] / 1024, None), "", "-", "-", ""))
        out.write("\nlinked directly beyond the bare window: %s\n" % (", ".join(sizes["needed_beyond_bare"]) or "nothing"))
        out.write("loaded beyond the bare window (whole ldd closure): %s\n"
                  % (", ".join(sizes["loaded_beyond_bare"]) or "nothing"))

    # Which threads woke, per program (medians per thread name), so the engine's own can be told apart.
    for label in labels:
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
    for label in labels:
        group = full[label]
        if group:
            each = ", ".join("%s %.1f" % (p["name"], p.get("pss_kib", 0) / 1024) for p in group[-1]["memory"]["each"])
            out.write("PSS per process (MiB), %s, last round: %s\n" % (label, each))


def print_spa_table(spa_runs, args, fixture_bytes, out):
    """The warm-start scenario: per program, cold and warm launch, their ratio and its interval."""
    programs = [p for p in ("shell", "floor", "bare", "browser") if any(r["program"] == p for r in spa_runs)]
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


def print_cadence_table(cadence_runs, args, out):
    """Frame cadence: per program the medians; ratios against the bare window and the browser."""
    programs = [p for p in ("shell", "shell-cpu", "floor", "bare", "browser")
                if any(r["program"] == p for r in cadence_runs)]
    if not programs:
        return
    rounds = len({r["round"] for r in cadence_runs})
    out.write("\nFrame cadence: requestAnimationFrame animations of %d ms each, a session of %d views waiting "
              "one frame each; medians of %d rounds\n\n" % (args.cadence_ms, args.cadence_views, rounds))
    pairs = [(a, b) for a, b in (("shell", "floor"), ("shell", "browser"), ("shell-cpu", "browser"),
                                 ("floor", "browser"))
             if a in programs and b in programs]
    line = "%-32s" + " %9s" * len(programs) + " %15s" * len(pairs) + "\n"
    head = line % (("metric",) + tuple(programs) + tuple("%s/%s" % p for p in pairs))
    out.write(head)
    out.write("-" * len(head.rstrip()) + "\n")
    for key, label, scale in (("light_fps", "light animation (frames/s)", 1),
                              ("heavy_fps", "heavy animation (frames/s)", 1),
                              ("session_ms", "session of views (s)", 1000)):
        medians = {p: median_or_none([r[key] for r in cadence_runs if r["program"] == p]) for p in programs}
        cells = tuple(("%.2f" if scale > 1 else "%.1f") % (medians[p] / scale) if medians[p] is not None else "-"
                      for p in programs)
        ratios = tuple("%.2f" % (medians[a] / medians[b]) if medians[a] and medians[b] else "-" for a, b in pairs)
        out.write(line % ((label,) + cells + ratios))


def _by_program(runs, labels):
    return {p: {r["round"]: r for r in runs if r["program"] == p} for p in labels
            if any(r["program"] == p for r in runs)}


def _ratio_cell(mine, other, key):
    """median(mine) / median(other) over the rounds both ran, with its interval."""
    pairs = [(mine[i][key], other[i][key]) for i in mine if i in other
             and mine[i].get(key) is not None and other[i].get(key) is not None]
    if not pairs:
        return "-"
    below = statistics.median(v for _, v in pairs)
    if not below:
        return "-"
    ratio = statistics.median(v for v, _ in pairs) / below
    interval = ratio_interval(pairs)
    return "%.3f" % ratio + (" (%.3f-%.3f)" % interval if interval else "")


def _spread(values, fmt):
    """The median and the range of `values`."""
    values = sorted(v for v in values if v is not None)
    if not values:
        return "-"
    return (fmt + " [" + fmt + "-" + fmt + "]") % (statistics.median(values), values[0], values[-1])


def _figure_table(out, title, runs, labels, figures, ratios):
    """One row per figure and program: the median [range]; then the ratios `ratios` (pairs of
    programs) of each figure with their 95 % bootstrap intervals."""
    groups = _by_program(runs, labels)
    if not groups:
        return
    out.write("\n" + title + "\n\n")
    pairs = [(a, b) for a, b in ratios if a in groups and b in groups]
    line = "%-40s" + " %24s" * len(groups) + " %22s" * len(pairs) + "\n"
    head = line % (("metric",) + tuple(groups) + tuple("%s/%s" % p for p in pairs))
    out.write(head)
    out.write("-" * len(head.rstrip()) + "\n")
    for key, label, fmt in figures:
        cells = tuple(_spread([r.get(key) for r in g.values()], fmt) for g in groups.values())
        out.write(line % ((label,) + cells + tuple(_ratio_cell(groups[a], groups[b], key) for a, b in pairs)))


def print_first_start_table(runs, args, out):
    """Start-up with an empty shader cache and a fresh HOME: each a machine's first start."""
    _figure_table(out, "A first start after install (empty shader cache, fresh HOME): medians [range] of %d rounds"
                  % len({r["round"] for r in runs}), runs, ("shell", "floor", "bare", "browser"),
                  [("to_page_request_ms", "spawn -> page request (ms)", "%.0f"),
                   ("to_first_script_ms", "spawn -> first script (ms)", "%.0f"),
                   ("start_tree_cpu_ms", "CPU of the process tree, to load (ms)", "%.0f")],
                  [("shell", "floor"), ("shell", "browser"), ("floor", "browser")])


def print_session_end_table(runs, args, out):
    """SIGTERM to the whole process group once the page has settled."""
    _figure_table(out, "A session's end (SIGTERM to the process group): medians [range] of %d rounds"
                  % len({r["round"] for r in runs}), runs, ("shell", "floor", "bare", "browser"),
                  [("exit_ms", "SIGTERM -> program ended (ms)", "%.0f"),
                   ("tree_exit_ms", "SIGTERM -> last process ended (ms)", "%.0f")],
                  [("shell", "floor"), ("shell", "browser")])


def print_app_table(runs, args, app_bytes, out):
    """The large application: time to usable, memory, idle CPU."""
    if not runs:
        return
    nodes = median_or_none([r["nodes"] for r in runs]) or 0
    workers = sorted({r["service_worker"] for r in runs})
    _figure_table(out, "A large application (%.1f MB of script and style, %d DOM nodes, two workers, service worker: %s):"
                  " medians [range] of %d rounds; idle CPU over %.0f s after %.0f s settled"
                  % (app_bytes / 1e6, nodes, "/".join(workers), len({r["round"] for r in runs}), args.app_idle,
                     args.app_settle),
                  runs, ("shell", "floor", "browser"),
                  [("to_load_ms", "spawn -> load event (ms)", "%.0f"),
                   ("to_usable_ms", "spawn -> usable (ms)", "%.0f"),
                   ("pss_mib", "PSS, process tree (MiB)", "%.1f"),
                   ("idle_cpu_ms", "CPU of the tree at rest (ms)", "%.0f")],
                  [("shell", "floor"), ("shell", "browser"), ("floor", "browser")])
    for label in ("shell", "floor", "browser"):
        group = [r for r in runs if r["program"] == label]
        if group:
            out.write("PSS per process (MiB), %s, last round: %s\n" % (label, ", ".join(
                "%s %.1f" % (p["name"], p.get("pss_kib", 0) / 1024) for p in group[-1]["each"])))
