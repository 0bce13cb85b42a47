# The follower against a real kinemo-sheet: cell writes move the demo cell's parts, bursts
# cost few recomputes, and a spreadsheet that dies is taken up again once it is back.

import os
import signal
import socket
import sys
import threading

import FreeCAD
from FreeCAD import Vector

import kinemo_demo
import kinemo_freecad
import kinemo_link
from fixture import Client, RecomputeCounter, SheetProcess, TempFolderCase

SHEET = kinemo_link.SHEET_APP_NAME


# The joints at their zeros, the gripper closed, as the demo cell's build defines them.
ZERO = {"A1": 170, "A2": 100, "A3": 150, "A4": 180, "A5": 125, "A6": 180, "A7": 0, "D1": 360}
ROBOT_CELLS = [f"{r}{a}" for r in "ABCDEF" for a in range(1, 11)]


class FollowCase(TempFolderCase):
    def setUp(self):
        super().setUp()
        self.path = os.path.join(self.tmp, "Roboterzelle.FCStd")
        self.doc = kinemo_demo.build(self.path)
        self.addCleanup(FreeCAD.closeDocument, self.doc.Name)
        self.active = self.doc
        self.shown = []
        self.loop = kinemo_link.SelectLoop()
        self.side = kinemo_freecad.CadSide(
            self.loop, lambda: self.active, lambda t, l: self.shown.append((l, t)), self.loop.stop
        )
        self.sheet = SheetProcess().start()
        self.addCleanup(self.sheet.stop)
        self.side.start()
        self.addCleanup(self.side.stop)
        self.assertTrue(self.loop.run(until=lambda: self.side.follower.connected, timeout=10))
        self.writer = self.attach()

    def attach(self):
        c = Client(SHEET)
        self.assertEqual(c.ask("workbook Schnittstelle.xls", "sheet Tabelle1"), ["ok", "ok"])
        self.addCleanup(c.close)
        return c

    def write(self, cells, verb="int"):
        """Writes cells in one go and waits until the model has them and is recomputed."""
        lines = [f"{verb} {cell} {value}" for cell, value in cells.items()]
        self.assertEqual(self.writer.ask(*lines), ["ok"] * len(lines))
        self.settle(cells)

    def settle(self, cells):
        def arrived():
            sheet = self.active.getObject("Kinemo")
            return (
                not self.side._pending
                and sheet is not None
                and all(sheet.get(c) == float(v) for c, v in cells.items())
            )

        self.assertTrue(self.loop.run(until=arrived, timeout=10), f"cells not followed: {cells}")

    def at(self, name):
        """A link's frame, or for (link, k) the corner its k-th box stands on."""
        if isinstance(name, tuple):
            link, k = name
            form = self.doc.getObject(link + "_Form")
            box = form.Shape.childShapes()[k].BoundBox  # unturned in the link's frame
            corner = Vector(box.XMin, box.YMin, box.ZMin)
            return form.getGlobalPlacement().multVec(corner)
        return self.doc.getObject(name).getGlobalPlacement().Base

    def assertAt(self, name, expected, pose):
        got = self.at(name)
        self.assertLess((got - Vector(*expected)).Length, 1e-6, f"{name} at {got} for {pose}")


