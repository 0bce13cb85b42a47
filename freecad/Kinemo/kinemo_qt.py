# The event loop of kinemo_loop on Qt's: sockets watched by QSocketNotifier, timers by QTimer,
# so that serving Kinemo never blocks FreeCAD's GUI.

from PySide import QtCore


class _Timer:
    def __init__(self, delay, callback, owner):
        self._owner = owner
        self._callback = callback
        self._qt = QtCore.QTimer()
        self._qt.setSingleShot(True)
        self._qt.timeout.connect(self._fire)
        self._qt.start(int(round(delay * 1000)))

    def _fire(self):
        self._owner._timers.discard(self)
        self._callback()

    def cancel(self):
        self._qt.stop()
        self._owner._timers.discard(self)


class QtLoop:
    """The SelectLoop's interface (watch, call_later) on the running Qt event loop."""

    def __init__(self):
        self._notifiers = {}  # fd -> [read notifier, write notifier, read cb, write cb]
        self._timers = set()  # kept alive until they fire or are cancelled

    def watch(self, fd, read_cb=None, write_cb=None):
        entry = self._notifiers.get(fd)
        if read_cb is None and write_cb is None:
            if entry:
                for n in entry[:2]:
                    n.setEnabled(False)
                    n.deleteLater()
                del self._notifiers[fd]
            return
        if entry is None:
            entry = [
                QtCore.QSocketNotifier(fd, QtCore.QSocketNotifier.Read),
                QtCore.QSocketNotifier(fd, QtCore.QSocketNotifier.Write),
                None,
                None,
            ]
            entry[0].activated.connect(lambda *_: self._call(fd, 2))
            entry[1].activated.connect(lambda *_: self._call(fd, 3))
            self._notifiers[fd] = entry
        entry[2], entry[3] = read_cb, write_cb
        entry[0].setEnabled(read_cb is not None)
        entry[1].setEnabled(write_cb is not None)

    def _call(self, fd, slot):
        entry = self._notifiers.get(fd)
        if entry and entry[slot]:
            entry[slot]()

    def call_later(self, delay, callback):
        t = _Timer(delay, callback, self)
        self._timers.add(t)
        return t

    def stop(self):
        pass  # the GUI's loop is FreeCAD's own and runs on
