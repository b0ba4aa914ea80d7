#!/usr/bin/env python3
"""Times a reader's window from the outside, as a user sees it: the screen of an X server
(Xvfb) is read over and over until it shows a picture taken before.

  paint_timer.py record STEPS.json -- COMMAND ...   runs COMMAND, performs the steps, and writes
                                                     into STEPS.json the picture each step settles at
  paint_timer.py measure STEPS.json -- COMMAND ...  runs COMMAND, performs the same steps and prints
                                                     how long each took to show its picture, in ms

STEPS.json holds a list of steps; each is one of
  {"picture": NAME}            wait until the screen shows picture NAME (record: until the screen
                               has not changed for two seconds, and keep it under NAME; a program
                               that paints the same state in more than one way is recorded more
                               than once, and any of its pictures counts)
  {"picture": NAME, "differs_from": EARLIER}
                               the same, and recording fails when the screen settles at a picture
                               of step EARLIER: the step between them did not change what shows
  {"key": KEYSYM}              press and release a key (an X keysym name, "ctrl+End" for chords)
  {"resize": [W, H]}           resize the program's top-level window
  {"click2": [X, Y]}           a double click at a point of the screen
  {"focus": true}              give the input focus to the program's top-level window, as a window
                               manager does (without one a window never becomes active, and keys
                               bound to the window, not to a widget, do nothing)
  {"close": true}              ask the program's top-level window to close, as a window manager
                               does, and wait until the program ends
The screen is read through the server's shared memory (MIT-SHM) where it has it, else over the
connection (PAINT_TIMER_NO_SHM=1 asks for that; a read then takes 10-13 ms instead of 2-3 ms).
A step's time runs from the end of the step before it; "picture" steps print their times, the
first from the command's start. After the last step the command is ended and waited for: with
SIGTERM, as a session's end would end it, when recording; with SIGKILL when measuring.
"""
import ctypes
import ctypes.util
import json
import os
import select
import signal
import subprocess
import sys
import time
import zlib

X11 = ctypes.CDLL(ctypes.util.find_library("X11"))
XTST = ctypes.CDLL(ctypes.util.find_library("Xtst"))
XDAMAGE = ctypes.CDLL(ctypes.util.find_library("Xdamage"))
XFIXES = ctypes.CDLL(ctypes.util.find_library("Xfixes"))
ZPIXMAP = 2
ALL_PLANES = ctypes.c_ulong(0xFFFFFFFF)


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int),
                ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                ("bits_per_pixel", ctypes.c_int)]


X11.XOpenDisplay.restype = ctypes.c_void_p
X11.XOpenDisplay.argtypes = [ctypes.c_char_p]
X11.XDefaultRootWindow.restype = ctypes.c_ulong
X11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
X11.XDisplayWidth.argtypes = [ctypes.c_void_p, ctypes.c_int]
X11.XDisplayHeight.argtypes = [ctypes.c_void_p, ctypes.c_int]
X11.XGetImage.restype = ctypes.POINTER(XImage)
X11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                          ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
X11.XGetSubImage.restype = ctypes.POINTER(XImage)
X11.XGetSubImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                             ctypes.c_uint, ctypes.c_ulong, ctypes.c_int, ctypes.POINTER(XImage),
                             ctypes.c_int, ctypes.c_int]
X11.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                           ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                           ctypes.POINTER(ctypes.c_uint)]


class XWindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                ("root", ctypes.c_ulong), ("class", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int),
                ("backing_planes", ctypes.c_ulong), ("backing_pixel", ctypes.c_ulong),
                ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong),
                ("map_installed", ctypes.c_int), ("map_state", ctypes.c_int),
                ("all_event_masks", ctypes.c_long), ("your_event_mask", ctypes.c_long),
                ("do_not_propagate_mask", ctypes.c_long), ("override_redirect", ctypes.c_int),
                ("screen", ctypes.c_void_p)]


X11.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(XWindowAttributes)]
X11.XResizeWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_uint, ctypes.c_uint]
X11.XFlush.argtypes = [ctypes.c_void_p]
X11.XSetInputFocus.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_ulong]
REVERT_TO_PARENT = 2
X11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
X11.XStringToKeysym.restype = ctypes.c_ulong
X11.XStringToKeysym.argtypes = [ctypes.c_char_p]
X11.XKeysymToKeycode.restype = ctypes.c_ubyte
X11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
XTST.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
XTST.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
XTST.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_ulong]


class XClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class XEvent(ctypes.Union):
    _fields_ = [("xclient", XClientMessageEvent), ("pad", ctypes.c_long * 24)]


X11.XInternAtom.restype = ctypes.c_ulong
X11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
X11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.POINTER(XEvent)]
CLIENT_MESSAGE = 33
DAMAGE_REPORT_NON_EMPTY = 3
X11.XPending.argtypes = [ctypes.c_void_p]
X11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(XEvent)]
X11.XConnectionNumber.argtypes = [ctypes.c_void_p]
XDAMAGE.XDamageQueryExtension.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int)]
XDAMAGE.XDamageCreate.restype = ctypes.c_ulong
XDAMAGE.XDamageCreate.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int]
XDAMAGE.XDamageSubtract.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_ulong]


XEXT = ctypes.CDLL(ctypes.util.find_library("Xext"))
LIBC = ctypes.CDLL(None, use_errno=True)
IPC_PRIVATE, IPC_CREAT, IPC_RMID = 0, 0o1000, 0


class XShmSegmentInfo(ctypes.Structure):
    _fields_ = [("shmseg", ctypes.c_ulong), ("shmid", ctypes.c_int), ("shmaddr", ctypes.c_void_p),
                ("readOnly", ctypes.c_int)]


XEXT.XShmQueryExtension.argtypes = [ctypes.c_void_p]
XEXT.XShmCreateImage.restype = ctypes.POINTER(XImage)
XEXT.XShmCreateImage.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_void_p,
                                 ctypes.POINTER(XShmSegmentInfo), ctypes.c_uint, ctypes.c_uint]
XEXT.XShmAttach.argtypes = [ctypes.c_void_p, ctypes.POINTER(XShmSegmentInfo)]
XEXT.XShmGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(XImage), ctypes.c_int, ctypes.c_int,
                              ctypes.c_ulong]
X11.XDefaultVisual.restype = ctypes.c_void_p
X11.XDefaultVisual.argtypes = [ctypes.c_void_p, ctypes.c_int]
X11.XDefaultDepth.argtypes = [ctypes.c_void_p, ctypes.c_int]
LIBC.shmget.argtypes = [ctypes.c_int, ctypes.c_size_t, ctypes.c_int]
LIBC.shmat.restype = ctypes.c_void_p
LIBC.shmat.argtypes = [ctypes.c_int, ctypes.c_void_p, ctypes.c_int]
LIBC.shmctl.argtypes = [ctypes.c_int, ctypes.c_int, ctypes.c_void_p]


