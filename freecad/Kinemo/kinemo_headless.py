# The CAD side without a window, under freecadcmd:
#
#   KINEMO_FREECAD_DOCUMENT=Zelle.FCStd freecadcmd -P .../Kinemo -c \
#     "import kinemo_headless; kinemo_headless.main()"
#
# serves until "quit", SIGTERM, SIGINT or SIGHUP, then gives up the registration.

import os
import signal
import sys

import FreeCAD

import kinemo_freecad
import kinemo_loop
import kinemo_protocol


class _Terminated(Exception):
    pass


def _terminate(signum, frame):
    raise _Terminated()


def serve(document_path=None, show=kinemo_freecad.console_show):
    """Opens document_path (or takes the active document) and serves it; returns the status."""
    try:
        doc = FreeCAD.openDocument(document_path) if document_path else FreeCAD.ActiveDocument
    except Exception as e:  # FreeCAD raises plain exceptions for missing or broken files
        show(f'Kinemo: Das Dokument "{document_path}" kann nicht geöffnet werden: {e}', "error")
        return 1
    if doc is None:
        show("Kinemo: Kein Dokument zum Bedienen angegeben", "error")
        return 2
    loop = kinemo_loop.SelectLoop()
    side = kinemo_freecad.CadSide(
        loop, lambda: doc, show, loop.stop, journal=kinemo_freecad.journal_from_environment()
    )
    try:
        side.start()
    except kinemo_protocol.LinkError as e:
        show(f"Kinemo: {e}", "error")
        return 1
    old = {s: signal.signal(s, _terminate) for s in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP)}
    try:
        loop.run()
    except _Terminated:
        pass
    finally:
        side.stop()
        for s, handler in old.items():
            signal.signal(s, handler)
    return 0


def main():
    """Serves the document KINEMO_FREECAD_DOCUMENT names and ends freecadcmd with the status."""
    sys.exit(serve(os.environ.get("KINEMO_FREECAD_DOCUMENT") or None))
