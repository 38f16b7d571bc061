"""Runs the real corvane binary on its own Xvfb display and watches its console and window.

Every child process (Xvfb, corvane, the screenshot tools) is ended when its context ends, and
every wait polls against a deadline instead of sleeping a fixed time. Xvfb is asked to stop
first, so that it removes its socket and lock file; killing it would leave them behind.
"""
import ctypes
import os
import queue
import select
import signal
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import screen  # noqa: E402

WAIT = 30.0  # seconds: the longest any one thing may take on a busy machine

LINES = screen.LINES_WITH_ROMS


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def file_identity(path):
    """What tells a file from a later one of the same name, or None when there is none."""
    try:
        info = os.lstat(path)
    except FileNotFoundError:
        return None
    return info.st_dev, info.st_ino, info.st_ctime_ns


class Xvfb:
    """An X server of its own on a free display number."""

    display = None
    files = {}

    def __enter__(self):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24",
             "-nolisten", "tcp"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        number, deadline = b"", time.monotonic() + WAIT
        while not number.endswith(b"\n"):
            ready, _, _ = select.select([read_end], [], [], max(0.0, deadline - time.monotonic()))
            chunk = os.read(read_end, 16) if ready else b""
            if not chunk:
                self.__exit__()
                raise Failure("Xvfb did not start")
            number += chunk
        os.close(read_end)
        self.display = ":" + number.decode().strip()
        self.files = {path: identity for path in (f"/tmp/.X11-unix/X{self.display[1:]}",
                                                  f"/tmp/.X{self.display[1:]}-lock")
                      if (identity := file_identity(path)) is not None}
        return self

    def __exit__(self, *exc):
        self.process.terminate()
        try:
            self.process.wait(timeout=WAIT)
            stopped = True
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            stopped = False
        # Its own files only: another Xvfb may take the display number at once.
        left = [path for path, identity in self.files.items()
                if file_identity(path) == identity]
        if not stopped:
            for path in left:
                os.unlink(path)
        if exc and exc[0]:
            return  # the failure under way is the one to report
        check(stopped, f"Xvfb {self.display} did not stop within {WAIT} s of SIGTERM")
        check(not left, f"Xvfb {self.display} left {left} behind")