class Screen:
    def __init__(self):
        self.display = X11.XOpenDisplay(None)
        if not self.display:
            sys.exit("paint_timer: no X display (run it under xvfb-run)")
        self.root = X11.XDefaultRootWindow(self.display)
        self.width = X11.XDisplayWidth(self.display, 0)
        self.height = X11.XDisplayHeight(self.display, 0)
        # The screen is read through shared memory where the server has it: over the connection,
        # a 1024x768 screen takes 10-13 ms a read, long enough that a picture shown during one is
        # seen a whole read later; through shared memory 2-3 ms.
        self.shm = None
        visual = X11.XDefaultVisual(self.display, 0)
        if (os.environ.get("PAINT_TIMER_NO_SHM") is None and XEXT.XShmQueryExtension(self.display)
                and X11.XDefaultDepth(self.display, 0) == 24):
            self.shm = XShmSegmentInfo()
            self.image = XEXT.XShmCreateImage(self.display, visual, 24, ZPIXMAP, None, ctypes.byref(self.shm),
                                              self.width, self.height)
            size = self.image.contents.bytes_per_line * self.image.contents.height
            self.shm.shmid = LIBC.shmget(IPC_PRIVATE, size, IPC_CREAT | 0o600)
            self.shm.shmaddr = LIBC.shmat(self.shm.shmid, None, 0)
            self.image.contents.data = self.shm.shmaddr
            self.shm.readOnly = 0
            XEXT.XShmAttach(self.display, ctypes.byref(self.shm))
            X11.XSync(self.display, 0)
            # Gone with the last process attached, however this one ends.
            LIBC.shmctl(self.shm.shmid, IPC_RMID, None)
            self.blank = bytes(size // 4)
        else:
            self.image = X11.XGetImage(self.display, self.root, 0, 0, self.width, self.height, ALL_PLANES, ZPIXMAP)
        # The server says when the screen changes, so that it is read only then: reading it
        # all the time would keep the server from the programs it serves.
        event_base, error_base = ctypes.c_int(), ctypes.c_int()
        if not XDAMAGE.XDamageQueryExtension(self.display, ctypes.byref(event_base), ctypes.byref(error_base)):
            sys.exit("paint_timer: the X server has no DAMAGE extension")
        self.damage = XDAMAGE.XDamageCreate(self.display, self.root, DAMAGE_REPORT_NON_EMPTY)
        X11.XSync(self.display, 0)

    def wait_for_change(self, seconds):
        """Waits until the screen changed since the last call, or the time is up."""
        deadline = time.monotonic() + seconds
        event = XEvent()
        while not X11.XPending(self.display):
            left = deadline - time.monotonic()
            if left <= 0:
                return False
            select.select([X11.XConnectionNumber(self.display)], [], [], left)
        while X11.XPending(self.display):
            X11.XNextEvent(self.display, ctypes.byref(event))
        XDAMAGE.XDamageSubtract(self.display, self.damage, 0, 0)
        X11.XFlush(self.display)
        return True

    def grab(self):
        image = self.image.contents
        size = image.bytes_per_line * image.height
        if self.shm is not None:
            XEXT.XShmGetImage(self.display, self.root, self.image, 0, 0, ALL_PLANES)
            # The fourth byte of a pixel is the server's own (a read over the connection gives 0):
            # zeroed, the same picture reads the same both ways.
            raw = bytearray((ctypes.c_char * size).from_address(image.data))
            raw[3::4] = self.blank
            return raw
        X11.XGetSubImage(self.display, self.root, 0, 0, self.width, self.height, ALL_PLANES, ZPIXMAP,
                         self.image, 0, 0)
        return ctypes.string_at(image.data, size)

    def picture(self):
        return zlib.crc32(self.grab())

    def write_png(self, path):
        raw = self.grab()
        image = self.image.contents
        rows = []
        for y in range(image.height):
            line = raw[y * image.bytes_per_line: y * image.bytes_per_line + 4 * image.width]
            rgb = bytearray(3 * image.width)
            rgb[0::3] = line[2::4]
            rgb[1::3] = line[1::4]
            rgb[2::3] = line[0::4]
            rows.append(b"\0" + bytes(rgb))

        def chunk(kind, data):
            return (len(data).to_bytes(4, "big") + kind + data
                    + zlib.crc32(kind + data).to_bytes(4, "big"))
        header = image.width.to_bytes(4, "big") + image.height.to_bytes(4, "big") + bytes([8, 2, 0, 0, 0])
        with open(path, "wb") as out:
            out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
                      + chunk(b"IDAT", zlib.compress(b"".join(rows), 6)) + chunk(b"IEND", b""))

    MODIFIERS = {"ctrl": "Control_L", "shift": "Shift_L", "alt": "Alt_L"}

    def key(self, name):
        codes = []
        for part in name.split("+"):
            code = X11.XKeysymToKeycode(self.display, X11.XStringToKeysym(self.MODIFIERS.get(part, part).encode()))
            if code == 0:
                sys.exit("paint_timer: no key gives " + part)
            codes.append(code)
        for code in codes:
            XTST.XTestFakeKeyEvent(self.display, code, 1, 0)
        for code in reversed(codes):
            XTST.XTestFakeKeyEvent(self.display, code, 0, 0)
        X11.XFlush(self.display)

    def double_click(self, x, y):
        XTST.XTestFakeMotionEvent(self.display, 0, x, y, 0)
        for _ in range(2):
            XTST.XTestFakeButtonEvent(self.display, 1, 1, 0)
            XTST.XTestFakeButtonEvent(self.display, 1, 0, 0)
        X11.XFlush(self.display)

    def top_window(self):
        """The largest mapped child of the root: the program's main window (Xvfb has no window manager)."""
        root = ctypes.c_ulong()
        parent = ctypes.c_ulong()
        children = ctypes.POINTER(ctypes.c_ulong)()
        count = ctypes.c_uint()
        X11.XQueryTree(self.display, self.root, ctypes.byref(root), ctypes.byref(parent), ctypes.byref(children),
                       ctypes.byref(count))
        best, area = None, 0
        for i in range(count.value):
            attributes = XWindowAttributes()
            X11.XGetWindowAttributes(self.display, children[i], ctypes.byref(attributes))
            if attributes.map_state == 2 and attributes.width * attributes.height > area:
                best, area = children[i], attributes.width * attributes.height
        return best

    def close(self):
        window = self.top_window()
        event = XEvent()
        event.xclient.type = CLIENT_MESSAGE
        event.xclient.window = window
        event.xclient.message_type = X11.XInternAtom(self.display, b"WM_PROTOCOLS", 0)
        event.xclient.format = 32
        event.xclient.data[0] = X11.XInternAtom(self.display, b"WM_DELETE_WINDOW", 0)
        X11.XSendEvent(self.display, window, 0, 0, ctypes.byref(event))
        X11.XFlush(self.display)

    def focus(self):
        X11.XSetInputFocus(self.display, self.top_window(), REVERT_TO_PARENT, 0)
        X11.XFlush(self.display)

    def resize(self, width, height):
        X11.XResizeWindow(self.display, self.top_window(), width, height)
        X11.XFlush(self.display)


