# The same measurement in FreeCAD's GUI, run as a macro after the demo document (see run.sh):
# from a cell change written to kinemo-sheet to the recompute done by the add-on on Qt's event
# loop, and on to the 3D view updated. Writes its report to KINEMO_BENCH_OUT, then ends
# FreeCAD.

import os
import socket
import statistics
import time

import FreeCADGui
from PySide import QtCore

import kinemo_gui

SAMPLES = int(os.environ.get("KINEMO_BENCH_SAMPLES", "300"))
WARM_UP = 20
CELLS = [f"{r}{a}" for r in "ABCDEF" for a in range(1, 11)]


def p99(values):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(0.99 * (len(ordered) - 1))))]


class Bench:
    def __init__(self):
        self.out = open(os.environ["KINEMO_BENCH_OUT"], "w")
        self.writer = None
        self.rounds = [
            ("one cell (int A1) -> recomputed", lambda i: [f"int A1 {150 + i % 60}"], SAMPLES),
            (
                "playback step, 60 cells -> recomputed",
                lambda i: [f"real {c} {150 + (i + k) % 60}.25" for k, c in enumerate(CELLS)],
                SAMPLES,
            ),
        ]
        # Each robot alone: its ten cells, to see what a recompute and a redraw cost per robot.
        for letter in "ABCDEF":
            self.rounds.append((
                f"robot {letter}, 10 cells -> recomputed",
                lambda i, r=letter: [f"real {r}{a} {150 + (i + a) % 60}.25" for a in range(1, 11)],
                max(20, SAMPLES // 4),
            ))
        self.results = {}
        self.batch_means = {}
        self.timer = QtCore.QTimer()
        self.timer.setSingleShot(True)
        self.timer.timeout.connect(self.wait_for_link)
        self.timer.start(200)
        self.deadline = time.monotonic() + 60

    def wait_for_link(self):
        side = kinemo_gui.controller.side if kinemo_gui.controller else None
        if side is None or side.follower is None or not side.follower.connected:
            if time.monotonic() > self.deadline:
                self.finish("the add-on did not follow the sheet")
                return
            self.timer.start(100)
            return
        self.side = side
        # The add-on's own share: writing the cells and recomputing, timed where it happens.
        self.applying = []
        apply = side.apply

        def timed_apply():
            t = time.perf_counter()
            apply()
            self.applying.append(time.perf_counter() - t)

        side.apply = timed_apply
        self.writer = socket.socket(socket.AF_UNIX)
        self.writer.settimeout(10)
        self.writer.connect(os.environ["KINEMO_SHEET_SOCKET"])
        self.buf = b""
        self.send(["workbook Schnittstelle.xls", "sheet Tabelle1"])
        self.replies(2)
        self.next_round()

    def send(self, lines):
        self.writer.sendall("".join(line + "\n" for line in lines).encode())

    def replies(self, n):
        while self.buf.count(b"\n") < n:
            self.buf += self.writer.recv(65536)
        for _ in range(n):
            _, _, self.buf = self.buf.partition(b"\n")

    def next_round(self):
        if not self.rounds:
            self.finish()
            return
        self.name, self.lines_for, self.samples = self.rounds.pop(0)
        self.i = 0
        self.recomputed, self.drawn, self.batches = [], [], []
        self.applying.clear()
        QtCore.QTimer.singleShot(20, self.sample)

    def sample(self):
        self.lines = self.lines_for(self.i)
        self.expected = [tuple(line.split(" ")[1:]) for line in self.lines]
        self.done = self.side.recomputes
        self.applies_before = len(self.applying)
        self.t0 = time.perf_counter()
        self.send(self.lines)
        QtCore.QTimer.singleShot(0, self.poll)

    def arrived(self):
        """All cells of the sample written into the model and recomputed."""
        if self.side.recomputes <= self.done or self.side._pending:
            return False
        cells = self.side.follower.cells
        return all(cells.get(c) == v for c, v in self.expected)

    def poll(self):
        if not self.arrived():
            QtCore.QTimer.singleShot(0, self.poll)
            return
        t1 = time.perf_counter()
        FreeCADGui.updateGui()  # the view's redraw and whatever else is pending
        t2 = time.perf_counter()
        self.replies(len(self.lines))
        self.batches.append(len(self.applying) - self.applies_before)
        if self.i >= WARM_UP:
            self.recomputed.append(t1 - self.t0)
            self.drawn.append(t2 - self.t0)
        self.i += 1
        if self.i < self.samples + WARM_UP:
            # A frame apart, as a playback sends them: never held back by the pacing.
            QtCore.QTimer.singleShot(int(self.side.min_interval * 1000) + 2, self.sample)
        else:
            self.results[self.name] = (self.recomputed, self.drawn, self.applying[WARM_UP:])
            self.batch_means[self.name] = statistics.mean(self.batches)
            self.next_round()

    def line(self, name, values):
        ms = [v * 1e3 for v in values]
        self.out.write(
            f"{name:<52} median {statistics.median(ms):7.3f} ms   p99 {p99(ms):7.3f} ms\n"
        )
        return statistics.median(ms)

    def finish(self, error=None):
        if error:
            self.out.write(f"FAIL: {error}\n")
        else:
            self.out.write(
                f"FreeCAD GUI (Xvfb), demo workcell, {SAMPLES} samples each "
                f"({max(20, SAMPLES // 4)} per robot)\n"
            )
            medians = {}
            for name, (recomputed, drawn, applying) in self.results.items():
                medians[name] = self.line("GUI: " + name, recomputed)
                self.line("GUI:   of which cells set + recompute", applying)
                self.line("GUI:   ... and the view updated", drawn)
                self.out.write(f"GUI:   recomputes per sample: {self.batch_means[name]:.2f}\n")
            one, step = (medians[n] for n in list(self.results)[:2])
            self.out.write(f"GUI ratio playback step / one cell: {step / one:.2f}\n")
        self.out.close()
        os._exit(0 if not error else 1)  # no questions about the changed document


bench = Bench()
