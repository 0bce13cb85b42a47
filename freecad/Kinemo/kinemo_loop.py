# The event loop the CAD side runs on without a GUI: the same callbacks (watch a descriptor,
# call later, stop) that kinemo_qt offers on Qt's loop inside FreeCAD's window.

import heapq
import selectors
import time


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
