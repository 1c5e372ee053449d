"""The pytest plugin in a pytester run: its fixture on the emulator it
starts, on a given port, and the zu_hardware mark."""

import zidurire as zu

RACK_TEST = """
import pytest

def test_registers(zu_board):
    assert zu_board.write(0x88, 0x10, 0x5A) == 0x5A
    assert zu_board.read(0x88, 0x10) == 0x5A

def test_same_board_for_the_session(zu_board):
    assert zu_board.read(0x88, 0x10) == 0x5A

@pytest.mark.zu_hardware
def test_needs_the_real_board(zu_board):
    assert zu_board.read(0x88, 0x11) == 0x7A
"""


def test_the_fixture_runs_on_an_emulator_it_starts(pytester):
    pytester.makepyfile(test_rack=RACK_TEST)
    result = pytester.runpytest_subprocess("-p", "zidurire.pytest_plugin",
                                           "--zu-emulator-args", "--devices 88:2 --latency 1")
    result.assert_outcomes(passed=2, skipped=1)


def test_the_fixture_on_a_given_port_runs_hardware_tests(pytester, emulator):
    emu = emulator("--set", "88:0:11=7a")
    pytester.makepyfile(test_rack=RACK_TEST)
    result = pytester.runpytest_subprocess("-p", "zidurire.pytest_plugin", "--zu-port", emu.port)
    result.assert_outcomes(passed=3)


def test_a_function_scoped_board(pytester, emulator):
    emu = emulator()
    pytester.makepyfile(test_rack=RACK_TEST)
    result = pytester.runpytest_subprocess("-p", "zidurire.pytest_plugin", "--zu-port", emu.port,
                                           "--zu-board-scope", "function")
    result.assert_outcomes(passed=2, failed=1)
    with zu.Board(emu.port) as board:
        assert board.read(0x88, 0x10) == 0x5A
