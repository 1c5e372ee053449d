"""zidurire: the ZU_Zidurire bench core for Python test racks.

The same core as the QM_Dadadari2 application and zu-cli (project files,
the send engine and receive path, panels, the register table's Read All,
the flash and upload flows, the gamma transfers), over the same serial
adapter::

    import zidurire as zu

    with zu.Board("/dev/ttyUSB0") as board:
        board.write(0x88, 0x10, 0x5A)
        assert board.read(0x88, 0x10) == 0x5A

Errors are exceptions with the words zu-cli prints: BoardError (with
Timeout and ConnectionLost), EquationError, ValueError for bad arguments,
OSError for files. Every wait is bounded; Ctrl-C during a transfer ends it
the way Cancel does.
"""

import numbers
import os

from . import _zidurire
from .emulator import Emulator
from .errors import BoardError, ConnectionLost, EquationError, Timeout

__version__ = _zidurire.version
__all__ = ["Board", "Panel", "FlashResult", "Emulator", "BoardError", "Timeout",
           "ConnectionLost", "EquationError", "eval", "merge", "__version__"]

FlashResult = _zidurire.FlashOutcome
FlashResult.__name__ = FlashResult.__qualname__ = "FlashResult"
FlashResult.__doc__ = """What Board.flash did: verified (every bank's CRCs matched),
units_compared and units_skipped (changed_only), verified_ranges as (first,
last) flash addresses, flash_name, and stages (zu-cli's lines)."""


def _readable(path):
    """The path as text, once it can be opened for reading: OSError with the
    system's reason otherwise."""
    path = os.fspath(path)
    with open(path, "rb"):
        pass
    return path


def _choice(name, value, choices):
    if value not in choices:
        raise ValueError("%s must be one of %s, not %r" % (name, ", ".join(choices), value))
    return value


def _whole(name, value):
    if isinstance(value, bool) or not isinstance(value, numbers.Integral):
        raise TypeError("%s must be an int, not %s" % (name, type(value).__name__))
    return int(value)


def _banks(banks):
    """(start, path) pairs as zu-cli's START:FILE arguments."""
    out = []
    for bank in banks:
        try:
            start, path = bank
        except (TypeError, ValueError):
            raise ValueError("a bank is a (start, path) pair, not %r" % (bank,)) from None
        start = _whole("a bank's start", start)
        if start < 0:
            raise ValueError("a bank's start must not be negative: %d" % start)
        out.append("%X:%s" % (start, _readable(path)))
    if not out:
        raise ValueError("no banks given")
    return out


def _gamma_args(action, chip, bits):
    args = [action, "--chip", str(chip)]
    if bits is not None:
        args += ["--bits", str(_choice("bits", bits, (8, 10)))]
    return args


def eval(expression):  # noqa: A001 - zu-cli's verb
    """The value of an expression, as ``zu-cli eval`` computes it.
    EquationError with the terminal's lines when it has none."""
    return _zidurire.eval(str(expression))


def merge(banks, format="bin"):  # noqa: A002 - zu-cli's option
    """The bank merge of (start, path) pairs, as ``zu-cli merge`` writes it:
    "bin" (the image), "hex" (Intel HEX) or "dump" (the FPGA dump)."""
    _choice("format", format, ("bin", "hex", "dump"))
    return _zidurire.merge(_banks(banks), format)


class Panel:
    """A control panel without its window: its components by label.

    ``panel[label]`` reads the component; ``panel[label] = value`` writes it
    as Enter does in its edit box (an int, or for a check box, combo box or
    radio group the caption of an item, or text as typed).
    """

    def __init__(self, panel):
        self._p = panel

    @property
    def components(self):
        """The components' labels, in file order."""
        return self._p.components

    @property
    def notes(self):
        """What the panel file's reader noted while reading it."""
        return self._p.notes

    def read_all(self):
        """Every component with a register: label -> value, None where that
        read failed while others answered. Raises Timeout when no component
        answered at all, ConnectionLost when the port went away."""
        return dict(self._p.read_all())

    def __getitem__(self, label):
        return self._p.get(str(label))

    def __setitem__(self, label, value):
        if isinstance(value, str):
            self._p.set_text(str(label), value)
            return
        value = _whole("value", value)
        if value < 0:
            raise ValueError("value must not be negative: %d" % value)
        if value > 0xFFFFFFFF:
            raise ValueError("%d is over the field of %s" % (value, label))
        self._p.set_value(str(label), value)

    def macro(self, label):
        """Runs a macro button's command list."""
        self._p.macro(str(label))

    def calc(self, label):
        """A calculated field's value; EquationError when it has none."""
        return self._p.calc(str(label))

    def block(self, frame, action):
        """Reads or writes the components inside a framed area. A read gives
        label -> value of those with a register."""
        _choice("action", action, ("read", "write"))
        return dict(self._p.block(str(frame), action))


