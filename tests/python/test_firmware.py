"""Bank merge, firmware upload, SPI flash and gamma tables through
zidurire, checked in the emulator's dumps and against srec_cat."""

import os
import shutil
import subprocess
import time

import pytest

import zidurire as zu

FAST_ERASE = ("--flash-erase-ms", "2,3,5,50")


@pytest.fixture
def banks(tmp_path):
    a = bytes((i * 7) & 0xFF for i in range(0x1800))
    b = bytes((i * 13 + 1) & 0xFF for i in range(0x900))
    (tmp_path / "a.bin").write_bytes(a)
    (tmp_path / "b.bin").write_bytes(b)
    return [(0x0, tmp_path / "a.bin"), (0x20800, tmp_path / "b.bin")], a, b


def test_merge_gives_the_image(banks):
    pairs, a, b = banks
    image = zu.merge(pairs, "bin")
    assert image[:len(a)] == a
    assert image[0x20800:0x20800 + len(b)] == b


@pytest.mark.skipif(not shutil.which("srec_cat"), reason="srec_cat (srecord) not installed")
def test_merged_hex_reads_back_in_srec_cat(banks, tmp_path):
    pairs, a, b = banks
    (tmp_path / "m.hex").write_bytes(zu.merge(pairs, "hex"))
    # A peer, not ours: it runs without the sanitizer runtime an instrumented
    # run preloads into python3.
    env = {k: v for k, v in os.environ.items() if k != "LD_PRELOAD"}
    subprocess.run(["srec_cat", str(tmp_path / "m.hex"), "-intel", "-crop", "0", "0x1800",
                    "-offset", "0", "-o", str(tmp_path / "a.out"), "-binary"],
                   check=True, env=env)
    assert (tmp_path / "a.out").read_bytes() == a
    subprocess.run(["srec_cat", str(tmp_path / "m.hex"), "-intel", "-crop", "0x20800",
                    "0x21100", "-offset", "-0x20800", "-o", str(tmp_path / "b.out"), "-binary"],
                   check=True, env=env)
    assert (tmp_path / "b.out").read_bytes() == b


def test_merge_errors(tmp_path):
    with pytest.raises(FileNotFoundError):
        zu.merge([(0, tmp_path / "missing.bin")])
    with pytest.raises(ValueError):
        zu.merge([(0, tmp_path)], "srec")
    with pytest.raises(ValueError):
        zu.merge([])


def test_upload_lands_in_the_boot_loader(emulator, banks, tmp_path):
    pairs, a, b = banks
    dump = tmp_path / "fw.dump"
    emu = emulator("--firmware-dump", dump)
    calls = []
    with zu.Board(emu.port) as board:
        board.upload(pairs[:1], progress=lambda done, total: calls.append(
            (time.monotonic(), done, total)))
    emu.stop()
    assert dump.read_bytes()[:len(a)] == a
    assert calls and calls[-1][1:] == (100, 100)
    # At most ten calls in any second. Counted over a window, not call to
    # call: a call the interpreter ran late makes the next gap look short.
    times = [t for t, *_ in calls]
    busiest = max(sum(1 for u in times if t <= u < t + 1.0) for t in times)
    assert busiest <= 11, times


@pytest.mark.parametrize("via", ["isp", "spi"])
def test_flash_writes_and_verifies(emulator, banks, tmp_path, via):
    pairs, a, b = banks
    dump = tmp_path / "flash.bin"
    emu = emulator("--flash-dump", dump, *FAST_ERASE)
    with zu.Board(emu.port) as board:
        assert board.flash_id(via=via) == (0xEF, 0x40, 0x18)
        done = []
        result = board.flash(pairs, via=via, progress=lambda d, t: done.append((d, t)))
        assert result.verified
        # Each bank is checked from its first flash unit on.
        (first, last), (start, end) = result.verified_ranges
        assert (first, last) == (0, len(a) - 1)
        assert start <= 0x20800 and end == 0x20800 + len(b) - 1
        assert "Flash: Winbond SPI flash (EF)" in result.stages
        assert done[-1] == (100, 100)
        again = board.flash(pairs, via=via, erase="sector", changed_only=True)
        assert again.units_compared > 0 and again.units_skipped == again.units_compared
        # The board is usable after the flash, at its own rate.
        assert board.write(0x88, 0x10, 0x21) == 0x21
    emu.stop()
    flash = dump.read_bytes()
    assert flash[:len(a)] == a
    assert flash[0x20800:0x20800 + len(b)] == b


def test_flash_failures(emulator, banks):
    pairs, a, b = banks
    with zu.Board(emulator("--flash-jedec", "000000").port) as board:
        with pytest.raises(zu.BoardError):
            board.flash_id()
    with zu.Board(emulator("--flash-corrupt", "10", *FAST_ERASE).port) as board:
        with pytest.raises(zu.BoardError, match="CRC error") as e:
            board.flash(pairs)
        assert not isinstance(e.value, zu.Timeout)
    with zu.Board(emulator("--silent-after", "0").port, timeout_ms=200) as board:
        with pytest.raises(zu.Timeout):
            board.flash_id(via="isp")
    with zu.Board(emulator().port) as board:
        with pytest.raises(ValueError):
            board.flash(pairs, erase="most")


def test_gamma_write_and_read_back(emulator):
    emu = emulator("--gamma", "QM7002")
    with zu.Board(emu.port) as board:
        board.gamma_write("QM7002", gamma=(2.2, 1.0, 0.5))
        red, green, blue = board.gamma_read("QM7002")
        assert len(red) == len(green) == len(blue) == 256
        assert green[100] == 400 and red[255] == 1022 and red[100] > green[100] > blue[100]
        mine = ([i * 4 for i in range(256)], [1023 - i * 4 for i in range(256)], [7] * 256)
        board.gamma_write("QM7002", tables=mine)
        assert board.gamma_read("QM7002") == mine


def test_gamma_errors(emulator):
    with zu.Board(emulator("--gamma", "QM7002").port) as board:
        for kwargs in ({"gamma": 5.0}, {}, {"gamma": 2.2, "tables": "x.c"},
                       {"tables": ([0] * 256, [0] * 256)}, {"tables": ([2000] * 256,) * 3}):
            with pytest.raises(ValueError):
                board.gamma_write("QM7002", **kwargs)
        with pytest.raises(ValueError):
            board.gamma_write("QM7999", gamma=2.2)
        with pytest.raises(ValueError):
            board.gamma_read("QM7002", bits=8)
    with zu.Board(emulator("--silent-after", "0").port, timeout_ms=200) as board:
        with pytest.raises(zu.Timeout, match="no answer"):
            board.gamma_read("QM7002")


@pytest.mark.parametrize("action", ["write", "read"])
def test_gamma_on_a_board_that_hangs_up_says_so_once(emulator, action):
    emu = emulator("--gamma", "QM7001", "--hangup-after", "10")
    with zu.Board(emu.port, timeout_ms=50) as board:
        with pytest.raises(zu.ConnectionLost) as e:
            if action == "write":
                board.gamma_write("QM7001", gamma=2.2)
            else:
                board.gamma_read("QM7001")
    text = str(e.value)
    assert text.startswith("Connection to %s lost during the gamma %s" % (emu.port, action)), text
    assert text.count(" lost") == 1 and "no answer" not in text, text
    assert e.value.port == emu.port
