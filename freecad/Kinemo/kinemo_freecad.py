# The CAD side inside FreeCAD: serves Kinemo's requests for a FreeCAD document and writes the
# followed cells A1..F10 into the document's spreadsheet "Kinemo", which the model's
# expressions read. Used by the GUI (InitGui.py) and headless under freecadcmd alike.

import os
import re
import time

import FreeCAD

from kinemo_follower import SheetFollower, number_text
from kinemo_protocol import CAD_APP_NAME, ROBOT_CELLS, LinkError
from kinemo_registration import Registration
from kinemo_server import CadServer

SHEET_NAME = "Kinemo"


def find_sheet(doc, create=True):
    """The document's spreadsheet "Kinemo" (by name, else by label), created when missing."""
    sheet = doc.getObject(SHEET_NAME)
    if sheet is None or sheet.TypeId != "Spreadsheet::Sheet":
        found = [o for o in doc.getObjectsByLabel(SHEET_NAME) if o.TypeId == "Spreadsheet::Sheet"]
        sheet = found[0] if found else None
    if sheet is None and create:
        sheet = doc.addObject("Spreadsheet::Sheet", SHEET_NAME)
    return sheet


_CELL_REFERENCE = re.compile(r"(?:\b|<<)" + SHEET_NAME + r"(?:>>)?\.([A-Z]+[0-9]+)\b")


def recompute_set(sheet, cells):
    """What a change of these cells must recompute: the sheet, the objects whose expressions
    read one of them, and whatever depends on those; None where that cannot be told (an
    object that reads the sheet otherwise than by cell), which means everything."""
    cells = set(cells)
    direct = []
    for obj in sheet.InList:
        expressions = [e for _, e in getattr(obj, "ExpressionEngine", [])]
        named = [c for e in expressions for c in _CELL_REFERENCE.findall(e)]
        mentions = sum(e.count(SHEET_NAME) for e in expressions)
        if not named or len(named) != mentions:
            return None
        if cells.intersection(named):
            direct.append(obj)
    result, seen = [sheet] + direct, {sheet.Name} | {o.Name for o in direct}
    i = 1
    while i < len(result):
        for user in result[i].InList:
            if user.Name not in seen:
                seen.add(user.Name)
                result.append(user)
        i += 1
    return result


def write_cells(doc, sheet, values):
    """Writes the cells' numbers into the sheet and recomputes what they move (FreeCAD adds
    what that hangs on): one robot's cells leave the other robots alone. Returns how many
    objects were recomputed. The recompute marks
    every reader of the sheet as touched; the readers of other cells, up to date as they are,
    lose that mark again (unless they had it before)."""
    untouched = [o for o in sheet.InList if "Touched" not in o.State]
    for cell, number in values.items():
        sheet.set(cell, number)
    objects = recompute_set(sheet, values)
    if objects is None:
        return doc.recompute()
    count = doc.recompute(objects)
    moved = {o.Name for o in objects}
    for obj in untouched:
        if obj.Name not in moved:
            obj.purgeTouched()
    return count