class Board:
    """A board on one serial line, through the same core as zu-cli.

    port is a device, rfc2217://HOST:PORT or tcp://HOST:PORT; project a .qm
    file whose port, rate, Default Device, pages and definitions apply.
    Arguments given override the project's. baud is in bits per second,
    timeout_ms the silence allowed after a command line before it counts as
    unanswered.

    One Board is used from one thread: the one that opened it (its port
    belongs to that thread's event loop). A call from another thread, or
    from a progress callable while a call runs, raises RuntimeError instead
    of interleaving on the line. Open a Board per thread: Boards on
    different ports run side by side, since every call releases the GIL
    while it waits on the board.
    """

    def __init__(self, port=None, *, project=None, baud=None, timeout_ms=None):
        if port is not None:
            port = os.fspath(port)
        if project is not None:
            project = _readable(project)
        if baud is not None:
            baud = _whole("baud", baud)
        if timeout_ms is not None:
            timeout_ms = _whole("timeout_ms", timeout_ms)
        self._b = _zidurire.Board(port, project, baud, timeout_ms)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def close(self):
        """Closes the port. Calls after it raise ValueError."""
        self._b.close()

    @property
    def closed(self):
        return self._b.closed

    @property
    def port(self):
        return self._b.port

    def __repr__(self):
        return "<zidurire.Board %s%s>" % (self.port, " closed" if self.closed else "")

    def read(self, dev, index):
        """The register's value, as ``zu-cli read``: once two read-backs agree."""
        return self._b.read(_whole("dev", dev), _whole("index", index))

    def write(self, dev, index, value):
        """Writes the register; the value read back, as ``zu-cli write``."""
        return self._b.write(_whole("dev", dev), _whole("index", index), _whole("value", value))

    def dump(self):
        """Every register of the Default Device, {(page, index): value}, as
        ``zu-cli dump`` reads them: only values three read-backs agree on. A
        register that never answered raises; it never gets a made-up value."""
        return self._b.dump()

    def send(self, path, *, handshake=True, cut_comments=False, echo_off=False):
        """Sends a script, as Send Text File does."""
        self._b.send(_readable(path), bool(handshake), bool(cut_comments), bool(echo_off))

    def command(self, line):
        """Sends one monitor line with the handshake; the lines the board
        printed before its prompt."""
        return self._b.command(str(line))

    def panel(self, cfg_path):
        """The panel of a .cfg file, without its window."""
        return Panel(self._b.panel(_readable(cfg_path)))

    def flash_id(self, via="isp"):
        """The SPI flash's JEDEC bytes (manufacturer, type, capacity)."""
        return self._b.flash_id(_choice("via", via, ("spi", "isp")))

    def flash(self, banks, *, via="isp", erase="block", changed_only=False, verify=True,
              progress=None):
        """Programs the merged banks into the SPI flash (the Auto flow);
        progress(done, total) at most ten times a second. A FlashResult."""
        _choice("via", via, ("spi", "isp"))
        _choice("erase", erase, ("chip", "block", "sector", "none"))
        return self._b.flash(_banks(banks), via, erase, bool(changed_only), bool(verify),
                             progress)

    def upload(self, banks, *, progress=None):
        """The MCU firmware upload of the merged banks over XMODEM, boot
        loader dialogue first; progress(done, total) at most ten times a
        second."""
        self._b.upload(_banks(banks), progress)

    def gamma_write(self, chip, *, gamma=None, tables=None, bits=None):
        """Writes the gamma tables to the chip: gamma (one value, or red,
        green, blue; 0.10 to 4.00), or tables: a C or .cal file, or three
        lists of 256 entries as gamma_read gives them. The chip's gamma
        enable state is kept."""
        if (gamma is None) == (tables is None):
            raise ValueError("gamma_write takes one of gamma or tables")
        args = _gamma_args("write", chip, bits)
        lists = None
        if gamma is not None:
            if isinstance(gamma, numbers.Real):
                text = repr(float(gamma))
            else:
                values = [float(g) for g in gamma]
                if len(values) != 3:
                    raise ValueError("gamma takes one value or three (red, green, blue)")
                text = ",".join(repr(g) for g in values)
            args += ["--gamma", text]
        elif isinstance(tables, (str, bytes, os.PathLike)):
            args += ["--load", _readable(tables)]
        else:
            lists = [[_whole("a table entry", v) for v in t] for t in tables]
            # The lists take the place of the curve the options need.
            args += ["--gamma", "1.0"]
        self._b.gamma_write(args, lists)

    def gamma_read(self, chip, *, bits=None):
        """The chip's gamma tables: (red, green, blue), 256 entries each."""
        # The read's options want an output format and file; neither is used.
        return self._b.gamma_read(_gamma_args("read", chip, bits) + ["--format", "c", "-"])
