"""zidurire.Board's register calls, scripts, monitor lines, projects,
errors, threads and Ctrl-C, against zu-board-sim."""

import os
import signal
import threading
import time

import pytest

import zidurire as zu
from conftest import DEMO, initial, write_project


def test_the_readme_example_on_the_plugins_board(zu_board):
    panel = zu_board.panel(DEMO / "Picture.cfg")
    panel.macro("Defaults")
    assert panel["Brightness"] == 0x80
    zu_board.write(0x88, 0x10, 0x5A)
    assert zu_board.read(0x88, 0x10) == 0x5A


def test_read_and_write_go_through_the_monitor(board):
    assert board.read(0x88, 0x20) == initial(0x88, 0, 0x20)
    assert board.read(0x8A, 0x20) == initial(0x8A, 0, 0x20)
    assert board.write(0x88, 0x20, 0xA5) == 0xA5
    assert board.read(0x88, 0x20) == 0xA5
    assert board.command("( 88 20") == ["<R>88[20]=a5"]


def test_command_gives_the_lines_before_the_prompt(board):
    assert board.command("c 8a") == ["I2C address : 8a"]
    assert board.command("& 8a 00 02") == ["<R>8a[00]=8a", "<R>8a[01]=8b", "<R>8a[02]=88"]
    assert board.command("zz") == ["Unknown command"]
    assert board.command("") == []


@pytest.mark.parametrize("call, error", [
    (lambda b: b.read(0x88, 0x100), ValueError),
    (lambda b: b.read(0x100, 0x10), ValueError),
    (lambda b: b.read(0x88, -1), ValueError),
    (lambda b: b.write(0x88, 0x10, 0x100), ValueError),
    (lambda b: b.read("88", 0x10), TypeError),
    (lambda b: b.command("( 88 10\r( 88 11"), ValueError),
    (lambda b: b.send("/nonexistent/script.txt"), FileNotFoundError),
    (lambda b: b.panel("/nonexistent/panel.cfg"), FileNotFoundError),
    (lambda b: b.flash([(0, "/nonexistent/bank.bin")]), FileNotFoundError),
    (lambda b: b.flash_id(via="jtag"), ValueError),
])
def test_bad_arguments_raise_before_anything_is_sent(board, call, error):
    with pytest.raises(error):
        call(board)
    assert board.read(0x88, 0x10) == initial(0x88, 0, 0x10)


def test_a_board_needs_a_port_or_a_project(tmp_path):
    with pytest.raises(ValueError):
        zu.Board()
    with pytest.raises(FileNotFoundError):
        zu.Board(project=tmp_path / "missing.qm")
    (tmp_path / "other.qm").write_text("not a project\n")
    with pytest.raises(ValueError, match="other.qm"):
        zu.Board(project=tmp_path / "other.qm")
    with pytest.raises(zu.BoardError, match="Com Port Connection Error") as e:
        zu.Board(str(tmp_path / "no-such-tty"))
    assert e.value.port == str(tmp_path / "no-such-tty")


def test_the_projects_settings_apply_and_arguments_override_them(emulator, tmp_path):
    emu, other = emulator(), emulator()
    project = write_project(tmp_path / "rack.qm", emu.port, I2CAddress="8A", TotalPage=1,
                            IncludePage=0)
    with zu.Board(project=project) as b:
        assert b.port == emu.port
        # The Default Device is the dump's device.
        values = b.dump()
        assert len(values) == 256
        assert values[(0, 0x21)] == initial(0x8A, 0, 0x21)
    other_board = zu.Board(other.port, project=project, timeout_ms=500)
    with other_board:
        assert other_board.port == other.port
        assert other_board.write(0x8A, 0x21, 0x33) == 0x33
    assert other_board.closed


def test_dump_reads_both_pages(board):
    board.write(0x88, 0x05, 0x77)
    values = board.dump()
    assert len(values) == 512
    assert values[(0, 0x05)] == 0x77
    assert values[(1, 0x40)] == initial(0x88, 1, 0x40)
    assert all(0 <= v <= 0xFF for v in values.values())


def test_dump_raises_rather_than_make_up_a_value(emulator):
    emu = emulator("--silent-after", "3")
    with zu.Board(emu.port) as b:
        with pytest.raises(zu.BoardError, match="registers did not answer") as e:
            b.dump()
    assert e.value.port == emu.port


