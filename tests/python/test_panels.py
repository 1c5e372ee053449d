"""zidurire.Panel: the demo's panels without their windows."""

import pytest

import zidurire as zu
from conftest import DEMO, initial


@pytest.fixture
def picture(board):
    return board.panel(DEMO / "Picture.cfg")


def test_components_in_file_order(picture):
    names = picture.components
    order = ["Brightness", "Contrast", "Sharpness", "Mode", "Output enable", "Gamma bank",
             "Colour key", "Status (RO)", "Latch (WO)", "Defaults"]
    assert [n for n in names if n in order] == order
    assert names[0] == "#0"  # a framed area without a caption


def test_macro_then_reads_and_writes(board, picture):
    picture.macro("Defaults")
    assert picture["Brightness"] == 0x80
    assert picture["Sharpness"] == 0x08
    picture["Brightness"] = 0x42
    assert board.read(0x88, 0x10) == 0x42
    picture["Sharpness"] = 0x3  # four bits of 0x12
    assert board.read(0x88, 0x12) & 0x0F == 0x3
    picture["Mode"] = "Movie"
    assert board.read(0x88, 0x13) & 0x03 == 2
    picture["Colour key"] = 0x1234  # page 1, two registers
    assert picture["Colour key"] == 0x1234


@pytest.mark.parametrize("label, value, error", [
    ("Brightness", 0x100, ValueError),
    ("Sharpness", 0x10, ValueError),
    ("Brightness", -1, ValueError),
    ("Brightness", "-1", ValueError),  # typed text, as zu-cli's set: nothing is written
    ("Brightness", "ten", ValueError),
    ("Mode", "Cinema", ValueError),
    ("Nothing", 1, KeyError),
    ("Defaults", 1, ValueError),
])
def test_bad_values_raise(board, picture, label, value, error):
    before = board.read(0x88, 0x10)
    with pytest.raises(error):
        picture[label] = value
    assert board.read(0x88, 0x10) == before


def test_read_all_gives_none_where_the_read_failed(emulator):
    with zu.Board(emulator().port) as b:
        values = b.panel(DEMO / "Picture.cfg").read_all()
    assert values["Brightness"] == initial(0x88, 0, 0x10)
    assert values["Output enable"] == initial(0x88, 0, 0x14) & 1
    # The board falls silent part way: what answered keeps its value.
    with zu.Board(emulator("--silent-after", "4").port) as b:
        values = b.panel(DEMO / "Picture.cfg").read_all()
    assert values["Brightness"] == initial(0x88, 0, 0x10)
    assert any(v is None for v in values.values())


def test_read_all_on_a_silent_board_raises(emulator):
    emu = emulator("--silent-after", "0")
    with zu.Board(emu.port) as b:
        with pytest.raises(zu.Timeout) as e:
            b.panel(DEMO / "Picture.cfg").read_all()
    assert e.value.port == emu.port
    assert emu.port in str(e.value) and "no answer" in str(e.value) and "`" in str(e.value)
    with zu.Board(emulator("--hangup-after", "1").port) as b:
        with pytest.raises(zu.ConnectionLost):
            b.panel(DEMO / "Picture.cfg").read_all()


def test_a_read_that_gets_no_answer_is_a_timeout(emulator):
    with zu.Board(emulator("--silent-after", "0").port) as b:
        with pytest.raises(zu.Timeout):
            b.panel(DEMO / "Picture.cfg")["Brightness"]


def test_block_reads_and_writes_a_framed_area(board, picture):
    values = picture.block("#0", "read")
    assert values["Brightness"] == initial(0x88, 0, 0x10)
    assert "Colour key" not in values  # in the other frame
    with pytest.raises(ValueError):
        picture.block("#0", "erase")
    with pytest.raises(ValueError):
        picture.block("Brightness", "read")


def test_calculated_fields(board):
    timing = board.panel(DEMO / "Timing.cfg")
    board.write(0x88, 0x20, 2)
    board.write(0x88, 0x21, 0)
    assert timing.calc("Clock kHz") == 81000
    board.write(0x88, 0x22, 1)
    assert timing.calc("Refresh Hz") == 60
    with pytest.raises(ValueError):
        timing.calc("Divider M")


def test_an_equation_error(board, tmp_path):
    text = (DEMO / "Timing.cfg").read_text().replace("result=r\n", "result=r*(\n")
    broken = tmp_path / "Broken.cfg"
    broken.write_text(text)
    with pytest.raises(zu.EquationError):
        board.panel(broken).calc("Refresh Hz")


def test_eval_as_zu_cli_does():
    assert zu.eval("1+2*3") == 7
    assert zu.eval("10-3-2") == 9  # equal ranks from the right
    with pytest.raises(zu.EquationError):
        zu.eval("1+")
    assert not issubclass(zu.EquationError, zu.BoardError)
