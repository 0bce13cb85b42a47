# The add-on's CAD side as Kinemo sees it: the requests, the registration it shares with
# kinemo-cad, and the peer check. No spreadsheet runs here.

import os
import socket
import stat
import subprocess
import sys

import FreeCAD

import kinemo_freecad
import kinemo_link
from fixture import BIN, Client, TempFolderCase, in_thread, outcome, registration_path

CAD = kinemo_link.CAD_APP_NAME
WRONG_APP = "error Diese Anfrage gilt der Tabellenkalkulation, nicht der CAD-Anwendung"


class CadSideCase(TempFolderCase):
    def setUp(self):
        super().setUp()
        self.doc = FreeCAD.newDocument("Zelle")
        self.addCleanup(FreeCAD.closeDocument, self.doc.Name)
        self.path = os.path.join(self.tmp, "Zelle mit Blanks.FCStd")
        self.doc.saveAs(self.path)
        self.active = self.doc
        self.shown = []
        self.quits = 0
        self.journal = os.path.join(self.tmp, "cad.journal")
        self.loop = kinemo_link.SelectLoop()
        self.side = kinemo_freecad.CadSide(
            self.loop,
            lambda: self.active,
            lambda text, level: self.shown.append((level, text)),
            self._quit,
            journal=self.journal,
        )

    def _quit(self):
        self.quits += 1
        self.loop.stop()

    def start(self):
        self.side.start()
        self.addCleanup(self.side.stop)

    def serve(self, fn, timeout=10):
        """Runs fn (a client) in a thread while the loop serves; returns what fn returned."""
        result = in_thread(fn)
        self.loop.run(until=lambda: "done" in result, timeout=timeout)
        self.assertIn("done", result, "the client did not finish")
        return outcome(result)

    def ask(self, *lines):
        def client():
            c = Client(CAD)
            try:
                return c.ask(*lines)
            finally:
                c.close()

        return self.serve(client)


class Requests(CadSideCase):
    def test_pipelined_requests_get_one_reply_each_in_order(self):
        self.start()
        cases = [
            ("docpath", "ok " + self.tmp),
            ("document", "ok " + self.path),
            ("command 33068", "ok"),
            ("read A1", "ok"),
            ("ping\r", "ok"),
            ("release", "ok"),
            ("int A1 3", WRONG_APP),
            ("real B2 1.5", WRONG_APP),
            # As the C++ servers: a number that underflows to zero is refused, a small one not.
            ("real B2 1e-400", "error Ungültige Zahl: 1e-400"),
            ("real B2 -1e-400", "error Ungültige Zahl: -1e-400"),
            ("real B2 0e-400", WRONG_APP),
            ("real B2 1e-310", WRONG_APP),
            ("workbook Schnittstelle.xls", WRONG_APP),
            ("subscribe", WRONG_APP),
            ("read A0", "error Ungültige Zelladresse: A0"),
            ("int A1 40000", "error Ungültige ganze Zahl (-32768 bis 32767): 40000"),
            ("command 1.5", "error Ungültige Befehlsnummer: 1.5"),
            ("command 2147483648", "error Ungültige Befehlsnummer: 2147483648"),
            ("docpath now", 'error Die Anfrage "docpath" hat keine Argumente'),
            ("", "error Leere Anfrage"),
            ("hallo\x01welt", "error Unbekannte Anfrage: hallo?welt"),
            ("command -5", "ok"),
        ]
        replies = self.ask(*[request for request, _ in cases])
        for (request, expected), reply in zip(cases, replies):
            self.assertEqual(reply, expected, request)
        self.assertEqual(self.side.last_command, -5)
        with open(self.journal) as f:
            self.assertEqual(f.read(), "command 33068\ncommand -5\n")
        self.assertIn(("message", "Kinemo: Befehl 33068 gestartet"), self.shown)

    def test_a_too_long_line_is_refused_once_and_the_connection_goes_on(self):
        self.start()

        def client():
            c = Client(CAD)
            # The long line comes in pieces, as a slow sender's would.
            c.sock.sendall(b"read A" + b"1" * 3000)
            c.sock.sendall(b"1" * 3000 + b"\nping\n")
            return [c.line(), c.line()]

        self.assertEqual(
            self.serve(client), ["error Zeile zu lang (mehr als 4096 Bytes)", "ok"]
        )

    def test_without_a_saved_active_document_there_is_no_folder(self):
        self.start()
        self.active = None
        self.assertEqual(self.ask("docpath", "document"), ["error Kein aktives Dokument"] * 2)
        self.active = FreeCAD.newDocument("Neu")
        self.addCleanup(FreeCAD.closeDocument, self.active.Name)
        reply = self.ask("docpath")[0]
        self.assertEqual(
            reply, f'error Das aktive Dokument "{self.active.Label}" ist noch nicht gespeichert '
            "und hat keinen Ordner"
        )

    def test_quit_answers_then_ends_the_application(self):
        self.start()
        result = in_thread(lambda: Client(CAD).ask("quit"))
        self.loop.run(timeout=10)  # ends by stop() from the quit
        self.assertEqual(self.quits, 1)
        self.assertTrue(self.loop.run(until=lambda: "done" in result, timeout=5))
        self.assertEqual(outcome(result), ["ok"])
        with open(self.journal) as f:
            self.assertEqual(f.read(), "quit\n")


