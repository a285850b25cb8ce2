"""The window host under a virtual X server, for the window tests and the window benchmark.

A virtual X server (Xvfb) of its own, iskarn-window on a game disk of its own, keys typed with
xdotool and screenshots taken with xwd, parsed here (XWD: a header of 25 big-endian words, the
colour map, the pixels). The picture expected from a screen dump of the scripted console is drawn
here independently of the host: each cell 9 x 16 pixels, the glyph from GNU Unifont in the
attribute's foreground on its background, the ninth column the background except for codes
192-223, whose eighth column it repeats. A few calls go to libX11 directly (ctypes): the close
request a window manager sends, and small fast screen reads for the benchmark.
"""

import ctypes
import ctypes.util
import os
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import iskarn_harness as h  # noqa: E402

XVFB = shutil.which("Xvfb")
XDOTOOL = shutil.which("xdotool")
XWD = shutil.which("xwd")
XPROP = shutil.which("xprop")
UNIFONT = "/usr/share/unifont/unifont.hex"
TITLE = "The ISKARN"
TIMEOUT = 30.0

PICTURE_W, PICTURE_H = 720, 400
SHOWN_W, SHOWN_H = 720, 540  # the 4:3 shape of the picture
CELL_W, CELL_H = 9, 16
PALETTE = [0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
           0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF]
JOINING = set(bytes(range(192, 224)).decode("cp437"))  # line and block glyphs that join


def missing_tools():
    """Why the window tests cannot run here, or None."""
    for name, path in (("Xvfb", XVFB), ("xdotool", XDOTOOL), ("xwd", XWD), ("xprop", XPROP)):
        if not path:
            return "%s is not installed (packages xvfb, xdotool, x11-apps, x11-utils)" % name
    if not os.path.exists(UNIFONT):
        return "GNU Unifont is not installed (package unifont)"
    return None


def wait_for(predicate, what, timeout=TIMEOUT, interval=0.02):
    """Polls `predicate` until it returns something true; that value, or AssertionError."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for %s" % what)
        time.sleep(interval)


def _end_with_parent():
    """In the child before exec: SIGTERM when the test's process ends, however it ends, so that
    no X server outlives it."""
    libc = ctypes.CDLL(ctypes.util.find_library("c") or "libc.so.6", use_errno=True)
    libc.prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG


def stop(process):
    """Ends a process still running: politely first, then for good after ten seconds."""
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


class VirtualDisplay:
    """An Xvfb of its own on a display number it picks itself (-displayfd)."""

    def __init__(self, width=1920, height=1080):
        read_end, write_end = os.pipe()
        self.log = tempfile.TemporaryFile()  # what Xvfb says, read only when it fails to start
        self.process = subprocess.Popen(
            [XVFB, "-displayfd", str(write_end), "-screen", "0", "%dx%dx24" % (width, height),
             "-nolisten", "tcp"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=self.log,
            preexec_fn=_end_with_parent)
        os.close(write_end)
        number = b""
        deadline = time.monotonic() + TIMEOUT
        while not number.endswith(b"\n") and time.monotonic() < deadline:
            ready, _, _ = select.select([read_end], [], [], 0.5)
            if ready:
                chunk = os.read(read_end, 16)
                if not chunk:
                    break
                number += chunk
            elif self.process.poll() is not None:
                break
        os.close(read_end)
        if not number.strip().isdigit():
            self.log.seek(0)
            said = self.log.read().decode(errors="replace")[-400:]
            self.close()
            raise OSError("Xvfb did not start: %s" % (said or "it said nothing"))
        self.name = ":" + number.strip().decode()

    def close(self):
        stop(self.process)
        self.log.close()


class Image:
    """A screenshot: width x height pixels, read as 0xRRGGBB."""

    def __init__(self, width, height, words, stride):
        self.width = width
        self.height = height
        self.words = words  # 32-bit pixels, `stride` of them a row
        self.stride = stride

    def at(self, x, y):
        return self.words[y * self.stride + x] & 0xFFFFFF

    def row(self, y):
        return [v & 0xFFFFFF for v in self.words[y * self.stride:y * self.stride + self.width]]


def parse_xwd(data):
    """An XWD file (ZPixmap, 32 bits a pixel, 8 bits a colour) as an Image."""
    words = struct.unpack(">25I", data[:100])
    header_size, _, pixmap_format, _, width, height = words[:6]
    byte_order, bits_per_pixel, bytes_per_line = words[7], words[11], words[12]
    masks = words[14:17]
    ncolors = words[19]
    if pixmap_format != 2 or bits_per_pixel != 32 or masks != (0xFF0000, 0xFF00, 0xFF):
        raise AssertionError("an XWD image of format %d, %d bits a pixel, masks %s"
                             % (pixmap_format, bits_per_pixel, [hex(m) for m in masks]))
    start = header_size + 12 * ncolors
    body = memoryview(data)[start:start + bytes_per_line * height]
    native = "little" if byte_order == 0 else "big"
    if native != sys.byteorder:
        body = memoryview(bytes(b for i in range(0, len(body), 4) for b in body[i:i + 4][::-1]))
    return Image(width, height, body.cast("I"), bytes_per_line // 4)


def screenshot(window, env):
    """The window's pixels now, through xwd."""
    completed = subprocess.run([XWD, "-silent", "-id", str(window)], env=env, capture_output=True,
                               timeout=TIMEOUT)
    if completed.returncode != 0:
        raise AssertionError("xwd failed: %s" % completed.stderr.decode(errors="replace"))
    return parse_xwd(completed.stdout)


