"""The zidurire pytest plugin: a board for every test.

Options:
  --zu-port NAME          the board's port (a device, rfc2217:// or tcp://)
  --zu-project FILE       a .qm project whose settings apply
  --zu-emulator-args ARGS zu-board-sim's options, one shell-quoted string,
                          when neither of the above is given
  --zu-board-scope SCOPE  the zu_board fixture's scope (session by default)

Fixture ``zu_board``: a connected zidurire.Board on the given port or
project; without either, on a zu-board-sim the plugin starts and stops.
A test marked ``@pytest.mark.zu_hardware`` is skipped on the emulator.
"""

import shlex

import pytest

from . import Board, Emulator


def pytest_addoption(parser):
    group = parser.getgroup("zidurire", "boards through zidurire")
    group.addoption("--zu-port", default=None, metavar="NAME",
                    help="the board's port: a device, rfc2217://HOST:PORT or tcp://HOST:PORT")
    group.addoption("--zu-project", default=None, metavar="FILE",
                    help="a .qm project whose port, rate and Default Device apply")
    group.addoption("--zu-emulator-args", default="", metavar="ARGS",
                    help="options for the zu-board-sim started when no port or project "
                         "is given (one shell-quoted string)")
    group.addoption("--zu-board-scope", default="session",
                    choices=("session", "package", "module", "class", "function"),
                    help="how long one zu_board lives (default: session)")


def pytest_configure(config):
    config.addinivalue_line("markers",
                            "zu_hardware: needs a real board; skipped against the emulator")


def on_emulator(config):
    """True when the tests run against a zu-board-sim the plugin starts."""
    return not config.getoption("zu_port") and not config.getoption("zu_project")


def pytest_runtest_setup(item):
    if item.get_closest_marker("zu_hardware") and on_emulator(item.config):
        pytest.skip("needs a real board (running against zu-board-sim)")


def _board_scope(fixture_name, config):
    return config.getoption("zu_board_scope")


@pytest.fixture(scope=_board_scope)
def zu_board(request):
    config = request.config
    if on_emulator(config):
        with Emulator(*shlex.split(config.getoption("zu_emulator_args"))) as emu:
            with Board(emu.port) as board:
                yield board
    else:
        with Board(config.getoption("zu_port"), project=config.getoption("zu_project")) as board:
            yield board
