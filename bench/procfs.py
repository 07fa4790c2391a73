"""/proc: the process tree of a run, its memory, its CPU time and its threads' context switches;
waiting for processes to end through pidfds."""

import os
import select
import time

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


def web_processes_sandboxed(pids):
    """Whether the engine's web processes among `pids` run in a sandbox: WebKit starts them under
    bubblewrap, in a mount namespace of their own. None when no web process is found (a browser,
    or the bare window's engine under another name)."""
    try:
        ours = os.readlink("/proc/self/ns/mnt")
    except OSError:
        return None
    found = None
    for pid in pids:
        if not comm_of(pid).startswith("WebKitWebProces"):
            continue
        try:
            own = os.readlink("/proc/%d/ns/mnt" % pid) != ours
        except OSError:
            continue
        found = own if found is None else found and own
    return found