def test_a_silent_board_is_a_timeout_naming_the_port(emulator):
    emu = emulator("--silent-after", "0")
    with zu.Board(emu.port, timeout_ms=200) as b:
        with pytest.raises(zu.Timeout, match=r"Communication Error2 \(Timeout\): "
                           r"no answer to `\( 88 10` on ") as e:
            b.read(0x88, 0x10)
        assert e.value.port == emu.port
        with pytest.raises(zu.Timeout):
            b.command("( 88 10")


def test_a_board_that_hangs_up_is_a_lost_connection(emulator):
    emu = emulator("--hangup-after", "1")
    with zu.Board(emu.port) as b:
        with pytest.raises(zu.ConnectionLost, match="Connection to .* lost") as e:
            for _ in range(5):
                b.read(0x88, 0x10)
        assert isinstance(e.value, zu.BoardError)
        assert e.value.port == emu.port


def test_send_runs_a_script_with_the_handshake(board, tmp_path):
    script = tmp_path / "init.txt"
    script.write_text("; set up\n) 88 30 12 ; comment\n) 88 31 34\nw 32 56\n")
    board.send(script)
    assert [board.read(0x88, i) for i in (0x30, 0x31, 0x32)] == [0x12, 0x34, 0x56]
    board.send(script, handshake=False, cut_comments=True, echo_off=True)
    assert board.read(0x88, 0x31) == 0x34


def test_send_to_a_silent_board_says_where_it_stopped(emulator, tmp_path):
    script = tmp_path / "init.txt"
    script.write_text(") 88 30 12\n) 88 31 34\n")
    with zu.Board(emulator("--silent-after", "1").port, timeout_ms=200) as b:
        with pytest.raises(zu.Timeout, match="line 2"):
            b.send(script)


def test_a_closed_board_refuses_calls(board):
    board.close()
    board.close()
    with pytest.raises(ValueError, match="closed"):
        board.read(0x88, 0x10)


def test_two_boards_in_two_threads(emulator):
    ports = [emulator().port, emulator().port]
    results, errors = {}, []

    def work(n, port):
        try:
            with zu.Board(port) as b:
                for i in range(20):
                    b.write(0x88, 0x40 + i, (n * 0x10 + i) & 0xFF)
                results[n] = [b.read(0x88, 0x40 + i) for i in range(20)]
        except BaseException as e:  # reported below
            errors.append(e)

    threads = [threading.Thread(target=work, args=(n, p)) for n, p in enumerate(ports)]
    for t in threads:
        t.start()
    for t in threads:
        t.join(60)
    assert not errors
    assert results == {n: [(n * 0x10 + i) & 0xFF for i in range(20)] for n in range(2)}


def test_a_board_used_from_another_thread_raises_instead_of_interleaving(board):
    caught = []

    def other():
        try:
            board.read(0x88, 0x10)
        except RuntimeError as e:
            caught.append(e)

    t = threading.Thread(target=other)
    t.start()
    t.join(30)
    assert len(caught) == 1 and "thread" in str(caught[0])
    assert board.read(0x88, 0x10) == initial(0x88, 0, 0x10)


def test_a_progress_callable_that_calls_the_board_raises(board, tmp_path):
    bank = tmp_path / "fw.bin"
    bank.write_bytes(bytes(range(256)) * 16)

    def progress(done, total):
        board.read(0x88, 0x10)

    with pytest.raises(RuntimeError, match="busy"):
        board.upload([(0, bank)], progress=progress)
    assert board.read(0x88, 0x10) == initial(0x88, 0, 0x10)


def test_ctrl_c_cancels_a_script_and_leaves_the_board_usable(board, tmp_path):
    script = tmp_path / "slow.txt"
    script.write_text("".join(") 88 50 %02x\nDELAY=50\n" % i for i in range(200)))
    timer = threading.Timer(0.5, os.kill, (os.getpid(), signal.SIGINT))
    timer.start()
    started = time.monotonic()
    try:
        with pytest.raises(KeyboardInterrupt):
            board.send(script)
    finally:
        timer.cancel()
    assert time.monotonic() - started < 5
    assert board.write(0x88, 0x51, 0x99) == 0x99
