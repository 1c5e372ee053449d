"""A rack test for a QM70xx evaluation board, to copy and adapt.

Run it against the board emulator (the plugin starts zu-board-sim):

    pytest test_rack.py

or against a board:

    pytest test_rack.py --zu-port /dev/ttyUSB0
    pytest test_rack.py --zu-project bench.qm

With the zidurire Debian package installed the plugin loads by itself;
from a build tree, run with PYTHONPATH=build/python and add
-p zidurire.pytest_plugin. Set ZU_DEMO to the folder of the demo panels
(examples/demo) when it is not beside this file.
"""

import os
import pathlib

import pytest

import zidurire as zu

DEMO = pathlib.Path(os.environ.get("ZU_DEMO",
                                   pathlib.Path(__file__).resolve().parent.parent / "demo"))


def test_picture_defaults(zu_board):
    panel = zu_board.panel(DEMO / "Picture.cfg")
    panel.macro("Defaults")
    assert panel["Brightness"] == 0x80
    zu_board.write(0x88, 0x10, 0x5A)
    assert zu_board.read(0x88, 0x10) == 0x5A


def test_every_register_answers(zu_board):
    # Raises BoardError naming the first register that did not answer.
    values = zu_board.dump()
    assert len(values) > 0


def test_clock_from_the_dividers(zu_board):
    timing = zu_board.panel(DEMO / "Timing.cfg")
    timing["Divider M"] = 2
    timing["Divider N"] = 0
    assert timing.calc("Clock kHz") == pytest.approx(81000)


def test_monitor_lines(zu_board):
    assert zu_board.command("( 88 10")[0].startswith("<R>88[10]=")


@pytest.mark.zu_hardware
def test_flash_is_a_winbond_part(zu_board):
    manufacturer, _, _ = zu_board.flash_id(via="isp")
    assert manufacturer == 0xEF


def test_unanswered_reads_raise(zu_board):
    with pytest.raises(zu.BoardError):
        zu_board.read(0x8C, 0x00)  # a device the board does not have