class CadSide:
    """Registration, request server and follower of one FreeCAD session.

    active_document() gives the FreeCAD document Kinemo works with (or None); show(text,
    level) reports to people (status bar, report view); quit() ends the application.
    Changes are written and recomputed at most once per min_interval seconds, so that a burst
    of events costs one recompute rather than one per cell.
    """

    def __init__(
        self, loop, active_document, show, quit, min_interval=0.015, journal=None, folder=None
    ):
        self.loop = loop
        self.active_document = active_document
        self.show = show
        self.quit = quit
        self.min_interval = min_interval
        self.journal = journal
        self.registration = Registration(CAD_APP_NAME, folder)
        self.server = None
        self.follower = None
        self.last_command = None
        self.recomputes = 0
        self.applied = 0  # cell writes carried into a document
        self._pending = {}  # cell -> number text not yet written into the document
        self._values = {}  # cell -> number text last followed, for a document that comes new
        self._written_to = None  # the document the values were last written into
        self._timer = None
        self._last_end = 0.0
        self._refused = {}  # cell -> text that is no number, reported once
        self._link_state = None

    # -- life cycle --------------------------------------------------------------------------

    def start(self):
        """Registers and starts following; raises LinkError when it cannot register."""
        self.registration.claim()
        self.server = CadServer(
            self.loop,
            self.registration,
            self._document_path,
            self._command,
            self._read_cell,
            self.quit,
            self.journal,
        )
        self.show(f'Kinemo: als "{CAD_APP_NAME}" registriert', "message")
        self.follower = SheetFollower(self.loop, self._cells, self._link_status)
        self.follower.start()

    def stop(self):
        if self.follower:
            self.follower.close()
            self.follower = None
        if self.server:
            self.server.close()
            self.server = None
        self.registration.release()
        if self._timer:
            self._timer.cancel()
            self._timer = None

    @property
    def running(self):
        return self.server is not None

    # -- requests ----------------------------------------------------------------------------

    def _document_path(self):
        doc = self.active_document()
        if doc is None:
            raise LinkError("Kein aktives Dokument")
        if not doc.FileName:
            raise LinkError(
                f'Das aktive Dokument "{doc.Label}" ist noch nicht gespeichert '
                "und hat keinen Ordner"
            )
        return doc.FileName

    def _command(self, number):
        self.last_command = number
        self.show(f"Kinemo: Befehl {number} gestartet", "message")

    def _read_cell(self, address):
        return self.follower.cells.get(address, "") if self.follower else ""

    # -- following ---------------------------------------------------------------------------

    def _link_status(self, message, ok, retry):
        if ok:
            text = f"Kinemo: {message}"
        else:
            seconds = f"{retry:.1f}".replace(".", ",")
            text = f"Kinemo: {message}; neuer Versuch in {seconds} s"
        # The report view hears of each change of state once, not of every retry.
        level = "message" if ok else "warning"
        if message != self._link_state:
            self.show(text, level)
        else:
            self.show(text, "status")
        self._link_state = message

    def _cells(self, changes):
        for cell, text in changes.items():
            if cell not in ROBOT_CELLS:
                continue
            number = number_text(text)
            if number is None:
                # The model's expressions need numbers: it keeps the last one.
                if self._refused.get(cell) != text:
                    self._refused[cell] = text
                    self.show(
                        f'Kinemo: Zelle {cell} enthält "{text}", keine Zahl; '
                        "das Modell behält den letzten Wert",
                        "warning",
                    )
                continue
            self._refused.pop(cell, None)
            self._pending[cell] = number
            self._values[cell] = number
        if self._pending and self._timer is None:
            wait = self._last_end + self.min_interval - time.monotonic()
            if wait > 0:
                self._timer = self.loop.call_later(wait, self.apply)
            else:
                # The follower hands on everything that had arrived: no need to wait for more,
                # nor for a round of the event loop, which in the GUI may hold a redraw.
                self.apply()

    def apply(self):
        """Writes the pending cells into the active document and recomputes it once."""
        self._timer = None
        doc = self.active_document()
        if doc is None or not self._pending:
            return
        if doc is not self._written_to:
            self._pending = dict(self._values)  # a document new to us gets every cell
        try:
            values = dict(self._pending)
            self.applied += len(values)
            self._pending.clear()
            self._written_to = doc
            write_cells(doc, find_sheet(doc), values)
            self.recomputes += 1
        except Exception as e:  # a document closed or broken under us must not end the link
            self._pending.clear()
            self.show(
                f'Kinemo: Das Dokument "{doc.Label}" kann nicht nachgeführt werden: {e}', "error"
            )
        self._last_end = time.monotonic()


def console_show(text, level):
    """Reports headless: messages to FreeCAD's console, status lines nowhere."""
    if level == "warning":
        FreeCAD.Console.PrintWarning(text + "\n")
    elif level == "error":
        FreeCAD.Console.PrintError(text + "\n")
    elif level == "message":
        FreeCAD.Console.PrintMessage(text + "\n")


def journal_from_environment():
    return os.environ.get("KINEMO_FREECAD_JOURNAL") or None
