# A running LibreOffice as the server sees it, over UNO: its open spreadsheet documents, the
# cells of a sheet (written in batches, read as the stand-in reads them), the documents the
# user has changed, and the news that it has gone.

import glob
import os
import shutil
import signal
import subprocess
import time
import urllib.parse

import uno
import unohelper
from com.sun.star.beans import PropertyValue
from com.sun.star.frame import XTerminateListener
from com.sun.star.util import XModifyListener

from .protocol import LinkError, format_real

# A range of one read may hold this many cells more than asked for before reading them one
# by one costs less than reading the rectangle around them.
_READ_SLACK = 256


def _props(**values):
    out = []
    for name, value in values.items():
        p = PropertyValue()
        p.Name, p.Value = name, value
        out.append(p)
    return tuple(out)


def display_text(value):
    """What a read answers for a cell's value from getDataArray: a number in the stand-in's
    shortest form with a decimal point whatever the locale, a text as it stands."""
    if isinstance(value, float):
        return format_real(value)
    return value or ""


def workbook_name(doc):
    """A document's file name (decoded), or its title while it has never been saved."""
    url = doc.getURL()
    if url:
        return urllib.parse.unquote(url.rsplit("/", 1)[-1])
    return doc.Title


def rectangles(cells):
    """Covers the cells {(column, row): value} with rectangles of cells that were all
    written: runs of rows per column, merged across neighbouring columns with the same run.
    Gives (column0, row0, column1, row1, rows of values)."""
    by_column = {}
    for (c, r) in cells:
        by_column.setdefault(c, []).append(r)
    runs = []  # (row0, row1, column)
    for c, rows in by_column.items():
        rows.sort()
        start = prev = rows[0]
        for r in rows[1:] + [None]:
            if r is not None and r == prev + 1:
                prev = r
                continue
            runs.append((start, prev, c))
            if r is not None:
                start = prev = r
    runs.sort()
    out = []
    i = 0
    while i < len(runs):
        r0, r1, c0 = runs[i]
        c1 = c0
        while i + 1 < len(runs) and runs[i + 1] == (r0, r1, c1 + 1):
            i += 1
            c1 += 1
        rows = tuple(
            tuple(cells[(c, r)] for c in range(c0, c1 + 1)) for r in range(r0, r1 + 1)
        )
        out.append((c0, r0, c1, r1, rows))
        i += 1
    return out


def has_window_system():
    """Whether LibreOffice can show windows here: a display, and an installation with a
    window system plugin (Debian's -nogui packages have none)."""
    if not (os.environ.get("DISPLAY") or os.environ.get("WAYLAND_DISPLAY")):
        return False
    soffice = shutil.which("soffice")
    program = os.path.dirname(os.path.realpath(soffice)) if soffice else ""
    return bool(glob.glob(os.path.join(program, "libvclplug_*.so")))


class Sheet:
    """One sheet of one open document, with the cell ranges it has used kept for the next
    time (each new range object costs a round trip to LibreOffice)."""

    def __init__(self, doc, sheet, workbook, name):
        self.doc, self.sheet, self.workbook, self.name = doc, sheet, workbook, name
        self._ranges = {}
        self._cursor = None

    def range(self, c0, r0, c1, r1):
        key = (c0, r0, c1, r1)
        r = self._ranges.get(key)
        if r is None:
            if len(self._ranges) > 4096:
                self._ranges.clear()
            r = self._ranges[key] = self.sheet.getCellRangeByPosition(c0, r0, c1, r1)
        return r

    def write(self, cells):
        for c0, r0, c1, r1, rows in rectangles(cells):
            self.range(c0, r0, c1, r1).setDataArray(rows)

    def read(self, cells):
        """The display texts of the cells [(column, row)], in their order."""
        c0 = min(c for c, _ in cells)
        c1 = max(c for c, _ in cells)
        r0 = min(r for _, r in cells)
        r1 = max(r for _, r in cells)
        if (c1 - c0 + 1) * (r1 - r0 + 1) <= len(cells) + _READ_SLACK:
            data = self.range(c0, r0, c1, r1).getDataArray()
            return [display_text(data[r - r0][c - c0]) for c, r in cells]
        return [display_text(self.range(c, r, c, r).getDataArray()[0][0]) for c, r in cells]

    def contents(self):
        """{(column, row): text} of every cell that is not empty."""
        if self._cursor is None:
            self._cursor = self.sheet.createCursor()
        self._cursor.gotoEndOfUsedArea(False)
        end = self._cursor.getRangeAddress()
        data = self.range(0, 0, end.EndColumn, end.EndRow).getDataArray()
        out = {}
        for r, row in enumerate(data):
            for c, value in enumerate(row):
                text = display_text(value)
                if text:
                    out[(c, r)] = text
        return out


class _Watcher(unohelper.Base, XModifyListener, XTerminateListener):
    """Called on LibreOffice's side of the bridge: only notes what happened and wakes the
    server, which does the work on its own thread."""

    def __init__(self, wake):
        self.wake = wake
        self.gone = False
        self.changed = False
        self.bridge = None

    def modified(self, event):
        self.changed = True
        self.wake()

    def disposing(self, event):
        # The bridge ending means LibreOffice has gone (closed or crashed); a document being
        # disposed is noticed at the next change check.
        if self.bridge is not None and event.Source == self.bridge:
            self.gone = True
        self.changed = True
        self.wake()

    def queryTermination(self, event):
        pass

    def notifyTermination(self, event):
        self.gone = True
        self.wake()


