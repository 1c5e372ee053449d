"""zu-board-sim, started for a test run and stopped at its end."""

import os
import selectors
import shutil
import subprocess
import tempfile
import time

_SERVING = "zu-board-sim: serving on "


def find_program():
    """zu-board-sim: $ZU_BOARD_SIM, then beside this package (the build tree
    keeps it two folders up), then on PATH."""
    explicit = os.environ.get("ZU_BOARD_SIM")
    if explicit:
        return explicit
    here = os.path.dirname(os.path.abspath(__file__))
    beside = os.path.normpath(os.path.join(here, os.pardir, os.pardir, "zu-board-sim"))
    if os.access(beside, os.X_OK):
        return beside
    found = shutil.which("zu-board-sim")
    if found:
        return found
    raise FileNotFoundError("zu-board-sim not found: not beside the zidurire package, "
                            "not on PATH, and ZU_BOARD_SIM is not set")


class Emulator:
    """Runs zu-board-sim with the given options::

        with zu.Emulator("--devices", "88:2", "--latency", "1") as emu:
            board = zu.Board(emu.port)

    The start waits (at most start_timeout seconds) for the line that names
    the pseudo-terminal; the end stops the program and waits for it.
    ``output`` then holds what it printed on standard output after that line
    (the tables of --gamma-dump), ``errors`` what it printed on standard
    error.
    """

    def __init__(self, *args, program=None, start_timeout=10.0):
        self.args = [str(a) for a in args]
        self.program = program
        self.start_timeout = start_timeout
        self.port = None
        self.output = ""
        self.errors = ""
        self._process = None
        self._stderr = None

    def start(self):
        if self._process:
            return self
        program = self.program or find_program()
        # Standard error goes to a file: its lines (one per event unless
        # --quiet) would fill a pipe nobody reads.
        self._stderr = tempfile.TemporaryFile()
        self._process = subprocess.Popen([program, *self.args], stdout=subprocess.PIPE,
                                         stderr=self._stderr, stdin=subprocess.DEVNULL)
        try:
            self.port = self._wait_for_port()
        except BaseException:
            self.stop()
            raise
        return self

    def _wait_for_port(self):
        deadline = time.monotonic() + self.start_timeout
        line = b""
        with selectors.DefaultSelector() as sel:
            sel.register(self._process.stdout, selectors.EVENT_READ)
            while not line.endswith(b"\n"):
                left = deadline - time.monotonic()
                if left <= 0 or not sel.select(left):
                    raise TimeoutError("zu-board-sim did not name its port within %g s"
                                       % self.start_timeout)
                byte = os.read(self._process.stdout.fileno(), 1)
                if not byte:
                    self._process.wait()
                    raise RuntimeError("zu-board-sim ended with status %d: %s"
                                       % (self._process.returncode, self._read_errors().strip()))
                line += byte
        text = line.decode(errors="replace").strip()
        if not text.startswith(_SERVING):
            raise RuntimeError("zu-board-sim said %r instead of its port" % text)
        return text[len(_SERVING):]

    def _read_errors(self):
        if not self._stderr:
            return ""
        self._stderr.seek(0)
        return self._stderr.read().decode(errors="replace")

    def stop(self):
        process, self._process = self._process, None
        if not process:
            return
        if process.poll() is None:
            process.terminate()
        try:
            out, _ = process.communicate(timeout=10)
        except subprocess.TimeoutExpired:
            process.kill()
            out, _ = process.communicate()
        self.output = (out or b"").decode(errors="replace")
        self.errors = self._read_errors()
        self._stderr.close()
        self._stderr = None

    @property
    def running(self):
        return self._process is not None and self._process.poll() is None

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.stop()
        return False
