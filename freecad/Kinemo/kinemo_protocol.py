# Kinemo's request lines as the CAD side reads them: the registration names, the limits of a
# line, the cell addresses and the parser that answers every request with a verb or a reason.
# Plain Python without FreeCAD.

import re

CAD_APP_NAME = "SolidEdge.Application"
SHEET_APP_NAME = "Excel.Application"
MAX_LINE_BYTES = 4096

# The cells the robots' axes live in: A1..F10.
ROBOT_CELLS = tuple(f"{r}{a}" for r in "ABCDEF" for a in range(1, 11))

_INT_RE = re.compile(rb"-?[0-9]+")
_REAL_RE = re.compile(rb"-?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][-+]?[0-9]+)?")
_CELL_RE = re.compile(rb"([A-Z]{1,2})([1-9][0-9]{0,4})")


class LinkError(Exception):
    """A failure meant for people: the message is German and names what is at fault."""


def quote_for_reply(text, max_bytes=40):
    cut = len(text) > max_bytes
    text = text[:max_bytes]
    out = bytes(b"?"[0] if (c < 0x20 or c == 0x7F) else c for c in text)
    return out + (b"..." if cut else b"")


def parse_cell(text):
    """(column index from 0, row) of a cell address such as b"A1" or b"AB123", or None."""
    m = _CELL_RE.fullmatch(text)
    if not m:
        return None
    letters, row = m.group(1), int(m.group(2))
    if row > 65536:
        return None
    column = 0
    for c in letters:
        column = column * 26 + (c - ord("A") + 1)
    return column - 1, row


def _is_real(text):
    """Whether text is a number the C++ parser takes: no overflow to infinity, and no nonzero
    number so small that it becomes zero (small numbers that stay above zero are taken)."""
    if not _REAL_RE.fullmatch(text):
        return False
    value = float(text)
    if value in (float("inf"), float("-inf")):
        return False
    mantissa = re.split(rb"[eE]", text)[0]
    return value != 0.0 or not any(c in b"123456789" for c in mantissa)


def parse_request(line):
    """(verb, argument) of a request line (bytes, without "\\n"), or (None, error message)."""
    if line.endswith(b"\r"):
        line = line[:-1]
    if len(line) > MAX_LINE_BYTES:
        return None, f"Zeile zu lang (mehr als {MAX_LINE_BYTES} Bytes)".encode()
    if not line:
        return None, "Leere Anfrage".encode()
    verb, _, rest = line.partition(b" ")

    def bad_cell(text):
        return None, b"Ung\xc3\xbcltige Zelladresse: " + quote_for_reply(text)

    if verb in (b"int", b"real"):
        cell_text, _, value = rest.partition(b" ")
        if parse_cell(cell_text) is None:
            return bad_cell(cell_text)
        if verb == b"int":
            if not _INT_RE.fullmatch(value) or not -32768 <= int(value) <= 32767:
                message = "Ungültige ganze Zahl (-32768 bis 32767): ".encode()
                return None, message + quote_for_reply(value)
        elif not _is_real(value):
            return None, "Ungültige Zahl: ".encode() + quote_for_reply(value)
        return verb.decode(), (cell_text, value)
    if verb == b"read":
        if parse_cell(rest) is None:
            return bad_cell(rest)
        return "read", rest
    if verb == b"command":
        if not _INT_RE.fullmatch(rest) or not -(2**31) <= int(rest) < 2**31:
            return None, "Ungültige Befehlsnummer: ".encode() + quote_for_reply(rest)
        return "command", int(rest)
    if verb in (b"workbook", b"sheet"):
        if not rest:
            return None, f'Die Anfrage "{verb.decode()}" braucht einen Namen'.encode()
        if any(c < 0x20 or c == 0x7F for c in rest):
            return None, "Ungültiger Name: ".encode() + quote_for_reply(rest)
        return verb.decode(), rest
    if verb in (b"ping", b"release", b"quit", b"docpath", b"document", b"subscribe"):
        if len(line) != len(verb):
            return None, f'Die Anfrage "{verb.decode()}" hat keine Argumente'.encode()
        return verb.decode(), None
    return None, "Unbekannte Anfrage: ".encode() + quote_for_reply(verb)
