"""The programs compared: how each is started (the browser column's command line, the environment
every program gets) and the size and linking of the shell against the bare window."""

import os
import subprocess

class program:
    """One program of the comparison. `title` is its window's title, or None for the browser,
    whose window takes the page's title. `args` follow the path; `env` is added to the run's
    environment (the shell with the engine's CPU compositing, for instance)."""

    def __init__(self, label, path, title, argv=None, args=(), env=None):
        self.label = label
        self.path = path
        self.title = title
        self.m_argv = argv
        self.m_args = list(args)
        self.env = dict(env or {})

    def argv(self, home, url):
        return self.m_argv(self.path, home, url) if self.m_argv else [self.path] + self.m_args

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


# Whether every run gets an empty shader cache of its own (--fresh-shader-cache: each start is a
# first start on the machine) instead of the one all runs share.
fresh_shader_cache = False


def environment_for(home, display, url, fresh_cache=None):
    """The run's environment. `fresh_cache`: an empty shader cache in the run's HOME (a first start
    on the machine) instead of the one all runs share; None: as --fresh-shader-cache says."""
    fresh = fresh_shader_cache if fresh_cache is None else fresh_cache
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
        # The machine's shader cache, shared by every run (see desktop_bench.py).
        "MESA_SHADER_CACHE_DIR": (os.path.join(home, ".cache", "mesa_shader_cache") if fresh
                                  else os.path.join(os.path.dirname(home), "mesa-shader-cache")),
    })
    return env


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

