# The CAD side in FreeCAD's GUI: registers while a document is open, serves and follows on
# Qt's event loop, and reports in the status bar and the report view.

import os
import signal
import socket

import FreeCAD
import FreeCADGui
from PySide import QtCore, QtGui

import kinemo_freecad
import kinemo_import
import kinemo_protocol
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
            except kinemo_protocol.LinkError as e:
                # Reported once per cause, and tried again: kinemo-cad may end in the meantime.
                message = f"Kinemo: {e}"
                self.show(message, "warning" if message != self._refused else "status")
                self._refused = message
                if self._retry is None:
                    self._retry = self.loop.call_later(RETRY_SECONDS, self._try_again)
        elif not FreeCAD.listDocuments() and self.side.running:
            self.side.stop()
            self.show(f'Kinemo: "{kinemo_protocol.CAD_APP_NAME}" abgemeldet', "message")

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


OPEN_COMMAND = "Kinemo_OpenWorkcell"
OPEN_TEXT = "Kinemo-Roboterzelle öffnen …"
MESSAGES_SHOWN = 12


def open_workcell(path, ask=True):
    """Imports the assembly document at path into a FreeCAD document beside it, shows it and
    lists what could not come in. An existing document of that name is opened as it is,
    unless the user (asked when ask is true) wants it built anew. Returns the document."""
    target = kinemo_import.target_path(os.path.abspath(path))
    window = FreeCADGui.getMainWindow()
    if os.path.exists(target):
        answer = QtGui.QMessageBox.No
        if ask:
            answer = QtGui.QMessageBox.question(
                window, OPEN_TEXT,
                f'"{target}" gibt es schon. Neu aus "{os.path.basename(path)}" aufbauen '
                "(Nein öffnet es, wie es ist)?",
                QtGui.QMessageBox.Yes | QtGui.QMessageBox.No, QtGui.QMessageBox.No)
        if answer != QtGui.QMessageBox.Yes:
            return FreeCAD.openDocument(target)
        for doc in FreeCAD.listDocuments().values():
            if doc.FileName == target:
                FreeCAD.closeDocument(doc.Name)
    show = controller.show if controller else kinemo_freecad.console_show
    try:
        result = kinemo_import.import_workcell(path, target, replace=True, show=show)
    except (kinemo_import.WorkcellError, RuntimeError, OSError) as e:
        show(f"Kinemo: {e}", "error")
        if ask:
            QtGui.QMessageBox.warning(window, OPEN_TEXT, str(e))
        return None
    view = FreeCADGui.getDocument(result.doc.Name).ActiveView
    if view is not None:
        view.viewIsometric()
        # Once the new view has its size.
        QtCore.QTimer.singleShot(50, view.fitAll)
    show(f'Kinemo: "{target}" aus "{os.path.basename(path)}" aufgebaut', "message")
    if result.problems and ask:
        texts = [p.text() for p in result.problems]
        shown = texts[:MESSAGES_SHOWN]
        if len(texts) > len(shown):
            shown.append(f"… und {len(texts) - len(shown)} weitere in der Ausgabe")
        QtGui.QMessageBox.warning(
            window, OPEN_TEXT, "Meldungen zum Dokument; der Rest der Zelle ist da:\n\n"
            + "\n\n".join(shown))
    return result.doc


class _OpenCommand:
    def GetResources(self):
        return {
            "MenuText": OPEN_TEXT,
            "ToolTip": "Baut aus einem Baugruppen-Dokument von kinemo-cad (XML mit URDF-Robotern) "
            "ein FreeCAD-Dokument daneben, dessen Gelenke den Zellen A1..F10 folgen",
        }

    def IsActive(self):
        return True

    def Activated(self):
        path, _ = QtGui.QFileDialog.getOpenFileName(
            FreeCADGui.getMainWindow(), OPEN_TEXT, "",
            "Baugruppen-Dokumente (*.xml);;Alle Dateien (*)")
        if path:
            open_workcell(path)


def _show_menu(*args):
    """The menu "Kinemo" with the import, before "Help". The add-on has no workbench of its
    own, and FreeCAD hides every menu it does not know when a workbench comes up: so the menu
    is shown again after each change of workbench."""
    window = FreeCADGui.getMainWindow()
    if window is None:
        return
    bar = window.menuBar()
    found = [a for a in bar.actions() if a.objectName() == "KinemoMenu"]
    if found:
        menu_action = found[0]
        bar.removeAction(menu_action)
    else:
        menu = QtGui.QMenu("Kinemo", bar)
        menu_action = menu.menuAction()
        menu_action.setObjectName("KinemoMenu")
        action = menu.addAction(OPEN_TEXT)
        action.setObjectName(OPEN_COMMAND)
        action.triggered.connect(lambda: FreeCADGui.runCommand(OPEN_COMMAND))
    actions = bar.actions()
    names = [a.objectName() for a in actions]
    before = None
    if "&Help" in names:
        at = names.index("&Help")
        before = actions[at - 1] if at > 0 and actions[at - 1].isSeparator() else actions[at]
    bar.insertAction(before, menu_action)
    menu_action.setVisible(True)


controller = None
termination = None


def install():
    global controller, termination
    if controller is None:
        FreeCADGui.addCommand(OPEN_COMMAND, _OpenCommand())
        window = FreeCADGui.getMainWindow()
        if window is not None:
            # After FreeCAD has set up the workbench's menus, not in the middle of it.
            window.workbenchActivated.connect(lambda *a: QtCore.QTimer.singleShot(0, _show_menu))
        _show_menu()
        controller = Controller()
        controller.update()
        try:
            termination = _Termination(controller)
        except (OSError, ValueError) as e:  # a stale socket is replaced by the next instance
            FreeCAD.Console.PrintLog(f"Kinemo: Signale werden nicht abgefangen: {e}\n")
