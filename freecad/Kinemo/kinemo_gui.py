# The CAD side in FreeCAD's GUI: registers while a document is open, serves and follows on
# Qt's event loop, and reports in the status bar and the report view.

import os
import signal
import socket

import FreeCAD
import FreeCADGui
from PySide import QtCore

import kinemo_freecad
import kinemo_link
import kinemo_qt


RETRY_SECONDS = 5.0


class _Observer:
    """Starts the CAD side with the first open document and stops it with the last."""

    def __init__(self, controller):
        self.controller = controller

    def slotCreatedDocument(self, doc):
        QtCore.QTimer.singleShot(0, self.controller.update)

    def slotDeletedDocument(self, doc):
        # The document is still listed while this runs: look once it has gone.
        QtCore.QTimer.singleShot(0, self.controller.update)


class Controller:
    def __init__(self):
        self.loop = kinemo_qt.QtLoop()
        self.side = kinemo_freecad.CadSide(
            self.loop,
            lambda: FreeCAD.ActiveDocument,
            self.show,
            self.quit,
            journal=kinemo_freecad.journal_from_environment(),
        )
        self.observer = _Observer(self)
        FreeCAD.addDocumentObserver(self.observer)
        app = QtCore.QCoreApplication.instance()
        if app is not None:
            app.aboutToQuit.connect(self.side.stop)
        self._refused = None
        self._retry = None

    def _try_again(self):
        self._retry = None
        self.update()

    def update(self):
        if FreeCAD.listDocuments() and not self.side.running:
            try:
                self.side.start()
                self._refused = None
            except kinemo_link.LinkError as e:
                # Reported once per cause, and tried again: kinemo-cad may end in the meantime.
                message = f"Kinemo: {e}"
                self.show(message, "warning" if message != self._refused else "status")
                self._refused = message
                if self._retry is None:
                    self._retry = self.loop.call_later(RETRY_SECONDS, self._try_again)
        elif not FreeCAD.listDocuments() and self.side.running:
            self.side.stop()
            self.show(f'Kinemo: "{kinemo_link.CAD_APP_NAME}" abgemeldet', "message")

    def show(self, text, level):
        window = FreeCADGui.getMainWindow()
        if window is not None:
            bar = window.statusBar()
            # A repeat (the next retry) refreshes our own line, but never takes the status
            # bar from a message of FreeCAD's that has come since.
            if level != "status" or bar.currentMessage().startswith("Kinemo:"):
                bar.showMessage(text)
        kinemo_freecad.console_show(text, level)

    def quit(self):
        window = FreeCADGui.getMainWindow()
        if window is not None:
            # Closing asks about unsaved documents, as closing by hand does.
            QtCore.QTimer.singleShot(0, window.close)


class _Termination:
    """Gives the registration back on SIGTERM or SIGHUP, then ends as the signal would.

    Python runs a signal handler only when it next runs at all: the wake-up socket, watched
    by Qt, makes it run at once even while FreeCAD idles in its event loop.
    """

    def __init__(self, controller):
        self.controller = controller
        self.wake_read, self.wake_write = socket.socketpair()
        for s in (self.wake_read, self.wake_write):
            s.setblocking(False)
        signal.set_wakeup_fd(self.wake_write.fileno())
        for sig in (signal.SIGTERM, signal.SIGHUP):
            signal.signal(sig, self._handle)
        self.notifier = QtCore.QSocketNotifier(self.wake_read.fileno(), QtCore.QSocketNotifier.Read)
        self.notifier.activated.connect(self._drain)

    def _drain(self, *args):
        try:
            while self.wake_read.recv(64):
                pass
        except OSError:
            pass

    def _handle(self, sig, frame):
        self.controller.side.stop()
        signal.signal(sig, signal.SIG_DFL)
        os.kill(os.getpid(), sig)


controller = None
termination = None


def install():
    global controller, termination
    if controller is None:
        controller = Controller()
        controller.update()
        try:
            termination = _Termination(controller)
        except (OSError, ValueError) as e:  # a stale socket is replaced by the next instance
            FreeCAD.Console.PrintLog(f"Kinemo: Signale werden nicht abgefangen: {e}\n")
