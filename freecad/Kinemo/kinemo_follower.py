# The follower of the running spreadsheet's cells: subscribes, hands on every batch of cell
# changes and comes back after the spreadsheet was lost. Plain Python, driven by an event loop.

import os
import re
import socket

from kinemo_protocol import MAX_LINE_BYTES, SHEET_APP_NAME, parse_cell
from kinemo_registration import check_private_folder, peer_uid, runtime_folder, unsafe_folder

# Longest event line a follower keeps: the request that set the cell was at most a line.
MAX_EVENT_BYTES = MAX_LINE_BYTES + 64
_NUMBER_TEXT_RE = re.compile(r"-?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][-+]?[0-9]+)?")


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
