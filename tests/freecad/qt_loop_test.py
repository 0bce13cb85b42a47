# The GUI's way of running the CAD side, on Qt's event loop (QSocketNotifier, QTimer), here
# with a QCoreApplication inside freecadcmd: requests are answered and cells followed while
# the loop stays free, and a restarted spreadsheet is taken up again.

import os
import signal
import sys
import time

import FreeCAD
from PySide import QtCore

import kinemo_demo
import kinemo_freecad
import kinemo_link
import kinemo_qt
from fixture import Client, SheetProcess, TempFolderCase, in_thread, outcome


def qt_app():
    return QtCore.QCoreApplication.instance() or QtCore.QCoreApplication([])


class QtLoopCase(TempFolderCase):
    def setUp(self):
        super().setUp()
        self.app = qt_app()
        self.path = os.path.join(self.tmp, "Roboterzelle.FCStd")
        self.doc = kinemo_demo.build(self.path)
        self.addCleanup(FreeCAD.closeDocument, self.doc.Name)
        self.sheet = SheetProcess().start()
        self.addCleanup(lambda: self.sheet.stop())
        self.loop = kinemo_qt.QtLoop()
        self.side = kinemo_freecad.CadSide(
            self.loop, lambda: self.doc, lambda *a: None, lambda: None
        )
        self.side.start()
        self.addCleanup(self.side.stop)
        # A tick of Qt's own, counted while the add-on works: it must keep coming.
        self.ticks = 0
        self.ticker = QtCore.QTimer()
        self.ticker.timeout.connect(self._tick)
        self.ticker.start(5)
        self.addCleanup(self.ticker.stop)

    def _tick(self):
        self.ticks += 1

    def spin(self, until, timeout=10):
        end = time.monotonic() + timeout
        while not until() and time.monotonic() < end:
            self.app.processEvents(QtCore.QEventLoop.AllEvents | QtCore.QEventLoop.WaitForMoreEvents)
        return until()

    def test_requests_and_cells_are_served_from_the_event_loop(self):
        self.assertTrue(self.spin(lambda: self.side.follower.connected))
        result = in_thread(lambda: Client(kinemo_link.CAD_APP_NAME).ask("docpath", "command 7"))
        self.assertTrue(self.spin(lambda: "done" in result))
        self.assertEqual(outcome(result), ["ok " + self.tmp, "ok"])
        self.assertEqual(self.side.last_command, 7)

        writer = Client(kinemo_link.SHEET_APP_NAME)
        self.addCleanup(writer.close)
        writer.ask("workbook Schnittstelle.xls", "sheet Tabelle1")
        ticks = self.ticks
        for value in range(150, 250):
            self.assertEqual(writer.ask(f"int A1 {value}", f"real D1 {value}.5"), ["ok", "ok"])
            self.app.processEvents()
        sheet = self.doc.getObject("Kinemo")
        self.assertTrue(self.spin(lambda: sheet.get("D1") == 249.5 and not self.side._pending))
        self.assertEqual(sheet.get("A1"), 249.0)
        yaw = self.doc.getObject("D_teller").Placement.Rotation.getYawPitchRoll()[0]
        self.assertAlmostEqual(yaw, 249.5 - 360, places=9)
        self.assertGreater(self.ticks, ticks)  # Qt's timers ran throughout

    def test_a_restarted_sheet_is_taken_up_again(self):
        self.assertTrue(self.spin(lambda: self.side.follower.connected))
        self.sheet.stop(signal.SIGKILL)
        self.assertTrue(self.spin(lambda: not self.side.follower.connected))
        self.sheet = SheetProcess().start()
        self.assertTrue(self.spin(lambda: self.side.follower.connected))
        writer = Client(kinemo_link.SHEET_APP_NAME)
        self.addCleanup(writer.close)
        replies = writer.ask("workbook Schnittstelle.xls", "sheet Tabelle1", "int C5 42")
        self.assertEqual(replies, ["ok"] * 3)
        sheet = self.doc.getObject("Kinemo")
        self.assertTrue(self.spin(lambda: sheet.get("C5") == 42.0))


if __name__ == "__main__":
    sys.exit(0)
