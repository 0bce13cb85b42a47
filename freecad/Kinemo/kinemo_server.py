# The CAD side's request server on its claimed registration: accepts only the same user's
# connections, answers each request line in order and keeps slow readers from piling up replies.

import os

from kinemo_protocol import MAX_LINE_BYTES, LinkError, parse_request
from kinemo_registration import peer_uid

MAX_PENDING_REPLIES = 1 << 20
MAX_CLIENTS = 64

_REFUSED_USER = "error Zugriff verweigert: die Verbindung kommt von einem anderen Benutzer\n"
_WRONG_APP = "Diese Anfrage gilt der Tabellenkalkulation, nicht der CAD-Anwendung"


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