class PartsFollowCells(FollowCase):
    def test_joint_cells_place_the_arm_and_the_turntable(self):
        # Corners worked out by hand from the cell's build: the arm's base at (-1000, -600),
        # joints 120 + 330 + 600 mm up, then 300 + 300 + 60 mm along the forearm to the
        # flange; the turntable at (0, -600), its top 320 mm up. One step is a degree (or mm).
        cases = [
            (
                {},
                {
                    "A_flansch": (-340, -600, 1050),
                    ("A_finger_links", 0): (-250, -600, 1030),
                    ("A_finger_rechts", 0): (-250, -620, 1030),
                    ("D_teller", 0): (175, -700, 360),
                },
            ),
            # base +90° about z: the arm points along y; the turntable likewise, so the
            # clamp's corner (175, -100) turns to (100, 175).
            ({"A1": 260, "D1": 450}, {"A_flansch": (-1000, 60, 1050), ("D_teller", 0): (100, -425, 360)}),
            # shoulder +90° about y: the upper arm lies along x, the forearm points down.
            ({"A2": 190}, {"A_unterarm": (-400, -600, 450), "A_flansch": (-400, -600, -210)}),
            # elbow -90° about y: the forearm points up.
            ({"A3": 60}, {"A_flansch": (-1000, -600, 1710)}),
            # wrist +90° about y, flange +90° about x: the finger's corner (90, 0, -20) from
            # the flange turns to (90, 20, 0) about x, then to (0, 20, -90) about y.
            ({"A5": 215, "A6": 270}, {"A_flansch": (-400, -600, 990), ("A_finger_links", 0): (-400, -580, 900)}),
            # the gripper opens 30 mm on either side.
            ({"A7": 30}, {("A_finger_links", 0): (-250, -570, 1030), ("A_finger_rechts", 0): (-250, -650, 1030)}),
            # the turntable -90°.
            ({"D1": 270}, {("D_teller", 0): (-100, -775, 360)}),
        ]
        for changes, expected in cases:
            pose = dict(ZERO)
            pose.update(changes)
            self.write(pose)
            for name, corner in expected.items():
                self.assertAt(name, corner, changes)

    def test_reals_turn_joints_by_fractions_of_a_degree(self):
        self.write(ZERO)
        self.write({"D1": "405.5"}, verb="real")
        yaw, pitch, roll = self.doc.getObject("D_teller").Placement.Rotation.getYawPitchRoll()
        self.assertAlmostEqual(yaw, 45.5, places=9)
        self.assertAlmostEqual(abs(pitch) + abs(roll), 0, places=9)

    def test_a_burst_of_600_changes_costs_a_few_recomputes(self):
        counter = RecomputeCounter(self.doc)
        self.addCleanup(counter.close)
        cells = ROBOT_CELLS
        lines = [f"int {cells[i % 60]} {100 + i // 60 * 7 + i % 60}" for i in range(600)]
        last = {cells[i % 60]: 100 + 9 * 7 + i % 60 for i in range(540, 600)}
        before = self.side.applied
        self.writer.send(lines)
        self.settle(last)
        self.assertEqual([self.writer.line() for _ in lines], ["ok"] * 600)
        self.assertLessEqual(counter.count, 3)
        self.assertGreaterEqual(counter.count, 1)
        self.assertEqual(self.side.recomputes, counter.count)
        self.assertLessEqual(self.side.applied - before, 600)
        self.assertAlmostEqual(self.doc.getObject("Kinemo").get("F10"), 100 + 63 + 59)

    def test_cells_outside_the_robots_are_read_back_but_left_out_of_the_model(self):
        self.writer.ask("int G1 5", "int A11 6", "int A1 200")
        self.settle({"A1": 200})
        sheet = self.doc.getObject("Kinemo")
        self.assertEqual(sheet.getContents("G1"), "")
        self.assertEqual(sheet.getContents("A11"), "")
        self.assertEqual(self.side._read_cell("G1"), "5")

    def test_text_that_is_no_number_keeps_the_last_value_and_is_reported(self):
        self.write({"A1": 200})
        for text in ("abc", "=A2*2", "", "1,5", "inf"):
            self.side._cells({"A1": text})
            self.loop.run(timeout=0.05)
            self.assertEqual(self.doc.getObject("Kinemo").get("A1"), 200.0, text)
        warnings = [t for level, t in self.shown if level == "warning" and "A1" in t]
        self.assertIn(
            'Kinemo: Zelle A1 enthält "abc", keine Zahl; das Modell behält den letzten Wert',
            warnings,
        )
        self.assertEqual(len(warnings), 5)

    def test_a_document_without_the_spreadsheet_gets_one_with_every_cell(self):
        self.write({"A1": 190, "C3": 7})
        other = FreeCAD.newDocument("Ohne")
        self.addCleanup(FreeCAD.closeDocument, other.Name)
        self.active = other
        self.write({"B2": 11})
        sheet = other.getObject("Kinemo")
        self.assertIsNotNone(sheet)
        self.assertEqual((sheet.get("A1"), sheet.get("C3"), sheet.get("B2")), (190.0, 7.0, 11.0))


class RecomputedObjects:
    """Names of the objects FreeCAD recomputes in a document."""

    def __init__(self, doc):
        self.doc, self.names = doc, set()
        FreeCAD.addDocumentObserver(self)

    def slotRecomputedObject(self, obj):
        if obj.Document is self.doc:
            self.names.add(obj.Name)

    def close(self):
        FreeCAD.removeDocumentObserver(self)


