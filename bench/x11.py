"""X11 through ctypes: a private Xvfb, and a client that finds a top-level window by its name and
asks it to close, as a window manager does."""

import ctypes
import os
import subprocess
import time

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

    def find(self, title, patience):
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
