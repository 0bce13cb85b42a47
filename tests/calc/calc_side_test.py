#!/usr/bin/python3
# What only the Calc side has: a LibreOffice whose cells a user edits by hand and formulas
# change, documents that hold unsaved work, and a LibreOffice that may go away under it. The
# requests and replies it shares with kinemo-sheet are tested by the servers' common table.
# Each case runs kinemo-calc against a headless LibreOffice started here, which also plays
# the user through a UNO connection of its own.

import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest
import faulthandler
faulthandler.dump_traceback_later(40, exit=True)

ROOT = os.path.realpath(os.path.join(os.path.dirname(__file__), "..", ".."))
CALC = os.path.join(ROOT, "calc", "kinemo-calc")
sys.path.insert(0, os.path.join(ROOT, "calc"))

try:
    import uno  # noqa: F401
except ImportError:
    print("python3-uno is not installed: skipped")
    sys.exit(77)
if shutil.which("soffice") is None:
    print("LibreOffice (soffice) is not installed: skipped")
    sys.exit(77)

from kinemo_calc.office import Office, _props  # noqa: E402
from kinemo_calc.workbook import make_workbook  # noqa: E402


def wait_for(what, check, timeout=60.0):
    """Waits until check() gives something true and returns it."""
    deadline = time.monotonic() + timeout
    while True:
        value = check()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError("did not happen: " + what)
        time.sleep(0.02)


class Client:
    def __init__(self, path):
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.connect(path)
        self.sock.settimeout(20)
        self.buf = b""

    def line(self):
        while b"\n" not in self.buf:
            data = self.sock.recv(65536)
            if not data:
                return None
            self.buf += data
        line, _, self.buf = self.buf.partition(b"\n")
        return line.decode()

    def ask(self, *requests):
        self.sock.sendall("".join(r + "\n" for r in requests).encode())
        return [self.line() for _ in requests]

    def close(self):
        self.sock.close()


class Session(unittest.TestCase):
    """A headless LibreOffice with an empty workbook Schnittstelle.xls, kinemo-calc attached
    to it over its pipe, and a UNO connection of the test's own, the "user"."""

    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="kinemo-calc-test-")
        self.addCleanup(shutil.rmtree, self.tmp, True)
        self.runtime = os.path.join(self.tmp, "run")
        os.mkdir(self.runtime, 0o700)
        os.environ["XDG_RUNTIME_DIR"] = self.runtime
        self.socket = os.path.join(self.runtime, "kinemo", "Excel.Application")
        self.pipe = f"kinemo-calc-test-{os.getpid()}-{id(self)}"
        self.user = Office(lambda: None, headless=True, profile=os.path.join(self.tmp, "profil"))
        self.user.pipe = self.pipe
        self.user.start(timeout=120)
        self.addCleanup(self._end_office)
        self.workbook = os.path.join(self.tmp, "Schnittstelle.xls")
        make_workbook(self.user, self.workbook)
        self.doc = self.user.open(self.workbook)
        self.cells = self.doc.getSheets().getByName("Tabelle1")
        self.journal = os.path.join(self.tmp, "journal")
        self.errors = os.path.join(self.tmp, "stderr")
        with open(self.errors, "w") as errors:
            self.calc = subprocess.Popen(
                [CALC, "--pipe", self.pipe, "--journal", self.journal, self.workbook],
                stderr=errors,
            )
        self.addCleanup(self._end_calc)
        wait_for("registration", lambda: self._connectable() or self.calc.poll() is not None)
        self.assertIsNone(self.calc.poll(), self.errors_written())

    def errors_written(self):
        with open(self.errors) as f:
            return f.read()

    def _connectable(self):
        s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        try:
            s.connect(self.socket)
            return True
        except OSError:
            return False
        finally:
            s.close()

    def _end_calc(self):
        if self.calc.poll() is None:
            self.calc.terminate()
        self.calc.wait(timeout=30)

    def _end_office(self):
        if self.user.child is not None and self.user.child.poll() is None:
            for doc in self.user.documents():
                try:
                    doc.close(True)
                except Exception:
                    pass
            self.user.terminate()

    def attached(self):
        c = Client(self.socket)
        self.addCleanup(c.close)
        self.assertEqual(c.ask("workbook Schnittstelle.xls", "sheet Tabelle1"), ["ok", "ok"])
        return c

    def follower(self):
        c = Client(self.socket)
        self.addCleanup(c.close)
        self.assertEqual(c.ask("subscribe"), ["ok"])
        return c