class OnlyWhatMovesIsRecomputed(TempFolderCase):
    def test_cells_recompute_the_links_they_move_and_what_reads_them(self):
        doc = kinemo_demo.build(os.path.join(self.tmp, "Roboterzelle.FCStd"))
        self.addCleanup(FreeCAD.closeDocument, doc.Name)
        sheet = doc.getObject("Kinemo")
        # Someone's tool on the arm's flange, and a reader of the sheet by an alias.
        tool = doc.addObject("App::Placement", "Werkzeug")
        tool.setExpression(".Placement", "A_flansch.Placement")
        doc.recompute()
        arm = {o.Name for o in doc.Objects if getattr(o, "KinemoRobot", "") == "A"
               and o.TypeId == "App::Part" and o.ExpressionEngine}
        # The robot's group holds its links, so it counts among their readers; FreeCAD also
        # runs the links that a moved one hangs on.
        cases = [
            ({"A1": "200"}, arm | {"Kinemo", "Werkzeug", "RoboterA"}),
            ({"A6": "100"}, arm | {"Kinemo", "Werkzeug", "RoboterA"}),
            ({"D1": "400"}, {"Kinemo", "D_teller", "RoboterD"}),
            ({"G1": "5"}, {"Kinemo"}),
        ]
        for values, expected in cases:
            seen = RecomputedObjects(doc)
            kinemo_freecad.write_cells(doc, sheet, values)
            seen.close()
            self.assertEqual(seen.names, expected, values)
            self.assertEqual([o.Name for o in doc.Objects if "Touched" in o.State], [], values)
        self.assertAlmostEqual(tool.Placement.Rotation.toEuler()[0], 30)  # A1 200: +30°

        sheet.setAlias("C3", "Hub")
        reader = doc.addObject("App::Placement", "Leser")
        reader.setExpression(".Placement.Base.z", "Kinemo.Hub + Kinemo.B5 * 0")
        doc.recompute()
        seen = RecomputedObjects(doc)
        kinemo_freecad.write_cells(doc, sheet, {"D1": "410", "C3": "7"})
        seen.close()
        self.assertLess({"Leser", "D_teller", "A_karussell"}, seen.names)  # all, to be safe
        self.assertEqual(reader.Placement.Base.z, 7)


class FollowerReads(TempFolderCase):
    """The follower against a sheet that sends what no real one does."""

    def test_an_overlong_line_in_many_reads_is_dropped_and_the_lines_around_it_taken(self):
        folder = kinemo_link.runtime_folder()
        kinemo_link.ensure_private_folder(folder)
        server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.addCleanup(server.close)
        server.bind(os.path.join(folder, SHEET))
        server.listen(1)
        loop = kinemo_link.SelectLoop()
        statuses = []
        follower = kinemo_link.SheetFollower(loop, lambda changes: None,
                                             lambda *status: statuses.append(status))
        self.addCleanup(follower.close)
        follower.start()
        conn, _ = server.accept()
        self.addCleanup(conn.close)
        # Far more than one read of the follower: the long line ends in a later one.
        burst = b"ok\n* A1 1\n* A2 " + b"x" * (8 << 20) + b"\n* A3 3\n* A4 "
        sender = threading.Thread(target=lambda: conn.sendall(burst + b"4\n"))
        sender.start()
        self.addCleanup(sender.join)
        self.assertTrue(loop.run(until=lambda: "A4" in follower.cells, timeout=30), statuses)
        self.assertEqual(follower.cells, {"A1": "1", "A3": "3", "A4": "4"})
        self.assertTrue(follower.connected)


class SheetComesAndGoes(FollowCase):
    def test_a_killed_sheet_is_taken_up_again_once_restarted(self):
        self.write({"A1": 200})
        self.sheet.stop(signal.SIGKILL)
        self.assertTrue(self.loop.run(until=lambda: not self.side.follower.connected, timeout=10))
        self.loop.run(timeout=0.5)  # a few retries find nobody
        lost = [t for level, t in self.shown if level in ("warning", "status")]
        gone = 'Kinemo: Verbindung zu "Excel.Application" getrennt; neuer Versuch in'
        self.assertTrue(any(t.startswith(gone) for t in lost), lost)
        self.assertTrue(any('"Excel.Application" läuft nicht' in t for t in lost), lost)

        mark = len(self.shown)
        self.sheet = SheetProcess().start()
        self.addCleanup(self.sheet.stop)
        self.assertTrue(self.loop.run(until=lambda: self.side.follower.connected, timeout=10))
        self.writer = self.attach()
        self.write({"A1": 210})
        self.assertEqual(self.side.follower.subscriptions, 2)
        self.assertIn(("message", 'Kinemo: Folgt "Excel.Application"'), self.shown[mark:])

    def test_retries_back_off_until_a_sheet_answers(self):
        self.sheet.stop()
        self.assertTrue(self.loop.run(until=lambda: not self.side.follower.connected, timeout=10))
        self.shown.clear()
        self.loop.run(timeout=2.5)
        delays = [t.rsplit("neuer Versuch in ", 1)[1] for _, t in self.shown if "neuer Versuch" in t]
        self.assertEqual(delays[:4], ["0,4 s", "0,8 s", "1,6 s", "2,0 s"][: len(delays[:4])])
        self.assertGreaterEqual(len(delays), 3)
        # Told once in the report view, then only in the status bar.
        levels = [level for level, _ in self.shown]
        self.assertEqual(levels, ["warning"] + ["status"] * (len(levels) - 1))


if __name__ == "__main__":
    sys.exit(0)