class Font:
    """GNU Unifont's 8 x 16 glyphs by character."""

    def __init__(self, path=UNIFONT):
        self.glyphs = {}
        self.cells = {}  # drawn cells by (character, attribute, blink phase)
        with open(path) as f:
            for line in f:
                point, _, bits = line.strip().partition(":")
                if len(bits) == 32:
                    self.glyphs[chr(int(point, 16))] = [int(bits[i:i + 2], 16) for i in range(0, 32, 2)]

    def rows(self, char):
        return [0] * 16 if char == " " else self.glyphs[char]


def cell_pixels(font, char, attr, text_on=True):
    """The 9 x 16 pixels of a cell, row by row."""
    key = (char, attr, text_on)
    if key not in font.cells:
        font.cells[key] = _draw_cell(font, char, attr, text_on)
    return font.cells[key]


def _draw_cell(font, char, attr, text_on):
    fg = PALETTE[attr & 15]
    bg = PALETTE[(attr >> 4) & 7]
    shown = text_on or not attr & 0x80
    out = []
    for bits in font.rows(char):
        bits = bits if shown else 0
        row = [fg if bits & (0x80 >> x) else bg for x in range(8)]
        row.append(fg if char in JOINING and bits & 1 else bg)
        out.extend(row)
    return out


def viewport(width, height):
    """Where the 720 x 540 picture lies in a window of width x height, as SDL's letterboxing
    puts it: (x, y, w, h)."""
    if abs(SHOWN_W / SHOWN_H - width / height) < 0.0001:
        return 0, 0, width, height
    if SHOWN_W / SHOWN_H > width / height:
        h = int(SHOWN_H * (width / SHOWN_W))
        return 0, (height - h) // 2, width, h
    w = int(SHOWN_W * (height / SHOWN_H))
    return (width - w) // 2, 0, w, height