class Registration(CadSideCase):
    def test_the_socket_is_private_and_goes_away_when_stopped(self):
        self.start()
        folder = kinemo_link.runtime_folder()
        path = registration_path(CAD)
        self.assertEqual(stat.S_IMODE(os.stat(folder).st_mode), 0o700)
        self.assertEqual(stat.S_IMODE(os.stat(path).st_mode), 0o600)
        self.side.stop()
        self.assertFalse(os.path.exists(path))
        self.assertTrue(os.path.exists(path + ".lock"))
        self.side.start()  # and may register again
        self.assertEqual(self.ask("ping"), ["ok"])

    def test_only_one_cad_application_registers(self):
        self.start()
        second = kinemo_freecad.CadSide(self.loop, lambda: None, lambda *a: None, lambda: None)
        with self.assertRaisesRegex(kinemo_link.LinkError, '"SolidEdge.Application" läuft bereits'):
            second.start()
        # kinemo-cad takes the same lock and leaves.
        cad = subprocess.run(
            [os.path.join(BIN, "kinemo-cad")],
            env=dict(os.environ, QT_QPA_PLATFORM="offscreen"),
            capture_output=True,
            timeout=20,
        )
        self.assertEqual(cad.returncode, 1)
        self.assertIn("läuft bereits", cad.stderr.decode())
        self.assertEqual(self.ask("ping"), ["ok"])

    def test_a_running_kinemo_cad_keeps_its_registration(self):
        kinemo_link.ensure_private_folder(kinemo_link.runtime_folder())
        cad = subprocess.Popen(
            [os.path.join(BIN, "kinemo-cad")],
            env=dict(os.environ, QT_QPA_PLATFORM="offscreen"),
            stderr=subprocess.DEVNULL,
        )
        try:
            path = registration_path(CAD)
            from fixture import wait_for

            self.assertTrue(wait_for(lambda: os.path.exists(path)))
            with self.assertRaisesRegex(kinemo_link.LinkError, "läuft bereits"):
                self.side.start()
            self.assertTrue(os.path.exists(path))
        finally:
            cad.terminate()
            cad.wait(10)

    def test_a_socket_left_by_a_killed_instance_is_replaced(self):
        folder = kinemo_link.runtime_folder()
        kinemo_link.ensure_private_folder(folder)
        stale = socket.socket(socket.AF_UNIX)
        stale.bind(registration_path(CAD))
        stale.close()  # the file stays, nobody listens
        self.start()
        self.assertEqual(self.ask("document"), ["ok " + self.path])

    def test_an_unsafe_registrations_folder_is_refused(self):
        folder = kinemo_link.runtime_folder()
        os.mkdir(folder, 0o700)
        os.chmod(folder, 0o755)
        with self.assertRaises(kinemo_link.LinkError) as caught:
            self.side.start()
        self.assertIn(folder, str(caught.exception))
        self.assertIn("0700", str(caught.exception))
        self.assertFalse(os.path.exists(registration_path(CAD)))

    def test_another_users_connection_is_refused(self):
        if os.getuid() != 0:
            self.skipTest("needs root to act as another user")
        self.start()
        # Opened up on purpose, so that only the peer check stands in the way. The refusal
        # comes at once, before any request.
        folder = kinemo_link.runtime_folder()
        for p in (self.tmp, os.path.dirname(folder), folder):
            os.chmod(p, 0o711)
        os.chmod(registration_path(CAD), 0o666)
        intruder = (
            "import socket,sys\n"
            "s=socket.socket(socket.AF_UNIX); s.settimeout(5); s.connect(sys.argv[1])\n"
            "d=b''\n"
            "while True:\n"
            "    x=s.recv(4096)\n"
            "    if not x: break\n"
            "    d+=x\n"
            "sys.stdout.write(d.decode())\n"
        )
        result = in_thread(
            lambda: subprocess.run(
                ["python3", "-c", intruder, registration_path(CAD)],
                user=65534,
                capture_output=True,
                timeout=10,
            )
        )
        self.loop.run(until=lambda: "done" in result, timeout=15)
        run = outcome(result)
        self.assertEqual(
            run.stdout.decode(),
            "error Zugriff verweigert: die Verbindung kommt von einem anderen Benutzer\n",
            run.stderr.decode(),
        )

    def test_sixty_four_clients_are_served_and_the_next_is_refused(self):
        self.start()

        def clients():
            held = [Client(CAD) for _ in range(64)]
            replies = [c.ask("ping")[0] for c in held]
            extra = Client(CAD)
            refusal = extra.line()
            for c in held + [extra]:
                c.close()
            return replies, refusal

        replies, refusal = self.serve(clients)
        self.assertEqual(replies, ["ok"] * 64)
        self.assertEqual(refusal, "error Zu viele Verbindungen")


if __name__ == "__main__":
    sys.exit(0)
