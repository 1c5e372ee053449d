"""The exceptions of zidurire, with the words zu-cli prints."""


class BoardError(Exception):
    """The board did not do what was asked: no answer, a lost connection, a
    CRC mismatch. ``port`` names the port it happened on."""

    def __init__(self, message, port=None):
        super().__init__(message)
        self.port = port


class Timeout(BoardError):
    """The board did not answer in time."""


class ConnectionLost(BoardError):
    """The port went away (the board hung up, the adapter was pulled)."""


class EquationError(Exception):
    """A calculated field's or an expression's error, with the lines the
    terminal would show."""