def alone(source, shown):
    """For each of `source` pixels along an axis shown at `shown`, a shown pixel that lies wholly
    within it (so shows it alone, whatever blends the pixels at its edges), or None."""
    out = []
    for s in range(source):
        d = -(-s * shown // source)
        out.append(d if (d + 1) * source <= (s + 1) * shown else None)
    return out


class Sampler:
    """Reads back the 720 x 400 picture from a screenshot of a window of the given size: each
    picture pixel from a window pixel that shows it alone. At a whole factor every picture pixel
    has one; between whole factors, where the window blends the pixels at a stroke's edges, those
    without one read as None."""

    def __init__(self, width, height):
        self.size = (width, height)
        vx, vy, vw, vh = viewport(width, height)
        self.box = (vx, vy, vw, vh)
        self.xs = [None if x is None else vx + x for x in alone(PICTURE_W, vw)]
        self.ys = [None if y is None else vy + y for y in alone(PICTURE_H, vh)]

    def cell(self, image, row, col):
        """The 144 pixels of the cell (row, col), 1-based, as the window shows them."""
        out = []
        words = image.words
        for sy in range((row - 1) * CELL_H, row * CELL_H):
            y = self.ys[sy]
            base = 0 if y is None else y * image.stride
            out.extend(None if y is None or self.xs[sx] is None else words[base + self.xs[sx]] & 0xFFFFFF
                       for sx in range((col - 1) * CELL_W, col * CELL_W))
        return out

    def readable(self, row, col, pixels):
        """The 144 pixels of a cell as `cell` can read them: None where it cannot."""
        out = []
        for i, pixel in enumerate(pixels):
            sy, sx = (row - 1) * CELL_H + i // CELL_W, (col - 1) * CELL_W + i % CELL_W
            out.append(None if self.ys[sy] is None or self.xs[sx] is None else pixel)
        return out

    def bars_black(self, image):
        """Whether everything outside the picture (a pixel's margin aside) is black."""
        vx, vy, vw, vh = self.box
        for y in range(image.height):
            line = image.row(y)
            if vy + 1 < y < vy + vh - 2:
                outside = line[:max(0, vx - 1)] + line[vx + vw + 1:]
            else:
                outside = line if (y < vy - 1 or y > vy + vh) else []
            if any(outside):
                return False
        return True


def mismatches(font, sampler, image, screen, text_on=(True, False)):
    """The cells (row, col) whose pixels differ from what the dump's cell shows in every allowed
    blink phase."""
    bad = []
    for row in range(1, 26):
        for col in range(1, 81):
            char, attr = screen.text(row, col, 1), screen.attr(row, col)
            shown = sampler.cell(image, row, col)
            phases = text_on if attr & 0x80 else (True,)
            if all(shown != sampler.readable(row, col, cell_pixels(font, char, attr, phase))
                   for phase in phases):
                bad.append((row, col))
    return bad


class X11:
    """The few direct libX11 and XTest calls: the window manager's close request, reading small
    parts of a window and typing without a process per key."""

    class XClientMessageEvent(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                    ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                    ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                    ("data", ctypes.c_long * 5)]

    class XEvent(ctypes.Union):
        pass

    class XImage(ctypes.Structure):
        _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                    ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                    ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int),
                    ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int),
                    ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int)]

    def __init__(self, display_name):
        self.xlib = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        self.xtst = ctypes.CDLL(ctypes.util.find_library("Xtst") or "libXtst.so.6")
        x = self.xlib
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XInternAtom.restype = ctypes.c_ulong
        x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
        x.XFlush.argtypes = [ctypes.c_void_p]
        x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        x.XGetImage.restype = ctypes.POINTER(X11.XImage)
        x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        x.XDefaultRootWindow.restype = ctypes.c_ulong
        x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                 ctypes.POINTER(ctypes.c_ulong),
                                 ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                                 ctypes.POINTER(ctypes.c_uint)]
        x.XFetchName.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_char_p)]
        x.XFree.argtypes = [ctypes.c_void_p]
        x.XKeysymToKeycode.restype = ctypes.c_ubyte
        x.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        x.XStringToKeysym.restype = ctypes.c_ulong
        x.XStringToKeysym.argtypes = [ctypes.c_char_p]
        self.xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        x.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_void_p]
        x.XSetInputFocus.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_ulong]
        # Errors about windows that come and go (SDL makes and drops some while it starts) are
        # answered here rather than by Xlib's default handler, which would end this process.
        handler_type = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
        self.errors = 0

        def on_error(display, event):
            self.errors += 1
            return 0

        self.error_handler = handler_type(on_error)
        x.XSetErrorHandler.argtypes = [handler_type]
        x.XSetErrorHandler(self.error_handler)
        self.display = x.XOpenDisplay(display_name.encode())
        if not self.display:
            raise OSError("cannot open the X display %s" % display_name)

    def close(self):
        if self.display:
            self.xlib.XCloseDisplay(self.display)
            self.display = None

    def find_window(self, title):
        """A top-level window called `title`, or None."""
        root = self.xlib.XDefaultRootWindow(self.display)
        parent, got_root = ctypes.c_ulong(), ctypes.c_ulong()
        children, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
        if not self.xlib.XQueryTree(self.display, root, ctypes.byref(got_root), ctypes.byref(parent),
                                    ctypes.byref(children), ctypes.byref(count)):
            return None
        found = None
        for i in range(count.value):
            name = ctypes.c_char_p()
            if self.xlib.XFetchName(self.display, children[i], ctypes.byref(name)) and name.value:
                if name.value.decode(errors="replace") == title and self.viewable(children[i]):
                    found = children[i]
                self.xlib.XFree(name)
        if children:
            self.xlib.XFree(children)
        return found

    class Attributes(ctypes.Structure):
        _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int),
                    ("height", ctypes.c_int), ("border_width", ctypes.c_int),
                    ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                    ("root", ctypes.c_ulong), ("class_", ctypes.c_int),
                    ("bit_gravity", ctypes.c_int), ("win_gravity", ctypes.c_int),
                    ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
                    ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int),
                    ("colormap", ctypes.c_ulong), ("map_installed", ctypes.c_int),
                    ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                    ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                    ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]

    def attributes(self, window):
        attributes = X11.Attributes()
        if not self.xlib.XGetWindowAttributes(self.display, window, ctypes.byref(attributes)):
            return None
        return attributes

    def viewable(self, window):
        """Whether the window is mapped, viewable and can be drawn in (SDL also makes an input-only
        window of the same name)."""
        attributes = self.attributes(window)
        return bool(attributes) and attributes.map_state == 2 and attributes.class_ == 1

    def size(self, window):
        """(width, height) of the window, or None when it is gone."""
        attributes = self.attributes(window)
        return (attributes.width, attributes.height) if attributes else None

    def focus(self, window):
        """Gives the window the keyboard focus (what a window manager does on a click)."""
        self.xlib.XSetInputFocus(self.display, window, 2, 0)  # RevertToParent, CurrentTime
        self.xlib.XSync(self.display, 0)

    def request_close(self, window):
        """What a window manager sends for the close button: WM_PROTOCOLS / WM_DELETE_WINDOW."""
        event = X11.XClientMessageEvent()
        event.type = 33  # ClientMessage
        event.window = window
        event.message_type = self.xlib.XInternAtom(self.display, b"WM_PROTOCOLS", 0)
        event.format = 32
        event.data[0] = self.xlib.XInternAtom(self.display, b"WM_DELETE_WINDOW", 0)
        event.data[1] = 0  # CurrentTime
        padded = (ctypes.c_long * 24)()
        ctypes.memmove(padded, ctypes.byref(event), ctypes.sizeof(event))
        self.xlib.XSendEvent(self.display, window, 0, 0, ctypes.byref(padded))
        self.xlib.XFlush(self.display)

    def raw(self, window, x, y, width, height):
        """The bytes of a rectangle of the window as the server holds them (32 bits a pixel, the
        low 24 blue, green, red on this little-endian machine), or None when it cannot be read."""
        image = self.xlib.XGetImage(self.display, window, x, y, width, height, 0xFFFFFFFF, 2)
        if not image:
            return None
        img = image.contents
        data = ctypes.string_at(img.data, img.bytes_per_line * img.height)
        self.xlib.XFree(img.data)
        self.xlib.XFree(image)
        return data

    def key(self, name):
        """Presses and releases the key of the keysym `name` (e.g. "Return") through XTest."""
        code = self.xlib.XKeysymToKeycode(self.display, self.xlib.XStringToKeysym(name.encode()))
        self.xtst.XTestFakeKeyEvent(self.display, code, 1, 0)
        self.xtst.XTestFakeKeyEvent(self.display, code, 0, 0)
        self.xlib.XFlush(self.display)


