# The line protocol's server side in plain Python: the registrations folder and the claim on a
# registration, the parser of request lines, and the display text of a number. The same rules
# as the stand-in applications and the FreeCAD add-on, whose registration and quoting modules
# this takes as they are (installed beside this package).

import errno
import fcntl
import math
import os
import re
import socket

from kinemo_protocol import LinkError, quote_for_reply
from kinemo_registration import (
    _someone_listens, check_private_folder, ensure_private_folder, peer_uid, runtime_folder)

SHEET_APP_NAME = "Excel.Application"
MAX_LINE_BYTES = 4096
MAX_CLIENTS = 64

_INT_RE = re.compile(rb"-?[0-9]+")
_REAL_RE = re.compile(rb"-?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][-+]?[0-9]+)?")
_CELL_RE = re.compile(rb"([A-Z]{1,2})([1-9][0-9]{0,4})")


# ---------------------------------------------------------------------------------------------
# Registrations folder and registration


class Registration:
    """The claim on a registration name: the listening socket and the lock beside it."""

    def __init__(self, name, folder=None):
        self.name = name
        self.folder = folder or runtime_folder()
        self.path = os.path.join(self.folder, name)
        self.sock = None
        self._lock_fd = -1
        self._inode = None

    def claim(self):
        self.lock()
        self.listen()

    def lock(self):
        """Takes the lock: from here on a second instance ends at once."""
        why = ensure_private_folder(self.folder)
        if why:
            raise LinkError(
                f'Der Ordner "{self.folder}" für die laufenden Anwendungen ist nicht sicher: {why}'
            )
        if len(self.path.encode()) >= 108:
            raise LinkError(f'Der Pfad "{self.path}" ist für einen Socket zu lang.')
        # The lock decides between instances starting at the same moment: without it, one
        # could take the other's fresh socket for a stale one and remove it.
        try:
            self._lock_fd = os.open(
                self.path + ".lock", os.O_RDWR | os.O_CREAT | os.O_CLOEXEC | os.O_NOFOLLOW, 0o600
            )
        except OSError as e:
            raise self._failure(e.strerror)
        try:
            fcntl.flock(self._lock_fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except BlockingIOError:
            self._drop_lock()
            raise LinkError(self._running())
        except OSError as e:
            raise self._failure(e.strerror)

    def listen(self):
        """Opens the socket: from here on clients find the instance."""
        sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        try:
            try:
                self._bind_private(sock)
            except OSError as e:
                if e.errno != errno.EADDRINUSE:
                    raise
                # Holding the lock, a listener can only be an instance that does not take it.
                if _someone_listens(self.path):
                    self._drop_lock()
                    raise LinkError(self._running())
                os.unlink(self.path)  # left behind by an instance that was killed
                self._bind_private(sock)
            sock.listen(64)
            self._inode = os.lstat(self.path).st_ino
        except LinkError:
            sock.close()
            raise
        except OSError as e:
            sock.close()
            raise self._failure(e.strerror)
        sock.setblocking(False)
        self.sock = sock

    def _failure(self, cause):
        self._drop_lock()
        return LinkError(f'"{self.name}" kann nicht registriert werden ({self.path}): {cause}')

    def release(self):
        if self.sock is not None:
            try:
                if os.lstat(self.path).st_ino == self._inode:
                    os.unlink(self.path)
            except OSError:
                pass
            self.sock.close()
            self.sock = None
        # Only now may the next instance take over; the lock file itself stays.
        self._drop_lock()

    def _bind_private(self, sock):
        # The socket file is born 0600: never reachable by others, not even for a moment.
        old = os.umask(0o177)
        try:
            sock.bind(self.path)
        finally:
            os.umask(old)

    def _drop_lock(self):
        if self._lock_fd >= 0:
            os.close(self._lock_fd)
        self._lock_fd = -1

    def _running(self):
        return (
            f'"{self.name}" läuft bereits ({self.path}). Eine zweite Instanz wird nicht gestartet.'
        )


# ---------------------------------------------------------------------------------------------
# Requests


def parse_cell(text):
    """(column index from 0, row index from 0) of an address such as b"A1", or None."""
    m = _CELL_RE.fullmatch(text)
    if not m:
        return None
    letters, row = m.group(1), int(m.group(2))
    if row > 65536:
        return None
    column = 0
    for c in letters:
        column = column * 26 + (c - ord("A") + 1)
    return column - 1, row - 1


def cell_name(column, row):
    """The address of the cell at column and row (both from 0): (27, 9) -> "AB10"."""
    letters = ""
    column += 1
    while column:
        column, rest = divmod(column - 1, 26)
        letters = chr(ord("A") + rest) + letters
    return f"{letters}{row + 1}"


def parse_request(line):
    """(verb, argument) of a request line (bytes, without "\\n"), or (None, error message).

    int and real give ((column, row), value as float, address)."""
    if line.endswith(b"\r"):
        line = line[:-1]
    if len(line) > MAX_LINE_BYTES:
        return None, too_long()
    if not line:
        return None, "Leere Anfrage".encode()
    verb, _, rest = line.partition(b" ")

    def bad_cell(text):
        return None, b"Ung\xc3\xbcltige Zelladresse: " + quote_for_reply(text)

    if verb in (b"int", b"real"):
        cell_text, _, value = rest.partition(b" ")
        cell = parse_cell(cell_text)
        if cell is None:
            return bad_cell(cell_text)
        if verb == b"int":
            if not _INT_RE.fullmatch(value) or not -32768 <= int(value) <= 32767:
                message = "Ungültige ganze Zahl (-32768 bis 32767): ".encode()
                return None, message + quote_for_reply(value)
            number = float(int(value))
        else:
            number = float(value) if _REAL_RE.fullmatch(value) else math.inf
            if math.isinf(number):
                return None, "Ungültige Zahl: ".encode() + quote_for_reply(value)
        return verb.decode(), (cell, number, cell_text)
    if verb == b"read":
        cell = parse_cell(rest)
        if cell is None:
            return bad_cell(rest)
        return "read", (cell, rest.decode())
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


def too_long():
    return f"Zeile zu lang (mehr als {MAX_LINE_BYTES} Bytes)".encode()


# ---------------------------------------------------------------------------------------------
# Display text of a number


def format_real(value):
    """The shortest text that reads back to value, in the form Kinemo and the stand-in use:
    fixed or exponent form, whichever is shorter (fixed on a tie), the exponent with a sign
    and at least two digits ("44.75", "0.1", "1e+20", "1e-05", "45")."""
    if value == 0:
        return "-0" if math.copysign(1.0, value) < 0 else "0"
    # repr gives the shortest digits that read back; only their layout differs.
    text = repr(value)
    negative = text[0] == "-"
    mantissa, _, exponent = text.lstrip("-").partition("e")
    whole, _, fraction = mantissa.partition(".")
    digits = whole + fraction
    point = len(whole) + (int(exponent) if exponent else 0)  # digits before the point
    stripped = digits.lstrip("0")
    point -= len(digits) - len(stripped)
    digits = stripped.rstrip("0")
    n = len(digits)
    lead = point - 1  # the power of ten of the first digit
    scientific = digits[0] + ("." + digits[1:] if n > 1 else "")
    scientific += ("e-" if lead < 0 else "e+") + f"{abs(lead):02d}"
    if point >= n:
        fixed = str(int(abs(value)))  # a whole number in fixed form is written out exactly
    elif point > 0:
        fixed = digits[:point] + "." + digits[point:]
    else:
        fixed = "0." + "0" * -point + digits
    text = fixed if len(fixed) <= len(scientific) else scientific
    return "-" + text if negative else text