class Office:
    """The connection to one LibreOffice: started here (or found listening on a pipe), and
    watched until it goes."""

    def __init__(self, wake, headless=False, profile=None, pipe=None):
        self.headless = headless
        self.profile = profile
        self.pipe = pipe or f"kinemo-calc-{os.getuid()}-{os.getpid()}"
        self.started = pipe is None
        self.child = None
        self.watcher = _Watcher(wake)
        self.desktop = None
        self._watched_docs = []

    @property
    def gone(self):
        return self.watcher.gone

    def take_changed(self):
        changed, self.watcher.changed = self.watcher.changed, False
        return changed

    # -- start and end ---------------------------------------------------------------------

    def start(self, timeout=60.0):
        if self.started and not self.headless and not has_window_system():
            # Without a window system LibreOffice aborts on a visible document.
            self.headless = True
        if self.started:
            args = ["soffice", "--norestore", "--nologo", "--nodefault"]
            if self.headless:
                args += ["--headless", "--invisible"]
            if self.profile:
                args.append("-env:UserInstallation=" + uno.systemPathToFileUrl(self.profile))
            args.append(f"--accept=pipe,name={self.pipe};urp;")
            try:
                self.child = subprocess.Popen(
                    args, stdin=subprocess.DEVNULL, start_new_session=True
                )
            except OSError as e:
                raise LinkError(f"LibreOffice kann nicht gestartet werden: {e.strerror}")
        local = uno.getComponentContext()
        smgr = local.ServiceManager
        connector = smgr.createInstanceWithContext("com.sun.star.connection.Connector", local)
        deadline = time.monotonic() + timeout
        while True:
            try:
                connection = connector.connect(f"pipe,name={self.pipe}")
                break
            except Exception:
                # A LibreOffice that ran already took the request and our process ended at
                # once; only a child that failed and a pipe nobody opens count as failure.
                if time.monotonic() > deadline:
                    raise LinkError(
                        f'LibreOffice nimmt keine Verbindung an (Kanal "{self.pipe}", '
                        f"{timeout:.0f} s gewartet)"
                    )
                time.sleep(0.1)
        if self.child is not None and self.child.poll() is not None:
            # Our soffice handed the request to a LibreOffice that ran already: that one is
            # the user's, and is never ended from here.
            self.child = None
            self.started = False
        factory = smgr.createInstanceWithContext("com.sun.star.bridge.BridgeFactory", local)
        self.bridge = factory.createBridge("", "urp", connection, None)
        self.watcher.bridge = self.bridge
        self.bridge.addEventListener(self.watcher)
        ctx = self.bridge.getInstance("StarOffice.ComponentContext")
        self.desktop = ctx.ServiceManager.createInstanceWithContext(
            "com.sun.star.frame.Desktop", ctx
        )
        self.desktop.addTerminateListener(self.watcher)

    def open(self, path):
        """Opens the workbook at path unless a document of its name is open already."""
        name = os.path.basename(path)
        doc = self.find_workbook(name)
        if doc is not None:
            return doc
        # Hidden while headless: LibreOffice without a display has been seen to abort on its
        # first document otherwise.
        return self.desktop.loadComponentFromURL(
            uno.systemPathToFileUrl(os.path.abspath(path)),
            "_default",
            0,
            _props(Hidden=self.headless),
        )

    def terminate(self):
        """Ends LibreOffice (without asking: callers have made sure nothing unsaved is lost)."""
        try:
            self.desktop.removeTerminateListener(self.watcher)
            self.desktop.terminate()
        except Exception:
            pass
        self.end_child()

    def end_child(self, wait=10.0):
        if self.child is None:
            return
        try:
            self.child.wait(timeout=wait)
        except subprocess.TimeoutExpired:
            try:
                os.killpg(self.child.pid, signal.SIGKILL)
            except OSError:
                pass
            self.child.wait()
        self.child = None

    def documents(self):
        out = []
        try:
            e = self.desktop.getComponents().createEnumeration()
            while e.hasMoreElements():
                out.append(e.nextElement())
        except Exception:
            pass
        return out

    def modified_documents(self):
        names = []
        for doc in self.documents():
            try:
                if doc.isModified():
                    names.append(workbook_name(doc))
            except Exception:
                pass
        return names

    # -- cells -------------------------------------------------------------------------------

    def find_workbook(self, name):
        for doc in self.documents():
            try:
                if doc.supportsService(
                    "com.sun.star.sheet.SpreadsheetDocument"
                ) and workbook_name(doc) == name:
                    return doc
            except Exception:
                pass
        return None

    def sheet(self, doc, workbook, name):
        sheets = doc.getSheets()
        if not sheets.hasByName(name):
            return None
        return Sheet(doc, sheets.getByName(name), workbook, name)

    def watch(self, sheet, on):
        """Hears of every change to the sheet's document while on."""
        if on and sheet.doc not in self._watched_docs:
            sheet.doc.addModifyListener(self.watcher)
            self._watched_docs.append(sheet.doc)
        elif not on and sheet.doc in self._watched_docs:
            self._watched_docs.remove(sheet.doc)
            try:
                sheet.doc.removeModifyListener(self.watcher)
            except Exception:
                pass
