# From a cell change to the recompute done in FreeCAD, for the demo workcell's six robots: a
# client writes to a real kinemo-sheet, the add-on (headless, in this process) follows and
# recomputes. Then FreeCAD's own share, in all and per robot. Run by run.sh under freecadcmd;
# prints medians, p99 and ratios.

import os
import shutil
import socket
import statistics
import sys
import tempfile
import threading
import time

import FreeCAD

import kinemo_demo
import kinemo_freecad
import kinemo_link
from fixture import Client, SheetProcess

SAMPLES = int(os.environ.get("KINEMO_BENCH_SAMPLES", "300"))
CELLS = kinemo_link.ROBOT_CELLS


def p99(values):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(0.99 * (len(ordered) - 1))))]


def report(name, values):
    ms = [v * 1e3 for v in values]
    print(f"{name:<44} median {statistics.median(ms):7.3f} ms   p99 {p99(ms):7.3f} ms   n={len(ms)}")
    return statistics.median(ms)


def long_line_samples(size, samples=5):
    """The follower on one event line of size bytes, as a broken or hostile sheet may send,
    against the floor of receiving the same bytes and doing nothing with them."""
    follower_times, floor_times = [], []
    saved = os.environ["XDG_RUNTIME_DIR"]
    runtime = tempfile.mkdtemp(prefix="kinemo-fcbench-long-")  # a sheet of its own
    os.environ["XDG_RUNTIME_DIR"] = runtime
    try:
        folder = kinemo_link.runtime_folder()
        kinemo_link.ensure_private_folder(folder)
        server = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        server.bind(os.path.join(folder, kinemo_link.SHEET_APP_NAME))
        server.listen(1)
        burst = b"ok\n* A2 " + b"x" * size + b"\n* A4 4\n"
        for _ in range(samples):
            loop = kinemo_link.SelectLoop()
            follower = kinemo_link.SheetFollower(loop, lambda changes: None, lambda *a: None)
            follower.start()
            conn, _ = server.accept()
            sender = threading.Thread(target=conn.sendall, args=(burst,))
            t0 = time.perf_counter()
            sender.start()
            loop.run(until=lambda: "A4" in follower.cells, timeout=120)
            follower_times.append(time.perf_counter() - t0)
            sender.join()
            follower.close()
            conn.close()
            # The floor: the same bytes through a socket pair, read and dropped.
            a, b = socket.socketpair()
            sender = threading.Thread(target=a.sendall, args=(burst,))
            t0 = time.perf_counter()
            sender.start()
            got = 0
            while got < len(burst):
                got += len(b.recv(262144))
            floor_times.append(time.perf_counter() - t0)
            sender.join()
            a.close()
            b.close()
        server.close()
    finally:
        os.environ["XDG_RUNTIME_DIR"] = saved
        shutil.rmtree(runtime, ignore_errors=True)
    return follower_times, floor_times


def main():
    tmp = tempfile.mkdtemp(prefix="kinemo-fcbench-")
    os.environ["XDG_RUNTIME_DIR"] = os.path.join(tmp, "run")
    os.mkdir(os.environ["XDG_RUNTIME_DIR"], 0o700)
    doc = kinemo_demo.build(os.path.join(tmp, "Roboterzelle.FCStd"))
    loop = kinemo_link.SelectLoop()
    side = kinemo_freecad.CadSide(loop, lambda: doc, lambda *a: None, loop.stop)
    sheet = SheetProcess().start()
    try:
        side.start()
        loop.run(until=lambda: side.follower.connected, timeout=10)
        writer = Client(kinemo_link.SHEET_APP_NAME)
        writer.ask("workbook Schnittstelle.xls", "sheet Tabelle1")

        def measure(lines_for):
            samples = []
            for i in range(SAMPLES + 20):
                lines = lines_for(i)
                done = side.recomputes
                # Changes a frame apart, as a playback sends them: never held back by the
                # add-on's pacing of recomputes.
                time.sleep(side.min_interval + 0.002)
                t0 = time.perf_counter()
                writer.send(lines)
                loop.run(until=lambda: side.recomputes > done, timeout=10)
                t1 = time.perf_counter()
                [writer.line() for _ in lines]
                if i >= 20:  # the first rounds warm up
                    samples.append(t1 - t0)
            return samples

        print(f"Demo cell in FreeCAD {'.'.join(FreeCAD.Version()[:3])}, {SAMPLES} samples each")
        one = report("one cell (int A1) -> recomputed", measure(lambda i: [f"int A1 {150 + i % 60}"]))
        jog = report(
            "ten cells of robot A (int) -> recomputed",
            measure(lambda i: [f"int A{a} {150 + (i + a) % 60}" for a in range(1, 11)]),
        )
        step = report(
            "playback step, 60 cells (real) -> recomputed",
            measure(lambda i: [f"real {c} {150 + (i + k) % 60}.25" for k, c in enumerate(CELLS)]),
        )

        # The share of FreeCAD itself: writing the sixty cells and recomputing, no sockets.
        ss = doc.getObject("Kinemo")
        alone = []
        for i in range(SAMPLES + 20):
            t0 = time.perf_counter()
            kinemo_freecad.write_cells(
                doc, ss, {c: f"{150 + (i + k) % 60}.5" for k, c in enumerate(CELLS)}
            )
            if i >= 20:
                alone.append(time.perf_counter() - t0)
        inside = report("  of which FreeCAD: set 60 cells + recompute", alone)

        # What one robot costs: its ten cells set, the recompute, and how many objects it ran.
        for letter in "ABCDEF":
            samples, counts = [], set()
            for i in range(SAMPLES // 3 + 20):
                t0 = time.perf_counter()
                values = {f"{letter}{a}": f"{150 + (i + a) % 60}.5" for a in range(1, 11)}
                counts.add(kinemo_freecad.write_cells(doc, ss, values))
                if i >= 20:
                    samples.append(time.perf_counter() - t0)
            report(f"  robot {letter}: 10 cells + recompute ({max(counts)} objects)", samples)
        print(f"ratio playback step / one cell: {step / one:.2f}")
        print(f"ratio ten cells / one cell:     {jog / one:.2f}")
        print(f"share of FreeCAD in a playback step: {inside / step:.0%}")
        writer.close()
        follower, floor = long_line_samples(64 << 20)
        line = report("follower: one 64 MiB event line", follower)
        bytes_only = report("  floor: the same bytes received and dropped", floor)
        print(f"ratio long line / floor: {line / bytes_only:.2f}")
    finally:
        side.stop()
        sheet.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main())
