"""Shared pieces of the zidurire tests: emulators started per test, the demo
project's files, files written by hand."""

import os
import pathlib

import pytest

import zidurire as zu

pytest_plugins = ["pytester"]

DEMO = pathlib.Path(os.environ.get("ZU_DEMO_DIR",
                                   pathlib.Path(__file__).parents[2] / "examples" / "demo"))


@pytest.fixture
def emulator():
    """Starts zu-board-sim with the given options; stopped after the test."""
    started = []

    def start(*args):
        emu = zu.Emulator("--quiet", *args).start()
        started.append(emu)
        return emu

    yield start
    for emu in started:
        emu.stop()


@pytest.fixture
def board(emulator):
    """A Board on a fresh emulator with the default devices."""
    with zu.Board(emulator().port) as b:
        yield b


def initial(dev, page, index):
    """The emulator's start value of a register."""
    return (index ^ (page * 0x5A) ^ dev) & 0xFF


def write_project(path, port, **keys):
    """A project file as the Part lays it out, written here by hand."""
    values = {"ConnectType": 1, "BaudRate": 13, "Port": port, "CharDelay": 0,
              "LineDelay": 1000, "DisplayDebugString": 0, "I2CAddress": "88",
              "IncludePage": 1, "TotalPage": 2, "PageIndex": "FF", "PageIndexS": 0,
              "PageIndexE": 0}
    values.update(keys)
    text = "*** ZU_Zidurire Project ***\n\n" + "".join(
        "[%s]=%s\n" % (k, v) for k, v in values.items())
    path.write_text(text)
    return path