class Corvane:
    """The program under test; its stdout lines are collected as they arrive."""

    def __init__(self, binary, args, display=None, preexec_fn=None, stdout=None, stderr=None):
        """stdout, stderr: file descriptors for corvane's output instead of the readers."""
        env = dict(os.environ)
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
        if display:
            env["DISPLAY"] = display
        else:  # no display at all: nor the folder a Wayland server would have its socket in
            env.pop("XDG_RUNTIME_DIR", None)
        self.display = display
        self.process = subprocess.Popen([binary] + args,
                                        stdout=subprocess.PIPE if stdout is None else stdout,
                                        stderr=subprocess.PIPE if stderr is None else stderr,
                                        env=env, preexec_fn=preexec_fn)
        self.lines = queue.Queue()
        self.seen = []
        self.stderr = b""
        if stdout is None:
            threading.Thread(target=self._read, daemon=True).start()
        else:
            self.lines.put(None)
        self._stderr_reader = threading.Thread(
            target=self._read_stderr if stderr is None else lambda: None, daemon=True)
        self._stderr_reader.start()

    def _read(self):
        for raw in self.process.stdout:
            self.lines.put(raw)
        self.lines.put(None)

    def _read_stderr(self):
        self.stderr = self.process.stderr.read()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()

    def wait_lines(self, count, timeout=WAIT):
        """The first count lines, exactly as written (b"...\\n" each)."""
        deadline = time.monotonic() + timeout
        while len(self.seen) < count:
            try:
                line = self.lines.get(timeout=max(0.01, deadline - time.monotonic()))
            except queue.Empty:
                raise Failure(f"only these lines within {timeout} s: {self.seen}")
            if line is None:
                raise Failure(f"corvane ended (status {self.process.wait()}) after {self.seen}; "
                              f"stderr: {self.stderr!r}")
            self.seen.append(line)
        return self.seen[:count]

    def check_lines(self, expected):
        got = self.wait_lines(len(expected))
        want = [(text + "\n").encode("ascii") for text in expected]
        check(got == want, f"console lines {got}, expected {want}")

    def no_more_lines(self, seconds):
        """True when no further line arrives within seconds (a short wait, by design)."""
        try:
            line = self.lines.get(timeout=seconds)
        except queue.Empty:
            return True
        self.seen.append(line)
        return False

    def wait_exit(self, timeout=WAIT):
        try:
            status = self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise Failure(f"corvane still runs after {timeout} s")
        self._stderr_reader.join(timeout)
        return status

    def wait_blocked_write(self, timeout=WAIT):
        """Waits until one of corvane's threads sleeps in a write to a full pipe."""
        deadline, pid = time.monotonic() + timeout, self.process.pid
        while time.monotonic() < deadline:
            check(self.process.poll() is None, f"corvane ended: {self.stderr!r}")
            for task in os.listdir(f"/proc/{pid}/task"):
                try:
                    with open(f"/proc/{pid}/task/{task}/wchan") as wchan:
                        if "pipe_write" in wchan.read():
                            return
                except OSError:
                    pass
            time.sleep(0.01)
        raise Failure("no thread of corvane is blocked writing to its full pipe")

    def time_to_exit(self, act, timeout=WAIT):
        """Does act() and returns the seconds until corvane has ended, and its status; the time
        is None when it still runs after timeout."""
        pidfd = os.pidfd_open(self.process.pid)
        try:
            start = time.monotonic()
            act()
            ready, _, _ = select.select([pidfd], [], [], timeout)
            took = time.monotonic() - start
        finally:
            os.close(pidfd)
        if not ready:
            return None, None
        return took, self.process.wait()

    def window(self, timeout=WAIT):
        """The id of the window titled exactly "Corvane"."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            found = run(["xdotool", "search", "--name", "^Corvane$"], self.display)
            if found.returncode == 0 and found.stdout.split():
                return found.stdout.split()[0].decode()
            check(self.process.poll() is None, "corvane ended before its window appeared")
            time.sleep(0.1)
        raise Failure("no window titled Corvane")

    def wait_picture(self, take, accept, timeout=WAIT):
        """Takes pictures (take() returns the path of a fresh one, or None) until
        accept(width, height, rgb) is true; returns that picture. Fails with the last reason
        after the timeout."""
        deadline, reason = time.monotonic() + timeout, "no picture"
        while time.monotonic() < deadline:
            check(self.process.poll() is None, f"corvane ended: {self.stderr!r}")
            path = take()
            if path and os.path.exists(path):
                picture = screen.read_picture(path)
                verdict = accept(*picture)
                if verdict is True:
                    return picture
                reason = verdict
            time.sleep(0.1)
        raise Failure(f"picture not as expected after {timeout} s: {reason}")

    def window_shot(self, window, path):
        """A picture taker: the window's content as ImageMagick's import sees it."""
        def take():
            done = run(["import", "-window", window, path], self.display).returncode == 0
            return path if done else None
        return take

    def headless_shot(self, path):
        """A picture taker: asks corvane for a screenshot (SIGUSR1)."""
        def take():
            if os.path.exists(path):
                os.remove(path)
            self.process.send_signal(signal.SIGUSR1)
            deadline = time.monotonic() + 2.0
            while not os.path.exists(path) and time.monotonic() < deadline:
                time.sleep(0.02)
            return path
        return take

    def close_window(self, window):
        send_delete_window(self.display, int(window))


def full_pipe():
    """(read end, write end) of a pipe already full: the next write to it blocks until someone
    reads, and nobody does."""
    read_end, write_end = os.pipe()
    os.set_blocking(write_end, False)
    for size in (65536, 1):
        try:
            while True:
                os.write(write_end, b"x" * size)
        except BlockingIOError:
            pass
    os.set_blocking(write_end, True)
    return read_end, write_end


def run(command, display):
    env = dict(os.environ)
    if display:
        env["DISPLAY"] = display
    return subprocess.run(command, env=env, capture_output=True, timeout=WAIT)


def decodes_fully(width, height, rgb):
    """True when all 1,000 cells decode to glyphs of the fixture font, else the first problems."""
    try:
        codes, problems = screen.decode_cells(width, height, rgb)
    except ValueError as error:
        return str(error)
    return True if not problems else f"{len(problems)} cells wrong, e.g. {problems[:3]}"


def codes_of(picture):
    return screen.decode_cells(*picture)[0]


def background_only(width, height, rgb):
    return True if screen.all_background(width, height, rgb) else "not every pixel is BG"


def send_delete_window(display, window):
    """What a window manager sends when the user closes a window (WM_DELETE_WINDOW)."""
    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                               ctypes.c_void_p]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                    ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                    ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

    class Event(ctypes.Union):
        _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]

    connection = x11.XOpenDisplay(display.encode())
    check(connection, f"cannot open display {display}")
    event = Event()
    event.xclient.type = 33  # ClientMessage
    event.xclient.window = window
    event.xclient.message_type = x11.XInternAtom(connection, b"WM_PROTOCOLS", 0)
    event.xclient.format = 32
    event.xclient.data[0] = x11.XInternAtom(connection, b"WM_DELETE_WINDOW", 0)
    x11.XSendEvent(connection, window, 0, 0, ctypes.byref(event))
    x11.XFlush(connection)
    x11.XCloseDisplay(connection)


def main(cases):
    """corvane_e2e.py CORVANE CASE: runs one case in a scratch directory."""
    import tempfile
    if len(sys.argv) != 3 or sys.argv[2] not in cases:
        sys.exit(f"usage: {sys.argv[0]} CORVANE {{{'|'.join(cases)}}}")
    binary = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory(prefix="corvane-e2e-") as scratch:
        os.environ["TMPDIR"] = scratch
        try:
            cases[sys.argv[2]](binary, scratch)
        except Failure as failure:
            print(f"FAIL: {failure}")
            sys.exit(1)
    print("PASS")


# Kept here so the cases read as plain steps.
__all__ = ["Xvfb", "Corvane", "LINES", "check", "full_pipe", "decodes_fully", "codes_of", "background_only",
           "main", "screen", "signal"]
