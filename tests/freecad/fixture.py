# Shared by the FreeCAD add-on's tests, which run inside freecadcmd (see run.sh): a real
# kinemo-sheet as a process, plain protocol clients, and the demo document in a temporary
# folder.

import os
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

import FreeCAD

import kinemo_link

BIN = os.environ.get("KINEMO_BIN", "")
ROOT = os.environ.get("KINEMO_ROOT", "")


def registration_path(name):
    return os.path.join(kinemo_link.runtime_folder(), name)


def wait_for(predicate, timeout=10.0, step=0.01):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if predicate():
            return True
        time.sleep(step)
    return predicate()


class SheetProcess:
    """kinemo-sheet running offscreen, registered in the test's own runtime folder."""

    def __init__(self, journal=None):
        self.journal = journal
        self.proc = None

    def start(self):
        args = [os.path.join(BIN, "kinemo-sheet")]
        if self.journal:
            args += ["--journal", self.journal]
        env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
        self.proc = subprocess.Popen(args, env=env, stderr=subprocess.PIPE)
        path = registration_path(kinemo_link.SHEET_APP_NAME)
        if not wait_for(lambda: os.path.exists(path) or self.proc.poll() is not None):
            raise AssertionError("kinemo-sheet did not register")
        if self.proc.poll() is not None:
            raise AssertionError("kinemo-sheet ended: " + self.proc.stderr.read().decode())
        return self

    def stop(self, sig=None):
        if self.proc and self.proc.poll() is None:
            if sig is None:
                self.proc.terminate()
            else:
                self.proc.send_signal(sig)
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        if self.proc:
            self.proc.stderr.close()
        self.proc = None


class Client:
    """A blocking protocol client: sends lines, reads one reply per line."""

    def __init__(self, name, timeout=5.0):
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.settimeout(timeout)
        self.sock.connect(registration_path(name))
        self.buf = b""

    def send(self, lines):
        raw = (line if isinstance(line, bytes) else line.encode() for line in lines)
        self.sock.sendall(b"".join(r + b"\n" for r in raw))

    def line(self):
        while b"\n" not in self.buf:
            data = self.sock.recv(65536)
            if not data:
                raise ConnectionError("closed")
            self.buf += data
        line, _, self.buf = self.buf.partition(b"\n")
        return line.decode("utf-8", "replace")

    def ask(self, *lines):
        self.send(lines)
        return [self.line() for _ in lines]

    def close(self):
        self.sock.close()


def in_thread(fn):
    """Runs fn in a thread; the result holds its return value or exception once done."""
    result = {}

    def run():
        try:
            result["value"] = fn()
        except BaseException as e:  # handed to the test's thread
            result["error"] = e
        finally:
            result["done"] = True

    threading.Thread(target=run, daemon=True).start()
    return result


def outcome(result):
    if "error" in result:
        raise result["error"]
    return result["value"]


class RecomputeCounter:
    """Counts the recomputes FreeCAD itself reports for a document."""

    def __init__(self, doc):
        self.doc = doc
        self.count = 0
        FreeCAD.addDocumentObserver(self)

    def slotRecomputedDocument(self, doc):
        if doc is self.doc:
            self.count += 1

    def close(self):
        FreeCAD.removeDocumentObserver(self)


class TempFolderCase(unittest.TestCase):
    """A fresh runtime folder per test, so that registrations never meet other tests'."""

    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="kinemo-freecad-")
        self._old_runtime = os.environ.get("XDG_RUNTIME_DIR")
        os.environ["XDG_RUNTIME_DIR"] = os.path.join(self.tmp, "run")
        os.mkdir(os.environ["XDG_RUNTIME_DIR"], 0o700)
        self.addCleanup(self._restore)

    def _restore(self):
        if self._old_runtime is None:
            os.environ.pop("XDG_RUNTIME_DIR", None)
        else:
            os.environ["XDG_RUNTIME_DIR"] = self._old_runtime
        shutil.rmtree(self.tmp, ignore_errors=True)


def main(module_name):
    """Runs a test module's cases; the status is what freecadcmd ends with."""
    try:
        module = __import__(module_name)
        suite = unittest.defaultTestLoader.loadTestsFromModule(module)
        result = unittest.TextTestRunner(stream=sys.stderr, verbosity=2).run(suite)
        return 0 if result.wasSuccessful() else 1
    except BaseException:
        import traceback

        traceback.print_exc()
        return 1
