# The request server: the protocol's connections, limits and events, with the requests carried
# out in LibreOffice. Writes that arrive together are carried out together (one setDataArray per
# rectangle of cells) before the next request that must see them, and their replies go out
# only once they are done.

import os
import selectors
import signal

from .office import display_text
from .protocol import (
    MAX_CLIENTS,
    format_real,
    MAX_LINE_BYTES,
    cell_name,
    parse_request,
    peer_uid,
    quote_for_reply,
    too_long,
)

MAX_PENDING_REPLIES = 1 << 20
MAX_PENDING_EVENTS = 8 << 20
LINES_PER_ROUND = 256
_REFUSED_USER = b"error Zugriff verweigert: die Verbindung kommt von einem anderen Benutzer\n"
_WRONG_APP = "Diese Anfrage gilt der CAD-Anwendung, nicht der Tabellenkalkulation"


class _Reply:
    """A reply whose text is known once the batch it belongs to has been carried out."""

    __slots__ = ("text",)

    def __init__(self, text):
        self.text = text


class _Client:
    __slots__ = ("sock", "inbuf", "queue", "out", "discarding", "closing", "subscribed",
                 "workbook", "sheet")

    def __init__(self, sock):
        self.sock, self.inbuf, self.queue, self.out = sock, b"", [], bytearray()
        self.discarding = self.closing = self.subscribed = False
        self.workbook = None  # (document, name)
        self.sheet = None


class _Journal:
    def __init__(self, path):
        self.file = open(path, "a", encoding="utf-8") if path else None

    def write(self, line):
        if self.file:
            self.file.write(line + "\n")
            self.file.flush()


