# Kinemo's line protocol as seen from the CAD side: the registration as
# "SolidEdge.Application", the request server, and the follower of the spreadsheet's cells.
# Plain Python without FreeCAD, driven by an event loop (a select loop headless, Qt in the GUI).

import errno
import fcntl
import heapq
import os
import re
import selectors
import socket
import stat
import struct
import time

CAD_APP_NAME = "SolidEdge.Application"
SHEET_APP_NAME = "Excel.Application"
MAX_LINE_BYTES = 4096
# Longest event line a follower keeps: the request that set the cell was at most a line.
MAX_EVENT_BYTES = MAX_LINE_BYTES + 64
MAX_PENDING_REPLIES = 1 << 20
MAX_CLIENTS = 64

# The cells the robots' axes live in: A1..F10.
ROBOT_CELLS = tuple(f"{r}{a}" for r in "ABCDEF" for a in range(1, 11))

_REFUSED_USER = "error Zugriff verweigert: die Verbindung kommt von einem anderen Benutzer\n"
_WRONG_APP = "Diese Anfrage gilt der Tabellenkalkulation, nicht der CAD-Anwendung"
_INT_RE = re.compile(rb"-?[0-9]+")
_REAL_RE = re.compile(rb"-?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][-+]?[0-9]+)?")
_CELL_RE = re.compile(rb"([A-Z]{1,2})([1-9][0-9]{0,4})")
_NUMBER_TEXT_RE = re.compile(r"-?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][-+]?[0-9]+)?")


class LinkError(Exception):
    """A failure meant for people: the message is German and names what is at fault."""


# ---------------------------------------------------------------------------------------------
# Registrations folder


def runtime_folder():
    xdg = os.environ.get("XDG_RUNTIME_DIR")
    if xdg:
        return os.path.join(xdg, "kinemo")
    return f"/tmp/kinemo-{os.getuid()}"


def check_private_folder(folder):
    """Why folder is not safe for our sockets, or "" when it is."""
    try:
        st = os.lstat(folder)
    except OSError as e:
        return e.strerror
    if not stat.S_ISDIR(st.st_mode):
        return "kein Ordner"
    if st.st_uid != os.getuid():
        return f"er gehört einem anderen Benutzer (UID {st.st_uid})"
    # Another user who may enter the folder could put a socket of his own in our place.
    if st.st_mode & 0o077:
        return "andere Benutzer haben Zugriff (Modus muss 0700 sein)"
    return ""


def ensure_private_folder(folder):
    try:
        os.mkdir(folder, 0o700)
        os.chmod(folder, 0o700)  # a umask taking the owner's bits would leave it unusable
    except FileExistsError:
        pass
    except OSError as e:
        return "kann nicht angelegt werden: " + e.strerror
    return check_private_folder(folder)


def unsafe_folder(folder, cause):
    return f'Der Ordner "{folder}" für die laufenden Anwendungen ist nicht sicher: {cause}'


def peer_uid(sock):
    creds = sock.getsockopt(socket.SOL_SOCKET, socket.SO_PEERCRED, struct.calcsize("3i"))
    return struct.unpack("3i", creds)[1]