def settle(screen, quiet_seconds=2.0, limit_seconds=120.0):
    """Waits until the screen has not changed for quiet_seconds; gives its picture."""
    start = time.monotonic()
    last = screen.picture()
    since = time.monotonic()
    while time.monotonic() - start < limit_seconds:
        time.sleep(0.05)
        now = screen.picture()
        if now != last:
            last, since = now, time.monotonic()
        elif time.monotonic() - since >= quiet_seconds:
            return last
    sys.exit("paint_timer: the screen never settled")


def wait_for(screen, pictures, shown_instead, limit_seconds=60.0):
    start = time.monotonic()
    screen.wait_for_change(0)
    if screen.picture() in pictures:
        return
    while time.monotonic() - start < limit_seconds:
        # Read again after every change (and now and then, should a change go unreported).
        screen.wait_for_change(0.25)
        if screen.picture() in pictures:
            return
    screen.write_png(shown_instead)
    sys.exit("paint_timer: the expected picture never showed; the screen is in " + shown_instead)


def main():
    if len(sys.argv) < 5 or sys.argv[1] not in ("record", "measure") or sys.argv[3] != "--":
        sys.exit(__doc__)
    mode, steps_file, command = sys.argv[1], sys.argv[2], sys.argv[4:]
    with open(steps_file) as f:
        steps = json.load(f)
    screen = Screen()
    started = time.monotonic()
    program = subprocess.Popen(command)
    times = {}
    mark = started
    try:
        for step in steps:
            if "picture" in step:
                name = step["picture"]
                if mode == "record":
                    picture = settle(screen)
                    earlier = step.get("differs_from")
                    if earlier is not None and any(picture in other.get("crcs", ()) for other in steps
                                                   if other.get("picture") == earlier):
                        screen.write_png("%s-%s-same.png" % (os.path.splitext(steps_file)[0], name))
                        sys.exit("paint_timer: picture %s is the same as %s" % (name, earlier))
                    if picture not in step.setdefault("crcs", []):
                        step["crcs"].append(picture)
                        screen.write_png("%s-%s-%d.png" % (os.path.splitext(steps_file)[0], name, len(step["crcs"])))
                else:
                    wait_for(screen, step["crcs"], os.path.splitext(steps_file)[0] + "-" + name + "-instead.png")
                    times[name] = round((time.monotonic() - mark) * 1000, 1)
                mark = time.monotonic()
            elif "key" in step:
                screen.key(step["key"])
                mark = time.monotonic()
            elif "resize" in step:
                screen.resize(*step["resize"])
                mark = time.monotonic()
            elif "close" in step:
                screen.close()
                program.wait(timeout=60)
                mark = time.monotonic()
            elif "focus" in step:
                screen.focus()
                mark = time.monotonic()
            elif "click2" in step:
                screen.double_click(*step["click2"])
                mark = time.monotonic()
    finally:
        # Measured runs are over once the last picture shows: the program's own ending (storing
        # its settings) is no part of the figure.
        program.send_signal(signal.SIGTERM if mode == "record" else signal.SIGKILL)
        try:
            program.wait(timeout=60)
        except subprocess.TimeoutExpired:
            program.kill()
            program.wait()
    if mode == "record":
        with open(steps_file, "w") as f:
            json.dump(steps, f, indent=1)
    else:
        print(json.dumps(times))


if __name__ == "__main__":
    main()