class CalcServer:
    """Serves the registration's socket until quit, a signal or LibreOffice's end.

    followed: (workbook, sheet) whose changes subscribers hear of."""

    def __init__(self, registration, office, followed, journal=None):
        self.registration = registration
        self.office = office
        self.followed_names = followed
        self.followed = None  # the Sheet, once found
        self.journal = _Journal(journal)
        self.clients = []
        self.pending = {}  # Sheet -> {(column, row): value}, with their replies
        self.pending_replies = []
        self.snapshot = {}  # the followed sheet's texts as subscribers last heard them
        self.subscribers = 0
        self.wake_r, self.wake_w = os.pipe2(os.O_NONBLOCK | os.O_CLOEXEC)
        self.stop_signal = None
        self.quitting = False
        self.status = 0

    def wake(self):
        try:
            os.write(self.wake_w, b"x")
        except OSError:
            pass

    # -- the loop ------------------------------------------------------------------------------

    def run(self):
        for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            signal.signal(sig, self._on_signal)
        signal.set_wakeup_fd(self.wake_w)
        sock = self.registration.sock
        while True:
            if self.office.gone or self.stop_signal or self.quitting:
                break
            # poll keeps no kernel object: a fresh set of descriptors each round costs nothing.
            self.selector = selectors.PollSelector()
            self.selector.register(self.wake_r, selectors.EVENT_READ, None)
            self.selector.register(sock, selectors.EVENT_READ, None)
            for c in self.clients:
                events = 0
                if not c.closing and len(c.out) < MAX_PENDING_REPLIES:
                    events |= selectors.EVENT_READ
                if c.out:
                    events |= selectors.EVENT_WRITE
                if events:
                    self.selector.register(c.sock, events, c)
            # Lines left from the last round are carried out without waiting for more.
            backlog = any(_has_work(c) for c in self.clients if not c.closing)
            ready = self.selector.select(0 if backlog else None)
            self.selector.close()
            for key, mask in ready:
                if key.fileobj == self.wake_r:
                    try:
                        while os.read(self.wake_r, 4096):
                            pass
                    except BlockingIOError:
                        pass
                elif key.fileobj is sock:
                    self._accept()
                elif mask & selectors.EVENT_READ:
                    self._receive(key.data)
            # One part of each client's lines per round, so a flood of one keeps nobody waiting.
            for c in list(self.clients):
                if self.quitting:
                    break
                if not c.closing and _has_work(c) and len(c.out) < MAX_PENDING_REPLIES:
                    self._take_lines(c)
            self._check_changes()
            self._flush_all()
        return self._end()

    def _on_signal(self, sig, frame):
        self.stop_signal = sig

    def _end(self):
        # The registration goes first: from now on nobody finds this instance.
        self.registration.release()
        for c in self.clients:
            if c.out:
                try:
                    c.sock.send(c.out)
                except OSError:
                    pass
            c.sock.close()
        self.clients = []
        return self.status

    # -- connections -------------------------------------------------------------------------

    def _accept(self):
        while True:
            try:
                conn, _ = self.registration.sock.accept()
            except (BlockingIOError, InterruptedError, OSError):
                return
            refusal = None
            try:
                uid = peer_uid(conn)
            except OSError:
                uid = None
            if uid != os.getuid():
                refusal = _REFUSED_USER
            elif len(self.clients) >= MAX_CLIENTS:
                refusal = b"error Zu viele Verbindungen\n"
            conn.setblocking(False)
            if refusal:
                try:
                    conn.send(refusal)
                    while conn.recv(4096):  # unread input would reset the refusal away
                        pass
                except OSError:
                    pass
                conn.close()
                continue
            self.clients.append(_Client(conn))

    def _drop(self, c):
        if c not in self.clients:
            return
        self.clients.remove(c)
        c.sock.close()
        if c.subscribed:
            self.subscribers -= 1
            if not self.subscribers and self.followed:
                self.office.watch(self.followed, False)

    def _receive(self, c):
        try:
            data = c.sock.recv(65536)
        except (BlockingIOError, InterruptedError):
            return
        except OSError:
            data = b""
        if not data:
            # Gone, perhaps in the middle of a line: that line is not carried out.
            c.closing = True
            c.out.clear()
            c.queue.clear()
            self._drop(c)
            return
        c.inbuf += data

    def _take_lines(self, c):
        requests = []
        start = 0
        while len(requests) < LINES_PER_ROUND:
            nl = c.inbuf.find(b"\n", start)
            if nl < 0:
                break
            line = c.inbuf[start:nl]
            start = nl + 1
            if c.discarding:
                c.discarding = False  # the rest of a line that was answered as too long
                continue
            requests.append(parse_request(line))
        c.inbuf = c.inbuf[start:]
        # A line may end in "\r\n", so one byte more than the limit is still no proof.
        if not c.discarding and len(c.inbuf) > MAX_LINE_BYTES + 1 and c.inbuf.find(b"\n") < 0:
            requests.append((None, too_long()))
            c.discarding = True
        if c.discarding:
            c.inbuf = b""
        self._carry_out(c, requests)

    # -- requests ----------------------------------------------------------------------------

    def _carry_out(self, c, requests):
        i = 0
        n = len(requests)
        while i < n and not c.closing:
            try:
                i = self._carry_out_one(c, requests, i)
            except Exception as e:
                # LibreOffice refused something unforeseen: this request fails, the server
                # and every connection go on.
                c.queue.append(f"error Die Anfrage ist fehlgeschlagen ({type(e).__name__})".encode())
            i += 1
        self._write_pending()

    def _carry_out_one(self, c, requests, i):
        """Carries out requests[i] (and the reads right after it); gives the last index taken."""
        n = len(requests)
        verb, arg = requests[i]
        if verb is None:
            c.queue.append(b"error " + arg)
        elif verb in ("int", "real"):
            if c.sheet is None:
                c.queue.append(b"error Kein Tabellenblatt gew\xc3\xa4hlt")
            else:
                self._queue_write(c, verb, arg)
        elif verb == "read":
            if c.sheet is None:
                c.queue.append(b"error Kein Tabellenblatt gew\xc3\xa4hlt")
            else:
                # The reads that follow one another are read together.
                j = i
                while j + 1 < n and requests[j + 1][0] == "read":
                    j += 1
                self._read(c, [requests[k][1] for k in range(i, j + 1)])
                i = j
        elif verb == "ping":
            c.queue.append(b"ok")
        elif verb == "workbook":
            self._choose_workbook(c, arg)
        elif verb == "sheet":
            self._choose_sheet(c, arg)
        elif verb == "release":
            c.workbook = c.sheet = None
            c.queue.append(b"ok")
        elif verb == "subscribe":
            self._subscribe(c)
        elif verb == "quit":
            self._quit(c)
        else:
            c.queue.append(b"error " + _WRONG_APP.encode())
        return i

    def _queue_write(self, c, verb, arg):
        cell, value, address = arg
        if self.journal.file:
            # The request's canonical line, as the stand-in journals it.
            text = str(int(value)) if verb == "int" else format_real(value)
            self.journal.write(f"{verb} {address.decode()} {text}")
        cells = self.pending.get(c.sheet)
        if cells is None:
            cells = self.pending[c.sheet] = {}
        cells[cell] = value
        reply = _Reply(b"ok")
        self.pending_replies.append(reply)
        c.queue.append(reply)
        if self.subscribers and c.sheet is self.followed:
            text = display_text(value)
            self.snapshot[cell] = text
            self._broadcast(cell, text)

    def _write_pending(self):
        """Carries the queued writes out; a write LibreOffice refuses fails with its batch."""
        if not self.pending:
            return
        pending, replies = self.pending, self.pending_replies
        self.pending, self.pending_replies = {}, []
        for sheet, cells in pending.items():
            try:
                sheet.write(cells)
            except Exception as e:
                message = b"error " + self._cell_failure("Schreiben", sheet, e)
                for r in replies:
                    r.text = message

    def _read(self, c, reads):
        self._write_pending()
        for _, address in reads:
            self.journal.write("read " + address)
        try:
            texts = c.sheet.read([cell for cell, _ in reads])
        except Exception as e:
            message = b"error " + self._cell_failure("Lesen", c.sheet, e)
            c.queue.extend(message for _ in reads)
            return
        for text in texts:
            c.queue.append(b"ok " + text.encode() if text else b"ok")

    def _cell_failure(self, what, sheet, e):
        return (
            f'{what} in "{sheet.workbook}" ist fehlgeschlagen: die Arbeitsmappe ist nicht mehr '
            f"geöffnet oder antwortet nicht ({type(e).__name__})"
        ).encode()

    def _choose_workbook(self, c, raw):
        self._write_pending()
        # Bytes that are not UTF-8 stay apart from every real name (and never raise).
        name = raw.decode("utf-8", "surrogateescape")
        doc = self.office.find_workbook(name)
        if doc is None:
            c.queue.append(
                b'error Die Arbeitsmappe "' + quote_for_reply(raw) + b'" ist nicht ge\xc3\xb6ffnet'
            )
            return
        c.workbook = (doc, name)
        c.sheet = None
        c.queue.append(b"ok")

    def _choose_sheet(self, c, raw):
        name = raw.decode("utf-8", "surrogateescape")
        if c.workbook is None:
            c.queue.append("error Keine Arbeitsmappe gewählt".encode())
            return
        doc, workbook = c.workbook
        try:
            sheet = self._shared_sheet(doc, workbook, name)
        except Exception:
            sheet = None
        if sheet is None:
            c.sheet = None
            c.queue.append(
                f'error Die Arbeitsmappe "{workbook}" hat kein Tabellenblatt "'.encode()
                + quote_for_reply(raw)
                + b'"'
            )
            return
        c.sheet = sheet
        c.queue.append(b"ok")

    def _shared_sheet(self, doc, workbook, name):
        # Every connection on the same sheet shares one Sheet, so that their writes batch
        # together and the followed sheet is known by identity.
        if self._is_followed_name(workbook, name):
            if self.followed is None or self.followed.doc != doc:
                self._find_followed()
            if self.followed is not None and self.followed.doc == doc:
                return self.followed
        return self.office.sheet(doc, workbook, name)

    def _is_followed_name(self, workbook, name):
        return (workbook, name) == self.followed_names

    def _is_followed(self, sheet):
        return self.followed is not None and sheet is self.followed

    def _find_followed(self):
        workbook, name = self.followed_names
        doc = self.office.find_workbook(workbook)
        self.followed = self.office.sheet(doc, workbook, name) if doc is not None else None
        self.snapshot = {}
        return self.followed

    # -- followers ---------------------------------------------------------------------------

    def _subscribe(self, c):
        self._write_pending()
        c.queue.append(b"ok")
        if self.followed is None:
            self._find_followed()
        if self.followed is not None:
            try:
                if self.subscribers:
                    # The others hear first what changed since they last heard.
                    self._compare()
                else:
                    self.office.watch(self.followed, True)
                    self.office.take_changed()
                    self.snapshot = self.followed.contents()
            except Exception:
                self.followed = None
        c.subscribed = True
        self.subscribers += 1
        if self.followed is None:
            return
        # The catch-up: what the sheet holds now, in row order.
        for cell in sorted(self.snapshot, key=lambda k: (k[1], k[0])):
            c.queue.append(_event(cell, self.snapshot[cell]))

    def _broadcast(self, cell, text):
        line = _event(cell, text)
        for k in self.clients:
            if k.subscribed and not k.closing:
                k.queue.append(line)

    def _check_changes(self):
        """Changes made in LibreOffice (by hand, or a formula's new result) go to the
        subscribers once LibreOffice reports a change."""
        if not self.office.take_changed() or self.followed is None or not self.subscribers:
            return
        try:
            self._compare()
        except Exception:
            self.followed = None  # closed: found again when a client chooses it

    def _compare(self):
        """Sends the subscribers every cell that differs from what they heard last."""
        now = self.followed.contents()
        changed = [k for k in set(now) | set(self.snapshot) if now.get(k) != self.snapshot.get(k)]
        for cell in sorted(changed, key=lambda k: (k[1], k[0])):
            self._broadcast(cell, now.get(cell, ""))
        self.snapshot = now

    # -- quit --------------------------------------------------------------------------------

    def _quit(self, c):
        self._write_pending()
        modified = self.office.modified_documents()
        if modified:
            names = ", ".join(f'"{n}"' for n in sorted(modified))
            c.queue.append(
                f"error LibreOffice wird nicht beendet: ungespeicherte Änderungen in {names}"
                .encode()
            )
            return
        self.journal.write("quit")
        c.queue.append(b"ok")
        c.closing = True
        self.quitting = True

    # -- output ------------------------------------------------------------------------------

    def _flush_all(self):
        for c in list(self.clients):
            if c.queue:
                for item in c.queue:
                    c.out += item.text if isinstance(item, _Reply) else item
                    c.out += b"\n"
                c.queue.clear()
            if c.out:
                try:
                    n = c.sock.send(c.out)
                    del c.out[:n]
                except (BlockingIOError, InterruptedError):
                    pass
                except OSError:
                    c.out.clear()
                    c.closing = True
            if c.subscribed and len(c.out) > MAX_PENDING_EVENTS:
                c.out.clear()
                c.closing = True
            if c.closing and not c.out:
                self._drop(c)


def _event(cell, text):
    line = b"* " + cell_name(*cell).encode()
    return line + (b" " + text.encode() if text else b"")


def _has_work(c):
    """Lines to carry out, or a line too long to wait for."""
    return b"\n" in c.inbuf or len(c.inbuf) > MAX_LINE_BYTES + 1 or (c.discarding and c.inbuf)