class Host:
    """iskarn-window running on a display, its window found; started directly, or by `command`
    (e.g. the iskarn command with --window), which starts it in turn."""

    def __init__(self, display, data_dir, env=None, command=None):
        environment = dict(os.environ, DISPLAY=display, ISKARN_DATA=data_dir)
        for name in ("ISKARN_CONSOLE", "ISKARN_SOUND_FILE", "ISKARN_FONT", "WAYLAND_DISPLAY"):
            environment.pop(name, None)
        environment.setdefault("SDL_AUDIODRIVER", "dummy")
        if env:
            environment.update(env)
        self.environment = environment
        self.started = time.monotonic()
        self.process = subprocess.Popen(command or [h.program("iskarn-window")], env=environment,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.window = None

    def find_window(self):
        completed = subprocess.run([XDOTOOL, "search", "--sync", "--name", "^%s$" % TITLE],
                                   env=self.environment, capture_output=True, timeout=TIMEOUT)
        ids = completed.stdout.split()
        if not ids:
            raise AssertionError("no window: %s" % self.finish_output())
        self.window = int(ids[-1])
        return self.window

    def xdotool(self, *args):
        return subprocess.run([XDOTOOL] + [str(a) for a in args], env=self.environment,
                              capture_output=True, timeout=TIMEOUT)

    def keys(self, *names):
        """Types the keys (xdotool key names) into the window, focused first."""
        self.xdotool("windowfocus", "--sync", self.window)
        completed = self.xdotool("key", "--delay", "30", *names)
        if completed.returncode != 0:
            raise AssertionError("xdotool key %s: %s" % (names, completed.stderr.decode(errors="replace")))

    def geometry(self):
        """(width, height) of the window now."""
        completed = self.xdotool("getwindowgeometry", "--shell", self.window)
        values = dict(line.split("=", 1) for line in completed.stdout.decode().split())
        return int(values["WIDTH"]), int(values["HEIGHT"])

    def screenshot(self):
        return screenshot(self.window, self.environment)

    def wait(self, timeout=TIMEOUT):
        """The host's exit status."""
        return self.process.wait(timeout)

    def finish_output(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        return self.process.stderr.read().decode(errors="replace")

    def close(self):
        stop(self.process)
        for stream in (self.process.stdout, self.process.stderr):
            stream.close()

    def program_pid(self):
        """The pid of the running program: the host's one child (the same across hand-overs)."""
        path = "/proc/%d/task/%d/children" % (self.process.pid, self.process.pid)

        def child():
            with open(path) as f:
                ids = f.read().split()
            return int(ids[0]) if ids else None

        return wait_for(child, "the program to start")