# ---------------------------------------------------------------------------------------------
# Registration: socket plus lock, exactly as the stand-in applications do it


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
        why = ensure_private_folder(self.folder)
        if why:
            raise LinkError(unsafe_folder(self.folder, why))
        if len(self.path.encode()) >= 108:
            raise LinkError(f'Der Pfad "{self.path}" ist für einen Socket zu lang.')

        def fail(cause):
            self._drop_lock()
            return LinkError(f'"{self.name}" kann nicht registriert werden ({self.path}): {cause}')

        # The lock decides between instances starting at the same moment: without it, one
        # could take the other's fresh socket for a stale one and remove it.
        try:
            self._lock_fd = os.open(
                self.path + ".lock", os.O_RDWR | os.O_CREAT | os.O_CLOEXEC | os.O_NOFOLLOW, 0o600
            )
        except OSError as e:
            raise fail(e.strerror)
        try:
            fcntl.flock(self._lock_fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
        except BlockingIOError:
            self._drop_lock()
            raise LinkError(self._running())
        except OSError as e:
            raise fail(e.strerror)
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
            raise fail(e.strerror)
        sock.setblocking(False)
        self.sock = sock

    def release(self):
        if self.sock is None:
            return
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


def _someone_listens(path):
    s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    s.setblocking(False)
    try:
        s.connect(path)
        return True
    except (BlockingIOError, InterruptedError):
        return True  # a full backlog: a live instance that is busy or stopped
    except OSError:
        return False
    finally:
        s.close()


# ---------------------------------------------------------------------------------------------
# Requests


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


# ---------------------------------------------------------------------------------------------
# Event loops: the same callbacks run on a select loop headless and on Qt's loop in the GUI


class _Timer:
    __slots__ = ("when", "callback", "cancelled")

    def __init__(self, when, callback):
        self.when, self.callback, self.cancelled = when, callback, False

    def __lt__(self, other):
        return self.when < other.when

    def cancel(self):
        self.cancelled = True


class SelectLoop:
    """A small event loop for freecadcmd, where there is no Qt event loop."""

    def __init__(self):
        self._selector = selectors.DefaultSelector()
        self._timers = []
        self._stopped = False

    def watch(self, fd, read_cb=None, write_cb=None):
        """Calls read_cb/write_cb while fd is readable/writable; None stops watching."""
        try:
            self._selector.unregister(fd)
        except (KeyError, ValueError):
            pass
        events = (selectors.EVENT_READ if read_cb else 0) | (
            selectors.EVENT_WRITE if write_cb else 0
        )
        if events:
            self._selector.register(fd, events, (read_cb, write_cb))

    def call_later(self, delay, callback):
        t = _Timer(time.monotonic() + max(0.0, delay), callback)
        heapq.heappush(self._timers, t)
        return t

    def stop(self):
        self._stopped = True

    def run(self, until=None, timeout=None):
        """Runs until stop(), until until() is true or timeout seconds passed; returns until()."""
        self._stopped = False
        deadline = None if timeout is None else time.monotonic() + timeout
        while not self._stopped:
            if until is not None and until():
                return True
            now = time.monotonic()
            if deadline is not None and now >= deadline:
                break
            while self._timers and self._timers[0].cancelled:
                heapq.heappop(self._timers)
            wait = None
            if self._timers:
                wait = max(0.0, self._timers[0].when - now)
            if deadline is not None:
                wait = deadline - now if wait is None else min(wait, deadline - now)
            if until is not None and wait is None:
                wait = 0.5
            for key, mask in self._selector.select(wait):
                read_cb, write_cb = key.data
                if mask & selectors.EVENT_READ and read_cb:
                    read_cb()
                # The read callback may have stopped watching or closed the descriptor.
                if mask & selectors.EVENT_WRITE and write_cb and self._watched(key.fd, write_cb):
                    write_cb()
            now = time.monotonic()
            while self._timers and self._timers[0].when <= now:
                t = heapq.heappop(self._timers)
                if not t.cancelled:
                    t.callback()
        return until() if until is not None else False

    def _watched(self, fd, write_cb):
        try:
            return self._selector.get_key(fd).data[1] is write_cb
        except (KeyError, ValueError):
            return False


# ---------------------------------------------------------------------------------------------
# The CAD side's server


class _Client:
    __slots__ = ("sock", "inbuf", "out", "discarding", "closing")

    def __init__(self, sock):
        self.sock, self.inbuf, self.out = sock, b"", bytearray()
        self.discarding = self.closing = False


class CadServer:
    """Answers Kinemo's CAD requests on the claimed registration.

    document() gives the active document's absolute path, or raises LinkError with the reply's
    message; on_command(number) carries out a command; read_cell(address) gives the cell's text
    as the model last saw it; on_quit() ends the application.
    """

    def __init__(self, loop, registration, document, on_command, read_cell, on_quit, journal=None):
        self.loop = loop
        self.registration = registration
        self.document = document
        self.on_command = on_command
        self.read_cell = read_cell
        self.on_quit = on_quit
        self.journal = journal
        self.clients = []
        loop.watch(registration.sock.fileno(), self._accept)

    def close(self):
        for c in list(self.clients):
            self._drop(c)
        if self.registration.sock is not None:
            self.loop.watch(self.registration.sock.fileno())

    def _accept(self):
        while True:
            try:
                conn, _ = self.registration.sock.accept()
            except (BlockingIOError, InterruptedError):
                return
            except OSError:
                return
            refusal = None
            try:
                uid = peer_uid(conn)
            except OSError:
                uid = None
            if uid != os.getuid():
                refusal = _REFUSED_USER
            elif len(self.clients) >= MAX_CLIENTS:
                refusal = "error Zu viele Verbindungen\n"
            if refusal:
                conn.setblocking(False)
                try:
                    conn.send(refusal.encode())
                    while conn.recv(4096):  # unread input would reset the refusal away
                        pass
                except OSError:
                    pass
                conn.close()
                continue
            conn.setblocking(False)
            c = _Client(conn)
            self.clients.append(c)
            self._watch(c)

    def _watch(self, c):
        reading = not c.closing and len(c.out) < MAX_PENDING_REPLIES
        self.loop.watch(
            c.sock.fileno(),
            (lambda: self._receive(c)) if reading else None,
            (lambda: self._flush(c)) if c.out else None,
        )

    def _drop(self, c):
        if c in self.clients:
            self.clients.remove(c)
            self.loop.watch(c.sock.fileno())
            c.sock.close()

    def _receive(self, c):
        quit_now = False
        while True:
            try:
                data = c.sock.recv(65536)
            except (BlockingIOError, InterruptedError):
                break
            except OSError:
                data = b""
            if not data:
                # Gone, perhaps in the middle of a line: that line is not carried out.
                self._drop(c)
                return
            c.inbuf += data
            if not self._take_lines(c):
                quit_now = True
                break
            # A client sending faster than it reads waits until its replies have drained.
            if len(data) < 65536 or len(c.out) >= MAX_PENDING_REPLIES:
                break
        self._flush(c)
        if quit_now:
            self._drop(c)
            self.on_quit()

    def _take_lines(self, c):
        start = 0
        while True:
            nl = c.inbuf.find(b"\n", start)
            if nl < 0:
                break
            line = c.inbuf[start:nl]
            start = nl + 1
            if c.discarding:
                c.discarding = False  # the rest of a line that was answered as too long
                continue
            go_on = self._handle(line, c.out)
            c.out += b"\n"
            if not go_on:
                c.inbuf = b""
                return False
        c.inbuf = c.inbuf[start:]
        # A line may end in "\r\n", so one byte more than the limit is still no proof.
        if not c.discarding and len(c.inbuf) > MAX_LINE_BYTES + 1:
            c.out += b"error " + parse_request(c.inbuf)[1] + b"\n"
            c.discarding = True
        if c.discarding:
            c.inbuf = b""
        return True

    def _handle(self, line, out):
        verb, arg = parse_request(line)
        if verb is None:
            out += b"error " + arg
            return True
        if verb in ("ping", "release"):
            out += b"ok"
        elif verb in ("docpath", "document"):
            try:
                path = os.path.abspath(self.document())
            except LinkError as e:
                out += b"error " + str(e).encode()
                return True
            if verb == "docpath":
                path = os.path.dirname(path)
            out += b"ok " + path.encode()
        elif verb == "command":
            self._journal(f"command {arg}")
            self.on_command(arg)
            out += b"ok"
        elif verb == "read":
            text = self.read_cell(arg.decode())
            out += b"ok" + ((b" " + text.encode()) if text else b"")
        elif verb == "quit":
            self._journal("quit")
            out += b"ok"
            return False
        else:
            out += b"error " + _WRONG_APP.encode()
        return True

    def _journal(self, line):
        if self.journal:
            with open(self.journal, "a", encoding="utf-8") as f:
                f.write(line + "\n")

    def _flush(self, c):
        if c not in self.clients:
            return
        try:
            while c.out:
                n = c.sock.send(c.out)
                del c.out[:n]
        except (BlockingIOError, InterruptedError):
            pass
        except OSError:
            self._drop(c)  # the peer is gone: nothing more to send
            return
        self._watch(c)


# ---------------------------------------------------------------------------------------------
# The follower of the spreadsheet's cells


def number_text(text):
    """The number a cell's display text stands for, as text FreeCAD takes, or None."""
    return text if _NUMBER_TEXT_RE.fullmatch(text) else None


class SheetFollower:
    """Subscribes to the running spreadsheet and hands on every cell change.

    on_cells(dict address -> text) gets the changes of one batch of events; on_status(message,
    ok, retry_seconds) hears of the link coming and going. A lost or missing spreadsheet is
    retried after a delay that doubles from first_retry up to max_retry, and the delay starts
    over once a spreadsheet answers.
    """

    def __init__(self, loop, on_cells, on_status, first_retry=0.2, max_retry=2.0):
        self.loop = loop
        self.on_cells = on_cells
        self.on_status = on_status
        self.first_retry = first_retry
        self.max_retry = max_retry
        self.retry_delay = first_retry
        self.cells = {}  # every cell's text as last seen, for the CAD side's "read"
        self.connected = False
        self.subscriptions = 0
        self._sock = None
        self._inbuf = bytearray()
        self._discarding = False
        self._timer = None
        self._closed = False

    def start(self):
        self._connect()

    def close(self):
        self._closed = True
        if self._timer:
            self._timer.cancel()
        self._disconnect()

    def _connect(self):
        self._timer = None
        if self._closed:
            return
        folder = runtime_folder()
        path = os.path.join(folder, SHEET_APP_NAME)
        why = check_private_folder(folder)
        if why and not os.path.exists(folder):
            return self._lost(f'"{SHEET_APP_NAME}" läuft nicht')  # nothing has registered yet
        if why:
            return self._lost(unsafe_folder(folder, why))
        sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        sock.setblocking(False)
        try:
            sock.connect(path)
        except (BlockingIOError, InterruptedError):
            pass  # a busy server: the connection completes once it is taken
        except OSError:
            sock.close()
            return self._lost(f'"{SHEET_APP_NAME}" läuft nicht')
        self._sock = sock
        self.loop.watch(sock.fileno(), None, self._connected)

    def _connected(self):
        sock = self._sock
        err = sock.getsockopt(socket.SOL_SOCKET, socket.SO_ERROR)
        if err:
            return self._lost(f'"{SHEET_APP_NAME}" läuft nicht')
        try:
            if peer_uid(sock) != os.getuid():
                return self._lost(f'"{SHEET_APP_NAME}" läuft unter einem anderen Benutzer')
            sock.send(b"subscribe\n")
        except OSError:
            return self._lost(f'"{SHEET_APP_NAME}" läuft nicht')
        self._inbuf = bytearray()
        self._discarding = False
        self.loop.watch(sock.fileno(), self._receive)

    def _receive(self):
        changes = {}
        while self._sock is not None:
            try:
                data = self._sock.recv(262144)
            except (BlockingIOError, InterruptedError):
                break
            except OSError:
                data = b""
            if not data:
                self._deliver(changes)
                return self._lost(f'Verbindung zu "{SHEET_APP_NAME}" getrennt')
            # Only the new bytes are searched and the buffer grows in place, so a line that
            # comes in many reads costs its length once. A line longer than any cell text can
            # be (a request line's limit) is no event of a sheet: it is dropped, not kept.
            end = data.rfind(b"\n")
            if end < 0:
                if not self._discarding:
                    self._inbuf += data
                    if len(self._inbuf) > MAX_EVENT_BYTES:
                        self._inbuf.clear()
                        self._discarding = True
                continue
            self._inbuf += data[:end]
            lines = bytes(self._inbuf).split(b"\n")
            if self._discarding:
                lines.pop(0)
                self._discarding = False
            self._inbuf = bytearray(data[end + 1 :])
            for line in lines:
                if line.endswith(b"\r"):
                    line = line[:-1]
                if line.startswith(b"* "):
                    cell, _, text = line[2:].partition(b" ")
                    if parse_cell(cell) is None:
                        continue
                    address = cell.decode()
                    text = text.decode("utf-8", "replace")
                    self.cells[address] = text
                    changes[address] = text
                elif line == b"ok":
                    if not self.connected:
                        self.connected = True
                        self.subscriptions += 1
                        self.retry_delay = self.first_retry
                        self.on_status(f'Folgt "{SHEET_APP_NAME}"', True, None)
                elif line.startswith(b"error"):
                    self._deliver(changes)
                    reason = line[6:].decode("utf-8", "replace")
                    return self._lost(f'"{SHEET_APP_NAME}" lehnt das Folgen ab: {reason}')
        self._deliver(changes)

    def _deliver(self, changes):
        if changes:
            self.on_cells(changes)

    def _disconnect(self):
        if self._sock is not None:
            self.loop.watch(self._sock.fileno())
            self._sock.close()
            self._sock = None
        self.connected = False

    def _lost(self, message):
        self._disconnect()
        if self._closed:
            return
        delay = self.retry_delay
        self.retry_delay = min(self.max_retry, self.retry_delay * 2)
        self.on_status(message, False, delay)
        self._timer = self.loop.call_later(delay, self._connect)