class Cells(Session):
    def test_reads_answer_as_the_stand_in_whatever_the_cell_and_locale(self):
        # German number formats make Calc show "44,75"; the reply is the stand-in's text.
        german = uno.createUnoStruct("com.sun.star.lang.Locale")
        german.Language, german.Country = "de", "DE"
        self.cells.getCellRangeByName("A1:A9").CharLocale = german
        formats = self.doc.getNumberFormats()
        self.cells.getCellRangeByName("A1:A9").NumberFormat = formats.getStandardFormat(0, german)
        c = self.attached()
        cases = [
            ("int A1 45", "45"),
            ("real A2 44.75", "44.75"),
            ("real A3 0.3333333333333333", "0.3333333333333333"),
            ("real A4 1e20", "1e+20"),
            ("int A5 -32768", "-32768"),
            ("real A6 1000000", "1e+06"),
            ("real A7 -0.5", "-0.5"),
        ]
        self.assertEqual(c.ask(*(w for w, _ in cases)), ["ok"] * len(cases))
        self.assertEqual(self.cells.getCellRangeByName("A2").getString(), "44,75")
        self.cells.getCellRangeByName("B1").setString("Greifer zu")
        self.cells.getCellRangeByName("B2").setFormula("=A1*2")
        reads = [f"read A{i}" for i in range(1, len(cases) + 1)] + ["read B1", "read B2", "read B3"]
        expected = ["ok " + t for _, t in cases] + ["ok Greifer zu", "ok 90", "ok"]
        self.assertEqual(c.ask(*reads), expected)
        # The reads also come one at a time, between writes.
        self.assertEqual(c.ask("read B2", "int A1 7", "read B2", "read A1"),
                         ["ok 90", "ok", "ok 14", "ok 7"])

    def test_a_burst_of_writes_is_in_the_cells_when_its_replies_come(self):
        c = self.attached()
        burst = [f"real {col}{row} {row + ord(col) / 8}" for col in "ABCDEF" for row in range(1, 11)]
        burst += ["int C3 5", "int H2 1", "int H4 2"]  # a second write and cells apart
        self.assertEqual(c.ask(*burst), ["ok"] * len(burst))
        data = self.cells.getCellRangeByName("A1:H10").getDataArray()
        for col in "ABCDEF":
            for row in range(1, 11):
                expected = 5.0 if (col, row) == ("C", 3) else row + ord(col) / 8
                self.assertEqual(data[row - 1]["ABCDEF".index(col)], expected, f"{col}{row}")
        self.assertEqual((data[1][7], data[2][7], data[3][7]), (1.0, "", 2.0))
        with open(self.journal) as f:
            self.assertEqual(f.read().splitlines()[-3:], ["int C3 5", "int H2 1", "int H4 2"])


class Followers(Session):
    def test_edits_in_calc_and_formula_results_reach_subscribers(self):
        self.cells.getCellRangeByName("C1").setFormula("=A1+B1")
        c = self.attached()
        f = self.follower()
        self.assertEqual(f.line(), "* C1 0")  # the catch-up
        self.assertEqual(c.ask("int A1 4"), ["ok"])
        self.assertEqual([f.line(), f.line()], ["* A1 4", "* C1 4"])
        # By hand, in Calc: a number, a text, a cell emptied.
        self.cells.getCellRangeByName("B1").setValue(2.5)
        self.assertEqual([f.line(), f.line()], ["* B1 2.5", "* C1 6.5"])
        self.cells.getCellRangeByName("D2").setString("Werkzeug")
        self.assertEqual(f.line(), "* D2 Werkzeug")
        self.cells.getCellRangeByName("D2").clearContents(1023)
        self.assertEqual(f.line(), "* D2")
        # Kinemo's own write is heard once, not again when Calc reports the change.
        self.assertEqual(c.ask("int F10 3", "ping"), ["ok", "ok"])
        self.assertEqual(f.line(), "* F10 3")
        self.cells.getCellRangeByName("E5").setValue(1)
        self.assertEqual(f.line(), "* E5 1")


class Ending(Session):
    def test_quit_refuses_while_a_document_holds_unsaved_work_then_ends_libreoffice(self):
        other = self.user.desktop.loadComponentFromURL(
            "private:factory/scalc", "_blank", 0, _props(Hidden=True)
        )
        other.getSheets().getByIndex(0).getCellRangeByName("A1").setValue(1)
        c = self.attached()
        self.assertEqual(c.ask("int A1 1"), ["ok"])
        self.assertEqual(
            c.ask("quit"),
            ['error LibreOffice wird nicht beendet: ungespeicherte Änderungen in '
             f'"Schnittstelle.xls", "{other.Title}"'],
        )
        other.close(True)
        self.doc.store()
        self.assertEqual(c.ask("quit"), ["ok"])
        self.assertIsNone(c.line())
        self.assertEqual(self.calc.wait(timeout=60), 0)
        self.assertFalse(os.path.exists(self.socket))
        wait_for("LibreOffice's end", lambda: self.user.gone or self.user.child.poll() is not None)
        with open(self.journal) as f:
            self.assertEqual(f.read().splitlines(), ["int A1 1", "quit"])

    def test_libreoffice_gone_takes_the_registration_with_it_at_once(self):
        c = self.attached()
        f = self.follower()
        os.killpg(self.user.child.pid, signal.SIGKILL)
        self.user.child.wait()
        # The clients see the end of the connection, as from a stand-in that ended.
        self.assertIsNone(f.line())
        self.assertIsNone(c.line())
        wait_for("the socket's removal", lambda: not os.path.exists(self.socket))
        self.assertEqual(self.calc.wait(timeout=30), 0)
        self.assertIn("LibreOffice ist beendet", self.errors_written())
        # The lock is free again: the next instance may register at once.
        import fcntl
        with open(self.socket + ".lock") as lock:
            fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)


if __name__ == "__main__":
    unittest.main(verbosity=2)
